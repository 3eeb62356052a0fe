#include "app/checkcommand.h"
#include "db/dayscale.h"
#include "db/dberror.h"
#include "db/dialect.h"
#include "db/searchindex.h"
#include "db/sqlquery.h"
#include "devices/devicesearch.h"
#include "devices/devicesearchindex.h"
#include "devices/devicestore.h"
#include "import/csvtext.h"
#include "import/importstore.h"
#include "support/devicerows.h"
#include "support/enginefixture.h"

#include <QtTest>

// The index that narrows the all-columns search: the rows found with it are exactly those
// found without it, for every kind of word, on every engine; it follows inserts, changes and
// deletes made after it was built; it is rebuilt when the table gains a column and when it is
// dropped, and a search never depends on an index that is not there.
class TestSearchIndex : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void pieces_data();
    void pieces();
    void sameRowsWithIndex_data();
    void sameRowsWithIndex();
    void droppedAndStale_data();
    void droppedAndStale();
    void importKeepsTheIndexExact();
};

namespace {
QDateTime at(int y, int m, int d)
{
    return QDateTime(QDate(y, m, d), QTime(0, 0));
}

QList<qint64> numbersOf(Database &db, const ListStatement &statement)
{
    SqlQuery q(db);
    statement.applyTo(q);
    q.open();
    QList<qint64> numbers;
    for (bool ok = q.first(); ok; ok = q.next())
        numbers << q.value(QStringLiteral("devicenumber")).toLongLong();
    return numbers;
}

QStringList fieldsOf(Database &db)
{
    return DeviceStore::of(db).fieldNames();
}
} // namespace

void TestSearchIndex::initTestCase()
{
    QString error;
    QVERIFY2(EngineFixture::startServer(&error), qPrintable(error));
}

void TestSearchIndex::pieces_data()
{
    QTest::addColumn<QString>("word");
    QTest::addColumn<QStringList>("expected");
    QTest::newRow("plain") << "čerpadlo" << QStringList{"čerpadlo"};
    QTest::newRow("wildcards split") << "abc%de_fgh" << QStringList{"abc", "fgh"};
    QTest::newRow("too short") << "ab" << QStringList{};
    QTest::newRow("only wildcards") << "%_%" << QStringList{};
    QTest::newRow("backslash and quotes are plain") << "C:\\x'\"" << QStringList{"C:\\x'\""};
    QTest::newRow("a script the index may fold otherwise") << "abcΣxyz" << QStringList{"abc", "xyz"};
    QTest::newRow("dotted capital I") << "İstanbul" << QStringList{"stanbul"};
}

void TestSearchIndex::pieces()
{
    QFETCH(QString, word);
    QFETCH(QStringList, expected);
    QCOMPARE(SearchIndex::pieces(word), expected);
}

void TestSearchIndex::sameRowsWithIndex_data()
{
    EngineFixture::addEngineColumn();
    EngineFixture::addEngineRows();
}

