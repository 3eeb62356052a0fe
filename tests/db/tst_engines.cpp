/*
 * Runs the same database checks against each engine the program supports, as data-driven Qt tests:
 * every `_data` slot adds one row per engine, so each test body runs once per engine.
 * `initTestCase` starts the server once, before any row runs. Each test builds an `EngineCase`
 * holding the connection (`db`), the start-up object (`boot`) and a `prompter` that records
 * messages, then drives SQL through `SqlQuery` and the engine's `Dialect`. The static helpers
 * `insertDevice`, `checkDefaults` and `scalar` insert rows and read single values, so the tests
 * can compare plain numbers.
 */
#include "db/datasetroutines.h"
#include "db/dayscale.h"
#include "db/dberror.h"
#include "db/dialect.h"
#include "db/maintenance.h"
#include "db/passwordhash.h"
#include "db/sqlquery.h"
#include "support/enginefixture.h"

#include <QRegularExpression>
#include <QtTest>

// The same database behaviour on every engine the program runs on.
class TestEngines : public QObject
{
    Q_OBJECT

    static qint64 insertDevice(EngineCase &c, const QString &name)
    {
        // Inserts a named device with both service dates at the placeholder and tariff 0. It then
        // returns the new key as the dialect reports it, so on an empty table successive calls
        // yield 1, 2, 3 and so on.
        SqlQuery q(c.db);
        q.setSql(QStringLiteral("insert into devices(devicename,nextdate,defaultdate,tariff) values (:pdevicename,:pnextdate,:pdefaultdate,0)"));
        q.bindText(QStringLiteral("pdevicename"), name);
        q.bindDateTime(QStringLiteral("pnextdate"), DayScale::placeholder());
        q.bindDateTime(QStringLiteral("pdefaultdate"), DayScale::placeholder());
        q.execute();
        // The key is read through the dialect right after the insert on the same connection, so it
        // refers to this row.
        return c.db.dialect().insertedKey(c.db, QStringLiteral("devices"), QStringLiteral("devicenumber"));
    }

    // A device and a contact inserted the way the new-row statements do, naming few columns:
    // everything else holds what the program expects.
    static void checkDefaults(EngineCase &c, const QString &when)
    {
        // Only the name is given, so every other column must come from the table's own defaults;
        // the checks below verify those values.
        c.db.execute(QStringLiteral("insert into devices(devicename) values ('new')"));
        // The key is taken straight after the device insert, before the contacts insert.
        const qint64 number = c.db.dialect().insertedKey(c.db, QStringLiteral("devices"), QStringLiteral("devicenumber"));
        c.db.execute(QStringLiteral("insert into contacts(firm) values ('new')"));
        SqlQuery q(c.db);
        q.setSql(QStringLiteral("select * from devices where devicenumber=:pdevicenumber"));
        q.bindInt64(QStringLiteral("pdevicenumber"), number);
        q.open();
        // `when` labels a failure, so the same checks can run on a fresh schema (empty label) and
        // after an upgrade ("after the upgrade").
        QVERIFY2(!q.eof(), qPrintable(when));
        QCOMPARE(q.value(QStringLiteral("active")).toBool(), true);
        QCOMPARE(q.value(QStringLiteral("ownerid")).toInt(), 0);
        // `toInt()` also gives 0 for a NULL value, so this separate check proves the default is a
        // stored 0 and not NULL.
        QVERIFY(!q.value(QStringLiteral("ownerid")).isNull());
        QCOMPARE(q.value(QStringLiteral("intervaldays")).toInt(), 365);
        QCOMPARE(q.value(QStringLiteral("tariff")).toDouble(), 0.0);
        QCOMPARE(q.value(QStringLiteral("price")).toDouble(), 0.0);
        for (const char *date : {"evidencedate", "saledate", "setupdate", "warrantydate", "decommission", "nextdate",
                                 "defaultdate", "surveydate", "revisiondate"})
            QVERIFY2(DayScale::toStorageText(q.value(QString::fromLatin1(date)).toDateTime())
                         == DayScale::toStorageText(DayScale::placeholder()),
                     date);
        // Active, but without a next service: outside the default filter, inside "active=1".
        QCOMPARE(scalar(c, QStringLiteral("select count(*) from devices where devicename='new' and active=1")), 1);
        // Both dates default to the same placeholder, so the strict comparison
        // `nextdate>defaultdate` is false and the new row stays out of this filter.
        QCOMPARE(scalar(c, QStringLiteral("select count(*) from devices where devicename='new' and active=1 and nextdate>defaultdate")), 0);
        // A new contact must default to `pico` below 1 and `fee` equal to 0.
        QCOMPARE(scalar(c, QStringLiteral("select count(*) from contacts where firm='new' and pico<1 and fee=0")), 1);
    }

