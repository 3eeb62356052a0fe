/*
 * Checks that rich text in a report keeps its formatting when exported. RichTextRuns::of splits
 * HTML into runs carrying bold, italic, underline and colour, checked against small samples
 * through the shown() notation. initTestCase builds one page model from a template whose only
 * object holds richHtml. The spreadsheet, DOCX, ODT and RTF cases each write that shared model
 * into the shared temporary folder, then search the written XML or RTF for each styled word and
 * its formatting. The export slots depend on initTestCase having filled m_model first.
 */
#include "base/lexicon.h"
#include "reports/documentexport.h"
#include "reports/reportbuilder.h"
#include "reports/richtextruns.h"
#include "reports/ui/pageexport.h"
#include "reports/ui/qttextmeasurer.h"
#include "support/ziparchives.h"

#include <QApplication>
#include <QRegularExpression>
#include <QtTest>

namespace {

// Runs written out: *bold*, /italic/, _underlined_, {#colour}, "|" between runs.
QString shown(const QList<TextRun> &runs)
{
    QStringList parts;
    for (const TextRun &r : runs) {
        QString t = r.text;
        if (r.underline)
            t = u'_' + t + u'_';
        if (r.italic)
            t = u'/' + t + u'/';
        if (r.bold)
            t = u'*' + t + u'*';
        if (!r.colour.isEmpty())
            t = u'{' + r.colour + u'}' + t;
        parts << t;
    }
    return parts.join(u'|');
}

// What the report's rich text says, and the words whose look every export must keep.
const QString richHtml = QStringLiteral("<p>Revize <b>čerpadla</b> a <i>kotle</i>, "
                                        "<span style=\"color:#c00000\">zítra</span></p>");

} // namespace

// Rich text keeps bold, italic, underline and colour in the exports that can hold them.
class TestRichTextExport : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase();
    void runsOfTheHtml_data();
    void runsOfTheHtml();
    void spreadsheet();
    void wordProcessors();
    void rtf();

private:
    // Filled once by initTestCase and read by every export slot; m_dir keeps the written files for
    // the life of the test object.
    PageModel m_model;
    QTemporaryDir m_dir;
};

void TestRichTextExport::initTestCase()
{
    ReportTemplate t = ReportTemplate::blank();
    t.name = QStringLiteral("revize.fr3");
    Band title;
    title.kind = Band::Kind::ReportTitle;
    title.height = 20;
    ReportObject rich;
    rich.kind = ReportObject::Kind::RichText;
    rich.name = QStringLiteral("poznamka");
    rich.rect = QRectF(0, 0, 150, 12);
    rich.text = richHtml;
    title.objects << rich;
    t.bands << title;
    ReportData data;
    Lexicon lexicon;
    QtTextMeasurer measurer;
    // The title band reads no dataset, so an empty ReportData is enough; build returns an empty
    // optional on failure, which is checked before the copy.
    ReportBuilder builder(t, data, nullptr, measurer, lexicon);
    const std::optional<PageModel> model = builder.build();
    QVERIFY(model);
    m_model = *model;
}

void TestRichTextExport::runsOfTheHtml_data()
{
    QTest::addColumn<QString>("html");
    QTest::addColumn<bool>("boldFont");
    QTest::addColumn<QString>("runs");
    // The unformatted text before each styled word is a run of its own, trailing space included,
    // as in "Revize ".
    QTest::newRow("tags") << richHtml << false << QStringLiteral("Revize |*čerpadla*| a |/kotle/|, |{#c00000}zítra");
    // Italic inside bold gives a run with both marks, and <br> becomes a separate "\n" run between
    // its neighbours.
    QTest::newRow("nested, underline, breaks") << QStringLiteral("<b>tučně <i>šikmo</i></b><br><u>pod</u>čárou") << false
                                                << QStringLiteral("*tučně *|*/šikmo/*|\n|_pod_|čárou");
    // What a rich text editor writes: the style sheet is not text, blanks of the source fold.
    QTest::newRow("editor's html")
        << QStringLiteral("<html><head><style type=\"text/css\">p, li { white-space: pre-wrap; }</style></head>"
                          "<body>\n<p style=\" margin-top:0px;\">Servis <span style=\" font-weight:700;\">Ústí</span>"
                          "</p>\n<p><span style=\" font-style:italic; color:rgb(0,128,0);\">nad  Labem</span></p></body></html>")
        << false << QStringLiteral("Servis |*Ústí*|\n|{#008000}/nad Labem/");
    // With a bold base font, plain text is already bold; font-weight:normal in the span takes bold
    // back for " tenké", and named and numeric entities are decoded into the first run.
    QTest::newRow("entities, a bold font, weight taken back")
        << QStringLiteral("a &amp; b &lt;c&gt; &#382;<span style=\"font-weight:normal\"> tenké</span>") << true
        << QStringLiteral("*a & b <c> ž*| tenké");
    // The named colour red becomes #ff0000, the unknown <x> tag is dropped, and text after it
    // joins the same run because nothing closes the font.
    QTest::newRow("unclosed and unknown tags") << QStringLiteral("<font color=red>červená<x>dál") << false
                                                << QStringLiteral("{#ff0000}červenádál");
}

void TestRichTextExport::runsOfTheHtml()
{
    QFETCH(QString, html);
    QFETCH(bool, boldFont);
    QFETCH(QString, runs);
    // The base font is fixed at 10-point DejaVu Sans; only its bold flag varies between rows.
    FontSpec font{QStringLiteral("DejaVu Sans"), 10};
    font.bold = boldFont;
    QCOMPARE(shown(RichTextRuns::of(html, font)), runs);
}

