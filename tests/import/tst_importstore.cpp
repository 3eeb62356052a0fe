#include "db/dayscale.h"
#include "db/dberror.h"
#include "db/sqlquery.h"
#include "devices/devicestore.h"
#include "import/csvtext.h"
#include "import/importloader.h"
#include "base/jobprogress.h"
#include "import/importmessages.h"
#include "import/importstore.h"
#include "support/enginefixture.h"

#include <QSignalSpy>
#include <QtTest>

// Inserting the lines of a file on both engines: which lines go in, what each field becomes,
// what a refused line leaves behind, cancelling, and who hears of it.
class TestImportStore : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void startLine_data();
    void startLine();
    void valuesOfADevice_data();
    void valuesOfADevice();
    void contactLine_data();
    void contactLine();
    void refusedLineKeepsThoseBefore_data();
    void refusedLineKeepsThoseBefore();
    void nulCharacterStopsAtItsLine_data();
    void nulCharacterStopsAtItsLine();
    void cancelKeepsWhatWentIn_data();
    void cancelKeepsWhatWentIn();
    void duplicatesAreCounted_data();
    void duplicatesAreCounted();
    void hundredThousandLines_data();
    void hundredThousandLines();
    void loadersMatchTheDriver_data();
    void loadersMatchTheDriver();
    void wideTextMatchesTheDriver_data();
    void wideTextMatchesTheDriver();
    void bulkSettingsAreRestored_data();
    void bulkSettingsAreRestored();
    void whatCouldNotBeReadIsCounted_data();
    void whatCouldNotBeReadIsCounted();
};

namespace {
const QLocale czech(QLocale::Czech, QLocale::CzechRepublic);

CsvText csvOf(const QByteArray &bytes, const QString &separator = QStringLiteral(";"))
{
    CsvText csv;
    if (!csv.setBytes(bytes, nullptr))
        qFatal("bad test file");
    csv.setSeparator(separator);
    return csv;
}

ImportStore::Request request(ImportTarget target, const QHash<QString, int> &mapping, int fromLine = 1)
{
    ImportStore::Request r;
    r.target = target;
    r.mapping = mapping;
    r.fromLine = fromLine;
    r.fileName = QStringLiteral("/tmp/zdroj.csv");
    r.now = DayScale::wallClock(QDate(2026, 12, 13), QTime(3, 4, 5));
    r.locale = czech;
    return r;
}

int count(Database &db, const QString &sql)
{
    SqlQuery q(db);
    q.setSql(sql);
    q.open();
    return q.value(0).toInt();
}

QStringList names(Database &db)
{
    SqlQuery q(db);
    q.setSql(QStringLiteral("select devicename from devices order by devicenumber"));
    q.open();
    QStringList result;
    for (bool row = !q.eof(); row; row = q.next())
        result << q.value(0).toString();
    return result;
}

QVariantMap firstRow(Database &db, const QString &table)
{
    SqlQuery q(db);
    q.setSql(QStringLiteral("select * from %1").arg(table));
    q.open();
    QVariantMap row;
    for (int i = 0; i < q.fieldCount(); ++i)
        row.insert(q.fieldName(i), q.value(i));
    return row;
}

// Makes the engine refuse a device whose name is "refused".
void refuseName(EngineCase &c)
{
    if (c.isPostgres()) {
        c.db.executeBatch(QStringLiteral(
            "create function kx_refuse() returns trigger as $$ begin "
            "if new.devicename = 'refused' then raise exception 'line refused'; end if; return new; end $$ "
            "language plpgsql;"
            "create trigger kx_refuse before insert on devices for each row execute function kx_refuse();"));
    } else {
        c.db.execute(QStringLiteral("create trigger kx_refuse before insert on devices when new.devicename = "
                                    "'refused' begin select raise(abort, 'line refused'); end"));
    }
}

// The columns in which row k + n of the target's table differs from row k, for every k: the
// text form on PostgreSQL (a float's shortest exact digits), value and storage class on SQLite.
QStringList columnsDiffering(EngineCase &c, ImportTarget target, int n)
{
    const QString table = ImportTargets::table(target);
    QStringList columns;
    for (const QList<ImportTargets::Field> &fields :
         {ImportTargets::insertFields(target), ImportTargets::optionalFields(target)})
        for (const ImportTargets::Field &f : fields)
            columns << f.name;
    const QString key = target == ImportTarget::Devices ? QStringLiteral("devicenumber") : QStringLiteral("contactid");
    QStringList differing;
    for (const QString &column : std::as_const(columns)) {
        const QString differs = c.isPostgres()
            ? QStringLiteral("a.%1::text is distinct from b.%1::text").arg(column)
            : QStringLiteral("a.%1 is not b.%1 or typeof(a.%1) <> typeof(b.%1)").arg(column);
        const QString sql = QStringLiteral("with r as (select row_number() over (order by %1) as k, %2 from %3) "
                                           "select count(*) from r a join r b on b.k = a.k + %4 where %5")
                                .arg(key, column, table, QString::number(n), differs);
        if (count(c.db, sql) != 0)
            differing << column;
    }
    return differing;
}

class Canceller : public JobProgress
{
public:
    explicit Canceller(int after) : m_after(after) {}
    bool cancelRequested() const override { return done() >= m_after; }

protected:
    void shown(bool) override {}

private:
    int m_after;
};
} // namespace

