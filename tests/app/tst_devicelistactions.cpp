/*
 * Drives the device list through a whole running program built on a test home, with a prompter
 * that answers dialogs from a script and a shell that records the files it is asked to open. Every
 * test builds its own TestHome and RunningProgram and checks that the program started. It then
 * triggers main-window actions by object name, or types into widgets found by object name. It
 * checks the list model, the status text, the prompter's messages and the shell's launches. An
 * answer such as expectMessage, expectSaveFile or expectColour must be scripted before the step
 * that shows that dialog.
 */
#include "app/exportcommand.h"
#include "app/ui/mainwindow.h"
#include "app/ui/programblock.h"
#include "app/ui/settingspages.h"
#include "base/ui/colourswatch.h"
#include "app/ui/sqlpage.h"
#include "db/database.h"
#include "db/dayscale.h"
#include "db/sqlquery.h"
#include "devices/devicestore.h"
#include "devices/servicehistorystore.h"
#include "devices/devicecard.h"
#include "devices/devicelistmodel.h"
#include "devices/ui/datepicker.h"
#include "devices/ui/devicegrid.h"
#include "devices/ui/devicecardwindow.h"
#include "plans/planstore.h"
#include "base/lexicon.h"
#include "db/readonlystatement.h"
#include "app/ui/devicelistactions.h"
#include "support/runningprogram.h"
#include "support/fakeshell.h"
#include "support/refusals.h"
#include "support/scriptedprompter.h"
#include "support/testhome.h"

#include <QAction>
#include <QCheckBox>
#include <QComboBox>
#include <QDir>
#include <QFile>
#include <QLineEdit>
#include <QMenu>
#include <QSpinBox>
#include <QTextStream>
#include <QHeaderView>
#include <QPushButton>
#include <QTabWidget>
#include <QtTest>

// The device list as the main window runs it: filters from the shipped file, the card from
// the actions, the SQL page's filter, the filter editor and the log view.
class TestDeviceListActions : public QObject
{
    Q_OBJECT

    using Running = RunningProgram;

private slots:
    // The filter menu is built from the shipped filter file. The grid must open on that file's
    // default statement, and every entry in the menu must run without raising a prompt.
    void startsWithTheFileDefaultAndItsMenu()
    {
        TestHome home;
        Running r(home);
        QVERIFY(r.started);
        const QList<QAction *> entries = r.window().filterMenu()->actions();
        // More than three entries means the leading separator plus at least three shipped filters.
        QVERIFY(entries.size() > 3); // the separator and the shipped filters
        QVERIFY(entries.first()->isSeparator());
        QCOMPARE(r.list().defaultStatement(),
                 QStringLiteral("select * from devices where active=1 and nextdate>defaultdate order by nextdate,devicenumber ASC"));
        // The grid runs the default statement itself, not just a copy of it, so the list starts on
        // the file's default.
        QCOMPARE(r.list().grid()->statement().sql, r.list().defaultStatement());
        // Every shipped filter runs.
        for (QAction *entry : entries) {
            if (entry->isSeparator())
                continue;
            entry->trigger();
            // An empty shown() list means the entry's statement ran without any prompt; the
            // entry's text names the failing filter in the report.
            QVERIFY2(r.prompter.shown().isEmpty(), qPrintable(entry->text()));
        }
    }

    // Saving through the card adds a row to the list and colours it by how many days are left.
    void newDeviceSavedThroughTheCardShowsInItsColour()
    {
        TestHome home;
        Running r(home);
        QVERIFY(r.started);
        r.window().action(QStringLiteral("novezarizenia"))->trigger();
        DeviceCardWindow *card = r.list().card();
        QVERIFY(card->isVisible());
        card->findChild<QCheckBox *>(QStringLiteral("activechb"))->setChecked(true);
        // Three days ahead falls inside the first class's week, which is why the row colour
        // checked below is 255.
        card->picker(DeviceRecord::Next)->setValue(QDateTime(QDate::currentDate().addDays(3), QTime(0, 0)));
        card->saveAndClose();
        // QTRY_VERIFY retries for a while, so the card may hide only after pending events have
        // run.
        QTRY_VERIFY(!card->isVisible());
        const DeviceListModel &model = r.list().grid()->listModel();
        QCOMPARE(model.totalCount(), 1);
        // The first device saved into an empty database gets number 1.
        QCOMPARE(model.deviceNumber(0), 1);
        QCOMPARE(model.rowColour(0), quint32(255)); // due class 1: up to a week left
        // The status bar carries the days left for the current row, here 3.
        QVERIFY(r.window().statusText().contains(QLatin1String("3")));
        QCOMPARE(r.window().listCount(), QStringLiteral("zařízení v seznamu: 1"));
    }

