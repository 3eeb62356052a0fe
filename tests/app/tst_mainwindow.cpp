/*
 * Tests the main window built over a window fixture: the names and order of its menu and toolbar,
 * its page tabs and SQL toggle, its caption, status text and web entry, how it closes, accessible
 * names in both languages, the language editor and creator, the splash window, and how an
 * exception thrown from a queued slot reaches the user. The fixture supplies the context the
 * window is built on, plus a scripted prompter that records messages, a fake shell that records
 * what it starts, the lexicon and the language engine. Each test drives the window and then reads
 * what these recorded. main builds the program's own Application, which the error test casts to in
 * order to install an error display.
 */
#include "support/windowfixture.h"
#include "base/appcontext.h"
#include "base/apphome.h"
#include "base/languageengine.h"
#include "base/lexicon.h"
#include "base/messagenumbers.h"
#include "base/settingsmodel.h"
#include "app/ui/application.h"
#include "base/ui/colourswatch.h"
#include "app/ui/languagewindows.h"
#include "app/ui/mainwindow.h"
#include "app/ui/settingspages.h"
#include "app/ui/splashwindow.h"
#include "db/database.h"
#include "db/dberror.h"
#include "support/fakeshell.h"
#include "support/scriptedprompter.h"
#include "support/testhome.h"

#include <QAbstractSpinBox>
#include <QCheckBox>
#include <QComboBox>
#include <QLineEdit>
#include <QMenu>
#include <QMenuBar>
#include <QProgressBar>
#include <QStatusBar>
#include <QTableWidget>
#include <QToolBar>
#include <QtTest>
#include <stdexcept>

namespace {
using Fixture = WindowFixture;

// The menu as lines: two blanks of indent per level, "objectName caption", "—" for separators.
void flatten(const QList<QAction *> &actions, int depth, QStringList *out)
{
    // Walks depth first, so each submenu's entries follow its own line; e.g. export sits at depth
    // 1 with two blanks, and its csv entry at depth 2 with four.
    for (QAction *a : actions) {
        const QString indent(depth * 2, u' ');
        if (a->isSeparator()) {
            *out << indent + QStringLiteral("—");
            continue;
        }
        *out << indent + a->objectName() + u' ' + a->text();
        if (a->menu())
            flatten(a->menu()->actions(), depth + 1, out);
    }
}

// Throws from a queued slot, as a handler would, so the error passes the event dispatch.
class Thrower : public QObject
{
    Q_OBJECT
public:
    // Must be set before fire is queued; fire calls it with no check.
    std::function<void()> toThrow;
public slots:
    void fire() { toThrow(); }
};
} // namespace

