/*
 * Checks that lists and exports only ever read. Each of the ways they reach SQL (XML and CSV
 * export, the list model, and the headless export command with filters or --sql) is given
 * statements that write, on SQLite and on PostgreSQL. Each test snapshots the devices rows with
 * tableRows, makes the attempt, and compares the rows afterwards; it also checks that an earlier
 * export file is left byte for byte and that no transaction is left open on the connection.
 * Further slots check that the server-side guard cuts off a called function by the time limit,
 * that backslashes in search are plain characters, and which duplicate-named column the CSV of a
 * join takes.
 */
#include "app/exportcommand.h"
#include "base/lexicon.h"
#include "db/dberror.h"
#include "db/dialect.h"
#include "db/readonlystatement.h"
#include "db/sqlquery.h"
#include "devices/csvexport.h"
#include "devices/devicelistexport.h"
#include "devices/devicelistmodel.h"
#include "devices/devicesearch.h"
#include "devices/devicestore.h"
#include "devices/valuetext.h"
#include "support/devicerows.h"
#include "support/enginefixture.h"
#include "support/refusals.h"
#include "support/tablerows.h"

#include <QElapsedTimer>
#include <QScopeGuard>
#include <QtTest>

// Lists and exports only read, whatever a filter line or --sql says, and search and export
// mean the same on every engine.
class TestReadOnlyLists : public QObject
{
    Q_OBJECT

private slots:
    // The PostgreSQL rows of every test need the shared server; a failure here fails the whole
    // class.
    void initTestCase()
    {
        QString error;
        QVERIFY2(EngineFixture::startServer(&error), qPrintable(error));
    }

    void writingStatementsAreRefused_data();
    void writingStatementsAreRefused();
    void readingStatementsRun_data();
    void readingStatementsRun();
    void serverListsReadUnderTheGuard_data();
    void serverListsReadUnderTheGuard();
    void headlessExportRefusesWrites_data();
    void headlessExportRefusesWrites();
    void backslashIsAPlainCharacterInSearch_data();
    void backslashIsAPlainCharacterInSearch();
    void csvOfAJoinWithDuplicateNames_data();
    void csvOfAJoinWithDuplicateNames();
};

namespace {
// Adds every statement for both engines; the row name keeps only the first 40 characters of the
// SQL so that names stay readable.
void addStatementRows(const QStringList &statements)
{
    QTest::addColumn<QString>("engine");
    QTest::addColumn<QString>("sql");
    for (const char *engine : {"sqlite", "postgresql"})
        for (const QString &sql : statements)
            QTest::addRow("%s: %s", engine, qPrintable(sql.left(40))) << QString::fromLatin1(engine) << sql;
}

// Only builds a path inside the temporary folder; the file is not created.
QString tempFile(const QTemporaryDir &dir, const char *name)
{
    return dir.filePath(QString::fromLatin1(name));
}
} // namespace

void TestReadOnlyLists::writingStatementsAreRefused_data()
{
    // Writes are hidden in several ways: plain, with returning (so they also yield rows), inside a
    // WITH, as DDL, and as a second statement after a semicolon. In some cases the semicolon sits
    // after a string, a comment or a dollar-quoted text that itself contains ';', so telling the
    // statements apart means reading SQL quoting correctly.
    addStatementRows({
        QStringLiteral("delete from devices"),
        QStringLiteral("update devices set devicename='x' returning devicenumber, devicename"),
        QStringLiteral("insert into devices(devicename) values ('x') returning devicenumber"),
        QStringLiteral("with gone as (delete from devices returning *) select * from gone"),
        QStringLiteral("drop table devices"),
        QStringLiteral("select * from devices; delete from devices"),
        QStringLiteral("select * from devices where devicename<>';'; /* ; */ delete from devices"),
        QStringLiteral("select * from devices where devicename<>$x$;$x$ ;\n-- comment\ndelete from devices"),
        QStringLiteral("select * from devices where devicename<>'\\'; delete from devices; --'"),
        QStringLiteral("attach database 'other.sqlite' as other"),
        QStringLiteral("pragma journal_mode=delete"),
    });
}

