#include "app/ui/programblock.h"
#include "base/privatetemp.h"
#include "base/messagenumbers.h"

#include "base/prompter.h"
#include "app/programstartup.h"
#include "base/shell.h"
#include "app/ui/application.h"
#include "users/ui/loginwindow.h"
#include "users/ui/passwordchangedialog.h"
#include "users/defaultaccounts.h"
#include "users/loginmessages.h"
#include "users/loginthrottle.h"
#include "app/ui/rightsgate.h"
#include "app/ui/mainwindow.h"
#include "app/ui/settingspages.h"
#include "app/ui/restorewindow.h"
#include "app/ui/splashwindow.h"
#include "app/ui/sqlpage.h"
#include "users/ui/userspage.h"
#include "users/useraccounts.h"
#include "db/changefeed.h"
#include "db/databasetools.h"
#include "db/dberror.h"
#include "db/ui/connectiondialog.h"
#include "app/ui/devicelistactions.h"
#include "app/ui/devicenumberlookup.h"
#include "app/ui/planactions.h"
#include "app/ui/firstpaintexit.h"
#include "devices/servicehistorystore.h"
#include "devices/ui/duedashboard.h"
#include "base/gridlayout.h"
#include "base/ui/gridlayoutkeeper.h"
#include "devices/devicestore.h"
#include "app/ui/importentry.h"
#include "attachments/attachmentbinding.h"
#include "devices/liststatement.h"
#include "contacts/contactstore.h"
#include "contacts/ui/addressbookwindow.h"
#include "contacts/ui/contactdetailwindow.h"
#include "import/importstore.h"
#include "users/usersstore.h"
#include "update/selfupdatecopy.h"
#include "update/updateaction.h"
#include "update/updateserver.h"
#include "update/ui/downloadbarprogress.h"
#include "base/jobprogress.h"
#include "app/ui/programprinting.h"
#include "reports/ui/enginepresenter.h"

#include <QAction>
#include <QDateTime>
#include <QCheckBox>
#include <QDialog>
#include <QDir>
#include <QFileInfo>
#include <QApplication>
#include <QLayout>
#include <QPushButton>
#include <QScopeGuard>
#include <QTimer>
#include <exception>
#include <utility>

namespace {
const QString builtInUserType = QStringLiteral("internal buil-in user, login off");
}

ProgramBlock::ProgramBlock(const AppHome &home, const QString &programFile, Prompter &prompter, Shell &shell)
    : m_home(home)
    , m_programFile(programFile)
    , m_prompter(prompter)
    , m_shell(shell)
    , m_languages(home.languageFolder(), m_lexicon)
    , m_db(home.folder())
    , m_context{m_home, m_prompter, m_shell, m_lexicon, m_languages, m_settings, m_db, m_globals}
    , m_bootstrap(m_home, m_db, m_prompter, m_lexicon)
{
    // After a failed connection at start the editor opens without the restart notice: the
    // start-up goes on with the new settings at once.
    m_bootstrap.setConnectionEditor([this] { editConnection(false); });
}

ProgramBlock::~ProgramBlock()
{
    // Windows first: they hold statements on the connection.
    m_login.reset();
    m_main.reset();
    m_enginePresenter.reset();
    m_splash.reset();
}

void ProgramBlock::editConnection(bool restartNotice)
{
    ConnectionDialog dialog(m_bootstrap.udlPath(), m_prompter, m_lexicon, m_main.get());
    dialog.setRestartNotice(restartNotice);
    dialog.applyCaptions(m_languages);
    dialog.exec();
}

