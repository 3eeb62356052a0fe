#pragma once

#include "base/apphome.h"
#include "base/appcontext.h"
#include "app/updatecheck.h"
#include "reports/foldermirror.h"
#include "base/sessionstate.h"
#include "base/languageengine.h"
#include "base/lexicon.h"
#include "base/settingsmodel.h"
#include "db/bootstrap.h"
#include "db/database.h"
#include "reports/databasefoldermirror.h"
#include "app/serverupdatecheck.h"
#include "update/programstarter.h"
#include "users/userrights.h"

#include <QObject>
#include <QPointer>
#include <memory>

#include "app/ui/sqlpage.h"
#include "users/ui/userspage.h"
#include "users/ui/passwordchangedialog.h"
#include "app/ui/devicelistactions.h"
#include "import/ui/importwindow.h"
#include "app/ui/addressbookwiring.h"
#include "app/ui/programprinting.h"
#include "app/ui/attachmentactions.h"

class MainWindow;
class Prompter;
class ProgramStartup;
class Shell;
class SplashWindow;
class LoginWindow;

// The program block: the splash, the shared objects, the main window with its creation
// handler, the login, and the close handler. run() is what main() calls; tests call start()
// and drive the windows themselves.
class ProgramBlock : public QObject
{
    Q_OBJECT
public:
    // `prompter` and `shell` are the real ones in the program and doubles in tests.
    ProgramBlock(const AppHome &home, const QString &programFile, Prompter &prompter, Shell &shell);
    ~ProgramBlock() override;

    enum class Started { MainWindow, Login, Ended };
    // Everything up to the first window the user sees. Ended: the program ends (the reason
    // has been shown); the exit code is then exitCode().
    Started start();
    int exitCode() const { return m_exitCode; }
    // start(), then the message loop.
    int run();

    MainWindow *mainWindow() const { return m_main.get(); }
    LoginWindow *loginWindow() const { return m_login.get(); }
    // Open after a login with a shipped default password, until the new one is stored.
    PasswordChangeDialog *passwordChange() const { return m_passwordChange; }
    const UserRights &rights() const { return m_rights; }
    UsersPage *usersPage() const { return m_usersPage; }
    SqlPage *sqlPage() const { return m_sqlPage; }
    DeviceListActions *deviceList() const { return m_deviceList; }
    ImportWindow *importWindow() const { return m_importWindow; }
    AddressBookWiring *addressBook() const { return m_addressBook; }
    AttachmentActions *attachments() const { return m_attachments; }
    AppContext &context() { return m_context; }
    ProgramStartup &steps() { return *m_startup; }

    // Replaces the folder mirroring and update check (the tests' spies).
    void setFolderMirror(FolderMirror *mirror) { m_mirror = mirror; }
    // Replace how the update starts programs and whether the system counts as online (tests).
    void setUpdateHooks(ProgramStarter *starter, const std::function<bool()> &internetConnected)
    {
        m_starter = starter ? starter : &m_directStarter;
        m_internetConnected = internetConnected;
        m_update.internetConnected = internetConnected;
    }
    UpdateCheck &updateCheck() { return m_update; }
    // Printing: the "sestavy" menu, the card and client card prints. Before start(), tests may
    // replace the report engine's windows with a recorder.
    ProgramPrinting *printing() const { return m_printing; }

    // A file to open once the main window shows (kx FILE): a CSV file in the device import,
    // a report template in the designer. Set before run().
    void setStartFile(const QString &path) { m_startFile = path; }
    // Opens such a file now; anything else is refused with message 214.
    void openFile(const QString &path);
    void setReportPresenter(ReportPresenter *presenter) { m_presenter = presenter; }

private:
    bool creationHandler();
    void connectAddressBook();
    void buildPages();
    void loggedIn(const SessionState &globals, bool mustChangePassword);
    void showAfterLogin();
    // Whether the person logged in may enter `area`; says why not when they may not.
    bool allowed(UserRights::Area area);
    void closeHandler();
    void editConnection(bool restartNotice);
    void runUpdate();
    void runSelfUpdateCopy();

    AppHome m_home;
    QString m_programFile;
    Prompter &m_prompter;
    Shell &m_shell;
    Lexicon m_lexicon;
    LanguageEngine m_languages;
    SettingsModel m_settings;
    Database m_db;
    SessionState m_globals;
    AppContext m_context;
    DatabaseBootstrap m_bootstrap;
    DatabaseFolderMirror m_databaseMirror{m_db, m_home};
    FolderMirror *m_mirror = &m_databaseMirror;
    ServerUpdateCheck m_update{m_context, m_programFile};
    DirectProgramStarter m_directStarter;
    ProgramStarter *m_starter = &m_directStarter;
    std::function<bool()> m_internetConnected;
    bool m_handingOverToUpdate = false; // the self-update copy runs: its file must stay
    std::unique_ptr<ProgramStartup> m_startup;
    std::unique_ptr<SplashWindow> m_splash;
    std::unique_ptr<MainWindow> m_main;
    std::unique_ptr<LoginWindow> m_login;
    QPointer<PasswordChangeDialog> m_passwordChange;
    UserRights m_rights;
    QPointer<UsersPage> m_usersPage;
    QPointer<SqlPage> m_sqlPage;
    QPointer<DeviceListActions> m_deviceList;
    QPointer<ImportWindow> m_importWindow;
    QPointer<AddressBookWiring> m_addressBook;
    std::unique_ptr<ReportPresenter> m_enginePresenter;
    ReportPresenter *m_presenter = nullptr;
    QPointer<ProgramPrinting> m_printing;
    QPointer<AttachmentActions> m_attachments;
    int m_exitCode = 0;
    bool m_closed = false;
    QString m_searchIndexNotice; // said once after the window shows
    QString m_startFile;
};
