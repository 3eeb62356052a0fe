#pragma once

#include <QString>

// The process-wide record of the logged-in user and of the settings and reports folders.
struct Tglobals
{
    qint32 uzid = 0;      // userid of the logged-in user, 0 when none
    QString jmeno;        // user name; written into device logs
    QString heslo;        // the stored password value (a hash) of that user
    QString firstname;
    QString lastname;
    QString typ;          // user type; "internal buil-in user, login off" without login
    QString nastavenicesta; // settings folder, ends with '/'
    QString sestavycesta;   // reports folder, ends with '/'
    QString defaultfiltr;   // the statement of the default device filter
};
