/*
 * Builds one report of 60 devices in initTestCase and keeps its page model in m_model. Each later
 * test writes that model out in one format (PDF, XLSX, DOCX, ODT, RTF, PNG pages or HTML) into the
 * shared temporary folder. It then reads the file back as another program would: the PDF through
 * pdfinfo, pdffonts and pdftotext, the office files by pulling single XML entries out of the zip,
 * and the PNG pages through zbarimg. The model is built only once, so any test that counts pages
 * or page breaks takes the expected number from m_model.pages rather than fixing it.
 */
#include "base/lexicon.h"
#include "reports/documentexport.h"
#include "reports/reportbuilder.h"
#include "reports/ui/pageexport.h"
#include "reports/ui/qttextmeasurer.h"
#include "support/ziparchives.h"

#include <QApplication>
#include <QProcess>
#include <QtTest>


namespace {

// Waits up to 60 seconds and returns only what the tool wrote to standard output. If the tool is
// missing or fails, the result is empty or partial, so the callers' contains checks fail instead
// of the test crashing.
QString run(const QString &program, const QStringList &arguments)
{
    QProcess p;
    p.start(program, arguments);
    p.waitForFinished(60000);
    return QString::fromUtf8(p.readAllStandardOutput());
}

// Only name, text and rect are set; kind stays at ReportObject's default, which these tests use
// for plain text, while the image and barcode below set their kind explicitly.
ReportObject text(const QString &name, const QString &content, const QRectF &rect)
{
    ReportObject o;
    o.name = name;
    o.text = content;
    o.rect = rect;
    return o;
}

} // namespace

// Every export of a finished report, read back the way another program reads it.
class TestReportExport : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase();
    void pdfHasSelectableCzechTextOnEveryPage();
    void spreadsheetKeepsNumbersAndDates();
    void wordProcessorFiles();
    void rtfEscapes_data();
    void rtfEscapes();
    void qrCodeReadsBackAsTheDeviceNumber();
    void htmlIsOneFileWithImagesInside();

private:
    // Filled once by initTestCase and then only read by every test, so each export works from the
    // same pages.
    PageModel m_model;
    // Holds the logo image and every exported file, and is removed with the test object.
    QTemporaryDir m_dir;
};