class TestMainWindow : public QObject
{
    Q_OBJECT
private slots:
    // Compares every menu line, names and captions in the default language, so any added, moved or
    // renamed entry breaks the test.
    void menuEntriesInOrder()
    {
        Fixture f;
        MainWindow w(f.context);
        QCOMPARE(w.objectName(), QStringLiteral("TForm1"));
        QCOMPARE(w.menuBar()->objectName(), QStringLiteral("kxAMmB"));
        QStringList menu;
        flatten(w.menuBar()->actions(), 0, &menu);
        // The filters and reports menus hold only a separator or nothing at this point; their
        // entries are added later.
        const QStringList expected = {
            QStringLiteral("zarizenia &zařízení"),
            QStringLiteral("  novezarizenia &nové zařízení"),
            QStringLiteral("  kxotevrita &otevřít"),
            QStringLiteral("  odstranita &trvale odstranit zařízení"),
            QStringLiteral("  —"),
            QStringLiteral("  obnovitfiltra o&bnovit výchozí filtr"),
            QStringLiteral("  obnovitaktfiltra obnov&it aktuální filtr"),
            QStringLiteral("  —"),
            QStringLiteral("  prilohya &přílohy k zařízení"),
            QStringLiteral("  kxexport &export"),
            QStringLiteral("    kxexportcsv &csv"),
            QStringLiteral("    kxexportxmla &xml"),
            QStringLiteral("    kxexportxmlhistorya xml s &historií servisu"),
            QStringLiteral("  importa i&mport"),
            QStringLiteral("    importcsva &csv"),
            QStringLiteral("  —"),
            QStringLiteral("  koneca &konec"),
            QStringLiteral("nastrojea &nástroje"),
            QStringLiteral("  upravitfiltrya &upravit, přidat filtry"),
            QStringLiteral("  upravitsestavya up&ravit, přidat tiskové sestavy"),
            QStringLiteral("  —"),
            QStringLiteral("  editlanguagea upr&avit jazyk"),
            QStringLiteral("  createlanguagea &vytvořit jazyk"),
            QStringLiteral("  —"),
            QStringLiteral("  databazea &databáze"),
            QStringLiteral("    infoodba &informace o databázi"),
            QStringLiteral("    osqlserverua i&nformace o sql serveru"),
            QStringLiteral("    nastavenidba n&astavení připojení a výběr databáze"),
            QStringLiteral("    novaprazdnadba n&ová prázdná databáze"),
            QStringLiteral("    obnovitzezalohya o&bnovit ze zálohy…"),
            QStringLiteral("  preskocittermina &přeskočit/nastavit naplánovaný termín"),
            QStringLiteral("  vandeloema &servisní štítky dle výběru"),
            QStringLiteral("  loga &zobrazit log"),
            QStringLiteral("  prevodsestava př&evod tiskových sestav na verzi 2"),
            QStringLiteral("  displaysqltaba z&obrazit záložku SQL"),
            QStringLiteral("filtrya &filtry"),
            QStringLiteral("  —"),
            QStringLiteral("vyhledavania &vyhledávání"),
            QStringLiteral("  podlevsehoa &podle všeho"),
            QStringLiteral("reportsa &sestavy"),
            QStringLiteral("modulya &moduly"),
            QStringLiteral("  adresar &adresář"),
            QStringLiteral("helpa ná&pověda"),
            QStringLiteral("  abouta &O programu"),
            QStringLiteral("  updatea &aktualizace"),
            QStringLiteral("wwwa www.tarnvik.cz"),
        };
        QCOMPARE(menu, expected);

        // The accessors must return the very submenus owned by those menu entries, not separate
        // menus.
        QCOMPARE(w.filterMenu(), w.action(QStringLiteral("filtrya"))->menu());
        QCOMPARE(w.reportsMenu(), w.action(QStringLiteral("reportsa"))->menu());
        QCOMPARE(w.action(QStringLiteral("podlevsehoa"))->shortcut(), QKeySequence(Qt::Key_F3));
        QCOMPARE(w.action(QStringLiteral("displaysqltaba"))->shortcut(),
                 QKeySequence(Qt::CTRL | Qt::Key_F12));
        // Features built elsewhere wait disabled; this window's own entries work.
        QVERIFY(!w.action(QStringLiteral("novezarizenia"))->isEnabled());
        // Database information is also disabled while the fixture is in use.
        QVERIFY(!w.action(QStringLiteral("infoodba"))->isEnabled());
        for (const char *own : {"koneca", "displaysqltaba", "editlanguagea", "createlanguagea", "abouta", "wwwa"})
            QVERIFY2(w.action(QString::fromLatin1(own))->isEnabled(), own);
        // An unknown name yields a null action rather than an exception.
        QVERIFY(!w.action(QStringLiteral("nonexistent")));
    }

    // The toolbar shows icons only, so each button must carry its caption as accessible name and
    // tooltip for screen readers and hovering.
    void toolBarImagesOnly()
    {
        Fixture f;
        MainWindow w(f.context);
        auto *tools = w.findChild<QToolBar *>(QStringLiteral("kxActionToolBar"));
        QVERIFY(tools);
        QCOMPARE(tools->toolButtonStyle(), Qt::ToolButtonIconOnly);
        QStringList order;
        for (QAction *a : tools->actions()) {
            order << (a->isSeparator() ? QStringLiteral("—") : a->objectName());
            if (a->isSeparator())
                continue;
            QVERIFY2(!a->icon().isNull(), qPrintable(a->objectName()));
            QWidget *button = tools->widgetForAction(a);
            // remove strips the mnemonic, e.g. "&konec" becomes "konec", because buttons show no
            // underlined letters.
            const QString caption = a->text().remove(u'&');
            QCOMPARE(button->accessibleName(), caption);
            QCOMPARE(button->toolTip(), caption);
        }
        // Separators are recorded as dashes, so the grouping is checked along with the order.
        QCOMPARE(order, QStringList({"novezarizenia", "kxotevrita", "obnovitfiltra", "—", "adresar",
                                     "upravitsestavya", "—", "podlevsehoa", "prilohya", "—", "koneca"}));
    }