    // Returns the first column of the first row as a 64-bit number. It is used for `count(*)` and
    // `max(...)`, which always yield one row.
    static qint64 scalar(EngineCase &c, const QString &sql)
    {
        SqlQuery q(c.db);
        q.setSql(sql);
        q.open();
        return q.value(0).toLongLong();
    }

private slots:
    // Starts the server once before any data row runs; if it fails, the error text becomes the
    // failure message.
    void initTestCase()
    {
        QString error;
        QVERIFY2(EngineFixture::startServer(&error), qPrintable(error));
    }

    // Adds the engine column and one row per engine, so the test runs once per engine.
    void newDatabaseHasTablesAndTwoAccounts_data() { EngineFixture::addEngineColumn(); EngineFixture::addEngineRows(); }
    void newDatabaseHasTablesAndTwoAccounts()
    {
        QFETCH(QString, engine);
        // A case built from the engine name alone arrives already bootstrapped, as
        // `createdDatabase()` below confirms.
        EngineCase c(engine);
        // A clean first start must not have prompted the user at all.
        QVERIFY(c.prompter.shown().isEmpty());
        QVERIFY(c.boot.createdDatabase());
        QCOMPARE(c.db.currentDatabase(), QStringLiteral("kx1"));
        for (const char *table : {"devices", "contacts", "devicesattachments", "contactattachments", "files"}) {
            QVERIFY2(c.db.dialect().tableExists(c.db, QString::fromLatin1(table)), table);
            QCOMPARE(scalar(c, QStringLiteral("select count(*) from ") + QString::fromLatin1(table)), 0);
        }
        QVERIFY(!c.db.dialect().tableExists(c.db, QStringLiteral("nosuchtable")));

        SqlQuery users(c.db);
        users.setSql(QStringLiteral("select username,userpw,usertype from users order by userid"));
        users.open();
        // Ordered by `userid`, the two seeded accounts are `admin` first and `user` second.
        QCOMPARE(users.recordCount(), 2);
        QCOMPARE(users.text(QStringLiteral("username")), QStringLiteral("admin"));
        QCOMPARE(users.text(QStringLiteral("usertype")), QStringLiteral("administrator"));
        // The stored password must be a hash, not plain text. It must accept the admin's own
        // password and reject the other account's.
        QVERIFY(PasswordHash::isHash(users.text(QStringLiteral("userpw"))));
        QVERIFY(PasswordHash::verify(users.text(QStringLiteral("userpw")), QStringLiteral("580247")).matches);
        QVERIFY(!PasswordHash::verify(users.text(QStringLiteral("userpw")), QStringLiteral("tolk")).matches);
        users.next();
        QCOMPARE(users.text(QStringLiteral("username")), QStringLiteral("user"));
        QVERIFY(PasswordHash::verify(users.text(QStringLiteral("userpw")), QStringLiteral("tolk")).matches);

        // The device table keeps the registry's column order, externallink last.
        SqlQuery all(c.db);
        all.setSql(QStringLiteral("select * from devices"));
        all.open();
        QCOMPARE(all.fieldName(0), QStringLiteral("devicenumber"));
        QCOMPARE(all.fieldName(1), QStringLiteral("active"));
        QCOMPARE(all.fieldName(all.fieldCount() - 1), QStringLiteral("externallink"));
        // The device table holds 31 columns in total.
        QCOMPARE(all.fieldCount(), 31);

        // A second start changes nothing.
        c.db.close();
        QVERIFY(c.bootstrap());
        QVERIFY(!c.boot.createdDatabase());
        QCOMPARE(scalar(c, QStringLiteral("select count(*) from users")), 2);
    }