    // A device with plans: the status bar names the plan due first beside the days.
    void statusBarNamesThePlanDue()
    {
        TestHome home;
        Running r(home);
        QVERIFY(r.started);
        r.window().action(QStringLiteral("novezarizenia"))->trigger();
        DeviceCardWindow *card = r.list().card();
        card->findChild<QCheckBox *>(QStringLiteral("activechb"))->setChecked(true);
        card->saveAndClose();
        QTRY_VERIFY(!card->isVisible());
        // The plan is attached to the list's only row.
        const qint64 number = r.list().grid()->listModel().deviceNumber(0);
        PlanStore &plans = PlanStore::of(r.db());
        PlanRecord check;
        check.device = number;
        check.name = QStringLiteral("revize 6m");
        check.rule.every = {6, PlanSchedule::Interval::Months};
        // Six months back, then four days forward: adding the six-month interval lands four days
        // after today, so the plan is due before any other date the device has.
        check.rule.lastDone = QDate::currentDate().addMonths(-6).addDays(4);
        plans.addPlan(check);
        // The plan was written straight through the store, so the grid is reloaded and its status
        // line rebuilt before the text is checked.
        r.list().grid()->refreshKeepingPosition();
        r.list().grid()->updateStatus();
        // The due date is formatted as the status bar shows it: day, month and full year separated
        // by ". ".
        const QString due = check.rule.lastDone.addMonths(6).toString(QStringLiteral("d. M. yyyy"));
        QTRY_VERIFY2(r.window().statusText().contains(QStringLiteral("(revize 6m, ") + due + u')'),
                     qPrintable(r.window().statusText()));
    }

    // What is edited on the settings pages is in force at once, while the list stays in view:
    // a class colour repaints the grid, a required box and the default interval reach the card.
    void settingsPagesActAtOnce()
    {
        TestHome home;
        Running r(home);
        QVERIFY(r.started);
        // The device page has to be the current page, so that the settings changes below are seen
        // acting on a list that is in view.
        QCOMPARE(r.window().pageControl()->currentWidget(), r.window().devicePage());
        r.window().action(QStringLiteral("novezarizenia"))->trigger();
        DeviceCardWindow *card = r.list().card();
        card->picker(DeviceRecord::Next)->setValue(QDateTime(QDate::currentDate().addDays(3), QTime(0, 0)));
        card->saveAndClose();
        QTRY_VERIFY(!card->isVisible());
        const DeviceListModel &model = r.list().grid()->listModel();
        QTRY_COMPARE(model.rowColour(0), quint32(255));
        // Waiting here lets the repaints queued by the card's closing finish, so a later colour
        // change is not hidden behind them.
        QTest::qWait(500); // the repaints that the card's closing asked for are done

        SettingsPages *pages = r.window().settingsPages();
        auto *classColour = pages->findChild<ColourSwatch *>(QStringLiteral("zjednadnus"));
        // The colour answer must be scripted before the key press, because Space on the swatch
        // asks the prompter for a colour.
        r.prompter.expectColour(quint32(0x00AA00));
        QTest::keyClick(classColour, Qt::Key_Space);
        // scriptDone confirms that the colour dialog was really asked for.
        QVERIFY(r.prompter.scriptDone());
        QTRY_COMPARE(model.rowColour(0), quint32(0x00AA00));
        // A threshold below the days left moves the row into the next class.
        auto *threshold = pages->findChild<QSpinBox *>(QStringLiteral("zdnu1spine"));
        // selectAll makes the typed "2" replace the current value instead of being appended to it.
        threshold->selectAll();
        QTest::keyClicks(threshold, QStringLiteral("2"));
        // With the threshold at 2 and 3 days left, the row leaves the first class and takes the
        // next class's colour.
        QTRY_COMPARE(model.rowColour(0), quint32(5855743));

        // The labels take the label program's folder and the company name as just typed.
        const QString labels = home.path(QStringLiteral("labels"));
        // An empty vandel2 file is placed in the folder before that folder's path is typed into
        // the setting.
        QVERIFY(QDir().mkpath(labels));
        QFile program(labels + QStringLiteral("/vandel2"));
        QVERIFY(program.open(QIODevice::WriteOnly));
        program.close();
        QTest::keyClicks(pages->findChild<QLineEdit *>(QStringLiteral("vandeloemle")), labels);
        QTest::keyClicks(pages->findChild<QLineEdit *>(QStringLiteral("nazevfirmyle")), QStringLiteral("Servis Novak"));
        // The label action writes kx.csv into the typed folder with no message. The company name
        // typed a moment earlier is already in the file, with no separate save step.
        r.window().action(QStringLiteral("vandeloema"))->trigger();
        QVERIFY2(r.prompter.messages().isEmpty(), qPrintable(r.prompter.messages().value(0).text));
        QFile csv(labels + QStringLiteral("/kx.csv"));
        QVERIFY(csv.open(QIODevice::ReadOnly));
        QVERIFY(QString::fromUtf8(csv.readAll()).contains(QStringLiteral("Servis Novak")));

        // Space ticks the box that makes the device name required. Saving a card without a name is
        // then refused with message 109, and the card stays open.
        QTest::keyClick(pages->findChild<QCheckBox *>(QStringLiteral("pdevicenamechb")), Qt::Key_Space);
        auto *interval = pages->findChild<QSpinBox *>(QStringLiteral("defaultintervaldaysspine"));
        interval->selectAll();
        // A default interval of 30 days must reach a newly opened card as both its interval and a
        // next date 30 days from today.
        QTest::keyClicks(interval, QStringLiteral("30"));
        r.window().action(QStringLiteral("novezarizenia"))->trigger();
        QTRY_VERIFY(card->isVisible());
        QCOMPARE(card->findChild<QSpinBox *>(QStringLiteral("intervaldayjvspine"))->value(), 30);
        QCOMPARE(card->picker(DeviceRecord::Next)->value().date(), QDate::currentDate().addDays(30));
        r.prompter.expectMessage();
        card->saveAndClose();
        QCOMPARE(r.prompter.messages().last().text, Lexicon::designText(109));
        QVERIFY(card->isVisible());
        // Every further message is answered No, so the reject below closes the card without saving
        // and no prompt is left unanswered.
        r.prompter.setAnswerAllMessages(true, Prompter::Answer::No);
        card->reject();
    }

