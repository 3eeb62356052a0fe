/*
 * Tests how report templates are written to XML by TemplateXml and read back.
 * ReportTemplate::blank supplies the defaults. write turns a template into bytes, and read parses
 * bytes into a template passed by pointer, filling an error string when it refuses. The round-trip
 * cases build templates covering band kinds, every object kind used here, fonts and formats, then
 * demand equality after write and read, part by part and then whole. Refusal rows feed malformed
 * documents that must fail, name their reason and leave the target's name as it was, while save
 * and load repeat the round trip through a real file.
 */
#include "reports/reporttemplate.h"
#include "reports/templatexml.h"

#include <QtTest>

// The template file: what is written is read back the same, and files the program cannot
// understand are refused with the reason instead of being half read.
class TestReportTemplate : public QObject
{
    Q_OBJECT
private slots:
    void blankTemplateDefaults();
    void everyPartSurvivesWriteAndRead();
    void refusesWhatItCannotRead_data();
    void refusesWhatItCannotRead();
    void savedFileIsReadFromDisk();
    void kindOnlyAttributesBelongToTheirKinds();
};

// The blank template is portrait, 210 by 297, with left and bottom margins of 10 and a 10-point
// DejaVu Sans font; a change to these defaults in blank() must be mirrored here.
void TestReportTemplate::blankTemplateDefaults()
{
    const ReportTemplate t = ReportTemplate::blank();
    QCOMPARE(t.page.width, 210.0);
    QCOMPARE(t.page.height, 297.0);
    QVERIFY(!t.page.landscape);
    QCOMPARE(t.page.leftMargin, 10.0);
    QCOMPARE(t.page.bottomMargin, 10.0);
    QCOMPARE(t.font.family, QStringLiteral("DejaVu Sans"));
    QCOMPARE(t.font.size, 10.0);
}