void TestSearchIndex::sameRowsWithIndex()
{
    QFETCH(QString, engine);
    EngineCase c(engine);
    Database &db = c.db;
    // Some rows before the build, the rest after it: the triggers must keep it current.
    insertDeviceRow(db, {{"devicename", "Čerpadlo kalové"}, {"nextdate", at(2026, 3, 1)}, {"location", "Brno"}});
    insertDeviceRow(db, {{"devicename", "Vrtačka"}, {"owner", "O'Brien"}, {"intervaldays", 4711}, {"price", 10.25}});
    QCOMPARE(DeviceSearchIndex::of(db).ensure(), DeviceSearchIndex::Outcome::Built);
    QVERIFY(DeviceSearchIndex::of(db).usable());
    insertDeviceRow(db, {{"devicename", "ŽLUŤOUČKÝ KŮŇ"}, {"note", "100% vlhkost, C:\\data\\kx"}});
    insertDeviceRow(db, {{"devicename", "žluťoučký kůň"}, {"accessory", "kabel \"ABC_D\""}, {"workroom", "dílna_1"}});
    const qint64 changed = insertDeviceRow(db, {{"devicename", "Kompresor"}, {"serialnumber", "SN-77"}});
    const qint64 removed = insertDeviceRow(db, {{"devicename", "Kompresor starý"}, {"invnumber", "INV-1"}});
    SqlQuery q(db);
    q.setSql(QStringLiteral("update devices set devicename='Odsávačka', serialnumber='SN-88' where devicenumber=:pn"));
    q.bindInt64(QStringLiteral("pn"), changed);
    q.execute();
    q.setSql(QStringLiteral("delete from devices where devicenumber=:pn"));
    q.bindInt64(QStringLiteral("pn"), removed);
    q.execute();

    const QStringList fields = fieldsOf(db);
    const SearchIndex *index = DeviceSearchIndex::of(db).usable();
    QVERIFY(index);
    const struct
    {
        const char *name;
        QString text;
        bool narrowed; // the index takes part (on SQLite; the server only for words no date holds)
    } cases[] = {
        {"Czech capitals find small letters", "ČERPADLO", true},
        {"small letters find capitals", "žluťoučký", true},
        {"diacritics in the middle", "LUŤOU", true},
        {"two words", "čerpadlo brno", true},
        {"two words, one missing", "vrtačka brno", true},
        {"percent sign", "%", false},
        {"percent inside", "100%", true},
        {"underscore", "_", false},
        {"underscore inside a word", "dílna_1", true},
        {"backslash", "C:\\data", true},
        {"apostrophe", "O'Brien", true},
        {"double quotes", "\"ABC_D\"", true},
        {"one letter", "k", false},
        {"two letters", "ků", false},
        {"number", "4711", true},
        {"decimal", "10.25", true},
        {"date as stored", "2026-03-01", true},
        {"date as shown", "1.3.2026", true},
        {"changed row, new value", "Odsávačka", true},
        {"changed row, old value", "Kompresor", true},
        {"deleted row", "INV-1", true},
        {"empty word between two blanks", "kůň  žluť", true},
        {"nothing", "zzzz", true},
    };
    for (const auto &test : cases) {
        const ListStatement plain = DeviceSearch::statement(test.text, fields, db.dialect());
        const ListStatement indexed = DeviceSearch::indexedStatement(test.text, fields, db.dialect(), index);
        QList<qint64> expected;
        QList<qint64> found;
        try {
            expected = numbersOf(db, plain);
            found = numbersOf(db, indexed);
        } catch (const DbError &e) {
            QFAIL(qPrintable(QStringLiteral("%1: %2\n%3").arg(QLatin1String(test.name), e.message(), indexed.sql)));
        }
        QVERIFY2(found == expected, test.name);
        if (!c.isPostgres())
            QVERIFY2(indexed.sql.contains(QLatin1String("kxindex")) == test.narrowed, test.name);
    }
    // The server's index serves words that no date's text can hold.
    if (c.isPostgres()) {
        QVERIFY(DeviceSearch::indexedStatement("čerpadlo", fields, db.dialect(), index).sql.contains("kxindex"));
        QVERIFY(!DeviceSearch::indexedStatement("2026-03", fields, db.dialect(), index).sql.contains("kxindex"));
    }
}

void TestSearchIndex::droppedAndStale_data()
{
    EngineFixture::addEngineColumn();
    EngineFixture::addEngineRows();
}

