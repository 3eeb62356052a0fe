/*
 * Runs ReportBuilder over small in-memory datasets with the fixed-pitch measurer and checks the
 * page model it returns, mostly through textsOf, which lists a page's texts in order. Data-driven
 * rows check how bracketed expressions in object text evaluate and format under a Czech locale,
 * including aggregates, the clock set by setNow, and the no-date mark. Other tests show that an
 * unknown field, dataset or variable throws ReportError naming template, band and object. They
 * also cover how bands flow onto A4 pages with repeated headers and per-group totals, how a
 * growing text object pushes the next band down, master-detail linking, and how a page listener
 * ends a build early.
 */
#include "base/lexicon.h"
#include "reports/reportbuilder.h"
#include "reports/reporterror.h"
#include "reports/textmeasurer.h"

#include <QtTest>

namespace {

// canGrow lets the object grow taller than rect when its text wraps, as canGrowPushesLaterBands
// checks.
ReportObject textObject(const QString &name, const QString &text, const QRectF &rect, bool canGrow = false)
{
    ReportObject o;
    o.name = name;
    o.text = text;
    o.rect = rect;
    o.canGrow = canGrow;
    return o;
}

// An empty name falls back to bandKindName(kind). Error messages quote the band name, which is why
// the error test passes its own name, "rows".
Band band(Band::Kind kind, double height, QList<ReportObject> objects = {}, const QString &name = {})
{
    Band b;
    b.kind = kind;
    b.height = height;
    b.objects = objects;
    // Falls back only when no name was given; objects are copied in as they are.
    b.name = name.isEmpty() ? ReportTemplate::bandKindName(kind) : name;
    return b;
}

// Three rows: a name with Czech letters, a price, a count, a date.
DatasetTable sampleRows()
{
    DatasetTable t;
    t.fields = {QStringLiteral("name"), QStringLiteral("price"), QStringLiteral("n"), QStringLiteral("nextdate"),
                QStringLiteral("setupdate"), QStringLiteral("donedate")};
    // The first device's setup date was never set (the registry's no-date mark), nor its
    // service done (NULL).
    const QDateTime noDate(QDate(1899, 12, 31), QTime(9, 17, 23, 460));
    t.rows << QVariantList{QStringLiteral("Žluťoučký kůň"), 1.5, 4, QDateTime(QDate(2027, 1, 5), QTime(0, 0)), noDate, QVariant()};
    t.rows << QVariantList{QStringLiteral("Čerpadlo"), 2.0, 7, QDateTime(QDate(2026, 3, 1), QTime(14, 30, 5)), noDate, QVariant()};
    // The third price is null, so COUNT(price) is 2 and SUM(price) is 1.5 + 2.0 = 3.5.
    t.rows << QVariantList{QStringLiteral("Vrták"), QVariant(), 1, QDateTime(QDate(2025, 12, 24), QTime(0, 0)), noDate, QVariant()};
    return t;
}

// `rows` devices, ten per owner.
DatasetTable deviceRows(int rows)
{
    DatasetTable t;
    t.fields = {QStringLiteral("devicenumber"), QStringLiteral("owner"), QStringLiteral("devicename")};
    // Integer division gives the owner number: devices 1–10 get "Vlastník 1" and 11–20 get
    // "Vlastník 2", so 120 rows make 12 owners.
    for (int i = 1; i <= rows; ++i)
        t.rows << QVariantList{i, QStringLiteral("Vlastník %1").arg((i - 1) / 10 + 1), QStringLiteral("Zařízení %1").arg(i)};
    return t;
}

} // namespace

// The layout of a report: what the expressions show, and how bands fall onto pages.
class TestReportLayout : public QObject
{
    Q_OBJECT
private slots:
    void expressions_data();
    void expressions();
    void unknownNamesStopTheReport_data();
    void unknownNamesStopTheReport();
    void pagination();
    void canGrowPushesLaterBands();
    void linkedDetailRows();
    void cancelStopsTheRun();

private:
    Lexicon m_lexicon;
    // One measurer shared by every test, so text widths, wrapping and page breaks come out the
    // same in each.
    FixedPitchMeasurer m_measurer;
};

