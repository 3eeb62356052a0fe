/*
 * Runs the device list's engine-sensitive paths against each engine in the data rows: a search
 * statement built from free text over every column, the startup filter loaded into a chunked
 * model, each shipped filter file, repeated sort toggles on the name column, and Czech-ordered
 * sorting over a list long enough to need several pages. Each test opens an EngineCase for its
 * engine, inserts devices through addDevice, and compares device numbers in the order the engine
 * returns them, so both which rows match and their order are checked. A DbError from any statement
 * fails the test with the SQL attached, so the rejected statement can be traced.
 */
#include "devices/devicelistexport.h"
#include "devices/devicestore.h"
#include "db/dayscale.h"
#include "db/dberror.h"
#include "db/dialect.h"
#include "db/sqlquery.h"
#include "devices/devicelistmodel.h"
#include "devices/devicesearch.h"
#include "devices/devicesort.h"
#include "devices/filterfile.h"
#include "support/devicerows.h"
#include "support/enginefixture.h"

#include <QtTest>

// The device list where the engine makes a difference: the text form of columns in the
// search, dates and flags as the engine returns them, the counted total, and the shipped
// filter statements, each run on SQLite and on PostgreSQL.
class TestDeviceListEngines : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void search_data();
    void search();
    void defaultFilterModel_data();
    void defaultFilterModel();
    void shippedFilters_data();
    void shippedFilters();
    void sortToggle_data();
    void sortToggle();
    void sortAlphabetAndPages_data();
    void sortAlphabetAndPages();
};

namespace {
// Builds a local date-time whose seconds are always zero; hour and minute default to midnight.
QDateTime at(int y, int m, int d, int h = 0, int min = 0)
{
    return QDateTime(QDate(y, m, d), QTime(h, min));
}

// Inserts a device the way an outside program would: every unset date holds the placeholder.
qint64 addDevice(Database &db, const QVariantMap &values)
{
    return insertDeviceRow(db, values);
}

// Column names of the devices table as DeviceStore reports them for a select-all; DeviceSearch
// builds its statement over this list.
QStringList deviceFields(Database &db)
{
    return DeviceStore::of(db).fieldsOf(QStringLiteral("select * from devices"));
}

// Puts the statement's SQL and bound values onto a new query and walks it from first to last, so
// the returned numbers keep the engine's row order; an empty result gives an empty list. A DbError
// is left to the caller, which catches it.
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

// Formats numbers as a brace list for failure messages, e.g. {3,1}; an empty list prints as {}.
QString listText(const QList<qint64> &numbers)
{
    QStringList texts;
    for (qint64 n : numbers)
        texts << QString::number(n);
    return u'{' + texts.join(u',') + u'}';
}

// Fetches every remaining chunk before reading, so rowCount covers the whole result and not just
// the first chunk; rows are then read in model order.
QList<qint64> numbersOf(DeviceListModel &model)
{
    while (model.canFetchMore(QModelIndex()))
        model.fetchMore(QModelIndex());
    QList<qint64> numbers;
    for (int r = 0; r < model.rowCount(); ++r)
        numbers << model.deviceNumber(r);
    return numbers;
}
} // namespace

void TestDeviceListEngines::initTestCase()
{
    // Czech locale is the default for the whole run, which fixes how dates are shown, as the
    // "04.03.2026 12:00:00" check in defaultFilterModel expects.
    QLocale::setDefault(QLocale(QLocale::Czech, QLocale::CzechRepublic));
    QString error;
    // If the server cannot start, the whole test case stops here with its error text.
    QVERIFY2(EngineFixture::startServer(&error), qPrintable(error));
}

void TestDeviceListEngines::search_data()
{
    // Adds the engine column and its rows, which search() reads back with QFETCH as engine.
    EngineFixture::addEngineColumn();
    EngineFixture::addEngineRows();
}