ProgramBlock::Started ProgramBlock::start()
{
    m_splash = std::make_unique<SplashWindow>();
    m_splash->show();
    QApplication::processEvents();
    FirstPaintExit::mark("splash");

    if (ProgramStartup::isSelfUpdateCopy(m_programFile)) {
        // The self-update copy replaces the program and ends; nothing else runs.
        m_splash.reset();
        runSelfUpdateCopy();
        return Started::Ended;
    }

    m_startup = std::make_unique<ProgramStartup>(m_context, m_bootstrap, *m_mirror, m_update);
    m_main = std::make_unique<MainWindow>(m_context);
    FirstPaintExit::mark("main window");
    bool ok = false;
    try {
        ok = creationHandler();
    } catch (...) {
        // An error in a start-up step is shown and stops the start-up there.
        Application::showError(m_prompter, m_lexicon, std::current_exception());
        ok = false;
    }
    m_splash->hide();
    m_splash.reset();
    if (!ok) {
        m_exitCode = 1;
        m_main.reset();
        return Started::Ended;
    }

    connect(m_main.get(), &MainWindow::aboutToCloseWindow, this, &ProgramBlock::closeHandler);

    // The import window; the main window opens it on its device list ("kx"), the address
    // book on its own columns ("adresar").
    m_importWindow = new ImportWindow(m_context, m_main.get());
    if (QAction *csv = m_main->action(QStringLiteral("importcsva"))) {
        csv->setEnabled(true);
        connect(csv, &QAction::triggered, this, [this] {
            m_importWindow->openFor(ImportTarget::Devices, deviceImportFields(*m_deviceList->grid(), m_lexicon));
        });
    }

    // The login window: asked for when user management is on, else the main window at once.
    if (SettingsModel::loginUsersSwitch(SettingsModel::kxIniPath(m_home))) {
        m_login = std::make_unique<LoginWindow>(m_db, m_prompter, m_lexicon, m_globals);
        m_login->applyCaptions(m_languages);
        LoginCheck::Policy policy;
        policy.defaults = UsersStore::of(m_db).defaultAccounts();
        policy.installation = LoginLog::installationName(m_home.folder());
        m_login->setPolicy(policy);
        connect(m_login.get(), &LoginWindow::loginSucceeded, this, [this](const SessionState &globals) {
            loggedIn(globals, m_login->mustChangePassword());
        });
        connect(m_login.get(), &LoginWindow::loginFailed, this, [this] {
            m_exitCode = 0;
            QApplication::exit(0);
        });
        m_login->open();
        return Started::Login;
    }
    m_globals = sessionFor(m_db, QStringLiteral("admin"), m_globals);
    m_globals.userType = builtInUserType;
    showAfterLogin();
    return Started::MainWindow;
}

void ProgramBlock::loggedIn(const SessionState &globals, bool mustChangePassword)
{
    m_globals = globals;
    m_rights = UserRights::forLogin(true, m_settings.boolValue(QStringLiteral("setup"), QStringLiteral("rightsbytypechb")),
                                    m_globals.userType);
    RightsGate::apply(m_rights, *m_main, m_sqlPage, m_lexicon.text(LoginMessage::AdministratorsOnly));
    if (!mustChangePassword) {
        showAfterLogin();
        return;
    }
    // A shipped password is replaced before anything else: cancelling logs nobody in.
    m_passwordChange = new PasswordChangeDialog(UsersStore::of(m_db), m_prompter, m_lexicon, m_globals);
    m_passwordChange->setAttribute(Qt::WA_DeleteOnClose);
    m_passwordChange->applyCaptions(m_languages);
    connect(m_passwordChange, &QDialog::finished, this, [this](int result) {
        if (result == QDialog::Accepted) {
            showAfterLogin();
            return;
        }
        m_exitCode = 0;
        QApplication::exit(0);
    });
    m_passwordChange->open();
}

bool ProgramBlock::allowed(UserRights::Area area)
{
    if (m_rights.may(area))
        return true;
    m_prompter.error(m_lexicon.text(Message::ErrorCaption), m_lexicon.text(LoginMessage::AdministratorsOnly));
    return false;
}

// What the address book offers from other parts of the program: the import into it, and the
// client card print of its detail window.
void ProgramBlock::connectAddressBook()
{
    AddressBookWindow *book = m_addressBook ? m_addressBook->window() : nullptr;
    if (!book)
        return;
    if (QAction *import = book->action(QStringLiteral("importadra"))) {
        import->setEnabled(true);
        connect(import, &QAction::triggered, this, [this, book] {
            m_importWindow->openFor(ImportTarget::Contacts, contactImportFields(*book, m_lexicon));
        });
    }
    connect(&ImportStore::of(m_db), &ImportStore::rowsImported, this, [this](ImportTarget target, int) {
        if (target == ImportTarget::Contacts)
            ContactStore::of(m_db).announceChanged();
    });
    if (book->detail() && m_printing)
        book->detail()->setClientCardPrinter([this](qint64 contactid) { m_printing->printClientCard(contactid); });
    if (m_attachments) {
        // Both the list's "přílohy zákazníka" and the detail's button; the caption names the firm.
        book->setAttachmentsOpener([this](qint64 contactid) {
            QString firm;
            if (const std::optional<ContactRecord> record = ContactStore::of(m_db).load(contactid))
                firm = record->firm;
            m_attachments->openAttachments(AttachmentBinding::Contact, contactid, firm);
        });
        m_attachments->setContactFilterHandler([book](const ListStatement &statement) { book->setStatement(statement); });
        m_attachments->setContactClosedHandler([book](qint64) { book->updateRowStatus(); });
    }
}

