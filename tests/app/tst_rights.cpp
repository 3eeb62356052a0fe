/*
 * Tests what a login may do in the main window, and how shipped passwords and the rights-by-type
 * setting behave. homeWith prepares a home whose kx.ini turns user management on and whose
 * extra.ini may set rightsbytypechb. ProgramBlock then starts at the login window, and logIn or
 * LoginWindow::logIn moves it on, possibly through PasswordChangeDialog. ScriptedPrompter must be
 * told of each expected message or input before the action that raises it. The tests read state
 * back from the widgets, the database and the saved ini files.
 */
#include "app/ui/mainwindow.h"
#include "app/ui/programblock.h"
#include "app/ui/settingspages.h"
#include "app/ui/sqlpage.h"
#include "base/inifile.h"
#include "base/settingsmodel.h"
#include "db/sqlquery.h"
#include "support/fakeshell.h"
#include "support/scriptedprompter.h"
#include "support/testhome.h"
#include "users/ui/loginwindow.h"
#include "users/ui/passwordchangedialog.h"
#include "users/useraccounts.h"

#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTimer>
#include <QtTest>

namespace {
// Section name shared by the kx.ini and extra.ini keys these tests write and read.
const QString setup = QStringLiteral("setup");

// A prepared home with user management on; `rights` unset leaves extra.ini without the key.
AppHome homeWith(const TestHome &home, std::optional<bool> rights, bool management = true)
{
    // kx.ini always gets the users key. extra.ini is saved only when a rights value is given, so
    // "unset" means the file is not written at all.
    AppHome appHome(home.folder());
    appHome.prepare();
    IniFile kx;
    kx.writeBool(setup, QStringLiteral("users"), management);
    kx.save(SettingsModel::kxIniPath(appHome));
    if (rights) {
        IniFile extra;
        extra.writeBool(setup, QStringLiteral("rightsbytypechb"), *rights);
        extra.save(SettingsModel::extraIniPath(appHome));
    }
    return appHome;
}

int deviceCount(Database &db)
{
    // count(*) always yields one row, so value(0) is read right after open.
    SqlQuery q(db);
    q.setSql(QStringLiteral("select count(*) from devices"));
    q.open();
    return q.value(0).toInt();
}

// Logs in through the login window; a shipped password is replaced when asked.
void logIn(ProgramBlock &program, const QString &name, const QString &password)
{
    LoginWindow *login = program.loginWindow();
    QVERIFY(login);
    login->jmenole()->setText(name);
    login->heslole()->setText(password);
    QTest::mouseClick(login->prihlasitb(), Qt::LeftButton);
    // passwordChange() is non-null only when the login demanded a new password. The main window
    // must stay hidden until it is changed. The 12-character password passes the 8-character
    // minimum tested in newPasswordIsChecked.
    if (PasswordChangeDialog *change = program.passwordChange()) {
        QTRY_VERIFY(change->isVisible());
        QVERIFY(!program.mainWindow()->isVisible());
        change->noveheslole()->setText(QStringLiteral("new-secret-1"));
        change->noveheslo2le()->setText(QStringLiteral("new-secret-1"));
        QTest::mouseClick(change->zmenitheslob(), Qt::LeftButton);
    }
    QTRY_VERIFY(program.mainWindow()->isVisible());
}

// Triggers an action as its shortcut would; returns whether a window came up modally.
bool opensAWindow(QAction *action)
{
    bool opened = false;
    // Queued before trigger. If the action runs a modal dialog, its nested event loop fires this
    // timer while the dialog is active, and the timer closes it. Otherwise the timer fires during
    // qWait and finds no modal widget.
    QTimer::singleShot(0, [&opened] {
        if (QWidget *modal = QApplication::activeModalWidget()) {
            opened = true;
            modal->close();
        }
    });
    action->trigger();
    // Gives the zero-delay timer a chance to run when trigger returned without opening anything.
    QTest::qWait(20);
    return opened;
}
} // namespace