    void pagesAndSqlToggle()
    {
        Fixture f;
        MainWindow w(f.context);
        QTabWidget *pc1 = w.pageControl();
        QCOMPARE(pc1->objectName(), QStringLiteral("pc1"));
        // Tabs sit on the left (West) side of the page control.
        QCOMPARE(pc1->tabPosition(), QTabWidget::West);
        QCOMPARE(w.devicePage()->objectName(), QStringLiteral("devicests"));
        QCOMPARE(w.sqlPage()->objectName(), QStringLiteral("sqlts"));
        QVERIFY(w.devicePage()->layout() && w.sqlPage()->layout());
        // The settings tab is looked up by object name and checked by its caption, and it holds
        // its own nested tab widget.
        QCOMPARE(pc1->tabText(pc1->indexOf(w.findChild<QWidget *>(QStringLiteral("setupts")))),
                 QStringLiteral("nastavení"));
        QVERIFY(w.findChild<QTabWidget *>(QStringLiteral("nastavenipc")));
        QVERIFY(w.findChild<QProgressBar *>(QStringLiteral("pb1")));

        // The SQL page starts hidden; each trigger of the entry flips it, and showing it also
        // makes it the current tab.
        QVERIFY(!w.isSqlPageShown());
        w.action(QStringLiteral("displaysqltaba"))->trigger();
        QVERIFY(w.isSqlPageShown());
        QCOMPARE(pc1->currentWidget(), w.sqlPage());
        w.action(QStringLiteral("displaysqltaba"))->trigger();
        QVERIFY(!w.isSqlPageShown());

        // Showing the window brings the first pages to the front.
        w.settingsPages()->setCurrentIndex(3);
        pc1->setCurrentIndex(1);
        w.show();
        QCOMPARE(pc1->currentIndex(), 0);
        QCOMPARE(w.settingsPages()->currentIndex(), 0);
    }

    void captionStatusAndWeb()
    {
        Fixture f;
        MainWindow w(f.context);
        QCOMPARE(w.windowTitle(), QStringLiteral("Tarnvik"));
        w.setDatabaseCaption(QStringLiteral("kx1"));
        // The caption is the program name, then " - database ", then the name passed in.
        QCOMPARE(w.windowTitle(), QStringLiteral("Tarnvik - database kx1"));
        w.setStatusText(QStringLiteral("příští servis za 5 dní"));
        QCOMPARE(w.statusText(), QStringLiteral("příští servis za 5 dní"));
        QVERIFY(w.statusBar()->font().bold());

        QCOMPARE(w.webAddress(), QStringLiteral("https://www.tarnvik.cz"));
        // Switching the language retranslates the existing window: the web entry and the exit
        // entry take their English texts with no rebuild.
        QVERIFY(f.languages.setCurrent(QStringLiteral("English")));
        QCOMPARE(w.action(QStringLiteral("wwwa"))->text(), QStringLiteral("www.tarnvik.com"));
        QCOMPARE(w.action(QStringLiteral("koneca"))->text(), QStringLiteral("e&xit"));
        w.action(QStringLiteral("wwwa"))->trigger();
        // Triggering the web entry starts exactly one item through the shell, and that item is the
        // English address.
        QCOMPARE(f.shell.started().size(), 1);
        QCOMPARE(f.shell.started()[0].file, QStringLiteral("https://www.tarnvik.com"));
    }

    void closeRunsTheCloseRoutine_data()
    {
        QTest::addColumn<bool>("byMenu");
        QTest::newRow("konec") << true;
        QTest::newRow("window manager") << false;
    }
    // Both ways of closing must emit aboutToCloseWindow exactly once and leave the window hidden.
    void closeRunsTheCloseRoutine()
    {
        QFETCH(bool, byMenu);
        Fixture f;
        MainWindow w(f.context);
        QSignalSpy closing(&w, &MainWindow::aboutToCloseWindow);
        w.show();
        if (byMenu)
            w.action(QStringLiteral("koneca"))->trigger();
        else
            w.close();
        QCOMPARE(closing.count(), 1);
        QVERIFY(!w.isVisible());
    }