    void upgradeAddsOnlyMissingColumns_data() { EngineFixture::addEngineColumn(); EngineFixture::addEngineRows(); }
    void upgradeAddsOnlyMissingColumns()
    {
        QFETCH(QString, engine);
        EngineCase c(engine);
        // An older table: without externallink.
        c.db.execute(QStringLiteral("drop table devices"));
        // The column type name differs by engine: `timestamp` on PostgreSQL, `datetime` elsewhere.
        c.db.execute(QStringLiteral("create table devices (devicenumber integer primary key, devicename varchar(50), "
                                    "surveydate %1, revisiondate %1)")
                         .arg(c.isPostgres() ? QStringLiteral("timestamp") : QStringLiteral("datetime")));
        QVERIFY(!c.db.dialect().columnExists(c.db, QStringLiteral("externallink"), QStringLiteral("devices")));
        c.boot.upgradeSchema();
        QVERIFY(c.db.dialect().columnExists(c.db, QStringLiteral("externallink"), QStringLiteral("devices")));
        SqlQuery q(c.db);
        q.setSql(QStringLiteral("select * from devices"));
        q.open();
        // Five columns means the four old ones plus `externallink`; the upgrade adds only what is
        // absent, not the whole registry's column set.
        QCOMPARE(q.fieldCount(), 5);
        // Running it again is a no-op.
        c.boot.upgradeSchema();
        // Reopening the same statement re-reads the table's structure after the second upgrade.
        q.open();
        QCOMPARE(q.fieldCount(), 5);
        // A 4000-character link fits.
        SqlQuery ins(c.db);
        ins.setSql(QStringLiteral("insert into devices(devicenumber,externallink) values (1,:plink)"));
        // The value is 4000 copies of a two-byte UTF-8 character, so the insert succeeds only if
        // the column holds 4000 characters, not merely 4000 bytes.
        ins.bindText(QStringLiteral("plink"), QString(4000, u'ř'));
        ins.execute();
    }

    void reseedReusesTopNumbers_data() { EngineFixture::addEngineColumn(); EngineFixture::addEngineRows(); }
    void reseedReusesTopNumbers()
    {
        QFETCH(QString, engine);
        EngineCase c(engine);
        // On a fresh table the keys must come out as exactly 1 to 5.
        for (int i = 1; i <= 5; ++i)
            QCOMPARE(insertDevice(c, QStringLiteral("d%1").arg(i)), qint64(i));
        c.db.execute(QStringLiteral("delete from devices where devicenumber=5"));
        c.db.execute(QStringLiteral("delete from devices where devicenumber=3"));
        // With 5 and 3 deleted, the highest remaining key is 4, and the reseed sets the identity
        // there. The next insert therefore gets 5, while 3 stays a gap.
        Maintenance::reseedAfterDelete(c.db, QStringLiteral("devices"), QStringLiteral("devicenumber"));
        QCOMPARE(c.db.dialect().identCurrent(c.db, QStringLiteral("devices"), QStringLiteral("devicenumber")), 4);
        // The top number is reused, the gap in the middle is not.
        QCOMPARE(insertDevice(c, QStringLiteral("next")), qint64(5));

        SqlQuery a(c.db);
        a.setSql(QStringLiteral("insert into devicesattachments(devicenumber,filename,filedata) values (1,:pfilename,:pfiledata)"));
        a.bindText(QStringLiteral("pfilename"), QStringLiteral("a.txt"));
        // Three bytes with an embedded zero check that binary data is not cut off at the NUL byte.
        a.bindBinary(QStringLiteral("pfiledata"), QByteArray("x\0y", 3));
        // Executing twice creates ids 1 and 2. After every row is deleted and the table is
        // reseeded, the next insert starts again at 1.
        a.execute();
        a.execute();
        c.db.execute(QStringLiteral("delete from devicesattachments"));
        Maintenance::reseedAfterDelete(c.db, QStringLiteral("devicesattachments"), QStringLiteral("id"));
        a.execute();
        QCOMPARE(c.db.dialect().insertedKey(c.db, QStringLiteral("devicesattachments"), QStringLiteral("id")), 1);
        SqlQuery blob(c.db);
        blob.setSql(QStringLiteral("select filedata from devicesattachments where id=1"));
        blob.open();
        QCOMPARE(blob.value(0).toByteArray(), QByteArray("x\0y", 3));

        // The start-up identity check only acts on the affected SQL Server versions.
        c.db.dialect().reseed(c.db, QStringLiteral("devices"), QStringLiteral("devicenumber"), 1056);
        // The identity was set to 1056 just before this call, and it is unchanged afterwards, so
        // on the engines tested here the repair does nothing.
        Maintenance::repairIdentityJump(c.db, QStringLiteral("devices"), QStringLiteral("devicenumber"));
        QCOMPARE(c.db.dialect().identCurrent(c.db, QStringLiteral("devices"), QStringLiteral("devicenumber")), 1056);
    }

