#pragma once

#include "app/apphome.h"
#include "app/lexicon.h"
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

    qint64 addDevice(const QVariantMap &values)
    {
        static const char *const dates[] = {"evidencedate", "saledate",   "setupdate",  "warrantydate", "decommission",
                                            "nextdate",     "defaultdate", "surveydate", "revisiondate"};
        QVariantMap row = values;
        for (const char *d : dates)
            if (!row.contains(QLatin1String(d)))
                row.insert(QLatin1String(d), DayScale::placeholder());
        if (!row.contains(QStringLiteral("active")))
            row.insert(QStringLiteral("active"), true);
        QStringList names, params;
        for (auto it = row.cbegin(); it != row.cend(); ++it) {
            names << it.key();
            params << QStringLiteral(":p") + it.key();
        }
        SqlQuery q(db);
        q.setSql(QStringLiteral("insert into devices(%1) values (%2)").arg(names.join(u','), params.join(u',')));
        for (auto it = row.cbegin(); it != row.cend(); ++it) {
            const QString p = QStringLiteral("p") + it.key();
            switch (it.value().metaType().id()) {
            case QMetaType::QDateTime: q.bindDateTime(p, it.value().toDateTime()); break;
            case QMetaType::Bool: q.bindBool(p, it.value().toBool()); break;
            case QMetaType::Int: q.bindInt(p, it.value().toInt()); break;
            case QMetaType::Double: q.bindDouble(p, it.value().toDouble()); break;
            default: q.bindText(p, it.value().toString()); break;
            }
        }
        q.execute();
        SqlQuery last(db);
        last.setSql(QStringLiteral("select max(devicenumber) from devices"));
        last.open();
        return last.value(0).toLongLong();
    }
};