bool ProgramBlock::creationHandler()
{
    m_splash->setProgress(10);
    m_startup->clearLeftovers(m_programFile);
    m_startup->prepareFoldersAndLanguage();
    FirstPaintExit::mark("language");
    if (!m_startup->openDatabase())
        return false;
    m_splash->setProgress(20);
    FirstPaintExit::mark("database");
    if (!m_startup->restoreFromDatabase())
        return false;
    m_startup->loadSettingsAndUpgrade();
    UsersStore::of(m_db).setDefaultAccounts(loadDefaultAccounts(SettingsModel::extraIniPath(m_home)));
    // The splash shows the index being built, which happens once at the upgrade.
    class SplashProgress : public JobProgress
    {
    public:
        explicit SplashProgress(SplashWindow &splash) : m_splash(splash) {}

    protected:
        void shown(bool) override
        {
            if (total() <= 0)
                return;
            if (m_splash.statusText().isEmpty())
                m_splash.setStatusText(what() + QStringLiteral("…"));
            m_splash.setProgress(20 + int(done() * 10 / total()));
            QApplication::processEvents(QEventLoop::ExcludeUserInputEvents);
        }

    private:
        SplashWindow &m_splash;
    } splashProgress(*m_splash);
    m_searchIndexNotice = m_startup->prepareSearchIndex(&splashProgress);
    m_splash->setStatusText(QString());
    FirstPaintExit::mark("settings and schema");
    m_splash->setProgress(30);
    buildPages();
    FirstPaintExit::mark("pages");
    m_main->settingsPages()->load(m_settings);
    m_deviceList->start();
    FirstPaintExit::mark("device list");
    m_addressBook->start();
    FirstPaintExit::mark("address book");
    // The lists follow what other installations on the same database commit.
    ChangeFeed::of(m_db).start();
    m_splash->setProgress(50);
    m_splash->setProgress(70);
    m_startup->prepareReportFolders();
    // Printing: the report engine's windows unless a test records instead.
    if (!m_presenter) {
        m_enginePresenter = std::make_unique<EnginePresenter>(m_context, m_main.get());
        m_presenter = m_enginePresenter.get();
    }
    m_printing = new ProgramPrinting(m_context, *m_main, *m_deviceList, *m_presenter, &EnginePresenter::isTemplate, this);
    m_printing->start();
    FirstPaintExit::mark("reports");
    connectAddressBook();
    m_splash->setProgress(90);
    m_main->setSqlPageShown(false);
    m_main->setDatabaseCaption(m_startup->databaseName());
    connect(&m_db, &Database::databaseSwitched, m_main.get(), &MainWindow::setDatabaseCaption);
    m_main->retranslate();
    m_update.showStatus = [this](const QString &text) { m_main->setStatusText(text); };
    m_startup->startUpdateCheck(m_programFile);
    FirstPaintExit::mark("update check");
    m_splash->setProgress(100);
    return true;
}