void TestImportStore::initTestCase()
{
    QString error;
    QVERIFY2(EngineFixture::startServer(&error), qPrintable(error));
}

void TestImportStore::startLine_data()
{
    EngineFixture::addEngineColumn();
    EngineFixture::addEngineRows();
}

// A file of five lines from line 1, 5 and 6; a short first line for good measure.
void TestImportStore::startLine()
{
    QFETCH(QString, engine);
    EngineCase c(engine);
    const CsvText csv = csvOf("a\nb;x;y\nc\nd\ne\n");
    ImportStore &store = ImportStore::of(c.db);
    QSignalSpy devices(&DeviceStore::of(c.db), &DeviceStore::devicesChanged);
    QSignalSpy imported(&store, &ImportStore::rowsImported);
    const struct
    {
        int from;
        QStringList added;
        bool nothing;
    } cases[] = {{1, {"a", "b", "c", "d", "e"}, false}, {5, {"e"}, false}, {6, {}, true}};
    QStringList all;
    for (const auto &t : cases) {
        const ImportStore::Outcome o = store.import(csv, request(ImportTarget::Devices, {{"devicename", 0}}, t.from));
        QVERIFY(!o.failed());
        QCOMPARE(o.nothingToDo, t.nothing);
        QCOMPARE(o.inserted, int(t.added.size()));
        all += t.added;
        QCOMPARE(names(c.db), all);
    }
    // The list hears of both imports that inserted rows, and only of them.
    QCOMPARE(devices.size(), 2);
    QCOMPARE(imported.size(), 2);
    QCOMPARE(imported.at(1).at(1).toInt(), 1);
}

void TestImportStore::valuesOfADevice_data()
{
    EngineFixture::addEngineColumn();
    EngineFixture::addEngineRows();
}