// What a login may do, as the person sees it in the main window.
class TestRights : public QObject
{
    Q_OBJECT

private slots:
    void rightsFollowTheUserType_data()
    {
        QTest::addColumn<bool>("rightsOn");
        QTest::addColumn<QString>("name");
        QTest::addColumn<QString>("password");
        QTest::addColumn<bool>("restricted");
        // karel is added below with type userall, standing for a type other than user and
        // administrator. With rights off even user is unrestricted.
        QTest::newRow("user, rights on") << true << "user" << "tolk" << true;
        QTest::newRow("any other type, rights on") << true << "karel" << "karel-heslo" << true;
        QTest::newRow("administrator, rights on") << true << "admin" << "580247" << false;
        QTest::newRow("user, rights off") << false << "user" << "tolk" << false;
    }
    void rightsFollowTheUserType()
    {
        QFETCH(bool, rightsOn);
        QFETCH(QString, name);
        QFETCH(QString, password);
        QFETCH(bool, restricted);
        TestHome home;
        const AppHome appHome = homeWith(home, rightsOn);
        ScriptedPrompter prompter;
        FakeShell shell;
        ProgramBlock program(appHome, QStringLiteral("kx"), prompter, shell);
        // User management is on, so start stops at the login window.
        QCOMPARE(program.start(), ProgramBlock::Started::Login);
        // Added after start because the database is reached through the program's context.
        UserAccounts::addUser(program.context().db,
                              {QStringLiteral("karel"), QStringLiteral("karel-heslo"), {}, {}, {}, {}, QStringLiteral("userall")},
                              QDateTime::currentDateTime());
        logIn(program, name, password);
        QCOMPARE(program.rights().isRestricted(), restricted);
        MainWindow *main = program.mainWindow();
        // Expected both as the tooltip of refused controls and as the text of the refusal message.
        const QString why = QStringLiteral("Tuto akci smí provést jen administrátor.");

        // The users page.
        SettingsPages *settings = main->settingsPages();
        auto *usersTab = settings->findChild<QWidget *>(QStringLiteral("usersts"));
        // Restricted logins get the users tab disabled with this tooltip, and others get no
        // tooltip.
        QCOMPARE(settings->isTabEnabled(settings->indexOf(usersTab)), !restricted);
        QCOMPARE(settings->tabToolTip(settings->indexOf(usersTab)), restricted ? why : QString());
        // Shared settings can be read, not changed; the language stays each person's own.
        QCOMPARE(settings->findChild<QWidget *>(QStringLiteral("newverchb"))->isEnabled(), !restricted);
        QCOMPARE(settings->findChild<QWidget *>(QStringLiteral("barvytscontent"))->isEnabled(), !restricted);
        QVERIFY(settings->languageSelector()->isEnabled());

        // The SQL page: the command path closes, the list's select stays.
        SqlPage *sql = program.sqlPage();
        auto *run = sql->findChild<QPushButton *>(QStringLiteral("udelejsql"));
        QCOMPARE(run->isEnabled(), !restricted);
        QCOMPARE(run->toolTip(), restricted ? why : QStringLiteral("provést"));
        QVERIFY(sql->findChild<QPushButton *>(QStringLiteral("filtrb"))->isEnabled());
        // One device is inserted after the command is typed, so the count afterwards shows whether
        // the delete ran: 1 when refused, 0 when run.
        sql->sqlmemo()->setPlainText(QStringLiteral("delete from devices"));
        program.context().db.execute(QStringLiteral("insert into devices(devicename) values ('vrtačka')"));
        // The prompter must expect the refusal before the command runs.
        if (restricted)
            prompter.expectMessage();
        sql->runTypedCommand();
        QCOMPARE(deviceCount(program.context().db), restricted ? 1 : 0);
        if (restricted)
            QCOMPARE(prompter.messages().last().text, why);

        // The database tools: disabled, and their shortcuts do nothing.
        for (const char *name : {"novaprazdnadba", "nastavenidba"}) {
            QAction *action = main->action(QString::fromLatin1(name));
            QCOMPARE(action->isEnabled(), !restricted);
            QCOMPARE(action->toolTip() == why, restricted);
        }
        // Allowed logins see a notice from the connection editor, while restricted ones must get
        // no window and no message.
        if (!restricted)
            prompter.expectMessage(); // the connection editor's restart notice
        QCOMPARE(opensAWindow(main->action(QStringLiteral("nastavenidba"))), !restricted);
        // For allowed logins the new-database action asks for a name, and the empty QVariant
        // answers as a cancel.
        if (!restricted)
            prompter.expectInput(QVariant()); // the new database's name: cancelled
        main->action(QStringLiteral("novaprazdnadba"))->trigger();
        // Every expectation scripted for this row must have been used.
        QVERIFY(prompter.scriptDone());
    }