// Every way a list or export reaches a statement refuses one that writes, and the rows stay.
void TestReadOnlyLists::writingStatementsAreRefused()
{
    QFETCH(QString, engine);
    QFETCH(QString, sql);
    if (engine == QLatin1String("sqlite") && sql.startsWith(QLatin1String("with gone")))
        QSKIP("SQLite has no data-modifying WITH");
    if (engine == QLatin1String("postgresql") && (sql.startsWith(QLatin1String("attach")) || sql.startsWith(QLatin1String("pragma"))))
        QSKIP("SQLite's own statements");
    EngineCase c(engine);
    insertDeviceRow(c.db, {{QStringLiteral("devicename"), QStringLiteral("vrtačka")}});
    insertDeviceRow(c.db, {{QStringLiteral("devicename"), QStringLiteral("pila")}});
    // Snapshot ordered by key, so a deleted or changed row makes the later comparison fail.
    const QStringList before = tableRows(c.db, QStringLiteral("devices"), QStringLiteral("devicenumber"));

    // The targets hold an earlier export, which a refused one leaves as it was.
    QTemporaryDir dir;
    for (const char *name : {"out.xml", "out.csv"}) {
        QFile old(tempFile(dir, name));
        // Each QFile closes at the end of its loop pass, before the export looks at the file.
        QVERIFY(old.open(QIODevice::WriteOnly) && old.write("earlier export\r\n") > 0);
    }
    const ValueText text;
    const auto xml = DeviceListExport::writeXml(c.db, sql, text, tempFile(dir, "out.xml"));
    QCOMPARE(int(xml.result), int(DeviceListExport::Outcome::Result::Failed));
    const QList<CsvExport::Column> columns{{QStringLiteral("devicename"), QStringLiteral("název")}};
    const auto csv = DeviceListExport::writeCsv(c.db, sql, columns, text, tempFile(dir, "out.csv"));
    QCOMPARE(int(csv.result), int(DeviceListExport::Outcome::Result::Failed));
    // On PostgreSQL a text that goes on after its query is refused before anything runs,
    // naming what follows (the server's refusal of the second statement never reached us).
    if (c.isPostgres() && sql.contains(QLatin1String("; ")) && sql.endsWith(QLatin1String("delete from devices"))) {
        QVERIFY2(xml.error.contains(QLatin1String("delete from devices")), qPrintable(xml.error));
        QVERIFY2(csv.error.contains(QLatin1String("delete from devices")), qPrintable(csv.error));
    }
    for (const char *name : {"out.xml", "out.csv"}) {
        QFile kept(tempFile(dir, name));
        QVERIFY(kept.open(QIODevice::ReadOnly));
        QCOMPARE(kept.readAll(), QByteArray("earlier export\r\n"));
    }
    // Exactly the two files exist (hidden ones counted too), so a refused export left no temporary
    // or partial file next to them.
    QCOMPARE(QDir(dir.path()).entryList(QDir::Files | QDir::Hidden).size(), 2);

    Lexicon lexicon;
    DeviceListModel model(c.db, lexicon);
    // A refused statement throws from setStatement, and the model keeps no rows.
    QVERIFY_THROWS_EXCEPTION(DbError, model.setStatement(sql));
    QCOMPARE(model.rowCount(), 0);

    // The connection is usable afterwards (no read-only transaction left behind) ...
    QVERIFY(!c.db.inTransaction());
    // fieldsOf runs a select, so returning normally shows the connection still takes statements.
    DeviceStore::of(c.db).fieldsOf(QStringLiteral("select * from devices"));
    // ... and nothing was changed.
    QCOMPARE(tableRows(c.db, QStringLiteral("devices"), QStringLiteral("devicenumber")), before);
}

void TestReadOnlyLists::readingStatementsRun_data()
{
    // The last one ends in a semicolon with nothing after it, which still counts as a single
    // reading statement.
    addStatementRows({
        QStringLiteral("select * from devices order by devicenumber"),
        QStringLiteral("with d as (select * from devices) select * from d order by devicenumber"),
        QStringLiteral("select * from devices where devicename like '%a%' order by devicenumber;"),
    });
}

