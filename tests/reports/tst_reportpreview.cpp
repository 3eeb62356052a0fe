/*
 * Drives ReportPreviewWindow as a user would: it finds widgets and actions by object name and
 * presses keys, clicks, or triggers. WindowFixture supplies the prompter, shell, lexicon and
 * languages the window needs. Tests tell its prompter to expect a dialog before the action that
 * opens it, then read back what was shown, and they read the programs the window started from its
 * shell. Each test builds the same four-page list through the window's build(), then checks page
 * keys, zoom, find, PDF export and e-mail, cancelling, error reporting, or the window's first
 * size.
 */
#include "base/privatetemp.h"
#include "reports/reportbuilder.h"
#include "reports/textmeasurer.h"
#include "reports/ui/qttextmeasurer.h"
#include "reports/ui/reportpreviewwindow.h"
#include "support/windowfixture.h"

#include <QAction>
#include <QApplication>
#include <QComboBox>
#include <QLineEdit>
#include <QProcess>
#include <QPushButton>
#include <QScreen>
#include <QScrollArea>
#include <QSpinBox>
#include <QtTest>

namespace {

// 40 numbered rows, 10 to a page; the last row is "Žluťoučký kůň".
ReportTemplate listTemplate()
{
    // Each row band is 27 high with one text. The band name "rows" and object name "name" appear
    // in failedBuildTellsWhy's expected message.
    ReportTemplate t = ReportTemplate::blank();
    t.name = QStringLiteral("seznam.fr3");
    Band master;
    master.kind = Band::Kind::MasterData;
    master.name = QStringLiteral("rows");
    master.dataset = QStringLiteral("d");
    master.height = 27;
    ReportObject o;
    o.name = QStringLiteral("name");
    o.text = QStringLiteral("[d.\"name\"]");
    o.rect = QRectF(0, 0, 100, 6);
    master.objects << o;
    t.bands << master;
    return t;
}

DatasetTable listRows()
{
    DatasetTable rows;
    rows.fields = {QStringLiteral("name")};
    // i < 40 makes rows 1 to 39; the Czech text is the 40th row, so it lands on the last page.
    for (int i = 1; i < 40; ++i)
        rows.rows << QVariantList{QStringLiteral("řádek %1").arg(i)};
    rows.rows << QVariantList{QStringLiteral("Žluťoučký kůň")};
    return rows;
}

// A key as a person presses it: to the widget with the focus (else the window).
void press(QWidget *w, int key, Qt::KeyboardModifiers modifiers = Qt::NoModifier)
{
    // The key goes to the focused widget only if it belongs to w's window; otherwise it goes to w,
    // so focus in another window cannot swallow it.
    QWidget *target = QApplication::focusWidget() && QApplication::focusWidget()->window() == w->window()
                          ? QApplication::focusWidget()
                          : w;
    QTest::keyClick(target, Qt::Key(key), modifiers);
}

} // namespace

// The preview driven as a person drives it: keys, the zoom box, find, export and e-mail.
class TestReportPreview : public QObject
{
    Q_OBJECT
private slots:
    void buildsWithProgressAndPagesWithKeys();
    void zoomModes();
    void opensFittedAndInsideTheScreen();
    void findGoesToThePageAndSaysWhenNothingIsFound();
    void exportAndMail();
    void cancelledBuildShowsNothing();
    void failedBuildTellsWhy();
};