    // A statement typed on the SQL page replaces the list's statement only if it runs. On error,
    // the message starts with text 75 followed by a space, and the default statement stays.
    void sqlPageFilterKeepsTheListOnError()
    {
        TestHome home;
        Running r(home);
        QVERIFY(r.started);
        SqlPage *page = r.program.sqlPage();
        page->sqlcb()->setEditText(QStringLiteral("select * from nosuchtable"));
        r.prompter.expectMessage();
        // The error message is scripted first, since useTypedFilter reports the failure through
        // the prompter.
        page->useTypedFilter();
        QVERIFY(r.prompter.messages().last().text.startsWith(Lexicon::designText(75) + u' '));
        QCOMPARE(r.list().grid()->statement().sql, r.list().defaultStatement());
        page->sqlcb()->setEditText(QStringLiteral("select * from devices"));
        page->useTypedFilter();
        QCOMPARE(r.list().grid()->statement().sql, QStringLiteral("select * from devices"));
    }

    void gridAsAPersonUsesIt()
    {
        TestHome home;
        Running r(home);
        QVERIFY(r.started);
        DeviceGrid &grid = *r.list().grid();
        // With no stored layout, each visible column must reach its caption's size hint, capped at
        // 500 pixels so that very wide hints do not fail the check.
        QHeaderView *header = grid.horizontalHeader();
        // No stored layout yet: every shown column is wide enough for its caption.
        for (int logical = 0; logical < header->count(); ++logical)
            if (!header->isSectionHidden(logical))
                QVERIFY2(header->sectionSize(logical) >= qMin(header->sectionSizeHint(logical), 500),
                         qPrintable(grid.listModel().fieldName(logical)));
        // The active filter is named; choosing another names that one.
        QVERIFY(!r.window().filterName().isEmpty());
        // Index 0 is the separator checked in the first test, so this is a filter entry from the
        // menu.
        QAction *other = r.window().filterMenu()->actions().at(2);
        other->trigger();
        QCOMPARE(r.window().filterName(), other->text());

        r.list().useStatement(QStringLiteral("select * from devices order by devicenumber"));
        // A statement that came from no menu entry leaves the filter name empty.
        QVERIFY(r.window().filterName().isEmpty());
        r.window().action(QStringLiteral("novezarizenia"))->trigger();
        // Closing the card other than by saving asks whether to save, and this is answered No. The
        // list still holds one row afterwards.
        r.prompter.expectMessage(Prompter::Answer::No);
        r.list().card()->reject();
        QCOMPARE(grid.listModel().rowCount(), 1);

        // A title click sorts and shows the direction.
        const int name = grid.listModel().fieldIndex(QStringLiteral("devicename"));
        // The click lands 4 pixels inside the devicename section at half the header's height, so
        // it hits that caption and not a section border.
        QTest::mouseClick(header->viewport(), Qt::LeftButton, {},
                          QPoint(header->sectionViewportPosition(name) + 4, header->height() / 2));
        QVERIFY(header->isSortIndicatorShown());
        QCOMPARE(header->sortIndicatorSection(), name);

        // Enter on a row opens the card, as a double click does.
        grid.setFocus();
        // The current index must be on a row before Return, since Return opens the card for the
        // current row.
        grid.setCurrentIndex(grid.listModel().index(0, name));
        QTest::keyClick(&grid, Qt::Key_Return);
        QVERIFY(r.list().card()->isVisible());
        r.prompter.expectMessage(Prompter::Answer::No);
        r.list().card()->reject();
    }