// One line, many fields: what each kind of field becomes, mapped, unmapped, quoted or missing.
void TestImportStore::valuesOfADevice()
{
    QFETCH(QString, engine);
    EngineCase c(engine);
    // 0 name, 1 quoted serial, 2 price "1,5", 3 tariff letters, 4 quoted date, 5 date with time,
    // 6 interval, 7 bad date, 8 log; the line ends before column 9.
    const CsvText csv = csvOf("Vrtačka;\"SN-1\"; 1,5 ;abc;\"01.02.2027\";3.4.2026 7:30;180;31.2.2026;staré\n");
    const QHash<QString, int> mapping{{"devicename", 0},   {"serialnumber", 1}, {"owner", 1},        {"price", 2},
                                      {"tariff", 3},       {"nextdate", 4},     {"evidencedate", 5}, {"intervaldays", 6},
                                      {"warrantydate", 7}, {"internallog", 8},  {"location", 9},     {"saledate", 9}};
    const ImportStore::Outcome o = ImportStore::of(c.db).import(csv, request(ImportTarget::Devices, mapping));
    QVERIFY2(!o.failed(), qPrintable(o.errorText));
    const QVariantMap row = firstRow(c.db, QStringLiteral("devices"));
    const QDateTime none = DayScale::placeholder();
    QCOMPARE(row.value("devicename").toString(), QStringLiteral("Vrtačka"));
    // Two fields on one column take the same value; quotes around text are dropped.
    QCOMPARE(row.value("serialnumber").toString(), QStringLiteral("SN-1"));
    QCOMPARE(row.value("owner").toString(), QStringLiteral("SN-1"));
    QCOMPARE(row.value("ownerid").toInt(), 0);
    QCOMPARE(row.value("price").toDouble(), 1.5);
    QCOMPARE(row.value("tariff").toDouble(), 0.0);
    // Dates come from cleaned fields: a quoted date is that date.
    QCOMPARE(row.value("nextdate").toDateTime(), DayScale::wallClock(QDate(2027, 2, 1)));
    QCOMPARE(row.value("evidencedate").toDateTime(), DayScale::wallClock(QDate(2026, 4, 3), QTime(7, 30)));
    QCOMPARE(row.value("warrantydate").toDateTime(), none);
    QCOMPARE(row.value("intervaldays").toInt(), 180);
    QCOMPARE(row.value("internallog").toString(), QStringLiteral("staré\r\nimport zdroj.csv 13.12.2026 3:04:05"));
    // A field beyond the end of the line is empty; unmapped fields as an unmapped field is.
    QCOMPARE(row.value("location").toString(), QString());
    QCOMPARE(row.value("saledate").toDateTime(), none);
    for (const char *date : {"setupdate", "decommission", "defaultdate", "surveydate", "revisiondate"})
        QCOMPARE(row.value(date).toDateTime(), none);
    QCOMPARE(row.value("devicetype").toString(), QString());
    // The table's own defaults: an active device, shown by the default filter.
    QCOMPARE(row.value("active").toBool(), true);
    QCOMPARE(count(c.db, QStringLiteral("select count(*) from devices where active=1 and nextdate>defaultdate")), 1);
}

void TestImportStore::contactLine_data()
{
    EngineFixture::addEngineColumn();
    EngineFixture::addEngineRows();
}

void TestImportStore::contactLine()
{
    QFETCH(QString, engine);
    EngineCase c(engine);
    const CsvText csv = csvOf("\"Novák s.r.o.\";Jan;2,5;zákazník;1\n");
    const QHash<QString, int> mapping{{"firm", 0}, {"firstname", 1}, {"fee", 2}, {"contacttype", 3}, {"pico", 4}};
    const ImportStore::Outcome o = ImportStore::of(c.db).import(csv, request(ImportTarget::Contacts, mapping));
    QVERIFY2(!o.failed(), qPrintable(o.errorText));
    const QVariantMap row = firstRow(c.db, QStringLiteral("contacts"));
    QCOMPARE(row.value("firm").toString(), QStringLiteral("Novák s.r.o."));
    QCOMPARE(row.value("firstname").toString(), QStringLiteral("Jan"));
    QCOMPARE(row.value("lastname").toString(), QString());
    QCOMPARE(row.value("fee").toDouble(), 2.5);
    QCOMPARE(row.value("contacttype").toString(), QStringLiteral("zákazník"));
    // Never on the black list, whatever the file says.
    QCOMPARE(row.value("pico").toInt(), 0);
}

void TestImportStore::refusedLineKeepsThoseBefore_data()
{
    QTest::addColumn<QString>("engine");
    QTest::addColumn<int>("batch");
    QTest::addColumn<int>("refused");
    QTest::addColumn<int>("total");
    for (const char *engine : {"sqlite", "postgresql"}) {
        QTest::addRow("%s, refused in the middle of a batch", engine) << engine << 4 << 3 << 5;
        QTest::addRow("%s, refused first of a batch", engine) << engine << 2 << 3 << 5;
        QTest::addRow("%s, refused first line", engine) << engine << 4 << 1 << 5;
        // Long batches go in many lines to a statement: the refused one is still found.
        QTest::addRow("%s, refused inside a run of lines", engine) << engine << 150 << 100 << 300;
        QTest::addRow("%s, refused in the second batch", engine) << engine << 150 << 290 << 300;
    }
}