void TestReportPreview::buildsWithProgressAndPagesWithKeys()
{
    WindowFixture f;
    ReportPreviewWindow w(f.prompter, f.shell, f.lexicon, f.languages);
    w.show();
    QVERIFY(QTest::qWaitForWindowExposed(&w));
    const ReportTemplate t = listTemplate();
    ReportData data;
    data.setRows(QStringLiteral("d"), listRows());
    QtTextMeasurer measurer;
    ReportBuilder builder(t, data, nullptr, measurer, f.lexicon);
    // Runs the builder and fills the window. It returns false when the build is cancelled or
    // fails, as the later tests show.
    QVERIFY(w.build(builder));
    QCOMPARE(w.pages().pages.size(), 4);
    QCOMPARE(w.currentPage(), 0);
    // The title is a Czech caption followed by the template name.
    QCOMPARE(w.windowTitle(), QStringLiteral("náhled tisku – seznam.fr3"));

    auto *pageBox = w.findChild<QSpinBox *>(QStringLiteral("strankaspine"));
    QVERIFY(pageBox);
    QCOMPARE(pageBox->accessibleName(), QStringLiteral("stránka"));
    press(&w, Qt::Key_PageDown);
    press(&w, Qt::Key_PageDown);
    QCOMPARE(w.currentPage(), 2);
    // The spin box counts from 1 and currentPage from 0, so page index 2 shows as 3.
    QCOMPARE(pageBox->value(), 3);
    press(&w, Qt::Key_PageUp);
    QCOMPARE(w.currentPage(), 1);
    // Ctrl+End jumps to the last page, index 3 of 4.
    press(&w, Qt::Key_End, Qt::ControlModifier);
    QCOMPARE(w.currentPage(), 3);
    press(&w, Qt::Key_PageDown); // stays on the last page
    QCOMPARE(w.currentPage(), 3);
    // Setting the box also moves the window: value 1 is page 0.
    pageBox->setValue(1);
    QCOMPARE(w.currentPage(), 0);
}

void TestReportPreview::zoomModes()
{
    WindowFixture f;
    ReportPreviewWindow w(f.prompter, f.shell, f.lexicon, f.languages);
    // A fixed size makes fit-width and fit-page give different scales.
    w.resize(800, 700);
    w.show();
    QVERIFY(QTest::qWaitForWindowExposed(&w));
    ReportData data;
    data.setRows(QStringLiteral("d"), listRows());
    QtTextMeasurer measurer;
    const ReportTemplate t = listTemplate();
    ReportBuilder builder(t, data, nullptr, measurer, f.lexicon);
    QVERIFY(w.build(builder));

    auto *zoom = w.findChild<QComboBox *>(QStringLiteral("zoomcb"));
    QVERIFY(zoom);
    // Fit-width is the mode right after a build.
    QCOMPARE(w.zoomMode(), ReportPreviewWindow::Zoom::FitWidth);
    const double fitWidth = w.scale();
    // Only user interaction emits activated, and setCurrentIndex does not, so the test emits it to
    // act as a pick from the list.
    zoom->setCurrentIndex(1);
    emit zoom->activated(1);
    QCOMPARE(w.zoomMode(), ReportPreviewWindow::Zoom::FitPage);
    QVERIFY(w.scale() < fitWidth); // an A4 page is taller than the window is wide
    // The 100 % entry is found by its item data, not by its position.
    const int percent100 = zoom->findData(100);
    zoom->setCurrentIndex(percent100);
    emit zoom->activated(percent100);
    QCOMPARE(w.scale(), 1.0);
    // Ctrl+Plus and Ctrl+Minus step the scale by 0.25: 1.0 goes to 1.25, and two steps down reach
    // 0.75, which the box shows as "75 %".
    press(&w, Qt::Key_Plus, Qt::ControlModifier);
    QCOMPARE(w.scale(), 1.25);
    press(&w, Qt::Key_Minus, Qt::ControlModifier);
    press(&w, Qt::Key_Minus, Qt::ControlModifier);
    QCOMPARE(w.scale(), 0.75);
    QCOMPARE(zoom->currentText(), QStringLiteral("75 %"));
}

void TestReportPreview::findGoesToThePageAndSaysWhenNothingIsFound()
{
    WindowFixture f;
    ReportPreviewWindow w(f.prompter, f.shell, f.lexicon, f.languages);
    w.show();
    QVERIFY(QTest::qWaitForWindowExposed(&w));
    ReportData data;
    data.setRows(QStringLiteral("d"), listRows());
    QtTextMeasurer measurer;
    const ReportTemplate t = listTemplate();
    ReportBuilder builder(t, data, nullptr, measurer, f.lexicon);
    QVERIFY(w.build(builder));
    // The window must be active for Ctrl+F to reach it.
    w.activateWindow();
    QVERIFY(QTest::qWaitForWindowActive(&w));

    // Ctrl+F shows the find box; QTRY_VERIFY retries because the focus may arrive only after
    // further events.
    press(&w, Qt::Key_F, Qt::ControlModifier);
    auto *edit = w.findChild<QLineEdit *>(QStringLiteral("hledatle"));
    QVERIFY(edit);
    QTRY_VERIFY(edit->hasFocus());
    edit->insert(QStringLiteral("ŽLUŤOUČKÝ")); // as an input method types it; key clicks carry Latin-1 only
    press(edit, Qt::Key_Return);
    // The upper-case query finds the lower-case last row, which is on page index 3.
    QCOMPARE(w.currentPage(), 3);

    edit->clear();
    QTest::keyClicks(edit, QStringLiteral("nic takoveho"));
    // The fake prompter is told to expect one message before the key that shows it.
    f.prompter.expectMessage();
    press(edit, Qt::Key_Return);
    QCOMPARE(f.prompter.shown().size(), 1);
    QCOMPARE(f.prompter.shown().first().text, QStringLiteral("Text nebyl nalezen."));
    // A failed search leaves the current page as it was.
    QCOMPARE(w.currentPage(), 3);
}