    void typedStatementsRunOnceAndTheUsersPageGreets()
    {
        TestHome home;
        Running r(home);
        QVERIFY(r.started);
        auto *sql = r.window().findChild<QComboBox *>(QStringLiteral("sqlcb"));
        auto *filter = r.window().findChild<QPushButton *>(QStringLiteral("filtrb"));
        QVERIFY(sql && filter);
        // The list only reads: a command typed as the list's statement is refused with the
        // engine's reason and changes nothing (the ">>" command path is the one that writes).
        sql->setCurrentText(QStringLiteral("insert into devices(devicename) values ('once')"));
        r.prompter.expectMessage();
        QTest::mouseClick(filter, Qt::LeftButton);
        QVERIFY(!r.prompter.messages().isEmpty());
        QCOMPARE(r.prompter.messages().last().kind, Prompter::Kind::Error);
        QVERIFY2(r.prompter.messages().last().text.contains(messageHead(ReadOnlyStatement::Refused)),
                 qPrintable(r.prompter.messages().last().text));
        // The count uses the program's own database connection, so it sees exactly what the list's
        // engine would.
        SqlQuery count(r.program.context().db);
        count.setSql(QStringLiteral("select count(*) from devices where devicename='once'"));
        count.open();
        QCOMPARE(count.value(0).toInt(), 0);

        // A statement the engine refuses is reported and the list keeps its statement.
        const QString before = r.list().grid()->statement().sql;
        // A select on a table that does not exist is reported as an error, and the earlier
        // statement stays in force.
        sql->setCurrentText(QStringLiteral("select * from nothing_here"));
        r.prompter.expectMessage();
        QTest::mouseClick(filter, Qt::LeftButton);
        QVERIFY(!r.prompter.messages().isEmpty());
        QCOMPARE(r.prompter.messages().last().kind, Prompter::Kind::Error);
        QCOMPARE(r.list().grid()->statement().sql, before);

        // The users page shows its hint whenever it comes into view.
        SettingsPages *pages = r.window().settingsPages();
        // First the outer page control is switched to the page holding the settings pages, then
        // the settings tab holding the users page. Bringing that page into view sets the status
        // text to text 54.
        for (int i = 0; i < r.window().pageControl()->count(); ++i)
            if (r.window().pageControl()->widget(i)->isAncestorOf(pages))
                r.window().pageControl()->setCurrentIndex(i);
        for (int i = 0; i < pages->count(); ++i)
            if (pages->widget(i)->isAncestorOf(pages->usersPage()))
                pages->setCurrentIndex(i);
        QCOMPARE(r.window().statusText(), Lexicon::designText(54));
    }

