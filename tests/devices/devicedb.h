#pragma once

#include "support/devicerows.h"

#include "base/apphome.h"
#include "base/lexicon.h"
#include "db/bootstrap.h"
#include "db/database.h"
#include "db/dayscale.h"
#include "db/sqlquery.h"
#include "support/scriptedprompter.h"
#include "support/testhome.h"

#include <QDateTime>
#include <QVariantMap>
#include <QtTest>

// A program home with a fresh embedded database kx1, reached the way the program reaches it,
// and a helper that inserts devices with the placeholder in every unset date.
struct DeviceDb
{
    TestHome temp;
    AppHome home{temp.folder()};
    Lexicon lexicon;
    ScriptedPrompter prompter;
    Database db{temp.folder()};

    DeviceDb()
    {
        QString error;
        if (!home.prepare(&error))
            qFatal("%s", qPrintable(error));
        DatabaseBootstrap bootstrap(home, db, prompter, lexicon);
        if (!bootstrap.connect())
            qFatal("cannot connect");
        bootstrap.applyDateSettings();
        if (!bootstrap.ensureDatabase())
            qFatal("cannot create kx1");
        bootstrap.selectDatabase();
        bootstrap.upgradeSchema();
    }

    qint64 addDevice(const QVariantMap &values) { return insertDeviceRow(db, values); }
};