void TestReportPreview::exportAndMail()
{
    WindowFixture f;
    ReportPreviewWindow w(f.prompter, f.shell, f.lexicon, f.languages);
    w.show();
    ReportData data;
    data.setRows(QStringLiteral("d"), listRows());
    QtTextMeasurer measurer;
    const ReportTemplate t = listTemplate();
    ReportBuilder builder(t, data, nullptr, measurer, f.lexicon);
    QVERIFY(w.build(builder));

    // The export menu's PDF entry asks where; the file has every page.
    const QString target = f.dir.path(QStringLiteral("vystup")); // the extension is added
    // The fake prompter answers the save dialog with target, which has no extension.
    f.prompter.expectSaveFile(target);
    auto *pdf = w.findChild<QAction *>(QStringLiteral("exportpdfa"));
    QVERIFY(pdf);
    pdf->trigger();
    QVERIFY(QFileInfo::exists(target + QStringLiteral(".pdf")));
    QProcess info;
    info.start(QStringLiteral("pdfinfo"), {target + QStringLiteral(".pdf")});
    QVERIFY(info.waitForFinished());
    QVERIFY(QString::fromUtf8(info.readAllStandardOutput()).contains(QRegularExpression(QStringLiteral("Pages:\\s+4"))));

    // E-mail: a PDF with the template's name in the program's private temporary folder (no
    // other user can read it or put a file under its name), handed to xdg-email with the
    // caller's recipient and subject as separate words.
    w.setMail(QStringLiteral("jan@example.cz"), QStringLiteral("Servis \"lis\" a vrták"));
    auto *mail = w.findChild<QAction *>(QStringLiteral("emaila"));
    QVERIFY(mail);
    mail->trigger();
    // Exactly one program was started, and it is xdg-email.
    QCOMPARE(f.shell.started().size(), 1);
    const FakeShell::Started &started = f.shell.started().first();
    QCOMPARE(started.file, QStringLiteral("xdg-email"));
    // The attachment is named after the template without ".fr3" and sits under reports/ in the
    // private folder.
    const QString attachment = PrivateTemp::folder() + QStringLiteral("reports/seznam.pdf");
    // Group and others get neither read nor execute permission on the private folder.
    QCOMPARE(QFileInfo(PrivateTemp::folder()).permissions() & (QFileDevice::ReadOther | QFileDevice::ReadGroup
                                                                | QFileDevice::ExeOther | QFileDevice::ExeGroup),
             QFileDevice::Permissions());
    // parameters is one command line. splitCommand must give back the subject, quotes and spaces
    // included, as one word, so the window quotes each argument.
    QCOMPARE(QProcess::splitCommand(started.parameters),
             (QStringList{QStringLiteral("--utf8"), QStringLiteral("--attach"), attachment, QStringLiteral("--subject"),
                          QStringLiteral("Servis \"lis\" a vrták"), QStringLiteral("jan@example.cz")}));
    QVERIFY(QFileInfo::exists(attachment));

    // A mail program that fails is reported.
    f.shell.exitCode = 3;
    // The fake shell now reports exit code 3 from the mail program, which the window must turn
    // into an error message.
    f.prompter.expectMessage();
    mail->trigger();
    QCOMPARE(f.prompter.shown().last().text, QStringLiteral("Poštovní program se nepodařilo spustit."));
}

