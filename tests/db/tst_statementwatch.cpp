#include "base/jobprogress.h"
#include "db/database.h"
#include "db/dberror.h"
#include "db/maintenance.h"
#include "db/sqlquery.h"
#include "db/statementwatch.h"
#include "support/enginefixture.h"

#include <QElapsedTimer>
#include <QtTest>

namespace {
// Asks to stop after a number of calls from inside the engine.
struct StopAfter : JobProgress
{
    explicit StopAfter(int calls) : limit(calls) {}
    void keepAlive() override
    {
        if (++calls >= limit)
            requestCancel();
    }
    void shown(bool) override {}
    int limit;
    int calls = 0;
};

qint64 deviceCount(Database &db)
{
    SqlQuery q(db);
    q.setSql(QStringLiteral("select count(*) from devices"));
    q.open();
    return q.value(0).toLongLong();
}

// Far more rows than any test waits for.
const QString endless = QStringLiteral("with recursive c(x) as (select 1 union all select x+1 from c where x<500000000) ");
} // namespace

// A statement the embedded engine works on for long keeps its watcher alive and stops at a
// cancel, reading or writing, leaving the database as it was and the connection usable.
class TestStatementWatch : public QObject
{
    Q_OBJECT
private slots:
    void cancelStopsTheEngine_data();
    void cancelStopsTheEngine();
    void cancelledCompactionChangesNothing();
};

void TestStatementWatch::cancelStopsTheEngine_data()
{
    QTest::addColumn<QString>("sql");
    QTest::newRow("reading") << endless + QStringLiteral("select count(*) from c");
    QTest::newRow("writing") << endless + QStringLiteral("insert into devices(devicename) select 'x' || x from c");
}

void TestStatementWatch::cancelStopsTheEngine()
{
    QFETCH(QString, sql);
    EngineCase c(QStringLiteral("sqlite"));
    const qint64 before = deviceCount(c.db);
    StopAfter progress(5);
    QElapsedTimer clock;
    clock.start();
    {
        const StatementWatch watch(c.db, &progress);
        QVERIFY_THROWS_EXCEPTION(DbError, c.db.execute(sql));
    }
    QVERIFY2(clock.elapsed() < 2000, qPrintable(QString::number(clock.elapsed())));
    QCOMPARE(progress.calls, 5);
    QCOMPARE(deviceCount(c.db), before);
    // The watch is gone with its scope: the same kind of statement runs to its end now.
    c.db.execute(QStringLiteral("with recursive c(x) as (select 1 union all select x+1 from c where x<300000) "
                                "select count(*) from c"));
    QCOMPARE(progress.calls, 5);
}

void TestStatementWatch::cancelledCompactionChangesNothing()
{
    EngineCase c(QStringLiteral("sqlite"));
    c.db.execute(endless.left(endless.indexOf(QStringLiteral("500000000"))) + QStringLiteral("20000) ")
                 + QStringLiteral("insert into devices(devicename) select 'zařízení ' || x from c"));
    const qint64 before = deviceCount(c.db);
    StopAfter stopNow(1);
    QVERIFY(!Maintenance::shrink(c.db, &stopNow));
    QCOMPARE(deviceCount(c.db), before);
    StopAfter never(1 << 30);
    QVERIFY(Maintenance::shrink(c.db, &never));
    QVERIFY(never.calls > 0);
    QCOMPARE(deviceCount(c.db), before);
}

QTEST_GUILESS_MAIN(TestStatementWatch)
#include "tst_statementwatch.moc"