void ProgramBlock::buildPages()
{
    // The switch of user management sits above the users editor on the same page.
    const QString designCaption = QStringLiteral("zapnout správu uživatelů");
    m_languages.registerCaption(QStringLiteral("TForm1.userschb.text"), designCaption);
    auto *usersSwitch = new QCheckBox(m_languages.caption(QStringLiteral("TForm1.userschb.text"), designCaption));
    usersSwitch->setObjectName(QStringLiteral("userschb"));
    usersSwitch->setAccessibleName(usersSwitch->text().remove(u'&'));
    m_main->settingsPages()->usersPage()->layout()->addWidget(usersSwitch);
    // Beside it, whether the user type grants rights; both take effect at the next start.
    const QString rightsCaption = QStringLiteral("práva podle typu uživatele");
    m_languages.registerCaption(QStringLiteral("TForm1.rightsbytypechb.text"), rightsCaption);
    auto *rightsSwitch = new QCheckBox(m_languages.caption(QStringLiteral("TForm1.rightsbytypechb.text"), rightsCaption));
    rightsSwitch->setObjectName(QStringLiteral("rightsbytypechb"));
    rightsSwitch->setAccessibleName(rightsSwitch->text().remove(u'&'));
    m_main->settingsPages()->usersPage()->layout()->addWidget(rightsSwitch);

    m_usersPage = new UsersPage(m_db, m_prompter, m_lexicon);
    m_usersPage->keepLayoutIn(GridLayoutStore::defaultPath(m_home.folder()));
    m_usersPage->applyCaptions(m_languages);
    connect(&m_languages, &LanguageEngine::currentLanguageChanged, m_usersPage,
            [this] { m_usersPage->applyCaptions(m_languages); });
    m_main->settingsPages()->usersPage()->layout()->addWidget(m_usersPage);
    connect(m_usersPage, &UsersPage::statusText, m_main.get(), &MainWindow::setStatusText);
    m_usersPage->refresh();
    // The users page greets with its hint (message 54) whenever it comes into view.
    const auto showUsersHint = [this] {
        SettingsPages *pages = m_main->settingsPages();
        const auto shows = [](QWidget *tab, QWidget *inner) { return tab && (tab == inner || tab->isAncestorOf(inner)); };
        if (m_usersPage && shows(pages->currentWidget(), pages->usersPage())
            && shows(m_main->pageControl()->currentWidget(), pages))
            m_usersPage->pageShown();
    };
    connect(m_main->settingsPages(), &QTabWidget::currentChanged, this, showUsersHint);
    connect(m_main->pageControl(), &QTabWidget::currentChanged, this, showUsersHint);

    m_deviceList = new DeviceListActions(m_context, *m_main, this);
    m_addressBook = new AddressBookWiring(m_context, *m_main, *m_deviceList, this);
    // The two attachment windows (Tdeviceatf, Tprilohyzakaznikf) and what opens them.
    m_attachments = new AttachmentActions(m_context, *m_main, *m_deviceList, this);
    // Ctrl+G: a scanned or typed device number opens exactly that device's card.
    new DeviceNumberLookup(m_context, *m_main, *m_deviceList->card(), this);
    // Service plans: the card's plans page, the quick reading and recording a service.
    new PlanActions(m_context, *m_main, *m_deviceList->grid(), *m_deviceList->card(), this);
    // The due dashboard, the page beside the list: a chosen week becomes the list's statement.
    auto *dashboard = new DueDashboard(m_context);
    m_main->pageControl()->insertTab(1, dashboard, m_lexicon.text(HistoryMessage::DevicesDue));
    connect(dashboard, &DueDashboard::weekChosen, this, [this](const QString &statement) {
        m_deviceList->useStatement(statement);
        m_main->pageControl()->setCurrentWidget(m_main->devicePage());
    });

    m_sqlPage = new SqlPage(m_db, m_prompter, m_lexicon);
    m_sqlPage->applyCaptions(m_languages);
    connect(&m_languages, &LanguageEngine::currentLanguageChanged, m_sqlPage,
            [this] { m_sqlPage->applyCaptions(m_languages); });
    m_main->sqlPage()->layout()->addWidget(m_sqlPage);
    m_sqlPage->setFilterHandler([this](const QString &statement) { m_deviceList->useStatement(statement); });
    // A typed command may have changed any table: every view reads again.
    m_sqlPage->setRefreshHandler([this] {
        DeviceStore::of(m_db).announceChanged();
        UsersStore::of(m_db).announceChanged();
    });

    const auto enable = [this](const char *name, auto handler) {
        if (QAction *a = m_main->action(QString::fromLatin1(name))) {
            a->setEnabled(true);
            connect(a, &QAction::triggered, this, handler);
        }
    };
    enable("infoodba", [this] { DatabaseTools(m_db, m_prompter, m_lexicon).showDatabaseInformation(); });
    enable("osqlserverua", [this] { DatabaseTools(m_db, m_prompter, m_lexicon).showServerInformation(); });
    enable("novaprazdnadba", [this] {
        if (allowed(UserRights::Area::DatabaseTools))
            DatabaseTools(m_db, m_prompter, m_lexicon).createEmptyDatabase(m_bootstrap);
    });
    enable("nastavenidba", [this] {
        if (allowed(UserRights::Area::Connection))
            editConnection(true);
    });
    enable("obnovitzezalohya", [this] {
        if (!allowed(UserRights::Area::DatabaseTools))
            return;
        auto *window = new RestoreWindow(m_context, m_main.get());
        window->setAttribute(Qt::WA_DeleteOnClose);
        window->open();
    });
    enable("updatea", [this] { runUpdate(); });
}