void TestReportPreview::cancelledBuildShowsNothing()
{
    WindowFixture f;
    ReportPreviewWindow w(f.prompter, f.shell, f.lexicon, f.languages);
    w.show();
    ReportData data;
    data.setRows(QStringLiteral("d"), listRows());
    FixedPitchMeasurer measurer;
    const ReportTemplate t = listTemplate();
    ReportBuilder builder(t, data, nullptr, measurer, f.lexicon);
    auto *cancel = w.findChild<QPushButton *>(QStringLiteral("zrusitb"));
    QVERIFY(cancel);
    // The person presses cancel while the first page is being made.
    QTimer::singleShot(0, cancel, [cancel] { cancel->click(); });
    // A zero-delay timer fires only when events are processed, which happens during build(), so
    // the click arrives mid-build. The cancelled build then keeps no pages and hides the cancel
    // button again.
    QVERIFY(!w.build(builder));
    QVERIFY(w.pages().pages.isEmpty());
    QVERIFY(!cancel->isVisible());
}

void TestReportPreview::failedBuildTellsWhy()
{
    WindowFixture f;
    ReportPreviewWindow w(f.prompter, f.shell, f.lexicon, f.languages);
    ReportTemplate t = listTemplate();
    // The only object now names an unknown field, so the builder throws.
    t.bands.first().objects.first().text = QStringLiteral("[d.\"colour\"]");
    ReportData data;
    data.setRows(QStringLiteral("d"), listRows());
    FixedPitchMeasurer measurer;
    ReportBuilder builder(t, data, nullptr, measurer, f.lexicon);
    f.prompter.expectMessage();
    // The window is never shown, yet build() still reports the failure through the prompter.
    QVERIFY(!w.build(builder));
    QCOMPARE(f.prompter.shown().size(), 1);
    QCOMPARE(f.prompter.shown().first().kind, Prompter::Kind::Error);
    // An Error-kind message: a Czech prefix, then the builder's ReportError text unchanged.
    QCOMPARE(f.prompter.shown().first().text,
             QStringLiteral("Tiskovou sestavu nelze vytvořit: sestava seznam.fr3, pás rows, objekt name: neznámé pole: d.\"colour\""));
}

// As the program opens it: the pages set before the window shows, in its own default size. The
// page fills the width at once ("na šířku"), and the window, its bottom included, lies inside
// the screen's available area.
void TestReportPreview::opensFittedAndInsideTheScreen()
{
    WindowFixture f;
    ReportPreviewWindow w(f.prompter, f.shell, f.lexicon, f.languages);
    ReportData data;
    data.setRows(QStringLiteral("d"), listRows());
    QtTextMeasurer measurer;
    const ReportTemplate t = listTemplate();
    ReportBuilder builder(t, data, nullptr, measurer, f.lexicon);
    // Built before show(), as the program does, so the first layout already has pages.
    QVERIFY(w.build(builder));
    w.show();
    QVERIFY(QTest::qWaitForWindowExposed(&w));
    // Lets layout and resize events queued by show() run before anything is measured.
    QCoreApplication::processEvents();

    QCOMPARE(w.zoomMode(), ReportPreviewWindow::Zoom::FitWidth);
    // Index 0 of the zoom box is the fit-width entry.
    QCOMPARE(w.findChild<QComboBox *>(QStringLiteral("zoomcb"))->currentIndex(), 0);
    auto *scroll = w.findChild<QScrollArea *>(QStringLiteral("pagesscroll"));
    QVERIFY(scroll && scroll->widget());
    // An A4 page as wide as the room is about 1.41 times as tall.
    const int room = scroll->viewport()->width();
    // 13/10 sits below the A4 ratio 297 / 210 ≈ 1.41 to allow for frames; with integer division, a
    // 600 px room needs more than 780 px of height.
    QVERIFY2(scroll->widget()->height() > room * 13 / 10,
             qPrintable(QStringLiteral("page area %1 px tall in a %2 px wide room").arg(scroll->widget()->height()).arg(room)));
    QVERIFY(w.scale() > 0.5);
    // frameGeometry includes the title bar and borders, and availableGeometry leaves out panels,
    // so the whole window must fit the usable area.
    const QRect available = w.screen()->availableGeometry();
    QVERIFY2(available.contains(w.frameGeometry()),
             qPrintable(QStringLiteral("%1x%2 window in a %3x%4 room")
                            .arg(w.frameGeometry().width()).arg(w.frameGeometry().height())
                            .arg(available.width()).arg(available.height())));
}

QTEST_MAIN(TestReportPreview)
#include "tst_reportpreview.moc"