// A refused line ends the import there; every line before it stays, the rest never goes in.
void TestImportStore::refusedLineKeepsThoseBefore()
{
    QFETCH(QString, engine);
    QFETCH(int, batch);
    QFETCH(int, refused);
    QFETCH(int, total);
    EngineCase c(engine);
    refuseName(c);
    QStringList lines;
    for (int i = 0; i < total; ++i)
        lines << QStringLiteral("line %1").arg(i + 1);
    lines[refused - 1] = QStringLiteral("refused");
    const CsvText csv = csvOf(lines.join(u'\n').toUtf8());
    ImportStore::Request r = request(ImportTarget::Devices, {{"devicename", 0}});
    r.batchSize = batch;
    const ImportStore::Outcome o = ImportStore::of(c.db).import(csv, r);
    QCOMPARE(o.failedLine, refused);
    QCOMPARE(o.inserted, refused - 1);
    QVERIFY2(o.errorText.contains(QLatin1String("line refused")), qPrintable(o.errorText));
    QCOMPARE(names(c.db), lines.mid(0, refused - 1));
    // The connection is usable afterwards, outside any transaction.
    QVERIFY(!c.db.inTransaction());
    QCOMPARE(count(c.db, QStringLiteral("select count(*) from devices")), refused - 1);
}

void TestImportStore::nulCharacterStopsAtItsLine_data()
{
    QTest::addColumn<QString>("engine");
    QTest::addColumn<bool>("devices");
    QTest::addColumn<int>("batch");
    QTest::addColumn<int>("line"); // the line holding the character
    QTest::newRow("postgresql, device note, in a batch") << "postgresql" << true << 4 << 3;
    QTest::newRow("postgresql, device note, first line") << "postgresql" << true << 4 << 1;
    QTest::newRow("postgresql, contact firm, second batch") << "postgresql" << false << 2 << 4;
    QTest::newRow("sqlite keeps it") << "sqlite" << true << 4 << 3;
}

// PostgreSQL keeps no NUL character in text: the import stops at that line, says which line
// and field in the person's words, and keeps exactly the lines before it. SQLite takes it.
void TestImportStore::nulCharacterStopsAtItsLine()
{
    QFETCH(QString, engine);
    QFETCH(bool, devices);
    QFETCH(int, batch);
    QFETCH(int, line);
    EngineCase c(engine);
    const QString field = devices ? QStringLiteral("note") : QStringLiteral("firm");
    QByteArray file;
    for (int i = 1; i <= 5; ++i)
        file += "n" + QByteArray::number(i) + ";" + (i == line ? QByteArray("před") + '\0' + "za" : QByteArray("text")) + "\n";
    const CsvText csv = csvOf(file);
    ImportStore::Request r = request(devices ? ImportTarget::Devices : ImportTarget::Contacts,
                                     {{devices ? "devicename" : "lastname", 0}, {field, 1}});
    r.batchSize = batch;
    const ImportStore::Outcome o = ImportStore::of(c.db).import(csv, r);
    const QString table = devices ? QStringLiteral("devices") : QStringLiteral("contacts");
    if (!c.isPostgres()) {
        QVERIFY2(!o.failed(), qPrintable(o.errorText));
        SqlQuery q(c.db);
        q.setSql(QStringLiteral("select note from devices where devicename = 'n%1'").arg(line));
        q.open();
        QCOMPARE(q.value(0).toString(), QStringLiteral("před") + QChar(u'\0') + QStringLiteral("za"));
        return;
    }
    QCOMPARE(o.failedLine, line);
    QCOMPARE(o.inserted, line - 1);
    QCOMPARE(o.errorKind, UnstorableText::kindName());
    Lexicon lexicon;
    QCOMPARE(ImportMessages::failure(lexicon, o),
             QStringLiteral("Řádek %1, pole „%2“: hodnota obsahuje znak NUL (kód 0), který databázový server neumí uložit. "
                            "Řádek nebyl importován; opravte soubor a importujte od tohoto řádku.")
                 .arg(line)
                 .arg(field));
    QCOMPARE(count(c.db, QStringLiteral("select count(*) from %1").arg(table)), line - 1);
    QVERIFY(!c.db.inTransaction());
}

void TestImportStore::cancelKeepsWhatWentIn_data()
{
    EngineFixture::addEngineColumn();
    EngineFixture::addEngineRows();
}