    void parametersRoundTrip_data() { EngineFixture::addEngineColumn(); EngineFixture::addEngineRows(); }
    void parametersRoundTrip()
    {
        QFETCH(QString, engine);
        EngineCase c(engine);
        // The 250 milliseconds check that sub-second precision survives the round trip.
        const QDateTime next(QDate(2026, 3, 1), QTime(8, 30, 15, 250));
        SqlQuery q(c.db);
        q.setSql(QStringLiteral("insert into devices(active,devicename,ownerid,tariff,nextdate,defaultdate,note) "
                                "values (:pactive,:pdevicename,:pownerid,:ptariff,:pnextdate,:pdefaultdate,:pnote)"));
        q.bindBool(QStringLiteral("pactive"), true);
        // An apostrophe, a semicolon, double quotes and a Czech letter would all break a statement
        // if the text were spliced into the SQL instead of bound.
        q.bindText(QStringLiteral("pdevicename"), QStringLiteral("Čerpadlo O'Brien; \"x\""));
        q.bindInt(QStringLiteral("pownerid"), -7);
        q.bindDouble(QStringLiteral("ptariff"), 1234.5);
        q.bindDateTime(QStringLiteral("pnextdate"), next);
        q.bindDateTime(QStringLiteral("pdefaultdate"), DayScale::placeholder());
        // A NULL is bound with the Text kind and must read back as NULL.
        q.bindNull(QStringLiteral("pnote"), SqlQuery::Kind::Text);
        q.execute();

        SqlQuery r(c.db);
        r.setSql(QStringLiteral("select * from devices where devicename=:pname"));
        r.bindText(QStringLiteral("pname"), QStringLiteral("Čerpadlo O'Brien; \"x\""));
        r.open();
        QCOMPARE(r.recordCount(), 1);
        // Comparing with `QVariant(true)` demands a bool value, not merely an integer that
        // converts to true.
        QCOMPARE(r.value(QStringLiteral("active")), QVariant(true));
        QCOMPARE(r.value(QStringLiteral("ownerid")).toInt(), -7);
        QCOMPARE(r.value(QStringLiteral("tariff")).toDouble(), 1234.5);
        QCOMPARE(r.value(QStringLiteral("nextdate")).toDateTime(), next);
        QCOMPARE(r.value(QStringLiteral("defaultdate")).toDateTime(), DayScale::placeholder());
        QVERIFY(r.value(QStringLiteral("note")).isNull());
        QCOMPARE(r.value(QStringLiteral("saledate")).toDateTime(), DayScale::placeholder()); // left out: the default

        // The registry's own comparisons work on the stored forms.
        QCOMPARE(scalar(c, QStringLiteral("select count(*) from devices where active=1 and nextdate>defaultdate")), 1);
        // Asking for a column the result does not have throws `DbError` instead of returning an
        // invalid value.
        QVERIFY_THROWS_EXCEPTION(DbError, r.value(QStringLiteral("nosuchfield")));
    }

    void caseInsensitiveSearchFoldsCzech_data() { EngineFixture::addEngineColumn(); EngineFixture::addEngineRows(); }
    void caseInsensitiveSearchFoldsCzech()
    {
        QFETCH(QString, engine);
        EngineCase c(engine);
        insertDevice(c, QStringLiteral("malé čerpadlo"));
        insertDevice(c, QStringLiteral("vrtačka"));
        const Dialect &d = c.db.dialect();
        SqlQuery q(c.db);
        // The text cast and the LIKE operator both come from the dialect, so one predicate works
        // on every engine. The upper-case pattern with Č must still match "malé čerpadlo" and not
        // "vrtačka".
        q.setSql(QStringLiteral("select devicename from devices where ") + d.columnAsText(QStringLiteral("devicename")) + u' '
                 + d.caseInsensitiveLike() + QStringLiteral(" :pword"));
        q.bindText(QStringLiteral("pword"), QStringLiteral("%ČERPADLO%"));
        q.open();
        QCOMPARE(q.recordCount(), 1);
        QCOMPARE(q.text(QStringLiteral("devicename")), QStringLiteral("malé čerpadlo"));
    }