void TestReadOnlyLists::readingStatementsRun()
{
    QFETCH(QString, engine);
    QFETCH(QString, sql);
    EngineCase c(engine);
    insertDeviceRow(c.db, {{QStringLiteral("devicename"), QStringLiteral("vrtačka")}});
    QTemporaryDir dir;
    const auto xml = DeviceListExport::writeXml(c.db, sql, ValueText(), tempFile(dir, "out.xml"));
    QVERIFY2(xml.result == DeviceListExport::Outcome::Result::Written, qPrintable(xml.error));
    Lexicon lexicon;
    DeviceListModel model(c.db, lexicon);
    model.setStatement(sql);
    // Each statement finds the one inserted row, 'vrtačka' included for like '%a%'.
    QCOMPARE(model.totalCount(), 1);
    // A save right after, on the same connection, is not caught in a read-only transaction.
    QVERIFY(!c.db.inTransaction());
    // This insert would fail if the read had left a read-only transaction open.
    insertDeviceRow(c.db, {{QStringLiteral("devicename"), QStringLiteral("pila")}});
}

void TestReadOnlyLists::serverListsReadUnderTheGuard_data()
{
    // Both rows create a function named kx_touch, which the list's statement calls for every row.
    QTest::addColumn<QString>("function"); // what the list's statement calls, made for the test
    QTest::addColumn<QString>("reason");   // the guard's reason; empty: the server's own error
    QTest::addColumn<QString>("engineText");
    // Writing inside the function is caught by the read-only transaction; the message must carry
    // the guard's ChangesData reason.
    QTest::newRow("a function that writes")
        << "create function kx_touch() returns int language sql as $$ update devices set devicename='x'; select 1 $$"
        << messageHead(ReadOnlyStatement::ChangesData) << "read-only transaction";
    // pg_sleep(4) outlasts the limit of 1 set in the test, so only the server's statement timeout
    // can stop it; there is no reason of the guard's own.
    QTest::newRow("a function that waits past the time limit")
        << "create function kx_touch() returns int language sql as $$ select pg_sleep(4); select 1 $$"
        << "" << "statement timeout";
}

// Every statement a list runs for its pages and its count on the server reads inside the
// guard's read-only transaction with the time limit: a function the statement calls can
// neither write nor hold the server.
void TestReadOnlyLists::serverListsReadUnderTheGuard()
{
    QFETCH(QString, function);
    QFETCH(QString, reason);
    QFETCH(QString, engineText);
    // PostgreSQL only, since the guard's transaction and time limit run on the server.
    EngineCase c(QStringLiteral("postgresql"));
    for (int i = 0; i < 3; ++i)
        insertDeviceRow(c.db, {{QStringLiteral("devicename"), QStringLiteral("vrtačka %1").arg(i)}});
    const QStringList before = tableRows(c.db, QStringLiteral("devices"), QStringLiteral("devicenumber"));
    // The function is created through the test's normal connection, outside any guard.
    c.db.execute(function);
    const int limit = ReadOnlyStatement::timeLimit();
    ReadOnlyStatement::setTimeLimit(1);
    // The scope guard puts the old limit back even when a check fails and the slot returns early,
    // so later tests keep the usual limit.
    const auto restore = qScopeGuard([limit] { ReadOnlyStatement::setTimeLimit(limit); });
    Lexicon lexicon;
    DeviceListModel model(c.db, lexicon);
    QElapsedTimer clock;
    clock.start();
    QString message;
    try {
        // Any DbError is caught so that the checks below can look at its message; an empty message
        // fails the engineText check.
        model.setStatement(QStringLiteral("select *, kx_touch() as touched from devices order by devicenumber"));
    } catch (const DbError &e) {
        message = e.message();
    }
    // Under 4000 ms shows the statement was cut off rather than sleeping out its 4 seconds.
    QVERIFY2(clock.elapsed() < 4000, "the time limit stopped the statement");
    QVERIFY2(message.contains(engineText), qPrintable(message));
    // With a reason, the message must start with the Refused head, name the reason, and give the
    // server's text after the reason.
    if (!reason.isEmpty())
        QVERIFY2(message.startsWith(messageHead(ReadOnlyStatement::Refused)) && message.indexOf(reason) >= 0
                     && message.indexOf(engineText) > message.indexOf(reason),
                 qPrintable(message));
    // Even after the error the guard's transaction must not be left open.
    QVERIFY(!c.db.inTransaction());
    QCOMPARE(tableRows(c.db, QStringLiteral("devices"), QStringLiteral("devicenumber")), before);
}