void TestRichTextExport::spreadsheet()
{
    const QString xlsx = m_dir.filePath(QStringLiteral("revize.xlsx"));
    QString error;
    QVERIFY2(DocumentExport::writeXlsx(m_model, xlsx, &error), qPrintable(error));
    const QString strings = QString::fromUtf8(ZipArchives::entry(xlsx, "xl/sharedStrings.xml"));
    // A rich string: each piece with its own run properties.
    auto piece = [&](const QString &look, const QString &word) {
        // The pattern lets other properties follow the look only up to the first </rPr>, so a
        // match means the look belongs to the run that holds the word.
        return strings.contains(QRegularExpression(QStringLiteral("<r><rPr>%1(?:(?!</rPr>).)*</rPr><t[^>]*>%2</t></r>").arg(look, word)));
    };
    QVERIFY2(piece(QStringLiteral("<b/>"), QStringLiteral("čerpadla")), qPrintable(strings));
    QVERIFY(piece(QStringLiteral("<i/>"), QStringLiteral("kotle")));
    // The colour appears as ARGB, FF in front of C00000, and may follow other run properties.
    QVERIFY(piece(QStringLiteral("(?:(?!</rPr>).)*<color rgb=\"FFC00000\"/>"), QStringLiteral("zítra")));
    // The plain leading word must not sit in a bold run, which catches bold spreading to
    // neighbouring runs.
    QVERIFY(!piece(QStringLiteral("<b/>"), QStringLiteral("Revize ")));
}

void TestRichTextExport::wordProcessors()
{
    QString error;
    const QString docx = m_dir.filePath(QStringLiteral("revize.docx"));
    QVERIFY2(DocumentExport::writeDocx(m_model, docx, &error), qPrintable(error));
    const QString document = QString::fromUtf8(ZipArchives::entry(docx, "word/document.xml"));
    // xml:space="preserve" is needed so trailing spaces such as the one in "Revize " are kept by
    // word processors.
    QVERIFY2(document.contains(QStringLiteral("<w:r><w:rPr><w:b/></w:rPr><w:t xml:space=\"preserve\">čerpadla</w:t></w:r>")),
             qPrintable(document));
    QVERIFY(document.contains(QStringLiteral("<w:r><w:rPr><w:i/></w:rPr><w:t xml:space=\"preserve\">kotle</w:t></w:r>")));
    QVERIFY(document.contains(QStringLiteral("<w:r><w:rPr><w:color w:val=\"C00000\"/></w:rPr><w:t xml:space=\"preserve\">zítra</w:t>")));
    QVERIFY(document.contains(QStringLiteral("<w:r><w:t xml:space=\"preserve\">Revize </w:t></w:r>")));

    // ODT: the words in spans whose automatic styles carry the look.
    const QString odt = m_dir.filePath(QStringLiteral("revize.odt"));
    QVERIFY2(PageExport::writeOdt(m_model, odt, &error), qPrintable(error));
    const QString content = QString::fromUtf8(ZipArchives::entry(odt, "content.xml"));
    // styleOf finds the span around the word, takes its style name, then returns that automatic
    // style's body; a missing span gives an empty string, so the positive checks below fail.
    auto styleOf = [&](const QString &word) {
        const QRegularExpressionMatch span =
            QRegularExpression(QStringLiteral("<text:span text:style-name=\"([^\"]+)\">%1</text:span>").arg(word)).match(content);
        if (!span.hasMatch())
            return QString();
        const QRegularExpressionMatch style = QRegularExpression(
            QStringLiteral("<style:style style:name=\"%1\"[^>]*>([\\s\\S]*?)</style:style>").arg(span.captured(1))).match(content);
        return style.captured(1);
    };
    QVERIFY2(styleOf(QStringLiteral("čerpadla")).contains(QStringLiteral("fo:font-weight=\"bold\"")), qPrintable(content));
    QVERIFY(!styleOf(QStringLiteral("čerpadla")).contains(QStringLiteral("italic")));
    QVERIFY(styleOf(QStringLiteral("kotle")).contains(QStringLiteral("fo:font-style=\"italic\"")));
    QVERIFY(!styleOf(QStringLiteral("kotle")).contains(QStringLiteral("fo:font-weight=\"bold\"")));
    QVERIFY(styleOf(QStringLiteral("zítra")).contains(QStringLiteral("fo:color=\"#c00000\"")));
}

void TestRichTextExport::rtf()
{
    const QString path = m_dir.filePath(QStringLiteral("revize.rtf"));
    QString error;
    QVERIFY2(DocumentExport::writeRtf(m_model, path, &error), qPrintable(error));
    QFile f(path);
    QVERIFY(f.open(QIODevice::ReadOnly));
    const QByteArray file = f.readAll();
    // rtfText encodes the words the same way the writer does, so the check does not depend on how
    // non-ASCII letters are escaped.
    QVERIFY2(file.contains("{\\b " + DocumentExport::rtfText(QStringLiteral("čerpadla")) + '}'), file.constData());
    QVERIFY(file.contains("{\\i " + DocumentExport::rtfText(QStringLiteral("kotle")) + '}'));
    // The table starts with an empty default entry, so #c00000 (192, 0, 0) is colour 1, which \cf1
    // selects below.
    QVERIFY(file.contains("{\\colortbl;\\red192\\green0\\blue0;}"));
    QVERIFY(file.contains("{\\cf1 " + DocumentExport::rtfText(QStringLiteral("zítra")) + '}'));
    // The plain word is written outside any group, directly before the bold group.
    QVERIFY(file.contains(" Revize {\\b "));
}

QTEST_MAIN(TestRichTextExport)
#include "tst_richtextexport.moc"