void TestReportLayout::expressions_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<int>("format");
    QTest::addColumn<int>("decimals");
    QTest::addColumn<QString>("expected");
    QTest::addColumn<QString>("noDate");
    const int automatic = int(DisplayFormat::Kind::Automatic);
    QTest::newRow("field") << "[d.\"name\"]" << automatic << -1 << "Žluťoučký kůň" << QString();
    // Field names without quotes are accepted too; the angle brackets show that text outside the
    // expression is kept as it is.
    QTest::newRow("field without quotes") << "<[d.name]>" << automatic << -1 << "<Žluťoučký kůň>" << QString();
    QTest::newRow("variable with apostrophe") << "[firm]" << automatic << -1 << "O'Neil" << QString();
    QTest::newRow("variables in text") << "[firm], [address] ([shop])" << automatic << -1
                                       << "O'Neil, Hlavní 'A' 1 (Dílna)" << QString();
    // The builder gets a Czech locale in expressions(), so the decimal separator is a comma.
    QTest::newRow("number") << "[d.\"price\"]" << automatic << -1 << "1,5" << QString();
    // The Number format with 2 decimals pads 1.5 to "1,50", and the " Kč" after the expression
    // stays.
    QTest::newRow("number with decimals") << "[d.\"price\"] Kč" << int(DisplayFormat::Kind::Number) << 2 << "1,50 Kč" << QString();
    // A date-time at midnight prints as a date only, as day.month.year with leading zeros.
    QTest::newRow("date at midnight") << "[d.\"nextdate\"]" << automatic << -1 << "05.01.2027" << QString();
    QTest::newRow("sum") << "[SUM(d.\"price\")]" << automatic << -1 << "3,5" << QString();
    QTest::newRow("sum of integers") << "[SUM(d.\"n\")]" << automatic << -1 << "12" << QString();
    QTest::newRow("count of rows") << "[COUNT(d)]" << automatic << -1 << "3" << QString();
    QTest::newRow("count skips empty") << "[COUNT(d.\"price\")]" << automatic << -1 << "2" << QString();
    QTest::newRow("min") << "[MIN(d.\"n\")]" << automatic << -1 << "1" << QString();
    QTest::newRow("max date") << "[MAX(d.\"nextdate\")]" << automatic << -1 << "05.01.2027" << QString();
    // AVG of 4, 7 and 1 is 12 / 3 = 4, printed without decimals.
    QTest::newRow("avg") << "[AVG(d.\"n\")]" << automatic << -1 << "4" << QString();
    // [Date] and [Time] read the moment set with setNow, 13 Dec 2026 at 04:05:06; the hour prints
    // without a leading zero.
    QTest::newRow("date and time") << "[Date] [Time]" << automatic << -1 << "13.12.2026 4:05:06" << QString();
    // Date+30 counts from 13 Dec 2026 to 12 Jan 2027, and Date-13 goes back to 30 Nov 2026.
    QTest::newRow("days from today") << "[Date+30] [Date-13]" << automatic << -1 << "12.01.2027 30.11.2026" << QString();
    // The single summary band fits on one page, so both numbers are 1.
    QTest::newRow("pages") << "[Page#] / [TotalPages#]" << automatic << -1 << "1 / 1" << QString();
    const int date = int(DisplayFormat::Kind::Date);
    QTest::newRow("no-date mark") << "<[d.\"setupdate\"]>" << automatic << -1 << "<>" << QString();
    QTest::newRow("no-date mark as a date") << "<[d.\"setupdate\"]>" << date << -1 << "<>" << QString();
    QTest::newRow("no-date mark as date and time") << "<[d.\"setupdate\"]>" << int(DisplayFormat::Kind::DateTime) << -1 << "<>" << QString();
    QTest::newRow("empty date") << "<[d.\"donedate\"]>" << date << -1 << "<>" << QString();
    // With noDate set in the format, the no-date mark and the null date both print that text
    // instead of nothing.
    QTest::newRow("no-date text of the template") << "<[d.\"setupdate\"]> <[d.\"donedate\"]>" << date << -1 << "<neurčeno> <neurčeno>" << "neurčeno";
    // Every setupdate is the no-date mark, so their minimum is no date and prints as nothing.
    QTest::newRow("lowest date of a column with no-date marks") << "<[MIN(d.\"setupdate\")]>" << automatic << -1 << "<>" << QString();
    // A '[' with no closing ']' stays as literal text and is not an error.
    QTest::newRow("lone bracket stays") << "a [b" << automatic << -1 << "a [b" << QString();
}