void TestReadOnlyLists::headlessExportRefusesWrites_data()
{
    QTest::addColumn<QString>("engine");
    QTest::addColumn<QString>("filterLine");
    QTest::addColumn<QStringList>("arguments");
    for (const char *engine : {"sqlite", "postgresql"}) {
        const QString e = QString::fromLatin1(engine);
        // A filter line has name;statement;flag; the "default" flag is what a plain --xml export
        // picks up, with no --filter given.
        QTest::addRow("%s: default filter deletes", engine)
            << e << QStringLiteral("Smazat;delete from devices;default") << QStringList{QStringLiteral("--xml")};
        // Without the flag, the filter is reached only by naming it with --filter.
        QTest::addRow("%s: named filter deletes", engine)
            << e << QStringLiteral("Smazat;delete from devices;")
            << QStringList{QStringLiteral("--filter"), QStringLiteral("Smazat"), QStringLiteral("--csv")};
        // One row per target, so both the XML and the CSV paths are checked with --sql.
        for (const char *target : {"--xml", "--csv"})
            QTest::addRow("%s: --sql reads, then deletes, %s", engine, target)
                << e << QString()
                << QStringList{QStringLiteral("--sql"), QStringLiteral("select * from devices; delete from devices"),
                               QString::fromLatin1(target)};
        QTest::addRow("%s: --sql updates", engine)
            << e << QString()
            << QStringList{QStringLiteral("--sql"), QStringLiteral("update devices set devicename='x' returning *"),
                           QStringLiteral("--xml")};
    }
}

// The two cases that were found: a filter line "delete from devices" emptied the table through
// a plain "kx export --xml", and --sql "update ... returning ..." changed every row and said
// it went well.
void TestReadOnlyLists::headlessExportRefusesWrites()
{
    QFETCH(QString, engine);
    QFETCH(QString, filterLine);
    QFETCH(QStringList, arguments);
    EngineCase c(engine);
    insertDeviceRow(c.db, {{QStringLiteral("devicename"), QStringLiteral("vrtačka")}});
    const QStringList before = tableRows(c.db, QStringLiteral("devices"), QStringLiteral("devicenumber"));
    // Rows with no filter line leave the settings folder untouched.
    if (!filterLine.isEmpty()) {
        QFile filters(c.appHome.settingsFolder() + QStringLiteral("filtryzarcs.txt"));
        QVERIFY(filters.open(QIODevice::WriteOnly | QIODevice::Truncate));
        filters.write(filterLine.toUtf8() + "\r\n");
    }
    // The command opens its own connection from appHome; the test's connection is closed until
    // c.bootstrap reopens it to check the rows.
    c.db.close();
    QTemporaryDir dir;
    const QString target = tempFile(dir, "out");
    QFile old(target);
    QVERIFY(old.open(QIODevice::WriteOnly) && old.write("earlier export\r\n") > 0);
    old.close();
    QString outText, errText;
    QTextStream out(&outText), err(&errText);
    // The target path is appended to the row's arguments, and the exit code 1 is the refusal.
    QCOMPARE(runExportCommand(c.appHome, arguments << target, out, err), 1);
    // Flushes the stream so its buffered text reaches errText before the check.
    err.flush();
    QVERIFY2(!errText.isEmpty(), "the refusal is said");
    QVERIFY(old.open(QIODevice::ReadOnly));
    QCOMPARE(old.readAll(), QByteArray("earlier export\r\n"));
    QVERIFY(c.bootstrap());
    QCOMPARE(tableRows(c.db, QStringLiteral("devices"), QStringLiteral("devicenumber")), before);
}