void TestDeviceListEngines::search()
{
    QFETCH(QString, engine);
    EngineCase c(engine);
    // pump and small share the word čerpadlo in different case; small is inserted last, so the
    // newest-first lists put it before pump.
    const qint64 pump = addDevice(c.db, {{"devicename", "Čerpadlo kalové"}, {"nextdate", at(2026, 3, 1)}});
    // drill carries the values that the apostrophe, integer and decimal cases search for as text.
    const qint64 drill = addDevice(c.db, {{"devicename", "Vrtačka"}, {"owner", "O'Brien"}, {"intervaldays", 4711},
                                          {"price", 10.25}});
    const qint64 small = addDevice(c.db, {{"devicename", "čerpadlo"}, {"location", "Brno"}});
    const QStringList fields = deviceFields(c.db);

    // One database for the whole table of searches: a fresh PostgreSQL database per case is slow.
    const struct
    {
        const char *name;
        QString text;
        QList<qint64> expected; // newest first
    } cases[] = {
        {"apostrophe is searched for", QStringLiteral("O'Brien"), {drill}},
        {"Czech capitals find small letters", QStringLiteral("ČERPADLO"), {small, pump}},
        {"two words, each in some column", QStringLiteral("čerpadlo brno"), {small}},
        {"two words, one missing", QStringLiteral("vrtačka brno"), {}},
        {"an integer column as text", QStringLiteral("4711"), {drill}},
        {"a decimal column as text", QStringLiteral("10.25"), {drill}},
        {"a date column as text", QStringLiteral("2026-03"), {pump}},
        {"nothing", QStringLiteral("zzz"), {}},
    };
    // Each case builds its own statement with the engine's dialect; e.g. "čerpadlo brno" keeps
    // only small, because brno appears only in its location, while "vrtačka brno" finds nothing
    // since no device holds both words.
    for (const auto &test : cases) {
        const ListStatement statement = DeviceSearch::statement(test.text, fields, c.db.dialect());
        QList<qint64> found;
        try {
            found = numbersOf(c.db, statement);
        } catch (const DbError &e) {
            // QFAIL leaves the test at once, so the SQL printed is the statement this engine
            // rejected.
            QFAIL(qPrintable(QStringLiteral("%1: %2\n%3").arg(QLatin1String(test.name), e.message(), statement.sql)));
        }
        // The exact list comparison checks the order as well as which devices match.
        QVERIFY2(found == test.expected, qPrintable(QStringLiteral("%1: found %2").arg(QLatin1String(test.name), listText(found))));
    }
}

void TestDeviceListEngines::defaultFilterModel_data()
{
    EngineFixture::addEngineColumn();
    EngineFixture::addEngineRows();
}

