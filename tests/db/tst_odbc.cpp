/*
 * Runs the program's ODBC database path against real back ends and checks that values come back as
 * they were written. Each test builds an OdbcCase: its EngineCase first creates database kx1
 * through the engine's native driver, that connection is closed, and a Database reopens the same
 * data through QODBC with a dialect adapter. Data-driven tests get one row per driver, so every
 * check runs once on SQLite and once on PostgreSQL. initTestCase must pass before anything else,
 * because it needs Qt's QODBC driver and the shared test server that sqlServerString and the
 * PostgreSQL rows read from.
 */
#include "db/dayscale.h"
#include "db/dberror.h"
#include "db/sqlitedialect.h"
#include "support/sqlitethroughodbc.h"
#include "db/sqlquery.h"
#include "devices/devicecard.h"
#include "devices/devicelistmodel.h"
#include "devices/devicestore.h"
#include "support/enginefixture.h"
#include "support/sqlserveronpostgres.h"

#include <QRandomGenerator>
#include <QSqlDriver>
#include <QtTest>

// The program's ODBC paths (the way it reaches SQL Server) run for real through two drivers:
// SQLite's on the embedded engine's database file, and PostgreSQL's on the test server with
// the SQL Server dialect itself (dates bound as timestamps, its session set-up and paging):
// binding of every kind, large binary values, and a list that stays readable while the card
// saves.
namespace {

// The connection string of an SQL Server provider naming the test server.
QString sqlServerString(const QString &database)
{
    // The port and user come from the fixture's shared server, so only the database name is chosen
    // by the caller.
    const PgServer &server = EngineFixture::server();
    return QStringLiteral("Provider=SQLOLEDB.1;Data Source=127.0.0.1,%1;User ID=%2;Initial Catalog=%3")
        .arg(server.port())
        .arg(server.user(), database);
}

// `driver` is "sqlite" or "postgresql"; the database kx1 is made by the engine's own driver.
struct OdbcCase
{
    // Fields are built in declaration order, so engine exists before db reads engine.home;
    // swapping the two field declarations would hand db a folder from an unbuilt object.
    explicit OdbcCase(const QString &driver, std::unique_ptr<SqlServerOnPostgres> dialect = {})
        : engine(driver)
        , db(engine.home.folder())
    {
        // The engine's own connection is closed before the reopen, so every statement after this
        // goes through the ODBC connection being tested.
        engine.db.close();
        // A dialect passed in by the caller is used as given; without one, a default
        // SqlServerOnPostgres is made.
        if (engine.isPostgres())
            db.openUsing(dialect ? std::move(dialect) : std::make_unique<SqlServerOnPostgres>(),
                         sqlServerString(QStringLiteral("kx1")));
        else
            db.openUsing(std::make_unique<SqliteThroughOdbc>(), engine.connectionString(QStringLiteral("kx1")));
    }
    EngineCase engine;
    Database db;
};

// Runs sql with no bound values and returns the first column of the current row as text.
QString scalar(Database &db, const QString &sql)
{
    SqlQuery q(db);
    q.setSql(sql);
    q.open();
    return q.value(0).toString();
}

// The seed is fixed, so every run produces the same bytes and a failed comparison can be repeated
// exactly; each generated value contributes only its low byte.
QByteArray randomBytes(qsizetype size)
{
    QByteArray bytes(size, Qt::Uninitialized);
    QRandomGenerator generator(20261213);
    for (qsizetype i = 0; i < size; ++i)
        bytes[i] = char(generator.generate() & 0xff);
    return bytes;
}
} // namespace

// Each slot builds its own OdbcCase, so no test sees another test's rows.
class TestOdbc : public QObject
{
    Q_OBJECT

    static void addDriverRows()
    {
        // One row per driver; each _data slot that calls this makes its test run twice.
        QTest::addColumn<QString>("driver");
        QTest::newRow("sqlite") << QStringLiteral("sqlite");
        QTest::newRow("postgresql") << QStringLiteral("postgresql");
    }

private slots:
    void initTestCase()
    {
        // A QFAIL in initTestCase stops the whole class, so no per-test check runs without the
        // driver or the server.
        if (!QSqlDatabase::isDriverAvailable(QStringLiteral("QODBC")))
            QFAIL("Qt's ODBC driver is missing (libqt6sql6-odbc).");
        QString error;
        if (!EngineFixture::startServer(&error))
            QFAIL(qPrintable(error));
    }

    void opensThroughOdbc_data() { addDriverRows(); }
    void opensThroughOdbc()
    {
        QFETCH(QString, driver);
        OdbcCase c(driver);
        QVERIFY(c.db.isOpen());
        QCOMPARE(c.db.connection().driverName(), QStringLiteral("QODBC"));
        QCOMPARE(c.db.currentDatabase(), QStringLiteral("kx1"));
    }