void TestReportExport::initTestCase()
{
    // 60 devices, 20 to a page: 3 pages with a title, a header and numbered footers.
    ReportTemplate t = ReportTemplate::blank();
    t.name = QStringLiteral("soupis.fr3");
    Band title;
    title.kind = Band::Kind::ReportTitle;
    title.height = 10;
    title.objects << text(QStringLiteral("title"), QStringLiteral("Žluťoučký kůň úpěl ďábelské ódy"), QRectF(0, 0, 190, 8));
    ReportObject logo;
    logo.kind = ReportObject::Kind::Image;
    logo.name = QStringLiteral("logo");
    logo.rect = QRectF(170, 0, 10, 10);
    // For an image object, text holds a file name; the builder is pointed at m_dir as its template
    // folder below, where the logo is saved.
    logo.text = QStringLiteral("logo.png");
    title.objects << logo;
    Band master;
    master.kind = Band::Kind::MasterData;
    master.dataset = QStringLiteral("devicesdataset");
    // The QR code below starts at 0.5 and is 12 high, so it ends at 12.5, exactly on the band's
    // bottom edge.
    master.height = 12.5;
    master.objects << text(QStringLiteral("number"), QStringLiteral("[devicesdataset.\"devicenumber\"]"), QRectF(0, 0, 20, 6))
                   << text(QStringLiteral("name"), QStringLiteral("[devicesdataset.\"devicename\"]"), QRectF(25, 0, 80, 6))
                   << text(QStringLiteral("price"), QStringLiteral("[devicesdataset.\"price\"]"), QRectF(110, 0, 30, 6))
                   << text(QStringLiteral("next"), QStringLiteral("[devicesdataset.\"nextdate\"]"), QRectF(145, 0, 30, 6));
    // Encodes the device number field, which qrCodeReadsBackAsTheDeviceNumber decodes again from
    // the last PNG page.
    ReportObject qr;
    qr.kind = ReportObject::Kind::Barcode;
    qr.barcodeType = ReportObject::BarcodeType::QrCode;
    qr.name = QStringLiteral("qr");
    qr.rect = QRectF(178, 0.5, 12, 12);
    qr.text = QStringLiteral("[devicesdataset.\"devicenumber\"]");
    master.objects << qr;
    Band footer;
    footer.kind = Band::Kind::PageFooter;
    footer.height = 6;
    // Prints "page / total", for example "2 / 3" on the middle of three pages; the PDF test looks
    // for this at the end of each page's text.
    footer.objects << text(QStringLiteral("page"), QStringLiteral("[Page#] / [TotalPages#]"), QRectF(150, 0, 40, 5));
    t.bands << title << master << footer;

    // The image file must exist before build(), because the image object refers to it by name
    // inside the template folder.
    QImage logoImage(20, 20, QImage::Format_RGB32);
    logoImage.fill(Qt::red);
    QVERIFY(logoImage.save(m_dir.filePath(QStringLiteral("logo.png"))));

    DatasetTable rows;
    rows.fields = {QStringLiteral("devicenumber"), QStringLiteral("devicename"), QStringLiteral("price"), QStringLiteral("nextdate")};
    // Device i gets number 1000 + i, price 10.25 × i and next date 1 Jan 2027 plus i days. Device
    // 1 is therefore 1001, 10.25 and 2 Jan 2027, the values the PDF and spreadsheet checks expect
    // in the first row.
    for (int i = 1; i <= 60; ++i)
        rows.rows << QVariantList{1000 + i, QStringLiteral("Čerpadlo č. %1").arg(i), 10.25 * i,
                                  QDateTime(QDate(2027, 1, 1).addDays(i), QTime(0, 0))};
    ReportData data;
    data.setRows(QStringLiteral("devicesdataset"), rows);
    Lexicon lexicon;
    QtTextMeasurer measurer;
    ReportBuilder builder(t, data, nullptr, measurer, lexicon);
    builder.setTemplateFolder(m_dir.path());
    const std::optional<PageModel> model = builder.build();
    // An empty optional means the build did not finish; a failure here in initTestCase makes
    // QtTest skip every other test.
    QVERIFY(model);
    m_model = *model;
}

void TestReportExport::pdfHasSelectableCzechTextOnEveryPage()
{
    const QString pdf = m_dir.filePath(QStringLiteral("soupis.pdf"));
    QString error;
    QVERIFY2(PageExport::writePdf(m_model, pdf, &error), qPrintable(error));
    const int pages = int(m_model.pages.size());
    QVERIFY(pages >= 3);
    // The trailing \n makes the page count match exactly, so 3 cannot match a count of 30.
    QVERIFY(run(QStringLiteral("pdfinfo"), {pdf}).contains(QRegularExpression(QStringLiteral("Pages:\\s+%1\\n").arg(pages))));
    // pdffonts lists the fonts the file uses, and DejaVuSans must be among them.
    QVERIFY(run(QStringLiteral("pdffonts"), {pdf}).contains(QStringLiteral("DejaVuSans")));
    // With -layout, each row stays on one line with its columns in order, so one regular
    // expression can match number, name and price; "-" sends the text to standard output.
    const QString layout = run(QStringLiteral("pdftotext"), {QStringLiteral("-layout"), pdf, QStringLiteral("-")});
    QVERIFY2(layout.contains(QStringLiteral("Žluťoučký kůň úpěl ďábelské ódy")), qPrintable(layout.left(400)));
    QVERIFY(layout.contains(QStringLiteral("Čerpadlo č. 60")));
    QVERIFY(layout.contains(QRegularExpression(QStringLiteral("1001\\s+Čerpadlo č. 1\\s+10.25"))));
    // pdftotext ends each page with a form feed, so splitting on \f gives one string per page;
    // SkipEmptyParts drops the empty piece after the last one.
    const QStringList perPage = layout.split(u'\f', Qt::SkipEmptyParts);
    QVERIFY(perPage.size() >= pages);
    // The footer is the last text on each page, so "p / pages" must end it: page 2 of 3 must end
    // in "2 / 3" or "2/3". The \b stops "12 / 3" from counting as "2 / 3".
    for (int p = 1; p <= pages; ++p)
        // (pdftotext may leave out the spaces around the slash)
        QVERIFY2(perPage.at(p - 1).contains(QRegularExpression(QStringLiteral("\\b%1 ?/ ?%2\\s*$").arg(p).arg(pages))),
                 qPrintable(perPage.at(p - 1).right(300)));
}