void TestReadOnlyLists::backslashIsAPlainCharacterInSearch_data()
{
    QTest::addColumn<QString>("engine");
    QTest::addColumn<QString>("word");
    QTest::addColumn<QStringList>("found");
    for (const char *engine : {"sqlite", "postgresql"}) {
        const QString e = QString::fromLatin1(engine);
        // The C++ literal is C:\temp, with one backslash.
        QTest::addRow("%s: backslash", engine) << e << QStringLiteral("C:\\temp") << QStringList{QStringLiteral("C:\\temp")};
        // Typed backslash then %: the backslash must be matched as a character and % stays a
        // wildcard, so both names holding a backslash match, while "50%" does not.
        QTest::addRow("%s: backslash percent", engine)
            << e << QStringLiteral("\\%") << QStringList{QStringLiteral("C:\\temp"), QStringLiteral("50\\%")};
        // Without the backslash, only C:temp matches; C:\temp has an extra character.
        QTest::addRow("%s: no backslash", engine)
            << e << QStringLiteral("C:temp") << QStringList{QStringLiteral("C:temp")};
    }
}

// "C:\temp" finds the device named so, not "C:temp": the backslash is a character like any
// other, as typed (the wildcards % and _ keep their meaning).
void TestReadOnlyLists::backslashIsAPlainCharacterInSearch()
{
    QFETCH(QString, engine);
    QFETCH(QString, word);
    QFETCH(QStringList, found);
    EngineCase c(engine);
    // The expected lists follow this insertion order.
    for (const char *name : {"C:\\temp", "C:temp", "50\\%", "50%"})
        insertDeviceRow(c.db, {{QStringLiteral("devicename"), QString::fromLatin1(name)}});
    // The column names of devices, which the search statement is built over.
    const QStringList fields = DeviceStore::of(c.db).fieldsOf(QStringLiteral("select * from devices"));
    const ListStatement statement = DeviceSearch::statement(word, fields, c.db.dialect(), QStringLiteral("devices"),
                                                            QStringLiteral("devicenumber"));
    SqlQuery q(c.db);
    // Gives q the statement's SQL and bound values.
    statement.applyTo(q);
    q.open();
    QStringList names;
    for (bool ok = q.first(); ok; ok = q.next())
        names << q.text(QStringLiteral("devicename"));
    QCOMPARE(names, found);
}

void TestReadOnlyLists::csvOfAJoinWithDuplicateNames_data()
{
    // One row per engine, with the column and rows set up by the fixture.
    EngineFixture::addEngineColumn();
    EngineFixture::addEngineRows();
}

// devices and contacts both have "note": the CSV takes the first, as the XML export does.
void TestReadOnlyLists::csvOfAJoinWithDuplicateNames()
{
    QFETCH(QString, engine);
    EngineCase c(engine);
    // The contact is the first one in the new table, and the device's ownerid 1 refers to it, so
    // the join yields one row.
    c.db.execute(QStringLiteral("insert into contacts(firm, note) values ('Firma', 'kontakt')"));
    insertDeviceRow(c.db, {{QStringLiteral("devicename"), QStringLiteral("pila")},
                           {QStringLiteral("ownerid"), 1},
                           {QStringLiteral("note"), QStringLiteral("zařízení")}});
    const QString join = QStringLiteral("select * from devices d join contacts c on c.contactid=d.ownerid");
    QTemporaryDir dir;
    const QList<CsvExport::Column> columns{{QStringLiteral("devicename"), QStringLiteral("název")},
                                           {QStringLiteral("note"), QStringLiteral("poznámka")},
                                           {QStringLiteral("firm"), QStringLiteral("firma")}};
    const QString path = tempFile(dir, "join.csv");
    const auto outcome = DeviceListExport::writeCsv(c.db, join, columns, ValueText(), path);
    QVERIFY2(outcome.result == DeviceListExport::Outcome::Result::Written, qPrintable(outcome.error));
    QFile file(path);
    QVERIFY(file.open(QIODevice::ReadOnly));
    // The header has no trailing separator, while the data line has quoted values, ends each value
    // with ';' and carries the device's note, which is the first of the two "note" columns.
    QCOMPARE(file.readAll(),
             "\xEF\xBB\xBF" + QStringLiteral("název;poznámka;firma\r\n\"pila\";\"zařízení\";\"Firma\";\r\n").toUtf8());
}

QTEST_GUILESS_MAIN(TestReadOnlyLists)
#include "tst_readonlylists.moc"
