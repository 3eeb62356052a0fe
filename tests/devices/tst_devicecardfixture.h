#pragma once

#include "support/devicerows.h"

#include "db/dayscale.h"
#include "db/sqlquery.h"
#include "support/enginecontext.h"

#include <QVariantMap>
#include <QtTest>

// One engine's fresh kx1 with everything a device window or action needs: the context with a
// scripted prompter, a fake shell, default settings and the user "tester".
struct CardFixture : EngineContext
{
    using EngineContext::EngineContext;

    // Inserts a device; dates not given hold the full placeholder, as the new-device action
    // writes them. A value given as an invalid QVariant is stored as NULL.
    qint64 addDevice(const QVariantMap &values = {}) { return insertDeviceRow(engine.db, values); }

    QVariant column(qint64 number, const QString &name)
    {
        SqlQuery q(engine.db);
        q.setSql(QStringLiteral("select * from devices where devicenumber=:p"));
        q.bindInt64(QStringLiteral("p"), number);
        q.open();
        return q.eof() ? QVariant() : q.value(name);
    }

    int deviceCount()
    {
        SqlQuery q(engine.db);
        q.setSql(QStringLiteral("select count(*) from devices"));
        q.open();
        return q.value(0).toInt();
    }

};

inline QDateTime at(int y, int m, int d, int h = 0, int min = 0, int s = 0, int ms = 0)
{
    return QDateTime(QDate(y, m, d), QTime(h, min, s, ms));
}