    // Every input is named for screen readers, in either language.
    void everyInputHasAnAccessibleName_data()
    {
        QTest::addColumn<QString>("language");
        QTest::newRow("Czech") << QStringLiteral("Czech");
        QTest::newRow("English") << QStringLiteral("English");
    }
    void everyInputHasAnAccessibleName()
    {
        QFETCH(QString, language);
        Fixture f;
        // The language is set before the window is built, so the names are checked as the
        // constructor applies them.
        QVERIFY(f.languages.setCurrent(language));
        MainWindow w(f.context);
        QStringList unnamed;
        for (QWidget *widget : w.findChildren<QWidget *>()) {
            // A line edit whose parent is a spin box or combo box is that control's inner part and
            // is skipped; the outer control is checked instead.
            const bool part = qobject_cast<QAbstractSpinBox *>(widget->parentWidget())
                              || qobject_cast<QComboBox *>(widget->parentWidget());
            const bool input = (qobject_cast<QLineEdit *>(widget) && !part)
                               || qobject_cast<QCheckBox *>(widget) || qobject_cast<QAbstractSpinBox *>(widget)
                               || qobject_cast<QComboBox *>(widget) || qobject_cast<ColourSwatch *>(widget);
            // Names made only of blanks count as missing; the failure lists every unnamed object
            // name.
            if (input && widget->accessibleName().trimmed().isEmpty())
                unnamed << widget->objectName();
        }
        QVERIFY2(unnamed.isEmpty(), qPrintable(unnamed.join(u", ")));
        auto *required = w.findChild<QCheckBox *>(QStringLiteral("pownerchb"));
        // This check box's name is built from another check box's caption without its mnemonic,
        // then ": ", then lexicon text 141.
        QCOMPARE(required->accessibleName(),
                 w.findChild<QCheckBox *>(QStringLiteral("ownerchb"))->text().remove(u'&') + QStringLiteral(": ")
                     + f.lexicon.text(141));
    }

    void languageEditor()
    {
        Fixture f;
        MainWindow w(f.context);
        // Czech has no file to edit: the user is told so.
        f.prompter.expectMessage();
        // In the default Czech language editLanguage returns null and only shows an information
        // message titled with lexicon text 1.
        QVERIFY(!w.editLanguage());
        QCOMPARE(f.prompter.messages().last().kind, Prompter::Kind::Information);
        QCOMPARE(f.prompter.messages().last().caption, f.lexicon.text(1));

        QVERIFY(f.languages.setCurrent(QStringLiteral("English")));
        LanguageEditorDialog *editor = w.editLanguage();
        QVERIFY(editor);
        QTableWidget *table = editor->table();
        // There are more rows than lexicon messages, because window captions follow the messages;
        // row 0 is message 0.
        QVERIFY(table->rowCount() > Lexicon::count);
        QCOMPARE(table->item(0, LanguageEditorDialog::CzechColumn)->text(), QStringLiteral("chyba"));
        QCOMPARE(table->item(0, LanguageEditorDialog::TranslationColumn)->text(), QStringLiteral("error"));
        // The Czech column is read-only; only the translation column can be edited.
        QVERIFY(!(table->item(0, LanguageEditorDialog::CzechColumn)->flags() & Qt::ItemIsEditable));
        // Caption rows are keyed as window name, action name and property, e.g. the exit entry of
        // TForm1.
        const auto found = table->findItems(QStringLiteral("TForm1.koneca.text"), Qt::MatchExactly);
        QCOMPARE(found.size(), 1);
        const int exitRow = found[0]->row();
        QCOMPARE(table->item(exitRow, LanguageEditorDialog::CzechColumn)->text(), QStringLiteral("&konec"));

        table->item(0, LanguageEditorDialog::TranslationColumn)->setText(QStringLiteral("failure"));
        table->item(exitRow, LanguageEditorDialog::TranslationColumn)->setText(QStringLiteral("&quit"));
        // Saving applies the edits at once, to the live lexicon and to open windows, and writes
        // them to the English language file.
        QVERIFY(editor->save());
        QCOMPARE(f.lexicon.text(0), QStringLiteral("failure"));
        QCOMPARE(w.action(QStringLiteral("koneca"))->text(), QStringLiteral("&quit"));
        LanguageFile stored;
        QVERIFY(LanguageFile::read(f.languages.fileOf(QStringLiteral("English")), &stored));
        QCOMPARE(stored.messages.value(0), QStringLiteral("failure"));
        // Message 101 was not edited, yet the file still has it, equal to what the lexicon holds.
        QCOMPARE(stored.messages.value(101), f.lexicon.text(101)); // untouched rows kept
    }