    void bindsEveryKind_data() { addDriverRows(); }
    void bindsEveryKind()
    {
        QFETCH(QString, driver);
        OdbcCase c(driver);
        // The milliseconds are there to show that fractional seconds survive binding and reading.
        const QDateTime due(QDate(2027, 2, 28), QTime(7, 30, 15, 250));
        SqlQuery insert(c.db);
        insert.setSql(QStringLiteral(
            "insert into devices(devicename,owner,ownerid,active,tariff,price,nextdate,defaultdate,intervaldays,externallink) "
            "values (:pdevicename,:powner,:pownerid,:pactive,:ptariff,:pprice,:pnextdate,:pdefaultdate,:pintervaldays,"
            ":pexternallink)"));
        // Accented letters, an apostrophe, a semicolon and double quotes all have to travel as
        // bound data; none of them may end up in the SQL text.
        insert.bindText(QStringLiteral("pdevicename"), QStringLiteral("Žluťoučký kůň O'Neil; \"x\""));
        // A null QString bound as text; toString of a null value is also an empty QString, so the
        // later check accepts either null or empty.
        insert.bindText(QStringLiteral("powner"), QString());
        // The largest 32-bit int, so a value narrowed or sign-flipped by the driver would show.
        insert.bindInt(QStringLiteral("pownerid"), 2147483647);
        insert.bindBool(QStringLiteral("pactive"), false);
        insert.bindDouble(QStringLiteral("ptariff"), 1234.5);
        insert.bindDouble(QStringLiteral("pprice"), -0.25);
        insert.bindDateTime(QStringLiteral("pnextdate"), due);
        insert.bindDateTime(QStringLiteral("pdefaultdate"), DayScale::placeholder());
        insert.bindInt64(QStringLiteral("pintervaldays"), 730);
        // The null carries a kind, so the driver still knows the parameter's type even though no
        // value is given.
        insert.bindNull(QStringLiteral("pexternallink"), SqlQuery::Kind::Text);
        insert.execute();
        // The devices table is new in kx1, so the first inserted key is 1.
        const qint64 number = c.db.dialect().insertedKey(c.db, QStringLiteral("devices"), QStringLiteral("devicenumber"));
        QCOMPARE(number, 1);

        SqlQuery read(c.db);
        read.setSql(QStringLiteral("select * from devices where devicenumber=:pdevicenumber"));
        read.bindInt64(QStringLiteral("pdevicenumber"), number);
        read.open();
        QVERIFY(!read.eof());
        QCOMPARE(read.value(QStringLiteral("devicename")).toString(), QStringLiteral("Žluťoučký kůň O'Neil; \"x\""));
        QCOMPARE(read.value(QStringLiteral("owner")).toString(), QString());
        QCOMPARE(read.value(QStringLiteral("ownerid")).toLongLong(), 2147483647);
        // false is read back as the integer 0, not as a bool.
        QCOMPARE(read.value(QStringLiteral("active")).toInt(), 0);
        QCOMPARE(read.value(QStringLiteral("tariff")).toDouble(), 1234.5);
        QCOMPARE(read.value(QStringLiteral("price")).toDouble(), -0.25);
        QCOMPARE(read.value(QStringLiteral("intervaldays")).toInt(), 730);
        QVERIFY(read.value(QStringLiteral("externallink")).isNull());
        // Both dates are compared through their storage text, which checks them digit for digit
        // down to the milliseconds.
        QCOMPARE(DayScale::toStorageText(read.value(QStringLiteral("nextdate")).toDateTime()),
                 DayScale::toStorageText(due));
        QCOMPARE(DayScale::toStorageText(read.value(QStringLiteral("defaultdate")).toDateTime()),
                 DayScale::toStorageText(DayScale::placeholder()));
    }