void TestReportTemplate::everyPartSurvivesWriteAndRead()
{
    ReportTemplate t = ReportTemplate::blank();
    t.name = QStringLiteral("Žluťoučký kůň");
    // Width and height are swapped against the blank page and the last four values all differ, one
    // of them fractional, so a reader that mixes up or rounds these fields fails the comparison.
    t.page = PageSetup{297, 210, true, 12, 8, 7.5, 15};
    t.font = FontSpec{QStringLiteral("DejaVu Serif"), 9, true, false, true};
    // The SQL holds a quote and a '<' inside a literal, and the parameter value holds brackets and
    // double quotes, so the read-back only matches if the writer escapes XML markup characters.
    t.datasets << TemplateDataset{QStringLiteral("owner"), QStringLiteral("select * from contacts where contactid=:pid and firm<>'a<b'"),
                                  {{QStringLiteral("pid"), QStringLiteral("[devicesdataset.\"ownerid\"]")}},
                                  {QStringLiteral("lastname"), QStringLiteral("firm")}};

    Band group;
    group.kind = Band::Kind::GroupHeader;
    group.name = QStringLiteral("byOwner");
    group.height = 7;
    group.condition = QStringLiteral("[devicesdataset.\"owner\"]");
    group.startNewPage = true;

    Band master;
    master.kind = Band::Kind::MasterData;
    master.name = QStringLiteral("rows");
    master.height = 6.5;
    master.dataset = QStringLiteral("devicesdataset");
    ReportObject text;
    text.name = QStringLiteral("devicename");
    text.rect = QRectF(1.5, 0, 60, 6);
    // The text carries <, >, & and a double quote plus a line break, all of which must come back
    // exactly in whatever form the writer stores them.
    text.text = QStringLiteral("<[devicesdataset.\"devicename\"]> & \"x\"\n2nd line");
    text.alignment = Qt::AlignRight | Qt::AlignVCenter;
    // An empty family with a size of 12 checks that an object font without a family of its own
    // stays that way rather than taking the template's family.
    text.font = FontSpec{QString(), 12, false, true, false};
    // Frame sides are flags combined with |, so two sides must be written and read back as a set.
    text.frame = ReportObject::Left | ReportObject::Bottom;
    text.frameWidth = 0.5;
    text.wordWrap = false;
    text.canGrow = true;
    text.colour = QStringLiteral("#112233");
    text.background = QStringLiteral("#eeeeee");
    text.format = DisplayFormat{DisplayFormat::Kind::Number, 2, QStringLiteral("—")};
    ReportObject code;
    code.kind = ReportObject::Kind::Barcode;
    code.name = QStringLiteral("qr");
    code.rect = QRectF(100, 0, 20, 20);
    code.barcodeType = ReportObject::BarcodeType::QrCode;
    code.text = QStringLiteral("[devicesdataset.\"devicenumber\"]");
    code.showBarcodeText = false;
    ReportObject chart;
    chart.kind = ReportObject::Kind::Chart;
    chart.name = QStringLiteral("chart");
    chart.rect = QRectF(0, 0, 190, 60);
    chart.chartType = ReportObject::ChartType::Pie;
    chart.chartDataset = QStringLiteral("weeks");
    chart.chartCategory = QStringLiteral("[weeks.\"week\"]");
    chart.chartValue = QStringLiteral("[weeks.\"n\"]");
    chart.chartTitle = QStringLiteral("Týdny");
    ReportObject image;
    image.kind = ReportObject::Kind::Image;
    image.name = QStringLiteral("photo");
    image.rect = QRectF(0, 0, 30, 30);
    image.imageField = QStringLiteral("devicedataset.\"photo\"");
    image.keepAspect = false;
    ReportObject rich;
    rich.kind = ReportObject::Kind::RichText;
    rich.name = QStringLiteral("rich");
    rich.rect = QRectF(0, 10, 100, 10);
    rich.text = QStringLiteral("<b>tučně</b> [firm]");
    ReportObject box;
    box.kind = ReportObject::Kind::CheckBox;
    box.name = QStringLiteral("active");
    box.rect = QRectF(70, 1, 4, 4);
    box.text = QStringLiteral("[devicesdataset.\"active\"]");
    ReportObject line;
    line.kind = ReportObject::Kind::Line;
    line.name = QStringLiteral("rule");
    line.rect = QRectF(0, 6, 190, 0);
    // The first object keeps the default kind and the others are barcode, chart, image, rich text,
    // check box and line, so the writer and reader for each of these kinds are exercised.
    master.objects = {text, code, chart, image, rich, box, line};

    Band detail;
    detail.kind = Band::Kind::DetailData;
    detail.name = QStringLiteral("details");
    detail.height = 5;
    detail.dataset = QStringLiteral("owner");
    detail.masterField = QStringLiteral("ownerid");
    detail.detailField = QStringLiteral("contactid");
    t.bands = {group, master, detail};

    ReportTemplate back;
    QString error;
    QVERIFY2(TemplateXml::read(TemplateXml::write(t), &back, &error), qPrintable(error));
    // Parts are compared before the whole so a failure shows which part differs; the loop prints
    // the name of the object that differs, and the final operator== catches any field the partial
    // checks do not cover.
    QCOMPARE(back.page, t.page);
    QCOMPARE(back.font, t.font);
    QCOMPARE(back.datasets, t.datasets);
    QCOMPARE(back.bands.size(), t.bands.size());
    for (int b = 0; b < t.bands.size(); ++b) {
        QCOMPARE(back.bands.at(b).objects.size(), t.bands.at(b).objects.size());
        for (int o = 0; o < t.bands.at(b).objects.size(); ++o)
            QVERIFY2(back.bands.at(b).objects.at(o) == t.bands.at(b).objects.at(o),
                     qPrintable(t.bands.at(b).objects.at(o).name));
    }
    QVERIFY(back == t);
}

void TestReportTemplate::refusesWhatItCannotRead_data()
{
    // Each row pairs the bytes to read with a fragment the error message must contain, so the
    // wording around the reason may change without breaking the test.
    QTest::addColumn<QByteArray>("xml");
    QTest::addColumn<QString>("reason");
    QTest::newRow("not xml") << QByteArray("hello") << "no <report>";
    QTest::newRow("other root") << QByteArray("<html/>") << "no <report>";
    QTest::newRow("newer version") << QByteArray("<report version=\"2\"/>") << "version 2";
    QTest::newRow("no version") << QByteArray("<report/>") << "no valid version";
    QTest::newRow("unknown band") << QByteArray("<report version=\"1\"><bands><band type=\"sidebar\" height=\"5\"/></bands></report>")
                                  << "unknown band type \"sidebar\"";
    QTest::newRow("data band without dataset")
        << QByteArray("<report version=\"1\"><bands><band type=\"masterdata\" height=\"5\"/></bands></report>")
        << "needs a dataset";
    QTest::newRow("bad length") << QByteArray("<report version=\"1\"><bands><band type=\"summary\" height=\"-3\"/></bands></report>")
                                << "height=\"-3\"";
    // Width 100 minus margins 60 and 50 leaves -10 for content, which must be refused as no room.
    QTest::newRow("no room") << QByteArray("<report version=\"1\"><page width=\"100\" left=\"60\" right=\"50\"/></report>")
                             << "no room";
    QTest::newRow("unknown object")
        << QByteArray("<report version=\"1\"><bands><band type=\"summary\" height=\"5\"><video width=\"1\" height=\"1\"/></band></bands></report>")
        << "unknown object <video>";
    // For a document cut off mid-way the parser's message gives a position, so only the word
    // "line" is required.
    QTest::newRow("unclosed") << QByteArray("<report version=\"1\"><bands>") << "line";
}