void TestReportLayout::expressions()
{
    QFETCH(QString, text);
    QFETCH(int, format);
    QFETCH(int, decimals);
    QFETCH(QString, expected);
    QFETCH(QString, noDate);

    ReportTemplate t = ReportTemplate::blank();
    t.name = QStringLiteral("expr.fr3");
    ReportObject o = textObject(QStringLiteral("value"), text, QRectF(0, 0, 150, 6));
    // The row's format kind, decimals and noDate text all go onto the one object.
    o.format = DisplayFormat{DisplayFormat::Kind(format), decimals, noDate};
    // A summary band prints once, so each row yields exactly one text on one page.
    t.bands << band(Band::Kind::Summary, 6, {o});

    ReportData data;
    data.setRows(QStringLiteral("d"), sampleRows());
    // These become the variables firm, address and shop, as the rows above expect.
    data.setVariables(QStringLiteral("O'Neil"), QStringLiteral("Hlavní 'A' 1"), QStringLiteral("Dílna"));
    // quotedVariable returns the value as a single-quoted literal, with an embedded apostrophe
    // doubled.
    QCOMPARE(*data.quotedVariable(QStringLiteral("firm")), QStringLiteral("'O''Neil'"));

    // Only this test passes a locale; the others use the builder's default.
    ReportBuilder builder(t, data, nullptr, m_measurer, m_lexicon, QLocale(QLocale::Czech));
    // Fixing the clock makes [Date], [Time] and date arithmetic the same on every run.
    builder.setNow(QDateTime(QDate(2026, 12, 13), QTime(4, 5, 6)));
    const std::optional<PageModel> model = builder.build();
    QVERIFY(model);
    QCOMPARE(model->pages.size(), 1);
    QCOMPARE(model->textsOf(0), QStringList{expected});
}

void TestReportLayout::unknownNamesStopTheReport_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("reason");
    QTest::newRow("field") << "[d.\"colour\"]" << "neznámé pole: d.\"colour\"";
    QTest::newRow("dataset") << "[devices.\"name\"]" << "neznámá datová sada: devices";
    QTest::newRow("variable") << "[company]" << "neznámá proměnná: company";
    // A field inside an aggregate is checked the same way as a plain field.
    QTest::newRow("aggregate field") << "[SUM(d.\"cost\")]" << "neznámé pole: d.\"cost\"";
    // Arithmetic between literals is not an expression the builder accepts, so the whole bracket
    // is rejected.
    QTest::newRow("not an expression") << "[1 + 2]" << "chybný výraz";
}

void TestReportLayout::unknownNamesStopTheReport()
{
    QFETCH(QString, text);
    QFETCH(QString, reason);
    ReportTemplate t = ReportTemplate::blank();
    t.name = QStringLiteral("list.fr3");
    // The object sits in a band over an empty dataset: it never shows, yet the name is checked.
    Band rows = band(Band::Kind::MasterData, 6, {textObject(QStringLiteral("cell"), text, QRectF(0, 0, 50, 6))},
                     QStringLiteral("rows"));
    // Same fields as d but no rows (see below), so the band never prints, yet its names are still
    // checked.
    rows.dataset = QStringLiteral("empty");
    t.bands << rows;
    ReportData data;
    data.setRows(QStringLiteral("d"), sampleRows());
    data.setRows(QStringLiteral("empty"), DatasetTable{sampleRows().fields, {}});
    // Variables are defined, so in the variable row only the unknown name company fails.
    data.setVariables(QString(), QString(), QString());
    ReportBuilder builder(t, data, nullptr, m_measurer, m_lexicon);
    // build() must throw; reaching QFAIL means it returned normally.
    try {
        builder.build();
        QFAIL("the report ran");
    } catch (const ReportError &e) {
        // The message starts with template, band and object names, then gives the reason.
        QVERIFY2(e.message().startsWith(QStringLiteral("sestava list.fr3, pás rows, objekt cell: ")), qPrintable(e.message()));
        QVERIFY2(e.message().contains(reason), qPrintable(e.message()));
    }
}