void TestDeviceListEngines::defaultFilterModel()
{
    QFETCH(QString, engine);
    EngineCase c(engine);
    // A fixed noon, so due dates are measured against a known moment; the model gets the same
    // moment through setClock.
    const QDateTime now = at(2026, 3, 1, 12);
    const qint64 soon = addDevice(c.db, {{"devicename", "za tři dny"}, {"nextdate", now.addDays(3)}});
    const qint64 late = addDevice(c.db, {{"devicename", "po termínu"}, {"nextdate", now.addDays(-2)}});
    const qint64 far = addDevice(c.db, {{"devicename", "daleko"}, {"nextdate", now.addDays(200)}});
    // gone has a real next date but also a decommission date, so it stays in the list with the
    // decommissioned colour instead of a due colour.
    const qint64 gone = addDevice(c.db, {{"nextdate", now.addDays(20)}, {"decommission", at(2020, 1, 1)}});
    // Neither this inactive device nor the one without a next date is counted below: 6 inserted, 4
    // expected.
    addDevice(c.db, {{"active", false}, {"nextdate", now.addDays(5)}});
    addDevice(c.db, {{"devicename", "bez cyklu"}});

    const FilterFile filters(FilterFile::devicePath(c.appHome.settingsFolder(), QStringLiteral("cs")));
    const QString statement = filters.startupDefault();
    QVERIFY(statement.contains(QLatin1String("active=1")));

    DeviceListModel model(c.db, c.lexicon);
    model.setClock([now] { return now; });
    // Chunk size 3 with 4 matching rows: the first load holds 3, one fetchMore brings the fourth
    // and ends fetching, while totalCount reports all 4 from the start.
    model.setChunkSize(3);
    model.setStatement(statement);
    QCOMPARE(model.totalCount(), 4);
    QCOMPARE(model.rowCount(), 3);
    QVERIFY(model.canFetchMore(QModelIndex()));
    model.fetchMore(QModelIndex());
    QCOMPARE(model.rowCount(), 4);
    QVERIFY(!model.canFetchMore(QModelIndex()));

    // Ascending next date: late (-2 days), soon (+3), gone (+20), far (+200).
    QCOMPARE(numbersOf(model), QList<qint64>({late, soon, gone, far}));
    const DueColours colours;
    // One colour per row in that order; the test fixes which DueColours entry each offset gets,
    // not the day ranges behind them.
    const QList<quint32> expected{colours.due[0], colours.due[1], colours.decommissioned, colours.due[6]};
    for (int r = 0; r < 4; ++r)
        QCOMPARE(model.data(model.index(r, 0), DeviceListModel::RowColourRole).toUInt(), expected.at(r));

    // Values come back typed the same way from both engines.
    const int next = model.fieldIndex(QStringLiteral("nextdate"));
    const int active = model.fieldIndex(QStringLiteral("active"));
    // Row 1 is soon, now plus 3 days, so the value role must be a QDateTime on both engines and
    // its display the Czech form of 4 March at noon.
    QCOMPARE(model.data(model.index(1, next), DeviceListModel::ValueRole).toDateTime(), now.addDays(3));
    QCOMPARE(model.data(model.index(1, next)).toString(), QStringLiteral("04.03.2026 12:00:00"));
    QCOMPARE(model.data(model.index(1, next), DeviceListModel::InvisibleDateRole).toBool(), false);
    // A true flag displays as True on either engine.
    QCOMPARE(model.data(model.index(1, active)).toString(), QStringLiteral("True"));
    // The row lookup by device number agrees with the order above.
    QCOMPARE(model.rowOfDevice(far), 3);
}

void TestDeviceListEngines::shippedFilters_data()
{
    QTest::addColumn<QString>("engine");
    QTest::addColumn<QString>("language");
    // Every engine is paired with both shipped languages, four rows in all; the cs and en files
    // must give the same seven filters in the same order.
    for (const char *engine : {"sqlite", "postgresql"})
        for (const char *language : {"cs", "en"})
            QTest::addRow("%s/%s", engine, language) << QString::fromLatin1(engine) << QString::fromLatin1(language);
}

void TestDeviceListEngines::shippedFilters()
{
    QFETCH(QString, engine);
    QFETCH(QString, language);
    EngineCase c(engine);
    // Insertion order is a, b, inactive, decommissioned, overdue, today; the lists for entries 3
    // and 6 below come back in the reverse of it.
    const qint64 a = addDevice(c.db, {{"nextdate", at(2099, 1, 1)}});
    const qint64 b = addDevice(c.db, {});
    const qint64 inactive = addDevice(c.db, {{"active", false}, {"nextdate", at(2099, 1, 1)}});
    const qint64 decommissioned =
        addDevice(c.db, {{"decommission", at(2020, 1, 1)}, {"nextdate", DayScale::placeholderDay()}});
    const qint64 overdue = addDevice(c.db, {{"nextdate", at(2000, 1, 1)}});
    // Uses the real current date, as no clock is given to the models here; the today and overdue
    // results rely on it.
    const qint64 today = addDevice(c.db, {{"nextdate", QDateTime(QDate::currentDate(), QTime(0, 0))}});

    const FilterFile file(FilterFile::devicePath(c.appHome.settingsFolder(), language));
    const QList<FilterFile::Entry> entries = file.entries();
    // Seven entries, each with a statement; the expected lists below are matched by position.
    QCOMPARE(entries.size(), 7);
    QList<QList<qint64>> lists;
    for (const FilterFile::Entry &entry : entries) {
        // On failure QVERIFY2 reports the caption of the entry that has no statement.
        QVERIFY2(entry.hasStatement, qPrintable(entry.caption));
        // A new model per entry, so no sort or fetch state carries over from one filter to the
        // next.
        DeviceListModel model(c.db, c.lexicon);
        try {
            model.setStatement(entry.statement);
        } catch (const DbError &e) {
            QFAIL(qPrintable(QStringLiteral("%1: %2\n%3").arg(entry.caption, e.message(), entry.statement)));
        }
        lists << numbersOf(model);
    }
    // Entries 0 to 2 come back ordered by next date: overdue (2000), today, then a (2099).
    QCOMPARE(lists.at(0), QList<qint64>({overdue, today, a}));
    QCOMPARE(lists.at(1), QList<qint64>({today}));
    QCOMPARE(lists.at(2), QList<qint64>({overdue, today}));
    // Entries 3 and 6 list newest first, the reverse of insertion order.
    QCOMPARE(lists.at(3), QList<qint64>({decommissioned, b}));
    QCOMPARE(lists.at(4), QList<qint64>({inactive}));
    QCOMPARE(lists.at(5), QList<qint64>({decommissioned}));
    QCOMPARE(lists.at(6), QList<qint64>({today, overdue, decommissioned, inactive, b, a}));
}

