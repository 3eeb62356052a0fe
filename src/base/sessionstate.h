#pragma once

#include <QString>

// The process-wide record of the logged-in user and of the settings and reports folders.
struct SessionState
{
    qint32 userId = 0;      // userid of the logged-in user, 0 when none
    QString userName;       // user name; written into device logs
    QString passwordHash;   // the stored password value (a hash) of that user
    QString firstname;
    QString lastname;
    QString userType;       // user type; "internal buil-in user, login off" without login
    QString settingsFolder; // settings folder, ends with '/'
    QString reportsFolder;  // reports folder, ends with '/'
    QString defaultFilter;  // the statement of the default device filter
};