void TestReportTemplate::refusesWhatItCannotRead()
{
    QFETCH(QByteArray, xml);
    QFETCH(QString, reason);
    // Setting a name first shows that a failed read leaves the target unchanged instead of partly
    // filled.
    ReportTemplate t;
    t.name = QStringLiteral("untouched");
    QString error;
    QVERIFY(!TemplateXml::read(xml, &t, &error));
    QVERIFY2(error.contains(reason), qPrintable(error));
    QCOMPARE(t.name, QStringLiteral("untouched"));
}

void TestReportTemplate::savedFileIsReadFromDisk()
{
    QTemporaryDir dir;
    ReportTemplate t = ReportTemplate::blank();
    Band summary;
    summary.kind = Band::Kind::Summary;
    summary.name = QStringLiteral("total");
    summary.height = 4;
    t.bands << summary;
    const QString path = dir.filePath(QStringLiteral("seznam.fr3"));
    QString error;
    QVERIFY2(TemplateXml::save(path, t, &error), qPrintable(error));
    ReportTemplate back;
    QVERIFY2(TemplateXml::load(path, &back, &error), qPrintable(error));
    // load takes the template's name from the file name, while the title set below is the report's
    // own text and must persist.
    QCOMPARE(back.name, QStringLiteral("seznam.fr3"));
    QCOMPARE(back.bands, t.bands);
    // A report's own name survives a load and a save; the file name is not written over it.
    back.title = QStringLiteral("Soupis zařízení");
    QVERIFY2(TemplateXml::save(path, back, &error), qPrintable(error));
    ReportTemplate again;
    QVERIFY2(TemplateXml::load(path, &again, &error), qPrintable(error));
    QCOMPARE(again.title, QStringLiteral("Soupis zařízení"));
    QCOMPARE(again.name, QStringLiteral("seznam.fr3"));
    // A third save and load proves the title survives repeated cycles, not only the first.
    QVERIFY2(TemplateXml::save(path, again, &error), qPrintable(error));
    QVERIFY2(TemplateXml::load(path, &again, &error), qPrintable(error));
    QCOMPARE(again.title, QStringLiteral("Soupis zařízení"));
    // A missing file is refused, and the message names the file.
    QVERIFY(!TemplateXml::load(dir.filePath(QStringLiteral("missing.fr3")), &back, &error));
    QVERIFY(error.contains(QStringLiteral("missing.fr3")));
}

// An image field, alignment or wrapping on an object that has none is not taken: the writer
// leaves it out, so it would be checked when the report runs and gone after the next save.
void TestReportTemplate::kindOnlyAttributesBelongToTheirKinds()
{
    const QByteArray xml = R"(<report version="1"><bands><band type="summary" height="20">
        <chart width="50" height="10" type="bar" dataset="d" category="c" value="v" field="photo" keepaspect="false" align="right" wrap="false"/>
        <image width="10" height="10" field="photo" keepaspect="false" align="right" wrap="false"/>
        <text width="10" height="5" field="photo" keepaspect="false" align="right" wrap="false">[d."x"]</text>
        </band></bands></report>)";
    ReportTemplate t;
    QString error;
    QVERIFY2(TemplateXml::read(xml, &t, &error), qPrintable(error));
    const QList<ReportObject> &o = t.bands.at(0).objects;
    // A default-constructed object supplies the values that dropped attributes must leave in
    // place.
    const ReportObject plain;
    QCOMPARE(o.at(0).imageField, QString());
    QCOMPARE(o.at(0).keepAspect, plain.keepAspect);
    QCOMPARE(o.at(0).alignment, plain.alignment);
    QCOMPARE(o.at(0).wordWrap, plain.wordWrap);
    QCOMPARE(o.at(1).imageField, QStringLiteral("photo"));
    QVERIFY(!o.at(1).keepAspect);
    QCOMPARE(o.at(1).alignment, plain.alignment);
    QCOMPARE(o.at(2).imageField, QString());
    // With only align="right" given, the vertical part stays at top, giving AlignRight | AlignTop.
    QCOMPARE(o.at(2).alignment, Qt::AlignRight | Qt::AlignTop);
    QVERIFY(!o.at(2).wordWrap);

    ReportTemplate back;
    // Writing the filtered template and reading it again must give the same template, so dropped
    // attributes do not reappear on the next save.
    QVERIFY2(TemplateXml::read(TemplateXml::write(t), &back, &error), qPrintable(error));
    QCOMPARE(back, t);
}

QTEST_GUILESS_MAIN(TestReportTemplate)
#include "tst_reporttemplate.moc"