    void largeBinaryRoundTrip_data() { addDriverRows(); }
    void largeBinaryRoundTrip()
    {
        QFETCH(QString, driver);
        OdbcCase c(driver);
        // 6 MiB plus 17 bytes, i.e. 6291473 bytes: the odd 17-byte tail sits past a power-of-two
        // boundary, so a transfer that reads in fixed-size pieces and drops the last partial one
        // fails the size check.
        const QByteArray content = randomBytes(6 * 1024 * 1024 + 17);
        SqlQuery insert(c.db);
        insert.setSql(QStringLiteral("insert into devicesattachments(devicenumber,filename,filedata) values (:pdevicenumber,"
                                     ":pfilename,:pfiledata)"));
        insert.bindInt(QStringLiteral("pdevicenumber"), 3);
        insert.bindText(QStringLiteral("pfilename"), QStringLiteral("revize.pdf"));
        insert.bindBinary(QStringLiteral("pfiledata"), content);
        insert.execute();

        SqlQuery read(c.db);
        read.setSql(QStringLiteral("select filedata from devicesattachments where devicenumber=:pdevicenumber"));
        read.bindInt(QStringLiteral("pdevicenumber"), 3);
        read.open();
        QVERIFY(!read.eof());
        const QByteArray back = read.value(0).toByteArray();
        // Sizes are compared first, so a short read reports the two lengths before the byte
        // comparison.
        QCOMPARE(back.size(), content.size());
        QVERIFY(back == content);
    }

    void transactionsRollBack_data() { addDriverRows(); }
    void transactionsRollBack()
    {
        QFETCH(QString, driver);
        OdbcCase c(driver);
        {
            // The Transaction leaves scope without a commit; a count of 0 afterwards shows that
            // its destruction rolled the insert back.
            Transaction t(c.db);
            c.db.execute(QStringLiteral("insert into contacts(firm) values ('pryč')"));
        }
        SqlQuery q(c.db);
        q.setSql(QStringLiteral("select count(*) from contacts"));
        q.open();
        QCOMPARE(q.value(0).toInt(), 0);
        // A statement the server rejects surfaces as DbError, and this also shows the connection
        // still accepts statements after the rollback.
        QVERIFY_THROWS_EXCEPTION(DbError, c.db.execute(QStringLiteral("insert into nosuchtable values (1)")));
    }

    // Dates keep day and month apart whatever the server's reading of date texts: 13 January
    // has no month 13 to swap into, 2 March would become 3 February. The no-date placeholder
    // and its day part come back to the millisecond, and a search by the date finds the row.
    void datesRoundTrip_data()
    {
        QTest::addColumn<QString>("driver");
        QTest::addColumn<QDateTime>("date");
        const QList<QPair<const char *, QDateTime>> dates{
            {"13 January", DayScale::wallClock(QDate(2026, 1, 13), QTime(10, 15, 30, 120))},
            {"2 March", DayScale::wallClock(QDate(2026, 3, 2))},
            {"no-date placeholder", DayScale::placeholder()},
            {"placeholder's day", DayScale::placeholderDay()},
        };
        // Each date runs on both drivers: 2 × 4 = 8 rows, named like "sqlite, 2 March".
        for (const char *driver : {"sqlite", "postgresql"})
            for (const auto &[name, date] : dates)
                QTest::newRow(qPrintable(QStringLiteral("%1, %2").arg(QLatin1String(driver), QLatin1String(name))))
                    << QString::fromLatin1(driver) << date;
    }
    void datesRoundTrip()
    {
        QFETCH(QString, driver);
        QFETCH(QDateTime, date);
        OdbcCase c(driver);
        SqlQuery insert(c.db);
        insert.setSql(QStringLiteral("insert into devices(devicename,nextdate,defaultdate) values ('d',:pnextdate,:pdefaultdate)"));
        insert.bindDateTime(QStringLiteral("pnextdate"), date);
        // defaultdate is given the placeholder so both date columns of the row are filled.
        insert.bindDateTime(QStringLiteral("pdefaultdate"), DayScale::placeholder());
        insert.execute();

        SqlQuery read(c.db);
        // The row is found only if the bound date equals the stored one exactly, so bound and
        // stored forms must agree to the millisecond.
        read.setSql(QStringLiteral("select nextdate from devices where nextdate=:pnextdate"));
        read.bindDateTime(QStringLiteral("pnextdate"), date);
        read.open();
        QVERIFY2(!read.eof(), "the date does not find its own row");
        QCOMPARE(DayScale::toStorageText(read.value(0).toDateTime()), DayScale::toStorageText(date));
    }

    // The session settings are made on every connection, also the one a change of database
    // opens; a server older than 2012 is refused before anything runs on it.
    void everyConnectionGetsTheSession()
    {
        // PostgreSQL only: the session set-up belongs to the SQL Server dialect, and SQLite's
        // driver has no DateStyle.
        OdbcCase c(QStringLiteral("postgresql"));
        // DMY is the setting under which a swapped day and month in date text would be read
        // wrongly, which is what datesRoundTrip guards against.
        QCOMPARE(scalar(c.db, QStringLiteral("show DateStyle")), QStringLiteral("ISO, DMY"));
        c.db.execute(QStringLiteral("create database sklad"));
        // The change of database happens through the dialect, not through the test, so the checks
        // below see the connection it opened.
        c.db.dialect().useDatabase(c.db, QStringLiteral("sklad"));
        QCOMPARE(scalar(c.db, QStringLiteral("select current_database()")), QStringLiteral("sklad"));
        QCOMPARE(scalar(c.db, QStringLiteral("show DateStyle")), QStringLiteral("ISO, DMY"));
        // extra_float_digits 3 is PostgreSQL's setting for printing floats exactly, so doubles
        // read back without rounding.
        QCOMPARE(scalar(c.db, QStringLiteral("show extra_float_digits")), QStringLiteral("3"));
    }

