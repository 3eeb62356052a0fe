#include "base/jobprogress.h"
#include "db/database.h"
#include "db/dberror.h"
#include "db/fastrows.h"
#include "db/readonlystatement.h"
#include "db/sqlquery.h"
#include "devices/csvexport.h"
#include "devices/devicelistexport.h"
#include "devices/liststatement.h"
#include "devices/valuetext.h"
#include "devices/xmlexport.h"
#include "support/enginefixture.h"

#include <QBuffer>
#include <QDir>
#include <QFile>
#include <QtTest>

// The shared server streams an export's rows: every file must be byte for byte what the
// driver's values give, whatever the texts hold, and an export cut short (cancel, the time
// limit) must leave the connection as it found it.
class TestServerExport : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void sameBytesAsTheDriver_data();
    void sameBytesAsTheDriver();
    void cutShortLeavesTheConnectionAtRest_data();
    void cutShortLeavesTheConnectionAtRest();
    void statementCannotSteerTheReader_data();
    void statementCannotSteerTheReader();
};

namespace {
QByteArray readAll(const QString &path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

// Texts whose bytes the server escapes on the way (backslash, tab, line breaks, other control
// characters, its own NULL mark as plain text), beside an empty text and NULL.
void fillAwkwardTexts(Database &db)
{
    const char *const values[] = {
        "E'C:\\\\kx\\\\data\\\\'", "E'a\\tb\\tc'", "E'\\\\N'", "''", "NULL", "E'\\r\\n'", "E'x\\by\\fz\\u000Bw'",
        "E'\\\\'", "'Čerpadlo \"Grundfos\" & <spol.>'", "E'\\\\x41'",
    };
    int i = 0;
    for (const char *v : values) {
        db.execute(QStringLiteral("insert into devices(devicename, owner, note, serialnumber, nextdate, price) values "
                                  "(%1, %1, 'n%2', %1, '2026-03-29 02:30:00.%3', %2.5)")
                       .arg(QLatin1String(v))
                       .arg(i)
                       .arg(i * 7 % 1000, 3, 10, QLatin1Char('0')));
        ++i;
    }
}

// Asks the export to stop once it has written `rows` rows.
struct CancelAfter : JobProgress
{
    int rows;
    explicit CancelAfter(int r) : rows(r) {}
    bool cancelRequested() const override { return done() >= rows; }

protected:
    void shown(bool) override {}
};

void verifyAtRest(Database &db)
{
    QVERIFY(!db.inTransaction());
    SqlQuery q(db);
    q.setSql(QStringLiteral("select count(*) from devices"));
    q.open();
    QVERIFY(q.value(0).toInt() > 0);
    FastRows rows(db, QStringLiteral("select devicename from devices order by devicenumber"));
    QVERIFY(rows.next());
}
} // namespace

void TestServerExport::initTestCase()
{
    QString error;
    QVERIFY2(EngineFixture::startServer(&error), qPrintable(error));
}

void TestServerExport::sameBytesAsTheDriver_data()
{
    QTest::addColumn<QString>("statement");
    QTest::newRow("all rows") << "select * from devices order by devicenumber DESC";
    QTest::newRow("ends with a line comment") << "select * from devices order by devicenumber -- newest last";
    QTest::newRow("ends with semicolons") << "select * from devices where owner is not null order by devicenumber ;;";
    QTest::newRow("brackets and a bracket in a string")
        << "select * from devices where (devicename <> ')' or (note = '(')) order by devicenumber";
    QTest::newRow("no rows") << "select * from devices where 1=0";
}

void TestServerExport::sameBytesAsTheDriver()
{
    QFETCH(QString, statement);
    EngineCase c(QStringLiteral("postgresql"));
    fillAwkwardTexts(c.db);
    const ValueText text(QLocale(QStringLiteral("cs_CZ")));
    const QList<CsvExport::Column> columns{{"devicename", "název"}, {"owner", "vlastník"}, {"serialnumber", "výr. č."},
                                           {"nextdate", "příští"},  {"price", "cena"},      {"note", "poznámka"}};
    QBuffer csv;
    csv.open(QIODevice::WriteOnly);
    QBuffer xml;
    xml.open(QIODevice::WriteOnly);
    {
        const ReadOnlyStatement readOnly(c.db, statement);
        SqlQuery q(c.db);
        q.setSql(statement);
        q.setForwardOnly(true);
        q.open();
        XmlExport::write(q, text, xml);
        q.open();
        CsvExport::write(q, columns, text, csv);
    }
    const QString csvPath = c.home.folder() + QStringLiteral("/out.csv");
    const QString xmlPath = c.home.folder() + QStringLiteral("/out.xml");
    QCOMPARE(int(DeviceListExport::writeCsv(c.db, statement, columns, text, csvPath).result),
             int(DeviceListExport::Outcome::Result::Written));
    QCOMPARE(readAll(csvPath), csv.data());
    const auto xmlOutcome = DeviceListExport::writeXml(c.db, statement, text, xmlPath);
    if (xml.data().isEmpty()) {
        QCOMPARE(int(xmlOutcome.result), int(DeviceListExport::Outcome::Result::EmptyList));
    } else {
        QCOMPARE(int(xmlOutcome.result), int(DeviceListExport::Outcome::Result::Written));
        QCOMPARE(readAll(xmlPath), xml.data());
        QVERIFY(xml.data().contains("<devicename>C:\\kx\\data\\</devicename>"));
        QVERIFY(xml.data().contains("<devicename>a\tb\tc</devicename>"));
        QVERIFY(xml.data().contains("<devicename>\\N</devicename>"));
    }
    verifyAtRest(c.db);
}

void TestServerExport::cutShortLeavesTheConnectionAtRest_data()
{
    QTest::addColumn<QString>("statement");
    QTest::addColumn<int>("timeLimit");
    QTest::addColumn<int>("result");
    // Many rows: the server is still sending when the export stops reading.
    const QString many = QStringLiteral("select d.* from devices d cross join generate_series(1, 20000) g");
    QTest::newRow("cancelled while rows arrive") << many << 0 << int(DeviceListExport::Outcome::Result::Cancelled);
    QTest::newRow("time limit before the first row")
        << "select * from devices where (select count(*) from generate_series(1, 400000000)) > 0" << 1
        << int(DeviceListExport::Outcome::Result::Failed);
}

void TestServerExport::cutShortLeavesTheConnectionAtRest()
{
    QFETCH(QString, statement);
    QFETCH(int, timeLimit);
    QFETCH(int, result);
    EngineCase c(QStringLiteral("postgresql"));
    fillAwkwardTexts(c.db);
    const int before = ReadOnlyStatement::timeLimit();
    ReadOnlyStatement::setTimeLimit(timeLimit);
    const QString path = c.home.folder() + QStringLiteral("/out.xml");
    CancelAfter progress(50);
    const auto outcome = DeviceListExport::writeXml(c.db, statement, ValueText(), path, 0, &progress);
    ReadOnlyStatement::setTimeLimit(before);
    QCOMPARE(int(outcome.result), result);
    if (outcome.result == DeviceListExport::Outcome::Result::Failed)
        QVERIFY2(outcome.error.contains(QLatin1String("statement timeout")), qPrintable(outcome.error));
    QVERIFY(!QFile::exists(path));
    verifyAtRest(c.db);
    // The next export on the same connection is whole.
    QCOMPARE(int(DeviceListExport::writeXml(c.db, QStringLiteral("select * from devices"), ValueText(), path).result),
             int(DeviceListExport::Outcome::Result::Written));
    QCOMPARE(readAll(path).count("<device>"), 10);
}

void TestServerExport::statementCannotSteerTheReader_data()
{
    QTest::addColumn<QString>("tail");
    // Text that would close the reader's brackets early and go on as its own options.
    QTest::newRow("to a program") << ") to program 'touch %1' --";
    QTest::newRow("to a file") << ") to '%1' --";
    QTest::newRow("to a file, a bracket opened again") << ") to '%1' with (format csv";
}

void TestServerExport::statementCannotSteerTheReader()
{
    QFETCH(QString, tail);
    EngineCase c(QStringLiteral("postgresql"));
    fillAwkwardTexts(c.db);
    // Where the server itself could write (it runs as another user than the test).
    const QString target = QDir::tempPath() + QStringLiteral("/kx-steered-%1").arg(QCoreApplication::applicationPid());
    QFile::remove(target);
    const QString sql = QStringLiteral("select * from devices") + tail.arg(target);
    QVERIFY_THROWS_EXCEPTION(DbError, FastRows(c.db, sql).next());
    QCOMPARE(int(DeviceListExport::writeXml(c.db, sql, ValueText(), c.home.folder() + "/out.xml").result),
             int(DeviceListExport::Outcome::Result::Failed));
    QVERIFY(!QFile::exists(target));
    verifyAtRest(c.db);
    // The same brackets, closed where they belong, are read as one query.
    {
        FastRows plain(c.db, QStringLiteral("select * from devices where (devicename <> ') to ''x'' --')"));
        QVERIFY(plain.next());
    }
    // A statement with no columns, which the server does not copy, is still read.
    FastRows none(c.db, QStringLiteral("select from devices"));
    int rows = 0;
    while (none.next())
        ++rows;
    QCOMPARE(rows, 10);
    QCOMPARE(none.columnCount(), 0);
}

QTEST_GUILESS_MAIN(TestServerExport)
#include "tst_serverexport.moc"