    void queryStaysOpenWhileOthersRun_data() { EngineFixture::addEngineColumn(); EngineFixture::addEngineRows(); }
    void queryStaysOpenWhileOthersRun()
    {
        QFETCH(QString, engine);
        EngineCase c(engine);
        // Makes 250 rows named `n000` to `n249`, with keys 1 to 250.
        for (int i = 0; i < 250; ++i)
            insertDevice(c, QStringLiteral("n%1").arg(i, 3, 10, QLatin1Char('0')));
        SqlQuery list(c.db);
        list.setSql(QStringLiteral("select * from devices order by devicenumber"));
        list.open();
        QCOMPARE(list.recordCount(), 250);
        // `seek` is zero-based, so position 100 holds key 101, named `n100`.
        QVERIFY(list.seek(100));
        QCOMPARE(list.value(0).toInt(), 101);
        // An update and an insert run on the same connection while `list` is open. The cursor must
        // keep its place, so `next()` lands on key 102, named `n101`.
        c.db.execute(QStringLiteral("update devices set note='x' where devicenumber=5"));
        insertDevice(c, QStringLiteral("late"));
        QVERIFY(list.next());
        QCOMPARE(list.value(QStringLiteral("devicename")).toString(), QStringLiteral("n101"));
        QVERIFY(list.first());
        QCOMPARE(list.value(0).toInt(), 1);

        // Re-reading keeps the row; a row deleted meanwhile ends on the first row.
        list.seek(9);
        // The refresh re-reads the rows and stays on key 10. The count becomes 251 because it now
        // includes the "late" row.
        RefreshKeepingPosition(list);
        QCOMPARE(list.value(0).toInt(), 10);
        QCOMPARE(list.recordCount(), 251);
        // Once the current row has been deleted, the refresh falls back to the first row, key 1.
        c.db.execute(QStringLiteral("delete from devices where devicenumber=10"));
        RefreshKeepingPosition(list);
        QCOMPARE(list.value(0).toInt(), 1);
    }

    void forwardOnlyWalksLikeScrollable_data() { EngineFixture::addEngineColumn(); EngineFixture::addEngineRows(); }
    void forwardOnlyWalksLikeScrollable()
    {
        QFETCH(QString, engine);
        EngineCase c(engine);
        // Makes 300 rows with keys 1 to 300. The filter `devicenumber>2` leaves 298 of them.
        for (int i = 0; i < 300; ++i)
            insertDevice(c, QStringLiteral("n%1").arg(i));
        // Key 7 is index 4 of the filtered list (keys 3, 4, 5, 6, 7), and column 1 is `active`;
        // this is what the check on `scrolled.at(4).at(1)` reads.
        c.db.execute(QStringLiteral("update devices set active=1 where devicenumber=7"));
        const auto rows = [&](bool forwardOnly) {
            SqlQuery q(c.db);
            q.setSql(QStringLiteral("select * from devices where devicenumber>:pfrom order by devicenumber"));
            q.bindInt(QStringLiteral("pfrom"), 2);
            q.setForwardOnly(forwardOnly);
            q.open();
            QList<QVariantList> all;
            // Walks the result with `first()` followed by `next()`, which a forward-only query
            // allows only while it is still at its start.
            for (bool ok = q.first(); ok; ok = q.next()) {
                QVariantList values;
                for (int i = 0; i < q.fieldCount(); ++i)
                    values << q.value(i);
                all << values;
            }
            return all;
        };
        const QList<QVariantList> scrolled = rows(false);
        QCOMPARE(scrolled.size(), 298);
        QCOMPARE(rows(true), scrolled); // dates as QDateTime, bits as bool, on both
        QCOMPARE(scrolled.at(4).at(1), QVariant(true));

        SqlQuery q(c.db);
        q.setSql(QStringLiteral("select devicenumber from devices order by devicenumber"));
        q.setForwardOnly(true);
        q.open();
        QVERIFY(!q.isEmpty());
        QCOMPARE(q.recordCount(), 300);
        // `first()` succeeds right after opening, and seeking forward works. Moving backwards with
        // `first()` or `seek(2)` then throws `DbError`.
        QVERIFY(q.first()); // still where it opened
        QVERIFY(q.seek(5));
        QCOMPARE(q.value(0).toInt(), 6);
        // Having moved past the start does not make the result count as empty.
        QVERIFY(!q.isEmpty());
        QVERIFY_THROWS_EXCEPTION(DbError, q.first());
        QVERIFY_THROWS_EXCEPTION(DbError, q.seek(2));
        while (q.next()) {
        }
        QVERIFY(q.eof());

        // The same object is reused with a new statement. An empty result still reports its column
        // count and names.
        q.setSql(QStringLiteral("select devicenumber from devices where 1=0"));
        q.open();
        QVERIFY(q.isEmpty());
        QVERIFY(!q.first());
        QCOMPARE(q.fieldCount(), 1);
        QCOMPARE(q.fieldName(0), QStringLiteral("devicenumber"));
    }

