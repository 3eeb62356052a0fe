/*
 * Drives ProgramBlock through a whole start on a throwaway home folder. Each test prepares an
 * AppHome and wires a ScriptedPrompter and a FakeShell into the program in place of real dialogs
 * and processes. It then calls start() and checks which window came up, which messages were shown
 * and what reached disk. The closing test runs one ProgramBlock inside an inner block so it is
 * gone before the files are read back, then starts a second ProgramBlock on the same home to see
 * the values applied. The login tests switch user management on in kx.ini first, which makes
 * start() return Login instead of MainWindow.
 */
#include "base/inifile.h"
#include "base/settingsmodel.h"
#include "users/ui/loginwindow.h"
#include "users/ui/passwordchangedialog.h"
#include "app/ui/mainwindow.h"
#include "app/ui/programblock.h"
#include "support/fakeshell.h"
#include "support/scriptedprompter.h"
#include "support/testhome.h"

#include <QAction>
#include <QCheckBox>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLineEdit>
#include <QSignalSpy>
#include <QTableView>
#include <QtTest>

// The whole start-up on a fresh program home, the login, and what closing writes.
class TestProgramBlock : public QObject
{
    Q_OBJECT

    static AppHome preparedHome(const TestHome &home)
    {
        // Builds the AppHome on the TestHome's folder and prepares it, so every test begins from
        // the same freshly laid out home; callers keep the TestHome alive for the whole test.
        AppHome appHome(home.folder());
        appHome.prepare();
        return appHome;
    }

    // A prepared home with user management switched on.
    static AppHome homeWithLogin(const TestHome &home)
    {
        const AppHome appHome = preparedHome(home);
        // The key is written into kx.ini before any ProgramBlock exists, because the program reads
        // it during start() to decide whether a login comes first.
        IniFile kx;
        kx.writeBool(QStringLiteral("setup"), QStringLiteral("users"), true);
        kx.save(SettingsModel::kxIniPath(appHome));
        return appHome;
    }

private slots:
    void emptyHomeStartsIntoTheMainWindow()
    {
        TestHome home;
        const AppHome appHome = preparedHome(home);
        ScriptedPrompter prompter;
        FakeShell shell;
        // No messages are scripted here, so a clean start must not try to show any; shown() is
        // checked empty right after.
        ProgramBlock program(appHome, QStringLiteral("/opt/tarnvik/kx"), prompter, shell);
        QCOMPARE(program.start(), ProgramBlock::Started::MainWindow);
        QVERIFY(prompter.shown().isEmpty());
        QVERIFY(program.mainWindow()->isVisible());
        QVERIFY(program.mainWindow()->windowTitle().contains(QLatin1String("kx1")));
        // An empty home gets its SQLite database created under data/, named kx1, the same name the
        // window title carries.
        QVERIFY(QFile::exists(appHome.path(QStringLiteral("data/kx1.sqlite"))));
        // With login off the session runs as the built-in admin; the user type is compared
        // verbatim, so any change to that text breaks this check.
        QCOMPARE(program.context().globals.userName, QStringLiteral("admin"));
        QCOMPARE(program.context().globals.userType, QStringLiteral("internal buil-in user, login off"));
        QVERIFY(!program.mainWindow()->isSqlPageShown());
        // Each window is looked up by object name, and the name is passed as the failure text so a
        // missing one is named in the output.
        for (const char *window : {"Tdevicef", "Tdeviceatf", "Timportf", "Tadresarf", "Tadresaf", "Tprilohyzakaznikf"})
            QVERIFY2(program.mainWindow()->findChild<QWidget *>(QString::fromLatin1(window)), window);
        // The users page carries the management switch, bound to its setting.
        auto *usersSwitch = program.mainWindow()->findChild<QCheckBox *>(QStringLiteral("userschb"));
        // The switch is off because kx.ini has no users key, and its accessible name is the Czech
        // caption because no language was chosen.
        QVERIFY(usersSwitch);
        QVERIFY(!usersSwitch->isChecked());
        QCOMPARE(usersSwitch->accessibleName(), QStringLiteral("zapnout správu uživatelů"));
    }

