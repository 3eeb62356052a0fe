/*
 * Drives the report designer window and its TemplateEditor through simulated input. Tests build a
 * two-band card template, save it with TemplateXml and open it through EnginePresenter::design.
 * They then find widgets and actions by object name to click, drag and type into them, and check
 * the window's editor() after each step. PrintingFixture supplies the device data, the template
 * folder and a ScriptedPrompter, whose expected choice answers the designer's question. The last
 * test works on a TemplateEditor alone, without a window.
 */
#include "reports/printingfixture.h"

#include "reports/templateeditor.h"
#include "reports/templatexml.h"
#include "reports/ui/designercanvas.h"
#include "reports/ui/designerwindow.h"
#include "reports/ui/enginepresenter.h"
#include "reports/ui/reportpagesview.h"

#include <QAction>
#include <QApplication>
#include <QComboBox>
#include <QDoubleSpinBox>
#include <QLineEdit>
#include <QPushButton>
#include <QScreen>
#include <QScrollArea>
#include <QTabWidget>
#include <QTreeWidget>
#include <QtTest>

namespace {
// A small device card: the firm in the title, the device's name in a data band.
ReportTemplate cardTemplate()
{
    // The title band holds firmtext at 10,5 mm sized 60 by 6, and the data band is bound to
    // devicedataset. The drag test below starts from firmtext's rect.
    ReportTemplate t = ReportTemplate::blank();
    Band title;
    title.kind = Band::Kind::ReportTitle;
    title.name = QStringLiteral("reporttitle");
    title.height = 20;
    ReportObject firm;
    firm.name = QStringLiteral("firmtext");
    firm.text = QStringLiteral("[firm]");
    firm.rect = QRectF(10, 5, 60, 6);
    title.objects << firm;
    Band data;
    data.kind = Band::Kind::MasterData;
    data.name = QStringLiteral("masterdata");
    data.dataset = QStringLiteral("devicedataset");
    data.height = 8;
    ReportObject name;
    name.name = QStringLiteral("devicename");
    // The expression has the [dataset."field"] form the field picker lists, so the insert check
    // below finds the same text.
    name.text = QStringLiteral("[devicedataset.\"devicename\"]");
    name.rect = QRectF(0, 0, 80, 6);
    data.objects << name;
    t.bands << title << data;
    return t;
}

void typeInto(QWidget *input, const QString &text)
{
    // Selecting first makes the typed text replace the current value instead of being added to it;
    // Return then commits the edit to the editor.
    if (auto *edit = qobject_cast<QLineEdit *>(input))
        edit->selectAll();
    else if (auto *box = qobject_cast<QAbstractSpinBox *>(input))
        box->selectAll();
    QTest::keyClicks(input, text);
    QTest::keyClick(input, Qt::Key_Return);
}
} // namespace

