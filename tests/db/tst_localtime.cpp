#include "db/sqlquery.h"
#include "support/devicerows.h"
#include "support/enginefixture.h"

#include <QtTest>
#include <ctime>

// Stored dates are the desktop's wall-clock time; "now" in a filter must be too, on every
// engine, also far from UTC. This program runs in a zone fourteen hours ahead of UTC.
class TestLocalTime : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase()
    {
        QString error;
        QVERIFY2(EngineFixture::startServer(&error), qPrintable(error));
    }

    void nowIsTheDesktopsTime_data() { EngineFixture::addEngineColumn(); EngineFixture::addEngineRows(); }
    void nowIsTheDesktopsTime()
    {
        QFETCH(QString, engine);
        EngineCase c(engine);
        const QDateTime now = QDateTime::currentDateTime();
        const qint64 passed = insertDeviceRow(c.db, {{QStringLiteral("nextdate"), now.addSecs(-120)}});
        insertDeviceRow(c.db, {{QStringLiteral("nextdate"), now.addSecs(2 * 3600)}});
        SqlQuery q(c.db);
        q.setSql(QStringLiteral("select devicenumber from devices where nextdate<now()"));
        q.open();
        QCOMPARE(q.recordCount(), 1);
        QCOMPARE(q.value(0).toLongLong(), passed);
    }
};

int main(int argc, char *argv[])
{
    qputenv("TZ", "Pacific/Kiritimati");
    tzset();
    QCoreApplication app(argc, argv);
    TestLocalTime test;
    return QTest::qExec(&test, argc, argv);
}
#include "tst_localtime.moc"
