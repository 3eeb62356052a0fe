#include "app/ui/mainwindow.h"
#include "app/ui/programblock.h"
#include "app/ui/sqlpage.h"
#include "db/sqlquery.h"
#include "devices/devicecard.h"
#include "devices/devicelistmodel.h"
#include "devices/ui/datepicker.h"
#include "app/ui/devicelistactions.h"
#include "support/fakeshell.h"
#include "support/scriptedprompter.h"
#include "support/testhome.h"

#include <QAction>
#include <QCheckBox>
#include <QComboBox>
#include <QFile>
#include <QMenu>
#include <QtTest>

// The device list as the main window runs it: filters from the shipped file, the card from
// the actions, the SQL page's filter, the filter editor and the log view.
class TestDeviceListActions : public QObject
{
    Q_OBJECT

    struct Running
    {
        explicit Running(const TestHome &home) : appHome(home.folder()), program(appHome, QStringLiteral("kx"), prompter, shell)
        {
            appHome.prepare();
            started = program.start() == ProgramBlock::Started::MainWindow;
        }
        AppHome appHome;
        ScriptedPrompter prompter;
        FakeShell shell;
        ProgramBlock program;
        bool started = false;
        MainWindow &window() { return *program.mainWindow(); }
        DeviceListActions &list() { return *program.deviceList(); }
    };

private slots:
    void startsWithTheFileDefaultAndItsMenu()
    {
        TestHome home;
        Running r(home);
        QVERIFY(r.started);
        const QList<QAction *> entries = r.window().filterMenu()->actions();
        QVERIFY(entries.size() > 3); // the separator and the shipped filters
        QVERIFY(entries.first()->isSeparator());
        QCOMPARE(r.list().defaultStatement(),
                 QStringLiteral("select * from devices where active=1 and nextdate>defaultdate order by nextdate,devicenumber ASC"));
        QCOMPARE(r.list().grid()->statement().sql, r.list().defaultStatement());
        // Every shipped filter runs.
        for (QAction *entry : entries) {
            if (entry->isSeparator())
                continue;
            entry->trigger();
            QVERIFY2(r.prompter.shown().isEmpty(), qPrintable(entry->text()));
        }
    }

    void newDeviceSavedThroughTheCardShowsInItsColour()
    {
        TestHome home;
        Running r(home);
        QVERIFY(r.started);
        r.window().action(QStringLiteral("novezarizenia"))->trigger();
        DeviceCardWindow *card = r.list().card();
        QVERIFY(card->isVisible());
        card->findChild<QCheckBox *>(QStringLiteral("activechb"))->setChecked(true);
        card->picker(DeviceRecord::Next)->setValue(QDateTime(QDate::currentDate().addDays(3), QTime(0, 0)));
        card->ulozitzarizenibClick();
        QTRY_VERIFY(!card->isVisible());
        const DeviceListModel &model = r.list().grid()->listModel();
        QCOMPARE(model.totalCount(), 1);
        QCOMPARE(model.deviceNumber(0), 1);
        QCOMPARE(model.rowColour(0), quint32(255)); // due class 1: up to a week left
        QVERIFY(r.window().statusText().contains(QLatin1String("3")));
    }

    void sqlPageFilterKeepsTheListOnError()
    {
        TestHome home;
        Running r(home);
        QVERIFY(r.started);
        SqlPage *page = r.program.sqlPage();
        page->sqlcb()->setEditText(QStringLiteral("select * from nosuchtable"));
        r.prompter.expectMessage();
        page->filtrbClick();
        QVERIFY(r.prompter.messages().last().text.startsWith(Lexicon::designText(75) + u' '));
        QCOMPARE(r.list().grid()->statement().sql, r.list().defaultStatement());
        page->sqlcb()->setEditText(QStringLiteral("select * from devices"));
        page->filtrbClick();
        QCOMPARE(r.list().grid()->statement().sql, QStringLiteral("select * from devices"));
    }

    void filterEditorAndLogView()
    {
        TestHome home;
        Running r(home);
        QVERIFY(r.started);
        const QString filters = r.appHome.path(QStringLiteral("setup/filtryzarcs.txt"));
        r.window().action(QStringLiteral("upravitfiltrya"))->trigger();
        QCOMPARE(r.shell.started().last().how, QStringLiteral("editTextAndWait"));
        QCOMPARE(r.shell.started().last().file, filters);

        QVERIFY(QFile::remove(filters));
        r.prompter.expectMessage();
        r.window().action(QStringLiteral("upravitfiltrya"))->trigger();
        QCOMPARE(r.prompter.messages().last().text, Lexicon::designText(11) + filters);

        r.window().action(QStringLiteral("novezarizenia"))->trigger();
        // Closing the card other than by its save button asks whether to save.
        r.prompter.expectMessage(Prompter::Answer::No);
        r.list().card()->reject();
        QCOMPARE(r.prompter.messages().last().text, QStringLiteral("Přejete si uložit záznam ?"));
        r.list().useStatement(QStringLiteral("select * from devices"));
        r.window().action(QStringLiteral("loga"))->trigger();
        QCOMPARE(r.shell.started().last().how, QStringLiteral("openWithShell"));
        QFile log(r.shell.started().last().file);
        QVERIFY(log.open(QIODevice::ReadOnly));
        QVERIFY(QString::fromUtf8(log.readAll()).startsWith(Lexicon::designText(61)));
    }
};

QTEST_MAIN(TestDeviceListActions)
#include "tst_devicelistactions.moc"