    // A shipped password is changed once, before the main window; the new one then logs in
    // straight away. Cancelling the change logs nobody in.
    void shippedPasswordIsChangedOnce()
    {
        TestHome home;
        const AppHome appHome = homeWith(home, true);
        {
            ScriptedPrompter prompter;
            FakeShell shell;
            ProgramBlock program(appHome, QStringLiteral("kx"), prompter, shell);
            QCOMPARE(program.start(), ProgramBlock::Started::Login);
            program.loginWindow()->jmenole()->setText(QStringLiteral("admin"));
            program.loginWindow()->heslole()->setText(QStringLiteral("580247"));
            program.loginWindow()->logIn();
            QVERIFY(program.passwordChange());
            QTRY_VERIFY(program.passwordChange()->isVisible());
            // Reject is queued so it runs inside the wait below. The spy is created before
            // waiting, so the finished signal is not missed.
            QTimer::singleShot(0, program.passwordChange(), &QDialog::reject);
            QSignalSpy finished(program.passwordChange(), &QDialog::finished);
            QVERIFY(finished.wait());
            // A cancelled change leaves the main window hidden.
            QVERIFY(!program.mainWindow()->isVisible());
        }
        {
            ScriptedPrompter prompter;
            FakeShell shell;
            ProgramBlock program(appHome, QStringLiteral("kx"), prompter, shell);
            QCOMPARE(program.start(), ProgramBlock::Started::Login);
            logIn(program, QStringLiteral("admin"), QStringLiteral("580247"));
            program.mainWindow()->close();
        }
        ScriptedPrompter prompter;
        FakeShell shell;
        ProgramBlock program(appHome, QStringLiteral("kx"), prompter, shell);
        QCOMPARE(program.start(), ProgramBlock::Started::Login);
        program.loginWindow()->jmenole()->setText(QStringLiteral("admin"));
        program.loginWindow()->heslole()->setText(QStringLiteral("new-secret-1"));
        program.loginWindow()->logIn();
        // The new password is not a shipped one, so no change is demanded.
        QVERIFY(!program.passwordChange());
        QTRY_VERIFY(program.mainWindow()->isVisible());
    }