void ProgramBlock::runUpdate()
{
    UpdateServer server(UpdateSettings::from(m_settings));
    if (m_internetConnected)
        server.internetConnected = m_internetConnected;
    UpdateAction update(server, m_prompter, m_lexicon, m_shell, *m_starter);
    update.showStatus = [this](const QString &text) { m_main->setStatusText(text); };
    // The bar and its cancel button show while a file downloads.
    DownloadBarProgress progress(m_main->progressBar(), m_main->progressCancelButton());
    update.progress = &progress;
    UpdateAction::Context context;
    context.programFile = m_programFile;
    context.runningVersion = runningProgramVersion(m_programFile);
    context.languageCode = m_languages.currentCode();
    context.company = m_settings.textValue(QStringLiteral("firma"), QStringLiteral("nazevfirmyle"));
    context.copyArguments = {QStringLiteral("--home"), m_home.folder()};
    context.processId = QCoreApplication::applicationPid();
    if (update.run(context) == UpdateAction::Outcome::Restarting) {
        // The normal close writes the settings; the copy waits for this process to end.
        m_handingOverToUpdate = true;
        m_main->close();
    }
}

void ProgramBlock::runSelfUpdateCopy()
{
    // The language first, so that a failure is told in it.
    ProgramStartup(m_context, m_bootstrap, *m_mirror, m_update).prepareFoldersAndLanguage();
    SelfUpdateCopy copy(m_prompter, m_lexicon, *m_starter);
    const qint64 parent = qEnvironmentVariable(qPrintable(parentProcessVariable())).toLongLong();
    m_exitCode = copy.run(m_programFile, parent, {QStringLiteral("--home"), m_home.folder()}) ? 0 : 1;
}

void ProgramBlock::showAfterLogin()
{
    // Timing the start-up: the program ends once the list has been painted.
    if (FirstPaintExit::wanted() && m_deviceList)
        FirstPaintExit::watch(m_deviceList->grid()->viewport());
    m_main->show();
    FirstPaintExit::mark("shown");
    m_deviceList->followCurrentDevice();
    m_main->raise();
    m_main->activateWindow();
    // Said once: what the last close's backup could not do, and that the server gives no
    // search index.
    const QString backupFailure = m_startup->takeBackupFailure();
    if (!backupFailure.isEmpty())
        m_prompter.message(Prompter::Kind::Warning, m_lexicon(Message::WarningCaption), backupFailure);
    if (!m_searchIndexNotice.isEmpty())
        m_prompter.message(Prompter::Kind::Information, m_lexicon(Message::InformationCaption), m_searchIndexNotice);
    if (!m_startFile.isEmpty())
        QTimer::singleShot(0, this, [this] { openFile(std::exchange(m_startFile, QString())); });
}

void ProgramBlock::openFile(const QString &path)
{
    constexpr int cannotOpenFile = 214; // "Soubor %1 program otevřít neumí: ..."
    const QString suffix = QFileInfo(path).suffix().toLower();
    if (suffix == QLatin1String("csv") && m_importWindow && m_deviceList) {
        m_importWindow->openFor(ImportTarget::Devices, deviceImportFields(*m_deviceList->grid(), m_lexicon));
        m_importWindow->loadFile(path);
    } else if (suffix == QLatin1String("fr3") && m_printing) {
        m_printing->actions().editTemplate(path);
    } else {
        m_prompter.error(m_lexicon(Message::ErrorCaption), m_lexicon(cannotOpenFile).arg(QDir::toNativeSeparators(path)));
    }
}

void ProgramBlock::closeHandler()
{
    if (m_closed)
        return;
    m_closed = true;
    if (!m_handingOverToUpdate)
        m_startup->removeLeftoverSelfUpdate(m_programFile);
    if (m_deviceList)
        m_deviceList->grid()->saveLayout();
    if (GridLayoutKeeper *layout = m_usersPage ? m_usersPage->layoutKeeper() : nullptr)
        layout->save();
    if (m_login)
        m_login->hide();
    m_main->settingsPages()->store(m_settings);
    QString error;
    if (!m_startup->writeSettings(&error))
        m_prompter.message(Prompter::Kind::Error, m_lexicon(Message::ErrorCaption), error);
    m_startup->stopUpdateCheck();
    // A failure to store is shown; the settings written above stay written.
    try {
        m_startup->storeToDatabase();
    } catch (...) {
        Application::showError(m_prompter, m_lexicon, std::current_exception());
    }
    // The copies of attachments, the preview's e-mail hand-off and the log view are done with.
    PrivateTemp::removeOwn();
}

int ProgramBlock::run()
{
    if (start() == Started::Ended)
        return m_exitCode;
    const int code = QApplication::exec();
    // The window is gone: a copy of a large database keeps nobody waiting for it.
    if (m_startup && m_closed && !m_handingOverToUpdate) {
        try {
            m_startup->backupAfterClose(QDateTime::currentDateTime());
        } catch (...) {
        }
    }
    return code;
}