void TestSearchIndex::droppedAndStale()
{
    QFETCH(QString, engine);
    EngineCase c(engine);
    Database &db = c.db;
    insertDeviceRow(db, {{"devicename", "Čerpadlo"}});
    DeviceSearchIndex &index = DeviceSearchIndex::of(db);
    QCOMPARE(index.ensure(), DeviceSearchIndex::Outcome::Built);
    QCOMPARE(index.ensure(), DeviceSearchIndex::Outcome::Current);

    // A column the index does not cover: it is not used until it is built again.
    db.execute(db.dialect().addColumnStatement(QStringLiteral("devices"), QStringLiteral("kxextra"),
                                               QStringLiteral("nvarchar(50)")));
    QVERIFY(!index.usable());
    insertDeviceRow(db, {{"devicename", "Ventil"}, {"kxextra", "zvláštní"}});
    QCOMPARE(index.ensure(), DeviceSearchIndex::Outcome::Built);
    const ListStatement extra = DeviceSearch::indexedStatement("zvláštní", fieldsOf(db), db.dialect(), index.usable());
    QCOMPARE(numbersOf(db, extra).size(), 1);

    // Dropped by the check command: the search reads every row again, with the same rows.
    c.writeUdl();
    db.close();
    QString outText, errText;
    QTextStream out(&outText), err(&errText);
    QVERIFY2(runCheckCommand(c.appHome, {QStringLiteral("--drop-search-index")}, out, err) == 0,
             qPrintable(outText + errText));
    QVERIFY2(outText.contains("Search index: dropped"), qPrintable(outText + errText));
    QVERIFY(c.bootstrap());
    QVERIFY(!DeviceSearchIndex::of(c.db).usable());
    const ListStatement scan = DeviceSearch::indexedStatement("čerpadlo", fieldsOf(c.db), c.db.dialect(),
                                                              DeviceSearchIndex::of(c.db).usable());
    QVERIFY(!scan.sql.contains("kxindex"));
    QCOMPARE(numbersOf(c.db, scan).size(), 1);
    // Writes go on without it (no trigger is left behind).
    insertDeviceRow(c.db, {{"devicename", "Čerpadlo 2"}});
    QCOMPARE(numbersOf(c.db, scan).size(), 2);
    // A bad option is refused without touching anything.
    QCOMPARE(runCheckCommand(c.appHome, {QStringLiteral("--drop")}, out, err), 2);
}

QTEST_GUILESS_MAIN(TestSearchIndex)
#include "tst_searchindex.moc"

// The import indexes each batch's rows in one go instead of line by line: a search finds
// exactly what the scan finds afterwards, through a batch taken back for a refused line too,
// and the index keeps following later inserts.
void TestSearchIndex::importKeepsTheIndexExact()
{
    EngineCase c(QStringLiteral("sqlite"));
    insertDeviceRow(c.db, {{"devicename", "Kompresor stávající"}, {"serialnumber", "SN-0"}});
    QCOMPARE(DeviceSearchIndex::of(c.db).ensure(), DeviceSearchIndex::Outcome::Built);
    c.db.execute(QStringLiteral("create trigger kx_refuse before insert on devices when new.devicename = 'refused' "
                                "begin select raise(abort, 'line refused'); end"));
    QByteArray file;
    for (int i = 1; i <= 9; ++i)
        file += (i == 7 ? QByteArray("refused") : "Čerpadlo kalové " + QByteArray::number(i)) + ";SN-" + QByteArray::number(i) + "\n";
    CsvText csv;
    QVERIFY(csv.setBytes(file, nullptr));
    csv.setSeparator(QStringLiteral(";"));
    ImportStore::Request r;
    r.target = ImportTarget::Devices;
    r.mapping = {{QStringLiteral("devicename"), 0}, {QStringLiteral("serialnumber"), 1}};
    r.fileName = QStringLiteral("/tmp/zdroj.csv");
    r.now = DayScale::wallClock(QDate(2026, 12, 13), QTime(3, 4, 5));
    r.locale = QLocale(QLocale::Czech, QLocale::CzechRepublic);
    r.batchSize = 4;
    const ImportStore::Outcome o = ImportStore::of(c.db).import(csv, r);
    QCOMPARE(o.failedLine, 7);
    QCOMPARE(o.inserted, 6);
    insertDeviceRow(c.db, {{"devicename", "Pozdější vrtačka"}, {"serialnumber", "SN-10"}});
    const SearchIndex *index = DeviceSearchIndex::of(c.db).usable();
    QVERIFY(index);
    for (const QString &word : {QStringLiteral("čerpadlo"), QStringLiteral("SN-5"), QStringLiteral("stávající"),
                                QStringLiteral("SN-"), QStringLiteral("vrtačka"), QStringLiteral("SN-8"), QStringLiteral("zdroj")}) {
        const QList<qint64> scanned = numbersOf(c.db, DeviceSearch::statement(word, fieldsOf(c.db), c.db.dialect()));
        QCOMPARE(numbersOf(c.db, DeviceSearch::indexedStatement(word, fieldsOf(c.db), c.db.dialect(), index)), scanned);
    }
    // Every row once in the index.
    SqlQuery q(c.db);
    q.setSql(QStringLiteral("select (select count(*) from devices_search), (select count(*) from devices)"));
    q.open();
    QCOMPARE(q.value(0).toInt(), 8);
    QCOMPARE(q.value(1).toInt(), 8);
}