void TestDeviceListEngines::sortToggle_data()
{
    EngineFixture::addEngineColumn();
    EngineFixture::addEngineRows();
}

void TestDeviceListEngines::sortToggle()
{
    QFETCH(QString, engine);
    EngineCase c(engine);
    const qint64 b = addDevice(c.db, {{"devicename", "Bruska"}, {"nextdate", at(2030, 1, 1)}});
    const qint64 a = addDevice(c.db, {{"devicename", "Autoklav"}, {"nextdate", at(2031, 1, 1)}});
    const qint64 v = addDevice(c.db, {{"devicename", "Vrtačka"}, {"nextdate", at(2029, 1, 1)}});

    // A filter as the file gives it, then the search's statement with its bound words: each
    // click on the title turns the direction round and both engines run the result.
    ListStatement statement = FilterFile::restoreFallbackStatement();
    // One model is reused across clicks; each setStatement replaces the previous result.
    DeviceListModel model(c.db, c.lexicon);
    // "asc" alone in the filter: the first click sorts descending.
    const QList<QList<qint64>> expected{{v, b, a}, {a, b, v}, {v, b, a}};
    // Each pass applies sortedStatement to the previous pass's SQL, so the direction flips on
    // every iteration: descending, ascending, descending.
    for (const QList<qint64> &order : expected) {
        statement.sql = DeviceSort::sortedStatement(statement.sql, QStringLiteral("devicename"));
        try {
            model.setStatement(statement);
        } catch (const DbError &e) {
            QFAIL(qPrintable(e.message() + u'\n' + statement.sql));
        }
        QCOMPARE(numbersOf(model), order);
    }

    // All three names contain "a", so the search keeps every device; only statement.sql is
    // rewritten below, and the bound words stay with the statement.
    statement = DeviceSearch::statement(QStringLiteral("a"), deviceFields(c.db), c.db.dialect());
    // "desc" alone in the search's statement: the first click sorts ascending.
    for (const QList<qint64> &order : {QList<qint64>{a, b, v}, QList<qint64>{v, b, a}}) {
        statement.sql = DeviceSort::sortedStatement(statement.sql, QStringLiteral("devicename"));
        try {
            model.setStatement(statement);
        } catch (const DbError &e) {
            QFAIL(qPrintable(e.message() + u'\n' + statement.sql));
        }
        QCOMPARE(numbersOf(model), order);
    }
}

void TestDeviceListEngines::sortAlphabetAndPages_data()
{
    EngineFixture::addEngineColumn();
    EngineFixture::addEngineRows();
}