void TestReportLayout::pagination()
{
    // 120 devices in groups of ten; headers, footers and totals on every page.
    ReportTemplate t = ReportTemplate::blank();
    t.name = QStringLiteral("pages.fr3");
    t.bands << band(Band::Kind::ReportTitle, 20, {textObject(QStringLiteral("title"), QStringLiteral("Seznam"), QRectF(0, 0, 190, 10))});
    t.bands << band(Band::Kind::PageHeader, 8, {textObject(QStringLiteral("head"), QStringLiteral("Zařízení"), QRectF(0, 0, 190, 6))});
    Band group = band(Band::Kind::GroupHeader, 8, {textObject(QStringLiteral("owner"), QStringLiteral("[devicesdataset.\"owner\"]"), QRectF(0, 0, 190, 6))});
    group.condition = QStringLiteral("[devicesdataset.\"owner\"]");
    t.bands << group;
    Band master = band(Band::Kind::MasterData, 7, {textObject(QStringLiteral("name"), QStringLiteral("[Line#]. [devicesdataset.\"devicename\"]"), QRectF(5, 0, 150, 6))});
    // The expressions name devicesdataset, so deviceListName() must return that name; otherwise
    // the build would stop on an unknown dataset.
    master.dataset = ReportData::deviceListName();
    t.bands << master;
    // In a group footer, COUNT counts only that group's rows, giving "celkem 10" for each of the
    // 12 owners. In the summary it counts all 120.
    t.bands << band(Band::Kind::GroupFooter, 7, {textObject(QStringLiteral("count"), QStringLiteral("celkem [COUNT(devicesdataset)]"), QRectF(0, 0, 190, 6))});
    t.bands << band(Band::Kind::Summary, 7, {textObject(QStringLiteral("all"), QStringLiteral("vše [COUNT(devicesdataset)]"), QRectF(0, 0, 190, 6))});
    t.bands << band(Band::Kind::PageFooter, 8, {textObject(QStringLiteral("page"), QStringLiteral("[Page#] / [TotalPages#]"), QRectF(150, 1, 40, 6))});

    ReportData data;
    data.setRows(ReportData::deviceListName(), deviceRows(120));
    ReportBuilder builder(t, data, nullptr, m_measurer, m_lexicon);
    const std::optional<PageModel> model = builder.build();
    QVERIFY(model);
    const int pages = int(model->pages.size());
    // Only a lower bound is checked: the exact count depends on band heights and margins, but 120
    // rows plus group bands need at least five pages.
    QVERIFY2(pages >= 5, qPrintable(QString::number(pages)));

    // Page height 297, minus the 10 bottom margin, minus the 8-high page footer: 279 is the lowest
    // point any other object may reach.
    const double footerTop = 297 - 10 - 8;
    QStringList rowsSeen;
    for (int p = 0; p < pages; ++p) {
        const ReportPage &page = model->pages.at(p);
        const QStringList texts = model->textsOf(p);
        // Page header first (after the title on page 1), page numbers last.
        QCOMPARE(texts.at(p == 0 ? 1 : 0), QStringLiteral("Zařízení"));
        QCOMPARE(texts.last(), QStringLiteral("%1 / %2").arg(p + 1).arg(pages));
        for (const PagePrimitive &item : page.items) {
            // Page numbers sit in the footer and may reach down to the bottom margin at 287.
            if (item.text.startsWith(QStringLiteral("%1 / ").arg(p + 1)))
                QVERIFY(item.rect.bottom() <= 297 - 10 + 0.001);
            else
                QVERIFY2(item.rect.bottom() <= footerTop + 0.001,
                         qPrintable(QStringLiteral("page %1: %2 ends at %3").arg(p + 1).arg(item.text).arg(item.rect.bottom())));
            // Device rows are picked out by "Zařízení " with a trailing space, which the page
            // header "Zařízení" lacks.
            if (item.text.contains(QStringLiteral("Zařízení ")))
                rowsSeen << item.text;
        }
        // A page that begins inside a group repeats the group's header.
        if (p > 0) {
            // Index 0 is the page header, so index 1 is the first text after it, which must be a
            // group header.
            const QString firstRow = texts.at(1);
            if (!firstRow.startsWith(QStringLiteral("Vlastník"))) {
                QFAIL(qPrintable(QStringLiteral("page %1 does not begin with its group: %2").arg(p + 1).arg(texts.join(u'|'))));
            }
        }
    }
    // Every row appears exactly once across all pages, with none lost or repeated at a page break.
    QCOMPARE(rowsSeen.size(), 120);
    QCOMPARE(rowsSeen.first(), QStringLiteral("1. Zařízení 1"));
    QCOMPARE(rowsSeen.at(10), QStringLiteral("1. Zařízení 11")); // line numbers start again per group
    const QStringList all = [&] {
        QStringList a;
        for (int p = 0; p < pages; ++p)
            a << model->textsOf(p);
        return a;
    }();
    QCOMPARE(all.count(QStringLiteral("celkem 10")), 12);
    QVERIFY(all.contains(QStringLiteral("vše 120")));
}