// The designer: a template opened, an object moved with the mouse and the keys, its font and
// expression changed through the property panel, undone, a field inserted, saved and read back;
// the bands and objects added and removed; the live preview over the current data.
class TestDesigner : public QObject
{
    Q_OBJECT
private slots:
    void editSaveAndReload()
    {
        PrintingFixture f;
        const qint64 device = f.addDevice({{"devicename", "lis"}});
        const QString path = f.templatePath("cs/devicecard.fr3");
        QDir().mkpath(f.templatePath("cs"));
        QVERIFY(TemplateXml::save(path, cardTemplate(), nullptr));
        f.listOn(device, 0, "lis");

        EnginePresenter presenter(f.context, nullptr);
        ReportRequest request;
        request.templatePath = path;
        request.devices = f.list.statement;
        request.device = ReportFeed::oneDevice(device);
        request.contacts = ReportFeed::allContacts();
        request.contact = ReportFeed::oneContact(0);
        // The first variable's value later appears in the preview, joined directly to the device
        // name.
        request.variables = {QStringLiteral("Servis O'Neil"), QString(), QString()};
        presenter.design(request);
        DesignerWindow &w = *presenter.designer();
        QVERIFY(w.isVisible());
        // The page fits the design pane's width, and the window the screen.
        QVERIFY(QTest::qWaitForWindowExposed(&w));
        auto *pane = w.findChild<QScrollArea *>(QStringLiteral("designerpage"));
        // The page widget may be up to 4 pixels narrower than the viewport but not wider, so it
        // fills the width without needing to scroll sideways.
        QVERIFY(pane->widget()->width() <= pane->viewport()->width());
        QVERIFY(pane->widget()->width() >= pane->viewport()->width() - 4);
        QVERIFY(w.screen()->availableGeometry().contains(w.frameGeometry()));

        auto *tree = w.findChild<QTreeWidget *>(QStringLiteral("designertree"));
        QCOMPARE(tree->topLevelItemCount(), 2);
        // The first top-level item is the title band and its first child is firmtext, so the click
        // must select band 0, object 0.
        QTreeWidgetItem *firmItem = tree->topLevelItem(0)->child(0);
        QTest::mouseClick(tree->viewport(), Qt::LeftButton, {}, tree->visualItemRect(firmItem).center());
        QCOMPARE(w.editor().selection(), (TemplateEditor::Selection{0, 0}));

        // Dragged by about 10.2 mm and 3.2 mm, it lands on whole millimetres.
        DesignerCanvas *canvas = w.canvas();
        // scale converts millimetres to pixels. A drag of 10.2 by 3.2 mm moves the rect from 10,5
        // to 20,8, so the offset is rounded to 10 and 3.
        const double scale = canvas->scale();
        const QPoint from = canvas->objectArea(0, 0).center().toPoint();
        const QPoint to = from + QPoint(qRound(10.2 * scale), qRound(3.2 * scale));
        QTest::mousePress(canvas, Qt::LeftButton, {}, from);
        QTest::mouseMove(canvas, to);
        QTest::mouseRelease(canvas, Qt::LeftButton, {}, to);
        QCOMPARE(w.editor().selectedObject()->rect, QRectF(20, 8, 60, 6));
        // Right moves x from 20 to 21; Shift+Down grows the height from 6 to 7 and leaves y at 8.
        // The xe spin box shows the new x.
        QTest::keyClick(canvas, Qt::Key_Right);
        QTest::keyClick(canvas, Qt::Key_Down, Qt::ShiftModifier);
        QCOMPARE(w.editor().selectedObject()->rect, QRectF(21, 8, 60, 7));
        QCOMPARE(w.findChild<QDoubleSpinBox *>(QStringLiteral("xe"))->value(), 21.0);

        // Each property edit is checked on the selected object at once, which shows typeInto's
        // Return committed it.
        typeInto(w.findChild<QDoubleSpinBox *>(QStringLiteral("velikoste")), QStringLiteral("14"));
        QCOMPARE(w.editor().selectedObject()->font.size, 14.0);
        typeInto(w.findChild<QLineEdit *>(QStringLiteral("vyraze")), QStringLiteral("[shop]"));
        QCOMPARE(w.editor().selectedObject()->text, QStringLiteral("[shop]"));

        // Undo takes back the expression only; redo brings it again.
        w.findChild<QAction *>(QStringLiteral("zpeta"))->trigger();
        // The font size stays 14 because it was a separate step, and the vyraze field shows the
        // undone expression again.
        QCOMPARE(w.editor().selectedObject()->text, QStringLiteral("[firm]"));
        QCOMPARE(w.editor().selectedObject()->font.size, 14.0);
        QCOMPARE(w.findChild<QLineEdit *>(QStringLiteral("vyraze"))->text(), QStringLiteral("[firm]"));
        // Redo then undo leaves the expression at [firm], which the insert below adds to.
        w.findChild<QAction *>(QStringLiteral("znovua"))->trigger();
        w.findChild<QAction *>(QStringLiteral("zpeta"))->trigger();

        // The picker offers the datasets' fields and the variables.
        auto *picker = w.findChild<QComboBox *>(QStringLiteral("polecb"));
        const int field = picker->findText(QStringLiteral("[devicedataset.\"devicename\"]"));
        QVERIFY(field >= 0);
        // Besides the fields of the template's own dataset, fields of adresardataset and the
        // variable [shop] are listed.
        QVERIFY(picker->findText(QStringLiteral("[adresardataset.\"firm\"]")) >= 0);
        QVERIFY(picker->findText(QStringLiteral("[shop]")) >= 0);
        picker->setCurrentIndex(field);
        QTest::mouseClick(w.findChild<QPushButton *>(QStringLiteral("vlozitb")), Qt::LeftButton);
        // Inserting appends the picked field to the existing expression instead of replacing it.
        QCOMPARE(w.editor().selectedObject()->text, QStringLiteral("[firm][devicedataset.\"devicename\"]"));

        // The live preview: the template as it stands over the current data.
        auto *tabs = w.findChild<QTabWidget *>(QStringLiteral("designertabs"));
        // Tab index 2 is expected to hold the preview, whose ReportPagesView is found next.
        tabs->setCurrentIndex(2);
        auto *pages = w.findChild<ReportPagesView *>();
        QVERIFY(pages);
        QCOMPARE(pages->pages().pages.size(), 1);
        const QStringList texts = pages->pages().textsOf(0);
        // The title's expression [firm][devicedataset."devicename"] gives the first variable
        // followed directly by "lis", with no separator; on failure all the texts are shown joined
        // by "|".
        QVERIFY2(texts.contains(QStringLiteral("Servis O'Neillis")), qPrintable(texts.join(u'|')));
        QVERIFY(texts.contains(QStringLiteral("lis")));

        // The template is copied before saving, and the file read back must equal it; saving also
        // clears the modified flag.
        const ReportTemplate edited = w.editor().report();
        w.findChild<QAction *>(QStringLiteral("ulozitsestavua"))->trigger();
        QVERIFY(!w.editor().isModified());
        ReportTemplate reread;
        QString error;
        QVERIFY2(TemplateXml::load(path, &reread, &error), qPrintable(error));
        QCOMPARE(reread, edited);
        QVERIFY(f.prompter.scriptDone());
        w.close();
    }