void TestImportStore::cancelKeepsWhatWentIn()
{
    QFETCH(QString, engine);
    EngineCase c(engine);
    const CsvText csv = csvOf("a\nb\nc\nd\ne\n");
    Canceller cancel(3);
    ImportStore::Request r = request(ImportTarget::Devices, {{"devicename", 0}});
    r.batchSize = 2;
    const ImportStore::Outcome o = ImportStore::of(c.db).import(csv, r, &cancel);
    QVERIFY(o.cancelled);
    QVERIFY(!o.failed());
    QCOMPARE(o.inserted, 3);
    QCOMPARE(names(c.db), (QStringList{"a", "b", "c"}));
}

void TestImportStore::duplicatesAreCounted_data()
{
    EngineFixture::addEngineColumn();
    EngineFixture::addEngineRows();
}

void TestImportStore::duplicatesAreCounted()
{
    QFETCH(QString, engine);
    EngineCase c(engine);
    ImportStore &store = ImportStore::of(c.db);
    store.import(csvOf("Vrtačka;S1\nPila;S2\n;\n"), request(ImportTarget::Devices, {{"devicename", 0}, {"serialnumber", 1}}));
    const CsvText csv = csvOf("název;sériové\nVrtačka;S1\nVrtačka;S9\n\"Pila\";S2\n;\n");
    QCOMPARE(store.countDuplicates(csv, request(ImportTarget::Devices, {{"devicename", 0}, {"serialnumber", 1}}, 2)), 2);
    // Only what is mapped counts: by name alone three lines repeat a device.
    QCOMPARE(store.countDuplicates(csv, request(ImportTarget::Devices, {{"devicename", 0}}, 2)), 0);
    QCOMPARE(store.countDuplicates(csv, request(ImportTarget::Devices, {{"note", 0}}, 2)), 0);
    QCOMPARE(store.countDuplicates(csv, request(ImportTarget::Contacts, {{"firm", 0}}, 2)), 0);
}

void TestImportStore::hundredThousandLines_data()
{
    EngineFixture::addEngineColumn();
    EngineFixture::addEngineRows();
}

void TestImportStore::hundredThousandLines()
{
    QFETCH(QString, engine);
    EngineCase c(engine);
    QByteArray bytes;
    for (int i = 0; i < 100000; ++i)
        bytes += QStringLiteral("Zařízení %1;SN%1;%2.%3.2026;%1,5\r\n").arg(i).arg(i % 28 + 1).arg(i % 12 + 1).toUtf8();
    const CsvText csv = csvOf(bytes);
    const ImportStore::Outcome o = ImportStore::of(c.db).import(
        csv, request(ImportTarget::Devices, {{"devicename", 0}, {"serialnumber", 1}, {"nextdate", 2}, {"price", 3}}));
    QVERIFY2(!o.failed(), qPrintable(o.errorText));
    QCOMPARE(o.inserted, 100000);
    QCOMPARE(count(c.db, QStringLiteral("select count(*) from devices")), 100000);
    QCOMPARE(count(c.db, QStringLiteral("select count(*) from devices where devicename='Zařízení 99999' and "
                                        "serialnumber='SN99999' and price=99999.5")),
             1);
}

void TestImportStore::loadersMatchTheDriver_data()
{
    QTest::addColumn<QString>("engine");
    QTest::addColumn<bool>("contacts");
    QTest::addColumn<int>("refused"); // 1-based line the engine refuses, 0 for none
    QTest::addColumn<QString>("change"); // made to the table first
    for (const char *engine : {"sqlite", "postgresql"}) {
        QTest::addRow("%s, devices", engine) << engine << false << 0 << QString();
        QTest::addRow("%s, contacts", engine) << engine << true << 0 << QString();
        QTest::addRow("%s, a line refused in the middle of a batch", engine) << engine << false << 90 << QString();
    }
    // A column type the binary form does not cover: the lines go as text.
    QTest::addRow("postgresql, a single-precision column")
        << "postgresql" << false << 0 << "alter table devices alter column tariff type real";
}

