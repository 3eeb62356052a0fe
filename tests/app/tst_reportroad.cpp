/*
 * Checks that a card printed from the program and the same template run through `kx report` give
 * the same page texts. The fixture gets a shipped template copied into the home, a firm header in
 * both ini files, two contacts and one device, and the printing code previews a card. The test
 * rebuilds pages from the recorded request with ReportRequestBuilder, then runs runReportCommand
 * on the same template and device into KeptOutput. Both page lists are flattened and compared,
 * along with checks on the header, the unrelated contact and the owner.
 */
#include "app/reportcommand.h"
#include "reports/printingfixture.h"
#include "reports/reportoutput.h"
#include "reports/reportrequestbuilder.h"
#include "reports/templatexml.h"
#include "reports/textmeasurer.h"

#include <QtTest>

namespace {
// kx report's output, kept as pages instead of a file.
struct KeptOutput : ReportOutput
{
    // Both the preview and the command measure with FixedPitchMeasurer, so line breaks and page
    // breaks do not depend on installed fonts.
    FixedPitchMeasurer fixed;
    std::optional<PageModel> pages;
    TextMeasurer &measurer() override { return fixed; }
    // Stores the model in place of writing the file and reports success, so the command's exit
    // code reflects only building the pages. The path and error arguments are ignored.
    bool write(const PageModel &model, const QString &, QString *) override
    {
        pages = model;
        return true;
    }
};

// Each page's texts follow a marker line, so text that moves to another page changes the list. For
// two pages it gives "-- page 1", page 1's texts, "-- page 2", page 2's texts.
QStringList everyText(const PageModel &model)
{
    QStringList texts;
    for (int page = 0; page < model.pages.size(); ++page)
        texts << QStringLiteral("-- page %1").arg(page + 1) << model.textsOf(page);
    return texts;
}
} // namespace

// The program's preview and `kx report` print the same device with the same template alike:
// the same datasets, owner and header, through one builder.
class TestReportRoad : public QObject
{
    Q_OBJECT
private slots:
    void commandPrintsWhatThePreviewShows_data();
    void commandPrintsWhatThePreviewShows();
};

void TestReportRoad::commandPrintsWhatThePreviewShows_data()
{
    QTest::addColumn<QString>("templateName");
    QTest::addColumn<bool>("withOwner");
    QTest::newRow("device card, owner") << "devicecard.fr3" << true;
    QTest::newRow("device card, no owner") << "devicecard.fr3" << false;
    QTest::newRow("client card") << "clientcard.fr3" << true;
}

void TestReportRoad::commandPrintsWhatThePreviewShows()
{
    QFETCH(QString, templateName);
    QFETCH(bool, withOwner);
    PrintingFixture f;
    const QString language = f.languages.currentCode();
    const QString path = f.home.reportsFolder() + language + u'/' + templateName;
    // QFile::copy does not create folders and fails when the target exists, so the folder is made
    // first and the copy is verified.
    QDir().mkpath(QFileInfo(path).absolutePath());
    QVERIFY(QFile::copy(QStringLiteral(KX_SOURCE_DIR "/resources/shipped/reports/") + language + u'/' + templateName, path));
    // The firm's header: firm and address from kx.ini, the branch label from extra.ini.
    QVERIFY(f.settings.setText(QStringLiteral("firma"), QStringLiteral("nazevfirmyle"), QStringLiteral("Servis O'Neil")));
    QVERIFY(f.settings.setText(QStringLiteral("firma"), QStringLiteral("adresafirmyle"), QStringLiteral("Hlavní 1, Brno")));
    QVERIFY(f.settings.setText(QStringLiteral("firma"), QStringLiteral("provozovnale"), QStringLiteral("Dílna Sever")));
    // Both files are saved to the home because the command reads its settings from f.home rather
    // than from the fixture's model.
    QVERIFY(f.settings.saveKxIni(SettingsModel::kxIniPath(f.home)));
    QVERIFY(f.settings.saveExtraIni(SettingsModel::extraIniPath(f.home)));

    // The first contact of the address book is nobody's owner here: a device without an
    // owner must not print it.
    f.addContact(QStringLiteral("Cizí firma"), QStringLiteral("cizi@example.com"));
    const qint64 owner = f.addContact(QStringLiteral("Vlastník a.s."), QStringLiteral("vlastnik@example.com"));
    const qint64 device = f.addDevice({{QStringLiteral("devicename"), QStringLiteral("Pila")},
                                       {QStringLiteral("ownerid"), withOwner ? owner : 0},
                                       {QStringLiteral("serialnumber"), QStringLiteral("SN-7")}});
    // In the no-owner row the device's ownerid is 0, and ".." is passed as the owner text below.
    f.listOn(device, withOwner ? owner : 0, QStringLiteral("Pila"));

    if (templateName == QLatin1String("clientcard.fr3"))
        f.printing.printClientCard(owner);
    else
        f.printing.printDeviceCard({device, withOwner ? QString::number(owner) : QStringLiteral(".."), QStringLiteral("Pila")});
    // Exactly one preview must be recorded, and its request is the one both outputs must agree
    // with.
    QCOMPARE(f.presenter.previews.size(), 1);
    const ReportRequest shown = f.presenter.previews.last();
    QCOMPARE(shown.templatePath, path);
    ReportTemplate report;
    QVERIFY(TemplateXml::load(path, &report, nullptr));
    FixedPitchMeasurer measurer;
    // Pages are rebuilt from the shown request with the same database, measurer type and lexicon
    // the command uses.
    const std::optional<PageModel> preview = ReportRequestBuilder::pages(report, shown, &f.db, measurer, f.lexicon);
    QVERIFY(preview);

    KeptOutput output;
    QString out, err;
    QTextStream outStream(&out), errStream(&err);
    // The PDF path only needs to be valid: KeptOutput keeps the pages and writes nothing.
    const int code = runReportCommand(f.home, {path, QStringLiteral("--device"), QString::number(device),
                                               QStringLiteral("--pdf"), f.temp.path(QStringLiteral("x.pdf"))},
                                      output, outStream, errStream);
    // QTextStream buffers, so err holds the command's messages only after the flush.
    errStream.flush();
    QVERIFY2(code == 0, qPrintable(err));
    QVERIFY(output.pages);

    const QStringList printed = everyText(*output.pages);
    QCOMPARE(printed, everyText(*preview));
    QVERIFY2(printed.contains(QStringLiteral("Servis O'Neil")), qPrintable(printed.join(u'|')));
    QVERIFY(!printed.join(u'|').contains(QStringLiteral("Cizí firma")));
    // The owner's name must appear only when the device has one.
    QCOMPARE(printed.join(u'|').contains(QStringLiteral("Vlastník a.s.")), withOwner);
}

QTEST_MAIN(TestReportRoad)
#include "tst_reportroad.moc"
