#include "db/dayscale.h"
#include "db/sqlquery.h"
#include "support/devicerows.h"
#include "support/enginefixture.h"
#include "support/localzone.h"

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

    // Dates the desktop's zone skips: midnight of 6 September 2026 in Chile, 02:30 of 29 March
    // 2026 in Central Europe. Written as the program's own value, as the local clock's value a
    // widget may hold, or as text by another program, each reads back as the same day and time,
    // stays in the filters, and is written again unchanged.
    void datesInDaylightSavingGaps_data()
    {
        EngineFixture::addEngineColumn();
        QTest::addColumn<QByteArray>("zone");
        QTest::addColumn<QDate>("day");
        QTest::addColumn<QTime>("time");
        for (const char *engine : {"sqlite", "postgresql"}) {
            QTest::addRow("%s, skipped midnight", engine)
                << QString::fromLatin1(engine) << QByteArray("America/Santiago") << QDate(2026, 9, 6) << QTime(0, 0);
            QTest::addRow("%s, skipped half past two", engine)
                << QString::fromLatin1(engine) << QByteArray("Europe/Prague") << QDate(2026, 3, 29) << QTime(2, 30);
        }
    }
    void datesInDaylightSavingGaps()
    {
        QFETCH(QString, engine);
        QFETCH(QByteArray, zone);
        QFETCH(QDate, day);
        QFETCH(QTime, time);
        const LocalZone local(zone.constData());
        QVERIFY2(!QDateTime(day, time).isValid(), "the zone skips this time");
        EngineCase c(engine);
        const QString text = day.toString(Qt::ISODate) + u' ' + time.toString(QStringLiteral("HH:mm:ss.zzz"));

        insertDeviceRow(c.db, {{QStringLiteral("nextdate"), DayScale::wallClock(day, time)}});
        insertDeviceRow(c.db, {{QStringLiteral("nextdate"), QDateTime(day, time)}});
        c.db.execute(QStringLiteral("insert into devices(active,nextdate,defaultdate) values (1,'%1','%2')")
                         .arg(text, DayScale::toStorageText(DayScale::placeholder())));

        SqlQuery q(c.db);
        q.setSql(QStringLiteral("select devicenumber,nextdate from devices where active=1 and nextdate>defaultdate "
                                "order by nextdate,devicenumber ASC"));
        q.open();
        QCOMPARE(q.recordCount(), 3);
        QList<std::pair<qint64, QDateTime>> read;
        for (bool row = !q.eof(); row; row = q.next())
            read.append({q.value(0).toLongLong(), q.value(1).toDateTime()});
        SqlQuery write(c.db);
        for (const auto &[number, value] : read) {
            QVERIFY(value.isValid());
            QCOMPARE(value.date(), day);
            QCOMPARE(value.time(), time);
            QCOMPARE(DayScale::toDayNumber(value), DayScale::toDayNumber(DayScale::wallClock(day, time)));
            write.setSql(QStringLiteral("update devices set surveydate=:psurveydate where devicenumber=:pdevicenumber"));
            write.bindDateTime(QStringLiteral("psurveydate"), value);
            write.bindInt64(QStringLiteral("pdevicenumber"), number);
            write.execute();
        }
        q.setSql(QStringLiteral("select count(*) from devices where surveydate=nextdate"));
        q.open();
        QCOMPARE(q.value(0).toInt(), 3);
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