    // Escape and the close box with an unsaved change ask to save it (Yes), drop it (No) or
    // go back to editing (Back, or the question's own close box).
    void unsavedChangeAsks_data()
    {
        // answer is the index of the button chosen, in the order Yes, No, Back; an empty QVariant
        // means the question was closed without a button. Each answer gets one row for Escape and
        // one for the close box.
        QTest::addColumn<bool>("escape");
        QTest::addColumn<QVariant>("answer");
        QTest::addColumn<bool>("closed");
        QTest::addColumn<bool>("saved");
        for (const bool escape : {true, false}) {
            const QByteArray how = escape ? "Escape, " : "close box, ";
            QTest::newRow(how + "yes saves") << escape << QVariant(0) << true << true;
            QTest::newRow(how + "no drops") << escape << QVariant(1) << true << false;
            QTest::newRow(how + "back edits on") << escape << QVariant(2) << false << false;
            QTest::newRow(how + "question closed") << escape << QVariant() << false << false;
        }
    }

    void unsavedChangeAsks()
    {
        QFETCH(bool, escape);
        QFETCH(QVariant, answer);
        QFETCH(bool, closed);
        QFETCH(bool, saved);
        PrintingFixture f;
        const QString path = f.templatePath("card.fr3");
        QVERIFY(TemplateXml::save(path, cardTemplate(), nullptr));
        EnginePresenter presenter(f.context, nullptr);
        ReportRequest request;
        request.templatePath = path;
        presenter.design(request);
        DesignerWindow &w = *presenter.designer();
        QVERIFY(w.isVisible());
        // Nothing changed: it closes without a word.
        QTest::keyClick(&w, Qt::Key_Escape);
        // No question may have been shown for an unchanged template.
        QVERIFY(!w.isVisible());
        QVERIFY(f.prompter.shown().isEmpty());

        // The test goes on using w, so the second design call is expected to show the same window
        // again.
        presenter.design(request);
        QTreeWidget *tree = w.findChild<QTreeWidget *>(QStringLiteral("designertree"));
        tree->setCurrentItem(tree->topLevelItem(0)->child(0));
        typeInto(w.findChild<QLineEdit *>(QStringLiteral("vyraze")), QStringLiteral("[shop]"));
        QVERIFY(w.editor().isModified());
        // The answer is set before closing because the question is asked during the Escape or
        // close call itself.
        f.prompter.expectChoice(answer);
        if (escape)
            QTest::keyClick(&w, Qt::Key_Escape);
        else
            w.close();
        // Exactly one Choice question, with lexicon text 264 and buttons 215, 216 and 315 in that
        // order; this order is what maps answers 0, 1 and 2 to Yes, No and Back.
        QCOMPARE(f.prompter.shown().size(), 1);
        const ScriptedPrompter::Shown asked = f.prompter.shown().constFirst();
        QCOMPARE(asked.call, ScriptedPrompter::Call::Choice);
        QCOMPARE(asked.text, f.lexicon(264));
        QCOMPARE(asked.buttons, (QStringList{f.lexicon(215), f.lexicon(216), f.lexicon(315)}));
        // No closes the window but leaves the modified flag set, since nothing was stored; only
        // Yes writes [shop] to the file.
        QCOMPARE(w.isVisible(), !closed);
        QCOMPARE(w.editor().isModified(), !saved);
        ReportTemplate reread;
        QVERIFY(TemplateXml::load(path, &reread, nullptr));
        QCOMPARE(reread.bands[0].objects[0].text, saved ? QStringLiteral("[shop]") : QStringLiteral("[firm]"));
        if (!closed) // still editing, the change still there
            QCOMPARE(w.editor().report().bands[0].objects[0].text, QStringLiteral("[shop]"));
    }