    void closingWritesCompleteSettingsAndKeepsHandAddedKeys()
    {
        TestHome home;
        const AppHome appHome = preparedHome(home);
        // Before the first start kx.ini holds a key no setting describes and one known key set by
        // hand, so the test can see what survives the rewrite at close.
        IniFile handMade;
        handMade.writeString(QStringLiteral("mine"), QStringLiteral("note"), QStringLiteral("keep me"));
        handMade.writeBool(QStringLiteral("barvy"), QStringLiteral("blacklists"), false);
        QVERIFY(handMade.save(SettingsModel::kxIniPath(appHome)));
        {
            ScriptedPrompter prompter;
            FakeShell shell;
            ProgramBlock program(appHome, QStringLiteral("kx"), prompter, shell);
            QCOMPARE(program.start(), ProgramBlock::Started::MainWindow);
            // A value changed on the settings page is written at close.
            auto *updates = program.mainWindow()->findChild<QWidget *>(QStringLiteral("newverchb"));
            QVERIFY(updates);
            // setChecked is invoked through the meta-object because the widget was fetched only as
            // a QWidget.
            QMetaObject::invokeMethod(updates, "setChecked", Q_ARG(bool, false));
            // Hiding column 3 of the users grid is a layout change that must be saved and come
            // back at the next start.
            program.usersPage()->usersdbgrid()->setColumnHidden(3, true);
            // Closing the main window triggers the writes; the end of the block then destroys the
            // program before anything is read back.
            program.mainWindow()->close();
        }
        IniFile kx;
        QVERIFY(kx.load(SettingsModel::kxIniPath(appHome)));
        QCOMPARE(kx.readString(QStringLiteral("mine"), QStringLiteral("note")), QStringLiteral("keep me"));
        // The hand-written false comes back as "0", so the close kept the value already in the
        // file instead of putting in its own.
        QCOMPARE(kx.readString(QStringLiteral("barvy"), QStringLiteral("blacklists")), QStringLiteral("0"));
        QVERIFY(!kx.readBool(QStringLiteral("setup"), QStringLiteral("newverchb"), true));
        // For each kx.ini setting the key must be present exactly when the descriptor is marked
        // written, or when it is blacklists, which was in the file by hand; so the close writes
        // the full set and keeps keys it does not write itself.
        for (const SettingDescriptor &d : SettingsModel::descriptors()) {
            if (d.file != SettingsFile::Kx)
                continue;
            QCOMPARE(kx.hasKey(d.sectionName(), d.keyName()),
                     d.written || d.keyName() == QLatin1String("blacklists"));
        }
        QVERIFY(!kx.hasKey(QStringLiteral("setup"), QStringLiteral("bugsqlsrv2012")));
        // Settings nobody touched are written with their defaults, here 365 for the interval and a
        // colour read back as an unsigned number.
        QCOMPARE(kx.readInt(QStringLiteral("setup"), QStringLiteral("defaultintervaldaysspine"), 0), 365);
        QCOMPARE(kx.readColour(QStringLiteral("barvy"), QStringLiteral("znuladnus"), 0), 16744703u);
        QVERIFY(QFile::exists(appHome.path(QStringLiteral("grids.ini"))));
        IniFile extra;
        // The extra ini is read with BomElseSystem; a language name must be stored there after the
        // close even though none was ever chosen.
        QVERIFY(extra.load(SettingsModel::extraIniPath(appHome), IniFile::Encoding::BomElseSystem));
        QVERIFY(!extra.readString(QStringLiteral("setup"), QStringLiteral("currentlanguage")).isEmpty());

        // In force at the next start.
        ScriptedPrompter prompter;
        // A second program on the same home must start from what the first one wrote.
        FakeShell shell;
        ProgramBlock again(appHome, QStringLiteral("kx"), prompter, shell);
        QCOMPARE(again.start(), ProgramBlock::Started::MainWindow);
        QVERIFY(!again.context().settings.boolValue(QStringLiteral("setup"), QStringLiteral("newverchb")));
        // The users grid comes back with its layout, its key column still hidden.
        QVERIFY(again.usersPage()->usersdbgrid()->isColumnHidden(3));
        // Column 0 stays hidden and column 1 shown, so applying the saved layout did not reset the
        // columns that were not changed.
        QVERIFY(again.usersPage()->usersdbgrid()->isColumnHidden(0));
        QVERIFY(!again.usersPage()->usersdbgrid()->isColumnHidden(1));
    }