void TestDeviceListEngines::sortAlphabetAndPages()
{
    QFETCH(QString, engine);
    EngineCase c(engine);
    // Czech order: c before č, "ch" after "h"; in byte order capitals and accents go astray.
    const QStringList czech{QStringLiteral("anténa"), QStringLiteral("Cívka"), QStringLiteral("Čerpadlo"),
                            QStringLiteral("hoblík"), QStringLiteral("chladnička"), QStringLiteral("Vrtačka"),
                            QStringLiteral("Zvon")};
    // Maps each Czech name to the number its insert returned, for the row lookups at the end.
    QMap<QString, qint64> numbers;
    // The 707 inserts run in one transaction, committed before any model reads them.
    c.db.beginTransaction();
    // Inserted in a scrambled order, so neither insertion order nor number order matches the Czech
    // one.
    for (const QString &name : {czech.at(5), czech.at(0), czech.at(2), czech.at(4), czech.at(3), czech.at(6), czech.at(1)})
        numbers[name] = addDevice(c.db, {{"devicename", name}, {"category", "Kompresor"}, {"intervaldays", int(name.size())}});
    // Enough further rows for several pages.
    QList<qint64> more;
    // Names zz000 to zz699 are zero-padded to three digits, so their text order follows i and they
    // all sort after Zvon.
    for (int i = 0; i < 700; ++i)
        more << addDevice(c.db, {{"devicename", QStringLiteral("zz%1").arg(i, 3, 10, QLatin1Char('0'))}, {"category", "jiné"}});
    c.db.commit();

    DeviceListModel model(c.db, c.lexicon);
    // Only the seven Kompresor rows match, so the sort checks see none of the zz rows.
    model.setStatement(QStringLiteral("select * from devices where category='Kompresor'"));
    const int name = model.fieldIndex(QStringLiteral("devicename"));
    // Reads every row by index up to totalCount through value, without fetching chunks first.
    const auto names = [&] {
        QStringList listed;
        for (int r = 0; r < model.totalCount(); ++r)
            listed << model.value(r, name).toString();
        return listed;
    };
    // Title clicks: the literal keeps its capital, so the rows stay; the alphabet is Czech.
    model.setStatement(model.sortedStatement(name));
    QCOMPARE(names(), czech);
    model.setStatement(model.sortedStatement(name));
    QStringList reversed = czech;
    std::reverse(reversed.begin(), reversed.end());
    QCOMPARE(names(), reversed);
    // Numbers and dates sort as they are.
    for (const char *field : {"intervaldays", "nextdate", "devicenumber"}) {
        try {
            // Only that each sort runs and keeps all 7 rows is checked, not the resulting order.
            model.setStatement(model.sortedStatement(model.fieldIndex(QString::fromLatin1(field))));
        } catch (const DbError &e) {
            QFAIL(qPrintable(e.message() + u'\n' + model.statement().sql));
        }
        QCOMPARE(model.totalCount(), czech.size());
    }

    // A long list read in pages: rows far down come right and a device's row is asked of
    // the engine.
    model.setStatement(QStringLiteral("select * from devices"));
    // Sorting the full list by name puts the seven Czech names in rows 0 to 6 and the zz rows
    // after them, so zz650 lands at row 7 + 650 = 657 and zz699 at 706, the last of 707.
    model.setStatement(model.sortedStatement(name));
    QCOMPARE(model.totalCount(), 707);
    QCOMPARE(model.rowOfDevice(more.at(650)), 657);
    QCOMPARE(model.value(657, name).toString(), QStringLiteral("zz650"));
    QCOMPARE(model.value(706, name).toString(), QStringLiteral("zz699"));
    QCOMPARE(model.rowOfDevice(numbers.value(QStringLiteral("Zvon"))), 6);
    QCOMPARE(model.value(5, name).toString(), QStringLiteral("Vrtačka"));
    // Reading rows far apart must not keep every page: the cache stays within pageSize times
    // maxPages rows.
    QVERIFY(model.rowCache().heldRows() <= model.rowCache().pageSize() * model.rowCache().maxPages());
}

QTEST_GUILESS_MAIN(TestDeviceListEngines)
#include "tst_devicelistengines.moc"