    void filterEditorAndLogView()
    {
        TestHome home;
        Running r(home);
        QVERIFY(r.started);
        // The filter file lives under the application home's setup folder. The edit action hands
        // that path to the shell to edit and wait.
        const QString filters = r.appHome.path(QStringLiteral("setup/filtryzarcs.txt"));
        r.window().action(QStringLiteral("upravitfiltrya"))->trigger();
        QCOMPARE(r.shell.started().last().how, QStringLiteral("editTextAndWait"));
        QCOMPARE(r.shell.started().last().file, filters);

        // With the file removed, the same action shows text 11 followed by the missing path,
        // instead of launching an editor.
        QVERIFY(QFile::remove(filters));
        r.prompter.expectMessage();
        r.window().action(QStringLiteral("upravitfiltrya"))->trigger();
        QCOMPARE(r.prompter.messages().last().text, Lexicon::designText(11) + filters);

        r.window().action(QStringLiteral("novezarizenia"))->trigger();
        // Closing the card other than by its save button asks whether to save.
        r.prompter.expectMessage(Prompter::Answer::No);
        r.list().card()->reject();
        // A reject with no save asks this exact question.
        QCOMPARE(r.prompter.messages().last().text, QStringLiteral("Přejete si uložit záznam ?"));
        r.list().useStatement(QStringLiteral("select * from devices"));
        // The log action opens a file through the shell, and that file begins with text 61.
        r.window().action(QStringLiteral("loga"))->trigger();
        QCOMPARE(r.shell.started().last().how, QStringLiteral("openWithShell"));
        QFile log(r.shell.started().last().file);
        QVERIFY(log.open(QIODevice::ReadOnly));
        QVERIFY(QString::fromUtf8(log.readAll()).startsWith(Lexicon::designText(61)));
    }

    // The XML export with the service history, from the menu and from the command line: the
    // same file, each device's records inside its <device>; the plain entry keeps them out.
    void xmlExportWithHistoryFromMenuAndCommand()
    {
        TestHome home;
        Running r(home);
        QVERIFY(r.started);
        Database &db = r.program.context().db;
        // insertNew returns the new device's number, which links the history record to that
        // device.
        const qint64 number = DeviceStore::of(db).insertNew(DayScale::placeholder(), QStringLiteral("vytvořil: test"));
        // The technician's name has non-ASCII letters and the note holds "&". Both are checked
        // below, the ampersand as &amp; in the XML.
        ServiceHistoryStore::of(db).add({0, number, QDateTime(QDate(2026, 1, 2), QTime(8, 0)), QStringLiteral("Říha"),
                                         QStringLiteral("filtr & olej"), QDateTime(QDate(2026, 7, 2), QTime(0, 0)),
                                         QStringLiteral("admin")});
        const QString statement = QStringLiteral("select * from devices order by devicenumber");
        r.list().useStatement(statement);
        // The lambda gives an empty array when the file cannot be opened, so a missing export
        // fails the checks that follow.
        auto bytes = [](const QString &path) {
            QFile f(path);
            return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
        };

        const QString withHistory = home.folder() + QStringLiteral("/menu-history.xml");
        const QString plain = home.folder() + QStringLiteral("/menu-plain.xml");
        // Each save path is scripted before its action, because each export asks the prompter
        // where to save.
        r.prompter.expectSaveFile(withHistory);
        r.window().action(QStringLiteral("kxexportxmlhistorya"))->trigger();
        r.prompter.expectSaveFile(plain);
        r.window().action(QStringLiteral("kxexportxmla"))->trigger();
        const QByteArray fromMenu = bytes(withHistory);
        // Lines end in CRLF. The servicehistory block sits inside the device element and closes
        // just before </device>.
        QVERIFY2(fromMenu.contains("<servicehistory>\r\n<service>\r\n<donedate>"), fromMenu.constData());
        QVERIFY(fromMenu.contains("<technician>Říha</technician>\r\n<note>filtr &amp; olej</note>"));
        QVERIFY(fromMenu.contains("</servicehistory>\r\n</device>"));
        const QByteArray withoutHistory = bytes(plain);
        // The plain XML entry writes a file with no history section at all.
        QVERIFY(!withoutHistory.isEmpty() && !withoutHistory.contains("servicehistory"));

        const QString fromCommand = home.folder() + QStringLiteral("/command.xml");
        QString outText, errText;
        QTextStream out(&outText), err(&errText);
        // The command line, given the same statement and --with-history, exits with 0. Its file
        // must match the menu export byte for byte, and --with-history combined with --csv exits
        // with 2.
        QCOMPARE(runExportCommand(r.appHome,
                                  {QStringLiteral("--xml"), fromCommand, QStringLiteral("--with-history"),
                                   QStringLiteral("--sql"), statement},
                                  out, err),
                 0);
        QCOMPARE(bytes(fromCommand), fromMenu);
        // The history belongs to the XML file only.
        QCOMPARE(runExportCommand(r.appHome,
                                  {QStringLiteral("--csv"), home.folder() + QStringLiteral("/x.csv"),
                                   QStringLiteral("--with-history")},
                                  out, err),
                 2);
    }
};

// QTEST_MAIN supplies main, which runs each private slot above as a test function.
QTEST_MAIN(TestDeviceListActions)
#include "tst_devicelistactions.moc"