    void englishChosenEarlierShowsEnglishCaptions()
    {
        TestHome home;
        const AppHome appHome = preparedHome(home);
        IniFile extra;
        // The language is kept in the extra ini, not in kx.ini; setting English there before start
        // switches both the action captions and the lexicon.
        extra.writeString(QStringLiteral("setup"), QStringLiteral("currentlanguage"), QStringLiteral("English"));
        QVERIFY(extra.save(SettingsModel::extraIniPath(appHome)));
        ScriptedPrompter prompter;
        FakeShell shell;
        ProgramBlock program(appHome, QStringLiteral("kx"), prompter, shell);
        QCOMPARE(program.start(), ProgramBlock::Started::MainWindow);
        QCOMPARE(program.mainWindow()->action(QStringLiteral("novezarizenia"))->text(), QStringLiteral("&new device"));
        // Lexicon entry 51 is the same message the login shows for a wrong password.
        QCOMPARE(program.context().lexicon(51), QStringLiteral("Wrong name or password."));
    }

    void anErrorInAStartUpStepIsShownAndEndsTheStart()
    {
        TestHome home;
        const AppHome appHome = preparedHome(home);
        // 4096 bytes of 'x' where the SQLite database belongs make opening the database fail
        // during start.
        QDir().mkpath(appHome.path(QStringLiteral("data")));
        QFile damaged(appHome.path(QStringLiteral("data/kx1.sqlite")));
        QVERIFY(damaged.open(QIODevice::WriteOnly));
        damaged.write(QByteArray(4096, 'x'));
        damaged.close();
        ScriptedPrompter prompter;
        FakeShell shell;
        ProgramBlock program(appHome, QStringLiteral("kx"), prompter, shell);
        // One message is scripted: the error report the failing step is expected to show.
        prompter.expectMessage();
        QCOMPARE(program.start(), ProgramBlock::Started::Ended);
        // The start ends with exit code 1, shows exactly one message, and never creates a main
        // window.
        QCOMPARE(program.exitCode(), 1);
        QCOMPARE(prompter.messages().size(), 1);
        QCOMPARE(prompter.messages().at(0).kind, Prompter::Kind::Error);
        QVERIFY(prompter.messages().at(0).caption.startsWith(Lexicon::designText(0)));
        QVERIFY(!program.mainWindow());
        // The damaged file is left as it was for the user to inspect.
        QCOMPARE(QFileInfo(damaged.fileName()).size(), 4096);
    }

    void loginGuardsTheMainWindow()
    {
        TestHome home;
        const AppHome appHome = homeWithLogin(home);
        ScriptedPrompter prompter;
        FakeShell shell;
        ProgramBlock program(appHome, QStringLiteral("kx"), prompter, shell);
        QCOMPARE(program.start(), ProgramBlock::Started::Login);
        LoginWindow *login = program.loginWindow();
        QVERIFY(login->isVisible());
        // The main window is already built behind the login but must stay hidden until a login
        // succeeds.
        QVERIFY(!program.mainWindow()->isVisible());

        login->jmenole()->setText(QStringLiteral("admin"));
        login->heslole()->setText(QStringLiteral("wrong"));
        // A wrong password shows lexicon entry 51 and leaves the main window hidden.
        prompter.expectMessage();
        login->logIn();
        QCOMPARE(prompter.messages().last().text, Lexicon::designText(51));
        QVERIFY(!program.mainWindow()->isVisible());

        // The shipped password is typed with spaces around it, and the login must still accept it.
        login->heslole()->setText(QStringLiteral(" 580247 "));
        login->logIn();
        // The shipped password is replaced before the main window opens.
        PasswordChangeDialog *change = program.passwordChange();
        QVERIFY(change);
        QVERIFY(!program.mainWindow()->isVisible());
        change->noveheslole()->setText(QStringLiteral("admin-2026"));
        change->noveheslo2le()->setText(QStringLiteral("admin-2026"));
        change->changePassword();
        // QTRY_VERIFY keeps polling because the window may only be shown once queued events have
        // run after changePassword returns.
        QTRY_VERIFY(program.mainWindow()->isVisible());
        QCOMPARE(program.context().globals.userName, QStringLiteral("admin"));
    }

    void closingTheLoginEndsTheProgram()
    {
        TestHome home;
        const AppHome appHome = homeWithLogin(home);
        ScriptedPrompter prompter;
        FakeShell shell;
        ProgramBlock program(appHome, QStringLiteral("kx"), prompter, shell);
        QCOMPARE(program.start(), ProgramBlock::Started::Login);
        // The spy must be attached before closing, since the close is what emits loginFailed;
        // QTRY_COMPARE allows it to arrive through the event loop.
        QSignalSpy failed(program.loginWindow(), &LoginWindow::loginFailed);
        program.loginWindow()->close();
        QTRY_COMPARE(failed.count(), 1);
        QVERIFY(!program.mainWindow()->isVisible());
    }
};

QTEST_MAIN(TestProgramBlock)
#include "tst_programblock.moc"