// The engine's own loaders put in what the driver's insert puts in, value for value, and stop
// at a refused line the same way.
void TestImportStore::loadersMatchTheDriver()
{
    QFETCH(QString, engine);
    QFETCH(bool, contacts);
    QFETCH(int, refused);
    QFETCH(QString, change);
    const ImportTarget target = contacts ? ImportTarget::Contacts : ImportTarget::Devices;
    EngineCase c(engine);
    if (!change.isEmpty())
        c.db.execute(change);
    const QString table = ImportTargets::table(target);
    QVERIFY(ImportLoader::create(c.db, table, {ImportTargets::insertFields(target).first().name}, {ImportTargets::Kind::Text}));
    refuseName(c);
    // Quotes, backslashes (and COPY's own markers), tabs and line breaks inside quoted fields,
    // Czech text, empty and missing fields, numbers in both forms and beyond, dates with and
    // without a time, bad ones.
    const QList<QByteArray> awkward{
        "\"say \"\"hi\"\"\";back\\slash;\"tab\there\";1,5;2.25;01.02.2027;3.4.2026 7:30;180;old log;Plzeň",
        "\"two\r\nlines\";\"semi;colon\";\"lf\nonly\";-0;abc;31.2.2026;;-7,5;;\"\\N\"",
        "Žluťoučký kůň úpěl ďábelské ódy;\\.;\\\\;123456789,123456789;1e3;1.1.1900;   ;99999999999;\"x\r\ny\";\t",
        "",
        "\" padded \";\"\";;0,1;-,5;29.02.2028 23:59:59.999;5.;2,5;\"\";\"\\t\"",
        "short",
    };
    QByteArray bytes;
    const int total = 150;
    for (int i = 0; i < total; ++i)
        bytes += (i + 1 == refused ? QByteArray("refused") : awkward.at(i % awkward.size()) + ';' + QByteArray::number(i))
            + "\r\n";
    CsvText csv = csvOf(bytes);
    csv.setQuotedFields(true);
    QCOMPARE(csv.recordCount(), total);
    const QHash<QString, int> mapping =
        target == ImportTarget::Devices
            ? QHash<QString, int>{{"devicename", 0}, {"serialnumber", 1}, {"note", 2},         {"price", 3},
                                  {"tariff", 4},     {"nextdate", 5},     {"evidencedate", 6}, {"intervaldays", 7},
                                  {"internallog", 8}, {"location", 9},    {"invnumber", 10},   {"saledate", 11}}
            : QHash<QString, int>{{"firm", 0}, {"note", 1}, {"city", 2}, {"fee", 3}, {"contacttype", 9}, {"id", 10}};

    ImportStore::Outcome outcomes[2];
    for (const bool driverOnly : {true, false}) {
        ImportStore::Request r = request(target, mapping);
        r.batchSize = 100;
        r.driverOnly = driverOnly;
        outcomes[driverOnly ? 0 : 1] = ImportStore::of(c.db).import(csv, r);
    }
    const ImportStore::Outcome &driver = outcomes[0];
    const ImportStore::Outcome &loader = outcomes[1];
    QCOMPARE(driver.inserted, refused ? refused - 1 : total);
    QCOMPARE(loader.inserted, driver.inserted);
    QCOMPARE(loader.failedLine, driver.failedLine);
    QCOMPARE(loader.errorKind, driver.errorKind);
    QCOMPARE(loader.errorText, driver.errorText);
    QVERIFY(!c.db.inTransaction());

    const int n = driver.inserted;
    QCOMPARE(count(c.db, QStringLiteral("select count(*) from %1").arg(table)), 2 * n);
    QCOMPARE(columnsDiffering(c, target, n), QStringList());
}

// The file's own UTF-8 goes to the engine as the driver's insert puts the decoded text: a
// separator and blanks beyond ASCII, a byte-order mark inside a value, quoted values written
// out with such characters in them. (Not a mark at the start of a value: the SQLite driver
// hands text over as UTF-16, and the engine drops such a mark from it, the loader does not.)
void TestImportStore::wideTextMatchesTheDriver_data()
{
    QTest::addColumn<QString>("engine");
    QTest::addColumn<QString>("separator");
    QTest::addColumn<bool>("quoted");
    for (const char *engine : {"sqlite", "postgresql"}) {
        QTest::addRow("%s, a wide separator", engine) << engine << QStringLiteral("\u00A7") << false;
        QTest::addRow("%s, quoted, a wide and a plain separator", engine) << engine << QStringLiteral("\u00A7;") << true;
    }
}