    // Bands go where they print, new objects get names of their own, removing and undoing
    // give back what was there, and XML that does not read changes nothing.
    void bandsObjectsAndXml()
    {
        TemplateEditor editor;
        editor.reset(cardTemplate());
        // addBand returns where the band was placed. A page footer goes after the two existing
        // bands at 2, and a page header goes between the report title and the data band at 1.
        QCOMPARE(editor.addBand(Band::Kind::PageFooter), 2);
        QCOMPARE(editor.addBand(Band::Kind::PageHeader), 1);
        QCOMPARE(editor.report().bands[1].kind, Band::Kind::PageHeader);
        // New text objects in band 0 are named text1 and text2 in turn, and addObject returns
        // their index after firmtext.
        QCOMPARE(editor.addObject(0, ReportObject::Kind::Text), 1);
        QCOMPARE(editor.report().bands[0].objects[1].name, QStringLiteral("text1"));
        QCOMPARE(editor.addObject(0, ReportObject::Kind::Text), 2);
        QCOMPARE(editor.report().bands[0].objects[2].name, QStringLiteral("text2"));
        const ReportTemplate before = editor.report();
        // select(0) picks band 0 itself, so removeSelected removes a whole band with its objects
        // and clears the selection; one undo brings back the exact template.
        editor.select(0);
        editor.removeSelected();
        QCOMPARE(editor.report().bands.size(), before.bands.size() - 1);
        QCOMPARE(editor.selection(), TemplateEditor::Selection{});
        editor.undo();
        QCOMPARE(editor.report(), before);

        QString error;
        // XML with an unknown band type returns false with a message and leaves the template as it
        // was.
        QVERIFY(!editor.setXml("<report version=\"1\"><band type=\"nonsense\"/>", &error));
        QVERIFY(!error.isEmpty());
        QCOMPARE(editor.report(), before);
        // A successful setXml replaces the whole template, here back to two bands, and a single
        // undo reverses it.
        QVERIFY(editor.setXml(TemplateXml::write(cardTemplate()), &error));
        QCOMPARE(editor.report().bands.size(), 2);
        editor.undo();
        QCOMPARE(editor.report(), before);
    }
};

// Uses a full application, since the designer opens real windows.
QTEST_MAIN(TestDesigner)
#include "tst_designer.moc"