    void transactionsAndPrikaz_data() { EngineFixture::addEngineColumn(); EngineFixture::addEngineRows(); }
    void transactionsAndPrikaz()
    {
        QFETCH(QString, engine);
        EngineCase c(engine);
        {
            // A `Transaction` destroyed without `commit()` rolls the insert back, as the zero
            // count shows.
            Transaction t(c.db);
            insertDevice(c, QStringLiteral("rolled back"));
        }
        QCOMPARE(scalar(c, QStringLiteral("select count(*) from devices")), 0);
        {
            Transaction t(c.db);
            insertDevice(c, QStringLiteral("kept"));
            // Only an explicit commit keeps the row after the scope ends.
            t.commit();
        }
        QCOMPARE(scalar(c, QStringLiteral("select count(*) from devices")), 1);

        // `runStatement` executes the update. A failing statement throws `DbError`, leaves no
        // transaction open, and the connection can still run queries afterwards.
        runStatement(c.db, QStringLiteral("update devices set note='prikaz'"));
        QVERIFY_THROWS_EXCEPTION(DbError, runStatement(c.db, QStringLiteral("update nosuchtable set x=1")));
        QVERIFY(!c.db.inTransaction());
        // The connection is usable after the failed command.
        QCOMPARE(scalar(c, QStringLiteral("select count(*) from devices where note='prikaz'")), 1);
        // The error text must name the table that caused the failure.
        try {
            runStatement(c.db, QStringLiteral("update nosuchtable set x=1"));
        } catch (const DbError &e) {
            QVERIFY2(e.message().contains(QLatin1String("nosuchtable")), qPrintable(e.message()));
        }
    }

    void collectColumnValuesSortsByLocale_data() { EngineFixture::addEngineColumn(); EngineFixture::addEngineRows(); }
    void collectColumnValuesSortsByLocale()
    {
        QFETCH(QString, engine);
        EngineCase c(engine);
        // Inserted in the order b, A, a, C. Sorting by locale gives A and a first (their relative
        // order is not fixed, hence `toLower`), then b, then C, whereas byte order would put C
        // before a.
        for (const char *name : {"b", "A", "a", "C"})
            insertDevice(c, QString::fromLatin1(name));
        SqlQuery q(c.db);
        q.setSql(QStringLiteral("select devicename from devices"));
        q.open();
        const QStringList values = CollectColumnValues(q, QStringLiteral("devicename"));
        QCOMPARE(values.size(), 4);
        QCOMPARE(values.at(0).toLower(), QStringLiteral("a"));
        QCOMPARE(values.at(1).toLower(), QStringLiteral("a"));
        QCOMPARE(values.at(2), QStringLiteral("b"));
        QCOMPARE(values.at(3), QStringLiteral("C"));
    }

    void namedDatabaseIsKeptButKx1Ensured_data() { EngineFixture::addEngineColumn(); EngineFixture::addEngineRows(); }
    void namedDatabaseIsKeptButKx1Ensured()
    {
        QFETCH(QString, engine);
        // `false` leaves the case unbootstrapped, so the start-up steps are run one by one below.
        EngineCase c(engine, false);
        // A database "sklad" made beforehand, then named by the file.
        c.writeUdl();
        QVERIFY(c.boot.connect());
        // Creates "sklad" on the server first; only afterwards does the file name it.
        c.db.dialect().createDatabase(c.db, QStringLiteral("sklad"));
        c.db.close();
        c.writeUdl(QStringLiteral("sklad"));
        QVERIFY(c.boot.connect());
        c.boot.applyDateSettings();
        // The name check is case-sensitive: "KX1" is not found, either before or after "kx1"
        // exists.
        QVERIFY(!c.boot.databazeexistuje(QStringLiteral("KX1")));
        // `ensureDatabase` creates "kx1" even though the file names "sklad".
        QVERIFY(c.boot.ensureDatabase());
        QVERIFY(c.boot.databazeexistuje(QStringLiteral("kx1")));
        QVERIFY(!c.boot.databazeexistuje(QStringLiteral("KX1")));
        // Selecting the database switches to the one the file names, not to "kx1".
        c.boot.selectDatabase();
        QCOMPARE(c.db.currentDatabase(), QStringLiteral("sklad"));
    }