void TestImportStore::wideTextMatchesTheDriver()
{
    QFETCH(QString, engine);
    QFETCH(QString, separator);
    QFETCH(bool, quoted);
    EngineCase c(engine);
    const QByteArray s = QStringView(separator).left(1).toUtf8();
    const QList<QByteArray> lines{
        "\xC2\xA0" "Vrta\xC4\x8Dka\xE3\x80\x80" + s + "\"S1\"" + s + "po\xEF\xBB\xBF" "zn" + s
            + "\xC2\xA0" "1,5\xE2\x80\xA8" + s + "\xE3\x80\x80" "01.02.2027" + s + "\xC2\x85" "180",
        "x\xEF\xBB\xBF" + s + "\" \xF0\x9F\x98\x80 \"\"\"" + s + "\"a\xC2\xA7" "b\"" + s + "\xC2\x85" + s + "abc" + s + "31.2.2026" + s,
        "\"\xC5\xBE\"" + s + s + "\"a\xEF\xBB\xBF\"" + s + "-,5",
    };
    QByteArray bytes;
    for (int i = 0; i < 30; ++i)
        bytes += lines.at(i % lines.size()) + "\r\n";
    CsvText csv = csvOf(bytes, separator);
    csv.setQuotedFields(quoted);
    const QHash<QString, int> mapping{{"devicename", 0}, {"serialnumber", 1}, {"note", 2},
                                      {"price", 3},      {"nextdate", 4},     {"intervaldays", 5}};
    for (const bool driverOnly : {true, false}) {
        ImportStore::Request r = request(ImportTarget::Devices, mapping);
        r.driverOnly = driverOnly;
        const ImportStore::Outcome o = ImportStore::of(c.db).import(csv, r);
        QVERIFY2(!o.failed(), qPrintable(o.errorText));
        QCOMPARE(o.inserted, 30);
    }
    QCOMPARE(columnsDiffering(c, ImportTarget::Devices, 30), QStringList());
    // The driver's path itself reads the values as cleaned text.
    QCOMPARE(count(c.db, QStringLiteral("select count(*) from devices where devicename = 'Vrta\u010Dka' and "
                                        "price = 1.5 and intervaldays = 180")),
             20);
}

namespace {
QString pragma(Database &db, const QString &name)
{
    SqlQuery q(db);
    q.setSql(QStringLiteral("PRAGMA ") + name);
    q.open();
    return q.value(0).toString();
}

// Notes how the connection writes while lines go in, and may cancel.
class SettingsWatch : public JobProgress
{
public:
    SettingsWatch(Database &db, int cancelAfter) : m_db(db), m_cancelAfter(cancelAfter) {}
    bool cancelRequested() const override { return m_cancelAfter > 0 && done() >= m_cancelAfter; }
    QString synchronousMeanwhile;

protected:
    void shown(bool) override
    {
        if (done() > 0 && synchronousMeanwhile.isEmpty())
            synchronousMeanwhile = pragma(m_db, QStringLiteral("synchronous"));
    }

private:
    Database &m_db;
    int m_cancelAfter;
};
} // namespace

void TestImportStore::bulkSettingsAreRestored_data()
{
    QTest::addColumn<int>("refused"); // 1-based line the engine refuses, 0 for none
    QTest::addColumn<int>("cancelAfter"); // lines, 0 for never
    QTest::addColumn<int>("kept"); // 0: some, not all
    QTest::addRow("all lines") << 0 << 0 << 300;
    QTest::addRow("a line refused") << 250 << 0 << 249;
    QTest::addRow("cancelled") << 0 << 128 << 0;
}