void TestReportExport::spreadsheetKeepsNumbersAndDates()
{
    const QString xlsx = m_dir.filePath(QStringLiteral("soupis.xlsx"));
    QString error;
    QVERIFY2(DocumentExport::writeXlsx(m_model, xlsx, &error), qPrintable(error));
    // An XLSX file is a zip, and entry() returns one member's bytes. Text cells hold only an index
    // into sharedStrings.xml, so the names are checked there.
    const QString sheet = QString::fromUtf8(ZipArchives::entry(xlsx, "xl/worksheets/sheet1.xml"));
    const QString strings = QString::fromUtf8(ZipArchives::entry(xlsx, "xl/sharedStrings.xml"));
    QVERIFY(!sheet.isEmpty());
    // Row 2 is the first device: its number and price as numbers, the date as a serial day
    // number (1 Jan 2027 + 1 = 46389) with a date style, the name a text.
    QVERIFY2(sheet.contains(QRegularExpression(QStringLiteral("<c r=\"A2\"[^>]*><v>1001</v></c>"))), qPrintable(sheet.left(1500)));
    QVERIFY(sheet.contains(QRegularExpression(QStringLiteral("<c r=\"C2\"[^>]*><v>10.25</v></c>"))));
    // Unlike the other patterns, this one requires an s attribute right after r. Without a date
    // style, the serial 46389 would show as a plain number.
    QVERIFY(sheet.contains(QRegularExpression(QStringLiteral("<c r=\"D2\" s=\"\\d+\"><v>46389</v></c>"))));
    // t="s" marks a cell whose value is a shared-string index, so the name is stored as text.
    QVERIFY(sheet.contains(QRegularExpression(QStringLiteral("<c r=\"B2\"[^>]*t=\"s\""))));
    QVERIFY(strings.contains(QStringLiteral("Čerpadlo č. 1<")));
    QVERIFY(strings.contains(QStringLiteral("Žluťoučký kůň")));
}

void TestReportExport::wordProcessorFiles()
{
    QString error;
    const QString docx = m_dir.filePath(QStringLiteral("soupis.docx"));
    QVERIFY2(DocumentExport::writeDocx(m_model, docx, &error), qPrintable(error));
    const QString document = QString::fromUtf8(ZipArchives::entry(docx, "word/document.xml"));
    QVERIFY(document.contains(QStringLiteral("Žluťoučký kůň úpěl ďábelské ódy")));
    QVERIFY(document.contains(QStringLiteral("Čerpadlo č. 60")));
    // A4 in twips (1/1440 inch): 210 / 25.4 × 1440 ≈ 11906 and 297 / 25.4 × 1440 ≈ 16838.
    QVERIFY(document.contains(QStringLiteral("w:pgSz w:w=\"11906\" w:h=\"16838\"")));
    // 567 twips is 10 / 25.4 × 1440, that is, a 10 mm left margin.
    QVERIFY(document.contains(QStringLiteral("w:left=\"567\"")));
    // One explicit page break separates consecutive pages, so 3 pages give 2 breaks.
    QCOMPARE(document.count(QStringLiteral("w:type=\"page\"")), int(m_model.pages.size()) - 1);
    QVERIFY(!ZipArchives::entry(docx, "[Content_Types].xml").isEmpty());

    const QString odt = m_dir.filePath(QStringLiteral("soupis.odt"));
    QVERIFY2(PageExport::writeOdt(m_model, odt, &error), qPrintable(error));
    // The ODF mimetype entry must hold exactly this string for readers to recognise the file as a
    // text document.
    QCOMPARE(ZipArchives::entry(odt, "mimetype"), QByteArray("application/vnd.oasis.opendocument.text"));
    const QString content = QString::fromUtf8(ZipArchives::entry(odt, "content.xml"));
    QVERIFY(content.contains(QStringLiteral("Žluťoučký kůň úpěl ďábelské ódy")));
    QVERIFY(content.contains(QStringLiteral("Čerpadlo č. 60")));
}