    void refusesServersBefore2012_data()
    {
        QTest::addColumn<QString>("version");
        QTest::addColumn<bool>("refused");
        // Versions as the server reports them: major 10 is refused, 11 and above are accepted.
        QTest::newRow("2008 R2") << "10.50.1600.1" << true;
        // An empty answer is refused as well; a missing version is never treated as new enough.
        QTest::newRow("no answer") << "" << true;
        QTest::newRow("2012") << "11.0.2100.60" << false;
        QTest::newRow("2022") << "16.0.1000.6" << false;
    }
    void refusesServersBefore2012()
    {
        QFETCH(QString, version);
        QFETCH(bool, refused);
        EngineCase engine(QStringLiteral("postgresql"));
        engine.db.close();
        auto dialect = std::make_unique<SqlServerOnPostgres>();
        // The version the dialect reports is set here, so any server release can be played on the
        // one test server.
        dialect->reportedVersion = version;
        Database db(engine.home.folder());
        // Both outcomes are checked: the open must succeed exactly when the row expects no
        // refusal, and a refusal must be a DbError naming SQL Server 2012 that leaves the Database
        // closed.
        try {
            db.openUsing(std::move(dialect), sqlServerString(QStringLiteral("kx1")));
            QVERIFY(!refused);
            QVERIFY(db.isOpen());
        } catch (const DbError &e) {
            QVERIFY2(refused, qPrintable(e.message()));
            QVERIFY2(e.message().contains(QStringLiteral("SQL Server 2012")), qPrintable(e.message()));
            QVERIFY(!db.isOpen());
        }
    }

    // The list reads a window of rows at a time and holds no result open, so the card's save
    // runs between two windows and the list reads on afterwards.
    void cardSavesWhileTheListIsOpen_data() { addDriverRows(); }
    void cardSavesWhileTheListIsOpen()
    {
        QFETCH(QString, driver);
        OdbcCase c(driver);
        // The 300 inserts share one transaction.
        c.db.beginTransaction();
        for (int i = 1; i <= 300; ++i) {
            SqlQuery q(c.db);
            // :pd appears twice, so one bound value fills both date columns.
            q.setSql(QStringLiteral("insert into devices(devicename,defaultdate,nextdate) values (:pdevicename,:pd,:pd)"));
            q.bindText(QStringLiteral("pdevicename"), QStringLiteral("zařízení %1").arg(i));
            q.bindDateTime(QStringLiteral("pd"), DayScale::placeholder());
            q.execute();
        }
        c.db.commit();

        Lexicon lexicon;
        DeviceListModel list(c.db, lexicon);
        // Windows of 50 rows: reading all 300 rows takes 6 windows, and setStatement reads only
        // the first.
        list.setChunkSize(50);
        list.setStatement(QStringLiteral("select * from devices order by devicenumber"));
        // The total is known before the rows are read, while rowCount counts only the rows read so
        // far.
        QCOMPARE(list.totalCount(), 300);
        QCOMPARE(list.rowCount(), 50);

        DeviceStore &store = DeviceStore::of(c.db);
        DeviceRecord record;
        // Device 200 ends the fourth window (rows 151–200), which the list has not read yet, so
        // the save has to run between reads.
        QVERIFY(store.load(200, record)); // beyond the first window the list has read
        record.devicename = QStringLiteral("přejmenováno");
        store.save(record, QStringLiteral("uloženo"));

        // Reads the remaining windows, which must see the committed save.
        while (list.canFetchMore(QModelIndex()))
            list.fetchMore(QModelIndex());
        QCOMPARE(list.rowCount(), 300);
        // Row 199 is device 200, because numbering starts at 1 and the list is ordered by
        // devicenumber.
        QCOMPARE(list.value(199, QStringLiteral("devicename")).toString(), QStringLiteral("přejmenováno"));
        QCOMPARE(list.value(299, QStringLiteral("devicename")).toString(), QStringLiteral("zařízení 300"));
    }
};

// The test runs without a GUI application object.
QTEST_GUILESS_MAIN(TestOdbc)
#include "tst_odbc.moc"