    void missingNamedDatabaseIsCreated_data()
    {
        EngineFixture::addEngineColumn();
        // Adds an extra column for the database name; each of sqlite and postgresql gets one row
        // for "kx1" and one for "sklad".
        QTest::addColumn<QString>("named");
        for (const char *engine : {"sqlite", "postgresql"}) {
            QTest::addRow("%s, kx1", engine) << QString::fromLatin1(engine) << QStringLiteral("kx1");
            QTest::addRow("%s, another", engine) << QString::fromLatin1(engine) << QStringLiteral("sklad");
        }
    }
    void missingNamedDatabaseIsCreated()
    {
        // A first start on a new server with the file naming its database: the connection
        // starts in the server's administrative database, and the named one is made.
        QFETCH(QString, engine);
        QFETCH(QString, named);
        EngineCase c(engine, false);
        c.writeUdl(named);
        QVERIFY(c.bootstrap());
        QVERIFY(c.prompter.shown().isEmpty());
        QCOMPARE(c.db.currentDatabase(), named);
        // `createdDatabases()` lists the named database, and "kx1" also exists when the file names
        // another database.
        QVERIFY(c.boot.createdDatabases().contains(named));
        QVERIFY(c.boot.databazeexistuje(QStringLiteral("kx1")));
        QCOMPARE(scalar(c, QStringLiteral("select count(*) from users")), 2);

        // The next start finds it and creates nothing.
        c.db.close();
        QVERIFY(c.bootstrap());
        QVERIFY(!c.boot.createdDatabase());
        QCOMPARE(c.db.currentDatabase(), named);
    }

    void insertsTakeTheColumnDefaults_data() { EngineFixture::addEngineColumn(); EngineFixture::addEngineRows(); }
    void insertsTakeTheColumnDefaults()
    {
        QFETCH(QString, engine);
        EngineCase c(engine);
        // An empty label marks the fresh-schema run.
        checkDefaults(c, QString());
    }

    void upgradeGivesOlderTablesTheirDefaults_data() { EngineFixture::addEngineColumn(); EngineFixture::addEngineRows(); }
    void upgradeGivesOlderTablesTheirDefaults()
    {
        QFETCH(QString, engine);
        EngineCase c(engine);
        // The tables as older scripts made them: the same columns, no defaults.
        QFile script(c.boot.schemaScriptPath());
        QVERIFY(script.open(QIODevice::ReadOnly));
        QString older = QString::fromUtf8(script.readAll());
        const QRegularExpression columnDefault(QStringLiteral(" DEFAULT (?!AS IDENTITY)[^,\n]+"));
        older.remove(columnDefault);
        QVERIFY(!older.contains(columnDefault));
        // All seven tables are dropped before the stripped script recreates them in a single
        // batch.
        c.db.execute(QStringLiteral("drop table devices"));
        c.db.execute(QStringLiteral("drop table contacts"));
        c.db.execute(QStringLiteral("drop table devicesattachments"));
        c.db.execute(QStringLiteral("drop table contactattachments"));
        c.db.execute(QStringLiteral("drop table users"));
        c.db.execute(QStringLiteral("drop table files"));
        c.db.execute(QStringLiteral("drop table servicehistory"));
        c.db.executeBatch(older);

        // Rows older inserts left: NULLs, a deliberate 0 and a gap in the keys.
        c.db.execute(QStringLiteral("insert into devices(devicename) values ('a')"));
        // Row 'b' sets `active` to 0, `ownerid` to 7 and `intervaldays` to 30 on purpose; the
        // upgrade must keep these values.
        c.db.execute(QStringLiteral("insert into devices(devicename,active,ownerid,intervaldays) values ('b',0,7,30)"));
        // Row 'c' takes key 3 and is then deleted, so the highest remaining key is 2 while the
        // identity has already used 3.
        c.db.execute(QStringLiteral("insert into devices(devicename) values ('c')"));
        c.db.execute(QStringLiteral("delete from devices where devicename='c'"));
        c.db.execute(QStringLiteral("insert into contacts(firm) values ('f')"));
        // Only row 'a' has a NULL `active`, since 'b' set it to 0.
        QCOMPARE(scalar(c, QStringLiteral("select count(*) from devices where active is null")), 1);

        // The upgrade fills NULLs with the defaults and installs the column defaults.
        c.boot.upgradeSchema();
        c.boot.upgradeSchema(); // a second start changes nothing more

        QCOMPARE(scalar(c, QStringLiteral("select count(*) from devices")), 2);
        SqlQuery kept(c.db);
        kept.setSql(QStringLiteral("select devicenumber,devicename,active,ownerid,intervaldays,nextdate,defaultdate,price "
                                   "from devices order by devicenumber"));
        kept.open();
        // Row 1, which is 'a', now holds the defaults: `active` true, `ownerid` 0, `intervaldays`
        // 365, placeholder dates and price 0.
        QCOMPARE(kept.value(0).toLongLong(), 1);
        QCOMPARE(kept.value(2).toBool(), true);
        QCOMPARE(kept.value(3).toInt(), 0);
        QCOMPARE(kept.value(4).toInt(), 365);
        QCOMPARE(DayScale::toStorageText(kept.value(5).toDateTime()), DayScale::toStorageText(DayScale::placeholder()));
        QCOMPARE(DayScale::toStorageText(kept.value(6).toDateTime()), DayScale::toStorageText(DayScale::placeholder()));
        QCOMPARE(kept.value(7).toDouble(), 0.0);
        kept.next();
        QCOMPARE(kept.value(0).toLongLong(), 2);
        QCOMPARE(kept.value(2).toBool(), false); // set values stay
        QCOMPARE(kept.value(3).toInt(), 7);
        QCOMPARE(kept.value(4).toInt(), 30);
        // The older contact also gets `pico` 0 and `fee` 0.
        QCOMPARE(scalar(c, QStringLiteral("select count(*) from contacts where pico=0 and fee=0")), 1);

        // New rows take the defaults, and keys go on after the highest ever given.
        checkDefaults(c, QStringLiteral("after the upgrade"));
        // The device that `checkDefaults` inserts takes key 4, not 3, because the identity
        // continues past the deleted row.
        QCOMPARE(scalar(c, QStringLiteral("select max(devicenumber) from devices")), 4);
    }