void TestReportExport::rtfEscapes_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<QByteArray>("rtf");
    QTest::newRow("czech") << QStringLiteral("Žluťoučký kůň") << QByteArray("\\u381?lu\\u357?ou\\u269?k\\u253? k\\u367?\\u328?");
    // Backslash and braces are RTF syntax, so each one gets a backslash in front.
    QTest::newRow("control characters") << QStringLiteral("a\\b{c}") << QByteArray("a\\\\b\\{c\\}");
    QTest::newRow("line break") << QStringLiteral("a\nb") << QByteArray("a\\line b");
    QTest::newRow("beyond 32767 and the first plane") << QStringLiteral("€ \U0001F600")
                                                      << QByteArray("\\u8364? \\u-10179?\\u-8704?");
}

void TestReportExport::rtfEscapes()
{
    QFETCH(QString, text);
    QFETCH(QByteArray, rtf);
    QCOMPARE(DocumentExport::rtfText(text), rtf);

    // The whole file: the title escaped, the paper size of the report.
    const QString path = m_dir.filePath(QStringLiteral("soupis.rtf"));
    QString error;
    // The whole-file checks do not depend on the data row, so they simply run again for each row.
    QVERIFY2(DocumentExport::writeRtf(m_model, path, &error), qPrintable(error));
    QFile f(path);
    QVERIFY(f.open(QIODevice::ReadOnly));
    const QByteArray file = f.readAll();
    QVERIFY(file.startsWith("{\\rtf1"));
    // The same A4 size in twips as in the DOCX check.
    QVERIFY(file.contains("\\paperw11906\\paperh16838"));
    // The title is searched for in its escaped form, so this also shows that writeRtf escapes with
    // rtfText.
    QVERIFY(file.contains(DocumentExport::rtfText(QStringLiteral("Žluťoučký kůň úpěl"))));
    // Every page but the last ends with \page and a newline.
    QCOMPARE(file.count("\\page\n"), int(m_model.pages.size()) - 1);
}

void TestReportExport::qrCodeReadsBackAsTheDeviceNumber()
{
    // For page N the name gets "-N" before the extension, as the next check shows for page 1.
    const QStringList pngs = PageExport::writePngPages(m_model, m_dir.filePath(QStringLiteral("strana.png")), nullptr, 200);
    QCOMPARE(pngs.size(), m_model.pages.size());
    QCOMPARE(pngs.first(), m_dir.filePath(QStringLiteral("strana-1.png")));
    // --raw prints only the decoded data, one code per line, and -q drops the summary. The last
    // page holds the final devices, so 1060 and 1059 must be among its codes.
    const QStringList codes = run(QStringLiteral("zbarimg"), {QStringLiteral("--raw"), QStringLiteral("-q"), pngs.last()})
                                  .split(u'\n', Qt::SkipEmptyParts);
    QVERIFY2(codes.contains(QStringLiteral("1060")), qPrintable(codes.join(u',')));
    QVERIFY(codes.contains(QStringLiteral("1059")));
}

void TestReportExport::htmlIsOneFileWithImagesInside()
{
    const QString html = m_dir.filePath(QStringLiteral("soupis.html"));
    QString error;
    QVERIFY2(DocumentExport::writeHtml(m_model, html, &error), qPrintable(error));
    QFile f(html);
    QVERIFY(f.open(QIODevice::ReadOnly));
    const QString text = QString::fromUtf8(f.readAll());
    QVERIFY(text.contains(QStringLiteral("Žluťoučký kůň úpěl ďábelské ódy")));
    // Images are inlined as base64 data URIs, so the HTML needs no files beside it.
    QVERIFY(text.contains(QStringLiteral("src=\"data:image/png;base64,")));
    // Each page is one element with class "page".
    QCOMPARE(text.count(QStringLiteral("class=\"page\"")), int(m_model.pages.size()));
    // The file must also contain at least one inline SVG element.
    QVERIFY(text.contains(QStringLiteral("<svg")));
}

// QTEST_MAIN gives this run a full QApplication, which the export code and QtTextMeasurer are used
// with here; the layout tests make do with QTEST_GUILESS_MAIN.
QTEST_MAIN(TestReportExport)
#include "tst_reportexport.moc"