// While an import writes on SQLite its commits do not wait for the disk; afterwards the
// connection's own settings are back, whatever ended the import, and what went in is kept.
void TestImportStore::bulkSettingsAreRestored()
{
    QFETCH(int, refused);
    QFETCH(int, cancelAfter);
    QFETCH(int, kept);
    EngineCase c(QStringLiteral("sqlite"));
    refuseName(c);
    const QStringList settings{"synchronous", "cache_size", "wal_autocheckpoint"};
    c.db.execute(QStringLiteral("PRAGMA synchronous=3"));
    c.db.execute(QStringLiteral("PRAGMA cache_size=-1234"));
    c.db.execute(QStringLiteral("PRAGMA wal_autocheckpoint=777"));
    QStringList before;
    for (const QString &name : settings)
        before << pragma(c.db, name);
    QCOMPARE(before, (QStringList{"3", "-1234", "777"}));

    QByteArray bytes;
    for (int i = 1; i <= 300; ++i)
        bytes += (i == refused ? QByteArray("refused") : "line " + QByteArray::number(i)) + '\n';
    ImportStore::Request r = request(ImportTarget::Devices, {{"devicename", 0}});
    r.batchSize = 100;
    SettingsWatch watch(c.db, cancelAfter);
    const ImportStore::Outcome o = ImportStore::of(c.db).import(csvOf(bytes), r, &watch);
    if (kept)
        QCOMPARE(o.inserted, kept);
    else
        QVERIFY(o.inserted >= cancelAfter && o.inserted < 300);
    QCOMPARE(o.cancelled, cancelAfter > 0);
    QCOMPARE(o.failedLine, refused);
    QCOMPARE(watch.synchronousMeanwhile, QStringLiteral("1"));

    QStringList after;
    for (const QString &name : settings)
        after << pragma(c.db, name);
    QCOMPARE(after, before);
    QCOMPARE(pragma(c.db, QStringLiteral("journal_mode")), QStringLiteral("wal"));
    QVERIFY(!c.db.inTransaction());
    QCOMPARE(count(c.db, QStringLiteral("select count(*) from devices")), o.inserted);
}

void TestImportStore::whatCouldNotBeReadIsCounted_data()
{
    QTest::addColumn<QString>("engine");
    QTest::addColumn<bool>("driverOnly");
    for (const char *engine : {"sqlite", "postgresql"})
        for (const bool driver : {false, true})
            QTest::addRow("%s, %s", engine, driver ? "driver" : "loader") << engine << driver;
}

// Values that go in as the empty value are counted with the lines of the file they stand on,
// blank lines included in the count; once for each line, also after a refused line made the
// batch go in again. A quoted field without a known end lets nothing in.
void TestImportStore::whatCouldNotBeReadIsCounted()
{
    QFETCH(QString, engine);
    QFETCH(bool, driverOnly);
    EngineCase c(engine);
    ImportStore &store = ImportStore::of(c.db);
    const QHash<QString, int> mapping{{"devicename", 0}, {"nextdate", 1}, {"price", 2}, {"intervaldays", 3}};

    CsvText csv = csvOf("a;1.2.2024;1,5;7\n\nb;zítra;x;\n  \nc;;;1e3\nd;2024-02-31;2;sedm\ne;3.3.24 10:00;;\n");
    ImportStore::Request r = request(ImportTarget::Devices, mapping);
    r.driverOnly = driverOnly;
    r.batchSize = 2; // the refused line's batch goes in twice
    refuseName(c);
    const ImportStore::Unreadable before = store.unreadableValues(csv, r);
    ImportStore::Outcome o = store.import(csv, r);
    QVERIFY(!o.failed());
    QCOMPARE(names(c.db), (QStringList{"a", "b", "c", "d", "e"}));
    for (const ImportStore::Unreadable &u : {before, o.unreadable}) {
        QCOMPARE(u.dates, 2);
        QCOMPARE(u.dateLines, (QList<int>{3, 6}));
        QCOMPARE(u.numbers, 2);
        QCOMPARE(u.numberLines, (QList<int>{3, 6}));
    }
    QCOMPARE(csv.blankLineCount(), 2);

    // A refused line: only the lines that went in are counted, and the failing line is the file's.
    CsvText refused = csvOf("f;x\n\nrefused;y\ng;z\n");
    o = store.import(refused, r);
    QCOMPARE(o.inserted, 1);
    QCOMPARE(o.failedLine, 3);
    QCOMPARE(o.unreadable.dates, 1);
    QCOMPARE(o.unreadable.dateLines, QList<int>{1});

    // Quoted fields whose end is not known: nothing goes in.
    const int rows = count(c.db, QStringLiteral("select count(*) from devices"));
    CsvText open = csvOf("h;1.1.2024\n\"i;2.1.2024\nj;3.1.2024\n");
    open.setQuotedFields(true);
    o = store.import(open, r);
    QCOMPARE(o.quoteProblemLine, 2);
    QVERIFY(o.failed());
    QCOMPARE(o.inserted, 0);
    QCOMPARE(count(c.db, QStringLiteral("select count(*) from devices")), rows);
}

QTEST_GUILESS_MAIN(TestImportStore)
#include "tst_importstore.moc"