    void diagnosticsAndShrink_data() { EngineFixture::addEngineColumn(); EngineFixture::addEngineRows(); }
    void diagnosticsAndShrink()
    {
        QFETCH(QString, engine);
        EngineCase c(engine);
        const Dialect &d = c.db.dialect();
        // The version text must contain the dialect's name, and the server information must
        // include the version text.
        QVERIFY(d.versionText(c.db).contains(d.name()));
        QVERIFY(d.serverInformation(c.db).contains(d.versionText(c.db)));
        const auto info = d.databaseInformation(c.db);
        // The database information is four name/value pairs: the first is the database name "kx1",
        // and the last is a size in megabytes that must be positive.
        QCOMPARE(info.size(), 4);
        QCOMPARE(info.at(0), qMakePair(QStringLiteral("database_name"), QStringLiteral("kx1")));
        QCOMPARE(info.at(3).first, QStringLiteral("total_size_mb"));
        QVERIFY(info.at(3).second.toDouble() > 0.0);
        insertDevice(c, QStringLiteral("x"));
        c.db.execute(QStringLiteral("delete from devices"));
        // After a delete and a shrink, the connection must still answer queries.
        Maintenance::shrink(c.db);
        SqlQuery top(c.db);
        // `selectFirstRow` builds each engine's own one-row syntax. Descending order puts "user"
        // before "admin".
        top.setSql(d.selectFirstRow(QStringLiteral("username"), QStringLiteral("from users order by username desc")));
        top.open();
        QCOMPARE(top.recordCount(), 1);
        QCOMPARE(top.text(QStringLiteral("username")), QStringLiteral("user"));
    }

    void missingSchemaScriptShowsMessage73_data() { EngineFixture::addEngineColumn(); EngineFixture::addEngineRows(); }
    void missingSchemaScriptShowsMessage73()
    {
        QFETCH(QString, engine);
        // Only connects; `ensureDatabase` is then run by hand, after the schema script has been
        // deleted.
        EngineCase c(engine, false);
        QVERIFY(c.boot.connect());
        QVERIFY(QFile::remove(c.boot.schemaScriptPath()));
        // `expectMessage` is called before the failing call, and exactly one message must then be
        // recorded: design text 73, of kind Error.
        c.prompter.expectMessage();
        QVERIFY(!c.boot.ensureDatabase());
        QCOMPARE(c.prompter.messages().size(), 1);
        QCOMPARE(c.prompter.messages().at(0).text, Lexicon::designText(73));
        QCOMPARE(c.prompter.messages().at(0).kind, Prompter::Kind::Error);
        // The failed start must not leave a "kx1" database behind.
        QVERIFY(!c.boot.databazeexistuje(QStringLiteral("kx1")));
    }
};

// Runs the test object without a GUI application.
QTEST_GUILESS_MAIN(TestEngines)
#include "tst_engines.moc"