    void languageCreator()
    {
        Fixture f;
        MainWindow w(f.context);
        LanguageCreatorDialog *creator = w.createLanguage();
        QVERIFY(creator);
        QCOMPARE(creator->codeEdit()->accessibleName(), QStringLiteral("kód jazyka (dvě písmena ISO 639):"));

        creator->nameEdit()->setText(QStringLiteral("Deutsch"));
        // "d1" is not two letters, so create refuses it with an error captioned "chyba" and writes
        // no file.
        creator->codeEdit()->setText(QStringLiteral("d1"));
        f.prompter.expectMessage();
        QVERIFY(!creator->create());
        QCOMPARE(f.prompter.messages().last().kind, Prompter::Kind::Error);
        QCOMPARE(f.prompter.messages().last().caption, QStringLiteral("chyba"));

        creator->codeEdit()->setText(QStringLiteral("de"));
        // With a valid code the file is named after the code, and the settings page lists the new
        // language by its name.
        QVERIFY(creator->create());
        QVERIFY(QFile::exists(f.home.languageFolder() + QStringLiteral("de.lng")));
        QVERIFY(w.settingsPages()->languageSelector()->findData(QStringLiteral("Deutsch")) >= 0);
        // The new file lists the main window's captions for translation.
        LanguageFile created;
        QVERIFY(LanguageFile::read(f.home.languageFolder() + QStringLiteral("de.lng"), &created));
        // Captions are stored under their key with the Czech text as the starting value.
        QCOMPARE(created.captions.value(QStringLiteral("TForm1.newverchb.text")),
                 QStringLiteral("povolit zjišťování nových verzí"));
    }

    // The shipped English file translates every caption these windows announce.
    void englishCoversEveryCaption()
    {
        Fixture f;
        MainWindow w(f.context);
        // The editor and creator are only constructed, never used; the check reads knownCaptions
        // after all three windows exist.
        LanguageEditorDialog editor(f.context);
        LanguageCreatorDialog creator(f.context);
        LanguageFile english;
        QVERIFY(LanguageFile::read(f.languages.fileOf(QStringLiteral("English")), &english));
        QStringList missing;
        const auto known = f.languages.knownCaptions();
        for (auto it = known.constBegin(); it != known.constEnd(); ++it)
            if (english.captions.value(it.key()).isEmpty())
                missing << it.key();
        QVERIFY2(missing.isEmpty(), qPrintable(missing.join(u", ")));
    }

    void splash()
    {
        SplashWindow splash;
        QCOMPARE(splash.objectName(), QStringLiteral("Tuvodnif"));
        QVERIFY(splash.windowFlags() & Qt::FramelessWindowHint);
        QVERIFY(splash.windowFlags() & Qt::WindowStaysOnTopHint);
        splash.show();
        // setProgress moves the named progress bar; 250 is out of range and is read back as 100.
        splash.setProgress(30);
        QCOMPARE(splash.findChild<QProgressBar *>(QStringLiteral("pb1"))->value(), 30);
        splash.setProgress(250);
        QCOMPARE(splash.progress(), 100);
    }

    void errorFromAHandlerIsShown_data()
    {
        QTest::addColumn<bool>("database");
        QTest::addColumn<QString>("caption");
        QTest::addColumn<QString>("text");
        // A database error is captioned "chyba: " plus the error's second argument; any other
        // exception gets the bare caption.
        QTest::newRow("database error") << true << QStringLiteral("chyba: QSqlError")
                                        << QStringLiteral("no such table: devices");
        QTest::newRow("other error") << false << QStringLiteral("chyba") << QStringLiteral("bad input");
    }
    void errorFromAHandlerIsShown()
    {
        QFETCH(bool, database);
        QFETCH(QString, caption);
        QFETCH(QString, text);
        Fixture f;
        auto *app = qobject_cast<Application *>(QCoreApplication::instance());
        QVERIFY(app);
        // Installed only for this test and removed once the message arrives, so later tests do not
        // report through this fixture's prompter.
        app->setErrorDisplay(&f.prompter, &f.lexicon);
        Thrower thrower;
        thrower.toThrow = [database, text] {
            if (database)
                throw DbError(text, QStringLiteral("QSqlError"));
            throw std::runtime_error(text.toStdString());
        };
        f.prompter.expectMessage();
        // Queued, so fire runs from the event loop and the exception passes through event
        // dispatch, which QTRY_COMPARE keeps spinning until one message is recorded.
        QMetaObject::invokeMethod(&thrower, &Thrower::fire, Qt::QueuedConnection);
        QTRY_COMPARE(f.prompter.messages().size(), 1);
        app->setErrorDisplay(nullptr, nullptr);
        const auto shown = f.prompter.messages()[0];
        QCOMPARE(shown.kind, Prompter::Kind::Error);
        QCOMPARE(shown.caption, caption);
        // An engine's error follows the program's own words that the engine refused.
        QCOMPARE(shown.text, database ? f.lexicon(Message::EngineRefused) + u'\n' + text : text);
    }
};

int main(int argc, char **argv)
{
    // The program's own Application replaces a plain QApplication, which errorFromAHandlerIsShown
    // needs in order to install its error display.
    Application app(argc, argv);
    TestMainWindow test;
    return QTest::qExec(&test, argc, argv);
}

#include "tst_mainwindow.moc"