    void newPasswordIsChecked_data()
    {
        QTest::addColumn<QString>("password");
        QTest::addColumn<QString>("again");
        QTest::addColumn<QString>("message");
        QTest::newRow("too short") << "1234567" << "1234567" << "Heslo musí mít alespoň 8 znaků.";
        // The blanks are not counted, leaving 7 characters, which is below the minimum.
        QTest::newRow("blanks do not count") << " 1234567  " << " 1234567  " << "Heslo musí mít alespoň 8 znaků.";
        QTest::newRow("typed differently") << "new-secret-1" << "new-secret-2" << "Hesla se neshodují.";
    }
    void newPasswordIsChecked()
    {
        QFETCH(QString, password);
        QFETCH(QString, again);
        QFETCH(QString, message);
        TestHome home;
        const AppHome appHome = homeWith(home, true);
        ScriptedPrompter prompter;
        FakeShell shell;
        ProgramBlock program(appHome, QStringLiteral("kx"), prompter, shell);
        QCOMPARE(program.start(), ProgramBlock::Started::Login);
        program.loginWindow()->jmenole()->setText(QStringLiteral("user"));
        program.loginWindow()->heslole()->setText(QStringLiteral("tolk"));
        program.loginWindow()->logIn();
        PasswordChangeDialog *change = program.passwordChange();
        QVERIFY(change);
        change->noveheslole()->setText(password);
        change->noveheslo2le()->setText(again);
        // The error must be scripted before the click. Exactly one message of kind Error with the
        // row's text is then required.
        prompter.expectMessage();
        QTest::mouseClick(change->zmenitheslob(), Qt::LeftButton);
        QCOMPARE(prompter.messages().size(), 1);
        QCOMPARE(prompter.messages().at(0).kind, Prompter::Kind::Error);
        QCOMPARE(prompter.messages().at(0).text, message);
        // After a refused change the dialog stays open and the main window stays hidden.
        QVERIFY(change->isVisible());
        QVERIFY(!program.mainWindow()->isVisible());
        // Nothing stored: the shipped password still logs in.
        QCOMPARE(int(LoginCheck::check(program.context().db, QStringLiteral("user"), QStringLiteral("tolk"), {}).outcome),
                 int(LoginCheck::Outcome::Valid));
    }

    // New homes start with rights by type; a home in use before keeps working as it did.
    void rightsSettingDefaults_data()
    {
        // Without the key, the default depends on whether kx.ini already existed: a new home gets
        // rights on, and an older home keeps them off. A stored value always wins.
        QTest::addColumn<bool>("kxIniThere");
        QTest::addColumn<int>("stored"); // -1: extra.ini does not name the key
        QTest::addColumn<bool>("on");
        QTest::newRow("new home") << false << -1 << true;
        QTest::newRow("upgraded home") << true << -1 << false;
        QTest::newRow("turned on by an administrator") << true << 1 << true;
        QTest::newRow("turned off") << false << 0 << false;
    }
    void rightsSettingDefaults()
    {
        QFETCH(bool, kxIniThere);
        QFETCH(int, stored);
        QFETCH(bool, on);
        TestHome home;
        AppHome appHome(home.folder());
        appHome.prepare();
        if (kxIniThere) {
            IniFile kx;
            // An unrelated key is written only so that kx.ini exists.
            kx.writeBool(setup, QStringLiteral("newverchb"), false);
            QVERIFY(kx.save(SettingsModel::kxIniPath(appHome)));
        }
        if (stored >= 0) {
            IniFile extra;
            extra.writeBool(setup, QStringLiteral("rightsbytypechb"), stored == 1);
            QVERIFY(extra.save(SettingsModel::extraIniPath(appHome)));
        }
        {
            ScriptedPrompter prompter;
            FakeShell shell;
            ProgramBlock program(appHome, QStringLiteral("kx"), prompter, shell);
            // kx.ini never enables users here, so the program opens straight to the main window.
            QCOMPARE(program.start(), ProgramBlock::Started::MainWindow);
            // Without a login nobody is told apart.
            QVERIFY(!program.rights().isRestricted());
            auto *box = program.mainWindow()->findChild<QCheckBox *>(QStringLiteral("rightsbytypechb"));
            QVERIFY(box);
            QCOMPARE(box->isChecked(), on);
            QCOMPARE(box->accessibleName(), QStringLiteral("práva podle typu uživatele"));
            // The closed run is expected to have saved extra.ini, which is read back after the
            // scope ends.
            program.mainWindow()->close();
        }
        IniFile extra;
        QVERIFY(extra.load(SettingsModel::extraIniPath(appHome), IniFile::Encoding::BomElseSystem));
        // The fallback is the opposite of the expected value, so the check passes only if the key
        // was actually written with on.
        QCOMPARE(extra.readBool(setup, QStringLiteral("rightsbytypechb"), !on), on);
    }
};

QTEST_MAIN(TestRights)
#include "tst_rights.moc"