void TestReportLayout::canGrowPushesLaterBands()
{
    ReportTemplate t = ReportTemplate::blank();
    t.name = QStringLiteral("grow.fr3");
    // The only object is 30 wide and 6 high with canGrow set, so a long note must wrap and grow.
    Band master = band(Band::Kind::MasterData, 6, {textObject(QStringLiteral("note"), QStringLiteral("[d.\"note\"]"), QRectF(0, 0, 30, 6), true)});
    master.dataset = QStringLiteral("d");
    t.bands << master;
    DatasetTable rows;
    rows.fields = {QStringLiteral("note")};
    // The first note is far too long for 30 and wraps, while "krátce" fits on one line.
    rows.rows << QVariantList{QStringLiteral("jedna dva tři čtyři pět šest sedm osm devět deset")} << QVariantList{QStringLiteral("krátce")};
    ReportData data;
    data.setRows(QStringLiteral("d"), rows);
    ReportBuilder builder(t, data, nullptr, m_measurer, m_lexicon);
    const std::optional<PageModel> model = builder.build();
    QVERIFY(model);
    const QList<PagePrimitive> &items = model->pages.first().items;
    // One text per row and nothing else on the page.
    QCOMPARE(items.size(), 2);
    QVERIFY(items.at(0).lines.size() > 1);
    // Wrapping breaks only at spaces, so joining the lines with single spaces gives back the text.
    QCOMPARE(items.at(0).lines.join(u' '), rows.rows.at(0).at(0).toString());
    QVERIFY(items.at(0).rect.height() > 6);
    // The second row starts exactly where the grown first row ends, so the band grew along with
    // its object.
    QCOMPARE(items.at(1).rect.top(), items.at(0).rect.bottom());
}

void TestReportLayout::linkedDetailRows()
{
    ReportTemplate t = ReportTemplate::blank();
    t.name = QStringLiteral("detail.fr3");
    Band master = band(Band::Kind::MasterData, 6, {textObject(QStringLiteral("o"), QStringLiteral("[owners.\"name\"]"), QRectF(0, 0, 50, 6))});
    master.dataset = QStringLiteral("owners");
    Band detail = band(Band::Kind::DetailData, 6, {textObject(QStringLiteral("d"), QStringLiteral("- [devices.\"name\"]"), QRectF(5, 0, 50, 6))});
    detail.dataset = QStringLiteral("devices");
    // Detail rows are those whose ownerid equals the current master row's id.
    detail.masterField = QStringLiteral("id");
    detail.detailField = QStringLiteral("ownerid");
    t.bands << master << detail;
    ReportData data;
    data.setRows(QStringLiteral("owners"), DatasetTable{{QStringLiteral("id"), QStringLiteral("name")},
                                                        {{1, QStringLiteral("Adam")}, {2, QStringLiteral("Bára")}}});
    data.setRows(QStringLiteral("devices"), DatasetTable{{QStringLiteral("ownerid"), QStringLiteral("name")},
                                                         {{2, QStringLiteral("vrták")}, {1, QStringLiteral("pila")}, {2, QStringLiteral("lis")}}});
    ReportBuilder builder(t, data, nullptr, m_measurer, m_lexicon);
    const std::optional<PageModel> model = builder.build();
    QVERIFY(model);
    // Within each master row, detail rows keep dataset order: owner 1 gets pila, and owner 2 gets
    // vrták and then lis.
    QCOMPARE(model->textsOf(0), (QStringList{QStringLiteral("Adam"), QStringLiteral("- pila"), QStringLiteral("Bára"),
                                             QStringLiteral("- vrták"), QStringLiteral("- lis")}));
}

void TestReportLayout::cancelStopsTheRun()
{
    ReportTemplate t = ReportTemplate::blank();
    // A 50-high band leaves room for only a few rows per page, so 100 rows would run to many
    // pages.
    Band master = band(Band::Kind::MasterData, 50, {textObject(QStringLiteral("n"), QStringLiteral("[devicesdataset.\"devicename\"]"), QRectF(0, 0, 50, 6))});
    master.dataset = ReportData::deviceListName();
    t.bands << master;
    ReportData data;
    data.setRows(ReportData::deviceListName(), deviceRows(100));
    ReportBuilder builder(t, data, nullptr, m_measurer, m_lexicon);
    QList<int> seen;
    // Called with the number of pages made so far; returning false ends the build.
    builder.setPageListener([&](int pages) {
        seen << pages;
        return pages < 3;
    });
    // A stopped build gives an empty optional, not a partial model.
    QVERIFY(!builder.build());
    // Called after pages 1, 2 and 3; the false at 3 ends the build before a fourth page.
    QCOMPARE(seen, (QList<int>{1, 2, 3}));
}

QTEST_GUILESS_MAIN(TestReportLayout)
#include "tst_reportlayout.moc"
