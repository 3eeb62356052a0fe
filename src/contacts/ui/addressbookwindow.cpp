/*
 * Builds and runs the address book dialog: a menu bar, a tool bar and a grid of contacts over a
 * ContactListModel, plus a settings tab, a progress bar and a status bar. Each command is a named
 * QAction whose caption CaptionSet keeps in the current language. Every change to the list goes
 * through setStatement, which hands a ListStatement to the model, restores the saved column layout
 * and makes the first row current; refreshKeepingPosition reruns the current statement and returns
 * to the contact that was current. Contacts are created and edited in one ContactDetailWindow, and
 * deletes and owner links go through ContactOperations and ContactStore. The device side and the
 * attachments opener are optional callbacks whose commands stay disabled until they are set, and
 * the caller given to showFor decides what the owner command does.
 */
#include "contacts/ui/addressbookwindow.h"

#include "base/appcontext.h"
#include "base/apphome.h"
#include "base/gridlayout.h"
#include "base/languageengine.h"
#include "base/lexicon.h"
#include "base/messagenumbers.h"
#include "base/prompter.h"
#include "base/settingsmodel.h"
#include "base/shell.h"
#include "base/textutils.h"
#include "base/ui/quietrefresh.h"
#include "base/ui/captionset.h"
#include "base/ui/progressdialog.h"
#include "base/ui/colourswatch.h"
#include "base/ui/gridlayoutkeeper.h"
#include "contacts/contactcolumns.h"
#include "contacts/contactfilters.h"
#include "contacts/contactlistmodel.h"
#include "contacts/contactmessaging.h"
#include "contacts/contactoperations.h"
#include "contacts/contactstore.h"
#include "contacts/ui/blacklistdelegate.h"
#include "contacts/ui/contactdetailwindow.h"
#include "db/changefeed.h"
#include "db/database.h"
#include "db/dberror.h"
#include "db/titlesort.h"
#include "devices/devicelistexport.h"
#include "devices/devicesearch.h"

#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QFileInfo>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QIcon>
#include <QKeyEvent>
#include <QLabel>
#include <QMenu>
#include <QMenuBar>
#include <QProgressBar>
#include <QStatusBar>
#include <QTabWidget>
#include <QTableView>
#include <QTimer>
#include <QToolBar>
#include <QVBoxLayout>
#include <tuple>

namespace {
// Captions in this file are UTF-8 literals; cs turns them into QString so the accented letters
// come through intact.
QString cs(const char *text) { return QString::fromUtf8(text); }
// Least row height in pixels: the grid takes the larger of this and the font height plus 2.
constexpr int gridRowHeight = 17;
// The width the header gives new sections, and the width the default-width command sets again.
constexpr int defaultWidth = 80;
// The caller name compared in showFor and assignOwner: with it, choosing a contact fills the card
// through the device side instead of assigning a device owner.
const QString cardCaller = QStringLiteral("vlastnikzb");

// Icons come from the resource folder :/icons as SVG files, named by the icon name given with each
// command.
QIcon icon(const QString &name)
{
    return QIcon(QStringLiteral(":/icons/%1.svg").arg(name));
}
} // namespace

// The store comes from ContactStore::of for the context's database; build then creates every
// widget at once.
AddressBookWindow::AddressBookWindow(AppContext &context, QWidget *parent)
    : QDialog(parent), m_ctx(context), m_store(ContactStore::of(context.db))
{
    // build reads this name back as the key of the window title's caption, and the same literal
    // names the layout section of the grid.
    setObjectName(QStringLiteral("Tadresarf"));
    build();
}

AddressBookWindow::~AddressBookWindow()
{
    // Lets the layout keeper write what it still holds as pending before the grid is destroyed
    // with the window.
    m_layout->savePending();
}

// Every command is a QAction owned by the window and filed in m_actions under its object name;
// action(name) finds it there later. A null icon name leaves the action without an icon, and a
// repeated name replaces the earlier entry.
QAction *AddressBookWindow::makeCommand(const char *name, const char *caption, const char *iconName)
{
    auto *a = new QAction(cs(caption), this);
    a->setObjectName(QString::fromLatin1(name));
    if (iconName)
        a->setIcon(icon(QString::fromLatin1(iconName)));
    m_actions.insert(a->objectName(), a);
    return a;
}

// Creates everything once, in an order that matters: the actions exist before the menus and tool
// bar that list them, the model exists before the layout keeper that asks it for field names, and
// captions are applied only after every captioned widget has been added.
void AddressBookWindow::build()
{
    // CaptionSet ties each widget or action to a caption and a setter, so a language change
    // renames them all; the window title takes the caption through CaptionSet::plain.
    CaptionSet &c = CaptionSet::following(this, QStringLiteral("Tadresarf"), m_ctx.languages);
    c.add(objectName(), cs("adresář"), [this](const QString &text) { setWindowTitle(CaptionSet::plain(text)); });

    // Each entry holds the object name, the caption and the icon name; the object name is the key
    // that action() and the tables below use.
    const std::tuple<const char *, const char *, const char *> commands[] = {
        {"novya", "&nový", "new-device"},
        {"otevritadresua", "otevřít adresu", "open"},
        {"zakaznikdodokladua", "&vložit do dokladu", "insert-owner"},
        {"zarizenikontaktua", "&zařízení kontaktu", nullptr},
        {"prilohazakaznika", "&přílohy", "attachments"},
        {"odstranitzakaa", "&trvale odstranit", nullptr},
        {"exportadrcsv", "&csv", nullptr},
        {"importadra", "&csv", nullptr},
        {"adrkoneca", "&konec", "exit"},
        {"upravitfiltrya", "&upravit/přidat filtry", nullptr},
        {"obnovitfiltra", "obnovit filtr", "default-filter"},
        {"podlevsehoa", "&podle všeho", "search"},
        {"emailadra", "email", "email"},
        {"smsadra", "sms", "sms"},
        {"oznacitvsea", "vybrat všechny adresy", nullptr},
        {"vychozisirkaa", "výchozí šířka sloupců", nullptr},
        {"vybersloupcua", "výběr sloupců", nullptr},
    };
    for (const auto &[name, caption, iconName] : commands)
        c.add(makeCommand(name, caption, iconName), cs(caption));
    action(QStringLiteral("podlevsehoa"))->setShortcut(QKeySequence(Qt::Key_F3));
    action(QStringLiteral("oznacitvsea"))->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_A));
    // The shortcut is added to the dialog itself because this action appears in no menu or tool
    // bar, so it would not otherwise be reachable by key.
    QDialog::addAction(action(QStringLiteral("oznacitvsea")));
    // Attachments and the CSV import come with their own features; until then they wait.
    action(QStringLiteral("prilohazakaznika"))->setEnabled(false);
    action(QStringLiteral("importadra"))->setEnabled(false);
    // The devices command waits for setDeviceSide to provide a showDevicesOf callback.
    action(QStringLiteral("zarizenikontaktua"))->setEnabled(false);

    // Commands that call a method taking no arguments; Qt drops the bool that triggered carries.
    const std::pair<const char *, void (AddressBookWindow::*)()> handlers[] = {
        {"novya", &AddressBookWindow::newContact},
        {"otevritadresua", &AddressBookWindow::openContact},
        {"zakaznikdodokladua", &AddressBookWindow::assignOwner},
        {"zarizenikontaktua", &AddressBookWindow::showDevicesOfContact},
        {"odstranitzakaa", &AddressBookWindow::deleteContacts},
        {"exportadrcsv", &AddressBookWindow::exportCsv},
        {"upravitfiltrya", &AddressBookWindow::editFilterFile},
        {"obnovitfiltra", &AddressBookWindow::restoreDefaultFilter},
        {"podlevsehoa", &AddressBookWindow::search},
        {"emailadra", &AddressBookWindow::sendEmail},
        {"smsadra", &AddressBookWindow::sendSms},
    };
    for (const auto &[name, handler] : handlers)
        connect(action(QString::fromLatin1(name)), &QAction::triggered, this, handler);
    connect(action(QStringLiteral("adrkoneca")), &QAction::triggered, this, [this] { done(QDialog::Rejected); });
    // The attachments command calls whatever opener setAttachmentsOpener stored; with an empty
    // list or no opener it does nothing.
    connect(action(QStringLiteral("prilohazakaznika")), &QAction::triggered, this, [this] {
        if (m_model->rowCount() > 0 && m_openAttachments)
            m_openAttachments(currentContactId());
    });

    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    // buildMenus sets the menu bar on this layout, so the layout has to exist first.
    buildMenus();
    c.add(m_filterMenu, cs("&filtry"));
    // Menus are captioned by their object names after buildMenus has made them; the filter menu is
    // captioned just above and is absent from the table.
    for (QMenu *menu : findChildren<QMenu *>()) {
        static const QHash<QString, const char *> headings{
            {QStringLiteral("adresya"), "&adresy"},       {QStringLiteral("nastrojea"), "&nástroje"},
            {QStringLiteral("vyhledavania"), "&vyhledávání"}, {QStringLiteral("exportadra"), "&export"},
            {QStringLiteral("importa"), "&import"}};
        if (const char *heading = headings.value(menu->objectName()))
            c.add(menu, cs(heading));
    }
    auto *holder = new QWidget(this);
    buildToolBar(holder);
    layout->addWidget(holder);

    m_pages = new QTabWidget(this);
    m_pages->setObjectName(QStringLiteral("adresarpc"));
    auto *listPage = new QWidget(m_pages);
    listPage->setObjectName(QStringLiteral("seznamadrests"));
    auto *listLayout = new QVBoxLayout(listPage);
    listLayout->setContentsMargins(0, 0, 0, 0);
    // Tabs are added with empty text; CaptionSet fills the text in.
    m_pages->addTab(listPage, QString());
    c.addTab(m_pages, listPage, cs("seznam  adres"));

    m_grid = new QTableView(listPage);
    m_grid->setObjectName(QStringLiteral("adresarjvdbgrid"));
    m_model = new ContactListModel(m_ctx.db, m_ctx.lexicon, this);
    m_grid->setModel(m_model);
    // The delegate reads the colour through the lambda, so the value that start later stores in
    // m_blacklistColour reaches it without a new delegate.
    m_grid->setItemDelegate(new BlacklistDelegate([this] { return m_blacklistColour; }, m_grid));
    // Nothing is edited in the grid; a double click or Enter opens the detail window instead.
    m_grid->setEditTriggers(QAbstractItemView::NoEditTriggers);
    m_grid->setSelectionBehavior(QAbstractItemView::SelectRows);
    m_grid->setWordWrap(false);
    // With a font 13 px high, the row height is max(17, 15) = 17; with a font 20 px high, it
    // becomes 22.
    const int height = qMax(gridRowHeight, m_grid->fontMetrics().height() + 2);
    m_grid->verticalHeader()->setSectionResizeMode(QHeaderView::Fixed);
    m_grid->verticalHeader()->setDefaultSectionSize(height);
    m_grid->verticalHeader()->setMinimumSectionSize(height);
    m_grid->verticalHeader()->hide();
    QHeaderView *header = m_grid->horizontalHeader();
    header->setMinimumHeight(height);
    header->setSectionsMovable(true);
    header->setSectionsClickable(true);
    header->setDefaultSectionSize(defaultWidth);
    header->setHighlightSections(false);
    listLayout->addWidget(m_grid);
    c.add(m_grid->objectName(), cs("seznam adres"),
          [this](const QString &text) { m_grid->setAccessibleName(CaptionSet::plain(text)); }, QStringLiteral("hint"));

    // Keeps column order, widths and visibility in a file under the home folder, keyed by the
    // window and grid names. Field names are taken from the model when they are needed, and each
    // caption comes from ContactColumns in the current lexicon.
    m_layout = new GridLayoutKeeper(
        *m_grid,
        GridLayoutStore(GridLayoutStore::defaultPath(m_ctx.home.folder()), QStringLiteral("Tadresarf"),
                        m_grid->objectName()),
        {[this] { return m_model->fieldNames(); }, ContactColumns::catalogue(),
         [this](const QString &field) { return ContactColumns::caption(field, m_ctx.lexicon); }},
        m_ctx.prompter, m_ctx.lexicon);
    m_grid->setContextMenuPolicy(Qt::ActionsContextMenu);
    m_grid->addActions({action(QStringLiteral("vychozisirkaa")), action(QStringLiteral("vybersloupcua"))});
    connect(action(QStringLiteral("vychozisirkaa")), &QAction::triggered, this, [this] { m_layout->setWidths(defaultWidth); });
    connect(action(QStringLiteral("vybersloupcua")), &QAction::triggered, this, [this] { m_layout->chooseColumns(); });
    connect(action(QStringLiteral("oznacitvsea")), &QAction::triggered, m_grid, &QTableView::selectAll);
    // A click on a column title sorts by that column; a click in the grid updates the status bar
    // and the icons.
    connect(header, &QHeaderView::sectionClicked, this, &AddressBookWindow::sortByColumn);
    connect(m_grid, &QTableView::clicked, this, &AddressBookWindow::updateRowStatus);
    connect(m_grid, &QTableView::doubleClicked, this, &AddressBookWindow::openContact);
    // The filter handles keys on the grid that the view itself would not act on.
    m_grid->installEventFilter(this);

    // The settings tab: what kx.ini says of the blacklist colour and of multi-select.
    auto *settingsPage = new QTabWidget(m_pages);
    settingsPage->setObjectName(QStringLiteral("nastavenipc"));
    m_pages->addTab(settingsPage, QString());
    c.addTab(m_pages, settingsPage, cs("nastavení"));
    auto *visibility = new QWidget(settingsPage);
    visibility->setObjectName(QStringLiteral("viditelnostts"));
    settingsPage->addTab(visibility, QString());
    c.addTab(settingsPage, visibility, cs("viditelnost polí"));
    auto *other = new QWidget(settingsPage);
    other->setObjectName(QStringLiteral("ostatnits"));
    settingsPage->addTab(other, QString());
    c.addTab(settingsPage, other, cs("ostatní"));
    auto *otherLayout = new QVBoxLayout(other);
    auto *swatchRow = new QHBoxLayout;
    m_swatch = new ColourSwatch(m_ctx.prompter, other);
    m_swatch->setObjectName(QStringLiteral("blacklists"));
    m_swatch->setEnabled(false); // shows the colour read at start; it is set in kx.ini
    auto *swatchLabel = new QLabel(other);
    swatchLabel->setObjectName(QStringLiteral("blacklistsl"));
    // The label is the swatch's buddy, so its mnemonic focuses the swatch.
    swatchLabel->setBuddy(m_swatch);
    c.add(swatchLabel, cs("barva fontu zákazníka na černé listině"));
    swatchRow->addWidget(m_swatch);
    swatchRow->addWidget(swatchLabel, 1);
    otherLayout->addLayout(swatchRow);
    m_multiselect = new QCheckBox(other);
    m_multiselect->setObjectName(QStringLiteral("multiselectchb"));
    c.add(m_multiselect, QStringLiteral("multiselect"));
    // A toggle changes the selection mode at once.
    connect(m_multiselect, &QCheckBox::toggled, this, &AddressBookWindow::applySelectionMode);
    otherLayout->addWidget(m_multiselect);
    otherLayout->addStretch(1);
    layout->addWidget(m_pages, 1);

    // The bar is shared by the several-contact delete and the CSV export, and each sets it back to
    // 0 when done.
    m_progress = new QProgressBar(this);
    m_progress->setObjectName(QStringLiteral("adresarpb"));
    m_progress->setTextVisible(false);
    m_progress->setMaximumHeight(14);
    m_progress->setValue(0);
    c.addHint(m_progress, cs("průběh"));
    layout->addWidget(m_progress);
    m_status = new QStatusBar(this);
    m_status->setObjectName(QStringLiteral("adresarsb"));
    m_status->setSizeGripEnabled(false);
    layout->addWidget(m_status);

    // One detail window serves both new and existing contacts; when it closes, its contact becomes
    // current, provided the current statement lists it.
    m_detail = new ContactDetailWindow(m_ctx, this);
    connect(m_detail, &ContactDetailWindow::closedOn, this, [this](qint64 id) { selectContact(id); });

    // Whoever changed contacts, the list reads again where it stood.
    connect(&m_store, &ContactStore::contactsChanged, this, [this] {
        // m_ownChange is set while this window deletes, because deleteContacts reloads the list
        // itself when it finishes; a model that is not open stays closed.
        if (!m_ownChange && m_model->isOpen())
            refreshKeepingPosition();
    });
    // Another installation's changes come when the person is not in the middle of something.
    auto *quiet = new QuietRefresh(this, [this] {
        // The database may have closed by the time the quiet moment arrives.
        if (m_ctx.db.isOpen() && m_model->isOpen())
            refreshKeepingPosition();
    });
    // An empty topic list means any table may have changed.
    connect(&ChangeFeed::of(m_ctx.db), &ChangeFeed::changedElsewhere, this, [quiet](const QStringList &topics) {
        if (topics.isEmpty() || topics.contains(ChangeFeed::contacts))
            quiet->request();
    });
    connect(&m_ctx.db, &Database::databaseSwitched, this, [this] {
        // The model lets go of its rows at once. The reload waits for the event loop, so it runs
        // after the switch has completed, and only if the new database is open.
        m_model->release();
        QTimer::singleShot(0, this, [this] {
            if (m_ctx.db.isOpen())
                setStatement(m_model->statement());
        });
    });
    // A title click sorts text by the alphabet of the language the program speaks.
    const auto followLanguage = [this] {
        const QLocale locale(m_ctx.languages.currentCode());
        // The C locale gives no alphabet, so the system locale sorts instead.
        m_model->setSortLocale(locale.language() == QLocale::C ? QLocale() : locale);
        // Tool buttons take their names from the action texts, so this runs after the captions
        // have been applied.
        nameToolButtons();
        // The swatch is named by its label, also in the colour dialog it would open.
        if (auto *label = findChild<QLabel *>(QStringLiteral("blacklistsl")))
            m_swatch->setCaption(CaptionSet::plain(label->text()));
    };
    c.apply(m_ctx.languages);
    followLanguage();
    connect(&m_ctx.languages, &LanguageEngine::currentLanguageChanged, this, followLanguage);
    // The starting size; the grid layout keeper does not store it.
    resize(1000, 600);
}

// Every menu is made by one lambda that gives the menu and its menu action the same object name,
// so both can be found and captioned by that name.
void AddressBookWindow::buildMenus()
{
    auto *bar = new QMenuBar(this);
    bar->setObjectName(QStringLiteral("adresarmb"));
    // The bar sits on the window's layout, above the tool bar holder that is added later.
    layout()->setMenuBar(bar);
    const auto menu = [this](QWidget *owner, const char *name) {
        auto *m = new QMenu(owner);
        m->setObjectName(QString::fromLatin1(name));
        m->menuAction()->setObjectName(m->objectName());
        if (auto *b = qobject_cast<QMenuBar *>(owner))
            b->addMenu(m);
        else
            static_cast<QMenu *>(owner)->addMenu(m);
        // A heading does nothing but let what waits be painted.
        connect(m, &QMenu::aboutToShow, this, [] { QCoreApplication::processEvents(); });
        return m;
    };
    QMenu *addresses = menu(bar, "adresya");
    for (const char *name : {"novya", "zakaznikdodokladua", "zarizenikontaktua", "prilohazakaznika", "odstranitzakaa"})
        addresses->addAction(action(QString::fromLatin1(name)));
    menu(addresses, "exportadra")->addAction(action(QStringLiteral("exportadrcsv")));
    menu(addresses, "importa")->addAction(action(QStringLiteral("importadra")));
    addresses->addAction(action(QStringLiteral("adrkoneca")));
    menu(bar, "nastrojea")->addAction(action(QStringLiteral("upravitfiltrya")));
    // The filter menu starts empty; start fills it through buildFilterMenu when the filter file
    // exists.
    m_filterMenu = menu(bar, "filtrya");
    menu(bar, "vyhledavania")->addAction(action(QStringLiteral("podlevsehoa")));
}

// A "-" in the list stands for a separator; every other entry is the object name of an action.
void AddressBookWindow::buildToolBar(QWidget *holder)
{
    auto *row = new QHBoxLayout(holder);
    row->setContentsMargins(0, 0, 0, 0);
    auto *tools = new QToolBar(holder);
    tools->setObjectName(QStringLiteral("adresartb"));
    tools->setToolButtonStyle(Qt::ToolButtonIconOnly);
    for (const char *name : {"novya", "otevritadresua", "zakaznikdodokladua", "-", "obnovitfiltra", "-", "emailadra",
                             "smsadra", "podlevsehoa", "prilohazakaznika", "-", "adrkoneca"}) {
        if (name[0] == '-')
            tools->addSeparator();
        else
            tools->addAction(action(QString::fromLatin1(name)));
    }
    row->addWidget(tools);
}

void AddressBookWindow::nameToolButtons()
{
    // Icon-only buttons are named by their command's caption, for tips and screen readers.
    auto *tools = findChild<QToolBar *>(QStringLiteral("adresartb"));
    for (QAction *a : tools->actions()) {
        if (a->isSeparator())
            continue;
        const QString name = CaptionSet::plain(a->text());
        a->setToolTip(name);
        // Only actions that have a button get a widget; the tool tip is set on both the action and
        // the button.
        if (QWidget *button = tools->widgetForAction(a)) {
            button->setAccessibleName(name);
            button->setToolTip(name);
        }
    }
}

// The device side is a set of optional callbacks; the devices command is enabled only while
// showDevicesOf is set.
void AddressBookWindow::setDeviceSide(DeviceSide side)
{
    m_side = std::move(side);
    action(QStringLiteral("zarizenikontaktua"))->setEnabled(bool(m_side.showDevicesOf));
}

void AddressBookWindow::setAttachmentsOpener(std::function<void(qint64)> open)
{
    // The opener is copied here for the attachments command before it is moved on to the detail
    // window.
    m_openAttachments = open;
    action(QStringLiteral("prilohazakaznika"))->setEnabled(bool(open));
    m_detail->setAttachmentsOpener(std::move(open));
}

QString AddressBookWindow::filterPath() const
{
    // The filter file depends on the current language code, so each language reads its own file.
    return ContactFilters::path(m_ctx.home.settingsFolder(), m_ctx.languages.currentCode());
}

void AddressBookWindow::applySelectionMode(bool multiple)
{
    m_grid->setSelectionMode(multiple ? QAbstractItemView::ExtendedSelection : QAbstractItemView::SingleSelection);
}

// Reads the blacklist colour and the multi-select choice from the settings, builds the filter menu
// when the filter file exists, and reports message 18 of the lexicon when it does not.
void AddressBookWindow::start()
{
    m_blacklistColour = m_ctx.settings.colourValue(QStringLiteral("barvy"), QStringLiteral("blacklists"));
    m_swatch->setColour(m_blacklistColour);
    const bool multiple = m_ctx.settings.boolValue(QStringLiteral("setup"), QStringLiteral("multiselectchb"));
    m_multiselect->setChecked(multiple);
    // setChecked emits toggled only on a change, so when the stored value matches the box, the
    // mode would stay unset without this call.
    applySelectionMode(multiple);

    const FilterFile file(filterPath());
    if (file.exists())
        buildFilterMenu();
    else
        m_ctx.prompter.error(m_ctx.lexicon(Message::ErrorCaption), m_ctx.lexicon(18));
    // The file goes to creationDefault whether or not it exists.
    setStatement(ContactFilters::creationDefault(file));
}

// Each filter action keeps only its line number, and applyFilterLine reads the file again when the
// action is triggered; changed statements on existing lines take effect, while the captions stay
// as they were first read.
void AddressBookWindow::buildFilterMenu()
{
    for (const FilterFile::Entry &entry : FilterFile(filterPath()).entries()) {
        // A line without a statement (a blank line) names no filter.
        if (!entry.hasStatement)
            continue;
        QAction *a = m_filterMenu->addAction(entry.caption);
        a->setObjectName(QStringLiteral("filtr%1").arg(entry.line));
        const int line = entry.line;
        connect(a, &QAction::triggered, this, [this, line] { applyFilterLine(line); });
    }
}

bool AddressBookWindow::setStatement(const ListStatement &statement)
{
    // The indicator is hidden because a new statement need not be sorted by a title click;
    // sortByColumn shows it again.
    m_grid->horizontalHeader()->setSortIndicatorShown(false);
    bool ok = true;
    try {
        m_model->setStatement(statement);
    } catch (const DbError &error) {
        ok = false;
        m_ctx.prompter.error(m_ctx.lexicon(Message::ErrorCaption), error.message());
    }
    // The columns may have changed with the statement, so the saved widths, order and visibility
    // are applied again.
    m_layout->restore();
    if (m_model->rowCount() > 0)
        m_grid->setCurrentIndex(m_model->index(0, 0));
    return ok;
}

void AddressBookWindow::refreshKeepingPosition()
{
    // The key is taken before the reload because the rows and their order may differ afterwards;
    // if the contact has gone, setStatement has already made the first row current.
    const qint64 id = currentContactId();
    setStatement(m_model->statement());
    selectContact(id);
}

qint64 AddressBookWindow::currentContactId() const
{
    const QModelIndex index = m_grid->currentIndex();
    // 0 stands for no current row; callers treat keys below 1 as no contact.
    return index.isValid() ? m_model->contactId(index.row()) : 0;
}

QList<qint64> AddressBookWindow::selectedContactIds() const
{
    QList<qint64> ids;
    // One key per selected row, taken from the model in the order the selection model gives.
    for (const QModelIndex &index : m_grid->selectionModel()->selectedRows())
        ids << m_model->contactId(index.row());
    return ids;
}

bool AddressBookWindow::selectContact(qint64 contactid)
{
    // A key that is not in the list leaves the current row unchanged and gives false.
    const int row = m_model->rowOfContact(contactid);
    if (row < 0)
        return false;
    // The column that was current stays current, so moving to another contact does not scroll the
    // view sideways.
    const QModelIndex target = m_model->index(row, qMax(0, m_grid->currentIndex().column()));
    m_grid->setCurrentIndex(target);
    m_grid->scrollTo(target);
    return true;
}

QString AddressBookWindow::statusText() const
{
    return m_status->currentMessage();
}

void AddressBookWindow::setStatus(const QString &text)
{
    // An empty text clears the message rather than showing a blank one.
    if (text.isEmpty())
        m_status->clearMessage();
    else
        m_status->showMessage(text);
}

// Each time the window is shown, it reloads the shown default filter and preselects a contact
// according to the caller.
void AddressBookWindow::showFor(const QString &caller)
{
    m_caller = caller;
    QApplication::setOverrideCursor(Qt::WaitCursor);
    setStatement(ContactFilters::shownDefault(FilterFile(filterPath())));
    if (m_model->rowCount() > 0) {
        qint64 preselect = 0;
        const bool devicesListed = m_side.listHasRows && m_side.listHasRows();
        // For the card caller, the key is the card's owner link; for Form1, it is the current
        // device's owner. Each applies only while the device list has rows and the callback is
        // set. A link of "..", as resetCardOwner writes it, fails toLongLong, so preselect becomes
        // 0.
        if (caller == cardCaller && devicesListed && m_side.cardOwnerLink) {
            bool ok = false;
            const qint64 link = m_side.cardOwnerLink().toLongLong(&ok);
            preselect = ok ? link : 0;
        } else if (caller == QLatin1String("Form1") && devicesListed && m_side.currentDeviceOwner) {
            preselect = m_side.currentDeviceOwner();
        }
        selectContact(preselect);
    }
    QApplication::restoreOverrideCursor();
    if (m_side.clearMainStatus)
        m_side.clearMainStatus();
    m_pages->setCurrentIndex(0);
    // Modality must be set before show to take effect.
    setWindowModality(Qt::ApplicationModal);
    show();
    // Runs after show so the status and icons follow the row that was just selected.
    updateRowStatus();
}

// Sets the status text and three command icons from the current row: the blacklist message,
// whether attachments exist, a usable email address and a usable first phone. Each state is also
// stored in its action's data.
void AddressBookWindow::updateRowStatus()
{
    const QModelIndex index = m_grid->currentIndex();
    if (m_model->rowCount() == 0 || !index.isValid())
        return;
    const int row = index.row();
    setStatus(m_model->isBlacklisted(row) ? m_ctx.lexicon(30) : QString());
    const auto show = [this](const char *name, bool state, const char *on, const char *off) {
        QAction *a = action(QString::fromLatin1(name));
        a->setData(state);
        a->setIcon(icon(QString::fromLatin1(state ? on : off)));
    };
    bool attached = false;
    try {
        // A database error costs only the attachments icon; the other icons and the status still
        // update.
        attached = m_store.hasAttachments(m_model->contactId(row));
    } catch (const DbError &) {
        // Without the answer the icon says none.
    }
    show("prilohazakaznika", attached, "attachments-present", "attachments");
    // An invalid address swaps the icon for email-missing, but the command stays enabled and
    // sendEmail reports the problem.
    show("emailadra", IsValidEmail(m_model->value(row, QStringLiteral("email")).toString()), "email", "email-missing");
    show("smsadra",
         ContactMessaging::checkedNumber(m_model->value(row, QStringLiteral("phone1")).toString())
             != ContactMessaging::invalidNumber(),
         "sms", "sms-invalid");
}

void AddressBookWindow::newContact()
{
    try {
        m_detail->openNew();
    } catch (const DbError &e) {
        m_ctx.prompter.error(m_ctx.lexicon(Message::ErrorCaption), e.message());
    }
}

void AddressBookWindow::openContact()
{
    if (m_model->rowCount() == 0)
        return;
    try {
        // A DbError from opening the detail window is shown as an error, and the list stays as it
        // was.
        m_detail->openContact(currentContactId());
    } catch (const DbError &e) {
        m_ctx.prompter.error(m_ctx.lexicon(Message::ErrorCaption), e.message());
    }
}

void AddressBookWindow::assignOwner()
{
    const qint64 id = currentContactId();
    if (m_model->rowCount() == 0 || id < 1)
        return;
    const Lexicon &lex = m_ctx.lexicon;
    try {
        // The stored name: the list may show a filter without it.
        const std::optional<ContactRecord> contact = m_store.load(id);
        if (!contact)
            return;
        // Called from the card, the choice fills only the card's link and name and closes the
        // dialog as accepted; no device is changed.
        if (m_caller == cardCaller) {
            if (m_side.setCardOwnerLink)
                m_side.setCardOwnerLink(QString::number(id));
            if (m_side.setCardOwnerText)
                m_side.setCardOwnerText(contact->firm);
            done(QDialog::Accepted);
            return;
        }
        // Otherwise the device list needs rows; with none, message 27 of the lexicon is shown.
        if (!m_side.listHasRows || !m_side.listHasRows()) {
            m_ctx.prompter.error(lex(Message::ErrorCaption), lex(27));
            return;
        }
        // Without a currentDevice callback, the device number passed on is 0.
        const qint64 device = m_side.currentDevice ? m_side.currentDevice() : 0;
        ContactOperations(m_ctx, m_store).assignOwner(device, id);
    } catch (const DbError &e) {
        m_ctx.prompter.error(lex(Message::ErrorCaption), e.message());
    }
}

void AddressBookWindow::showDevicesOfContact()
{
    const qint64 id = currentContactId();
    if (id < 1 || !m_side.showDevicesOf)
        return;
    // The dialog closes first; then the device side shows the contact's devices.
    done(QDialog::Accepted);
    m_side.showDevicesOf(id);
}

void AddressBookWindow::resetCardOwner(const QList<qint64> &contactids)
{
    // Acts only while the card is visible and its link can be both read and written.
    if (!m_side.cardVisible || !m_side.cardVisible() || !m_side.cardOwnerLink || !m_side.setCardOwnerLink)
        return;
    const QString link = m_side.cardOwnerLink();
    // A card linked to one of the deleted contacts gets the link "..", which showFor later reads
    // as no key.
    for (qint64 id : contactids)
        if (link == QString::number(id))
            m_side.setCardOwnerLink(QStringLiteral(".."));
}

void AddressBookWindow::deleteContacts()
{
    // The several-rows delete lets events run: a second delete must wait for the first.
    if (m_deleting || m_model->rowCount() == 0)
        return;
    // Fewer than two selected rows means the current row alone; with no current row, that is key
    // 0.
    QList<qint64> chosen = selectedContactIds();
    if (chosen.size() < 2)
        chosen = {currentContactId()};
    m_deleting = true;
    // Keeps the contactsChanged handler from reloading while the delete is running.
    m_ownChange = true;
    const bool several = chosen.size() > 1;
    if (several) {
        // The bar runs from 0 to count minus 1, matching the index the callback receives: three
        // contacts give a maximum of 2.
        m_progress->setMaximum(int(chosen.size()) - 1);
    }
    const auto showProgress = [this](int i) {
        if (i == 0)
            setStatus(m_ctx.lexicon(37));
        m_progress->setValue(i);
        // Processing events keeps the bar painted, and it is also why m_deleting guards against a
        // second delete.
        QCoreApplication::processEvents();
    };
    // The compaction after several may take a while on a large database; cancelled, the file
    // stays as it was (the deleted contacts are gone all the same).
    ProgressDialog compaction(this);
    const ContactOperations::DeleteOutcome outcome = ContactOperations(m_ctx, m_store).deleteContacts(
        chosen, several ? showProgress : std::function<void(int)>(), &compaction);
    m_progress->setValue(0);
    if (several)
        setStatus(QString());
    // Only a completed delete clears the card link; any outcome other than Declined reloads the
    // list with the current statement.
    if (outcome == ContactOperations::DeleteOutcome::Deleted)
        resetCardOwner(chosen);
    if (outcome != ContactOperations::DeleteOutcome::Declined)
        setStatement(m_model->statement());
    // Both flags are cleared only after the reload, so the change signal raised during the delete
    // causes no second reload.
    m_ownChange = m_deleting = false;
}

namespace {
// The export's dialog, and the window's own bar following it.
class BarProgress : public ProgressDialog
{
public:
    BarProgress(QWidget *window, QProgressBar &bar) : ProgressDialog(window), m_bar(bar) {}

protected:
    // Mirrors the dialog onto the window's bar each time it is shown. A total of 0 becomes 1 so
    // the bar has a range, and done is capped at that value: 250 done of a total of 0 shows as 1
    // of 1.
    void shown(bool changed) override
    {
        const int most = int(qMax<qint64>(total(), 1));
        m_bar.setMaximum(most);
        m_bar.setValue(int(qMin<qint64>(done(), most)));
        ProgressDialog::shown(changed);
    }

private:
    QProgressBar &m_bar;
};
} // namespace

// Writes every row of the current statement, not only the loaded ones, with the columns the layout
// shows and their captions in the current language.
void AddressBookWindow::exportCsv()
{
    const QString suffix = QStringLiteral("csv");
    const std::optional<QString> chosen =
        m_ctx.prompter.saveFile(suffix, m_ctx.home.folder(), QStringLiteral("%1 (*.%1)").arg(suffix));
    if (!chosen)
        return;
    // A name without a suffix gets .csv: "list" becomes "list.csv", while "list.txt" stays as it
    // is.
    const QString path = QFileInfo(*chosen).suffix().isEmpty() ? *chosen + u'.' + suffix : *chosen;
    QList<CsvExport::Column> columns;
    for (const QString &field : m_layout->visibleFields())
        columns.append({field, ContactColumns::caption(field, m_ctx.lexicon)});
    BarProgress progress(this, *m_progress);
    progress.begin(m_ctx.lexicon(Message::ExportingList), m_model->totalCount());
    const DeviceListExport::Outcome outcome = DeviceListExport::writeCsv(
        m_ctx.db, m_model->statement(), columns, m_model->valueText(), path, m_model->totalCount(), &progress);
    progress.finish();
    m_progress->setValue(0);
    // A cancel only reports itself in the status bar, while a failure shows the error message.
    if (outcome.result == DeviceListExport::Outcome::Result::Cancelled)
        setStatus(m_ctx.lexicon(Message::JobCancelled));
    else if (outcome.result == DeviceListExport::Outcome::Result::Failed)
        m_ctx.prompter.error(m_ctx.lexicon(Message::ErrorCaption), outcome.error);
}

void AddressBookWindow::editFilterFile()
{
    const QString path = filterPath();
    // A missing file is reported in the status bar with its full path.
    if (!FilterFile(path).exists()) {
        setStatus(m_ctx.lexicon(19) + u' ' + path);
        return;
    }
    // The window waits while the file is edited; applyFilterLine reads the file again on its next
    // use.
    m_ctx.shell.editTextAndWait(path);
}

void AddressBookWindow::restoreDefaultFilter()
{
    // The current contact is remembered before the reload; the first row is the fallback when it
    // is no longer listed.
    const qint64 remembered = m_model->rowCount() > 0 ? currentContactId() : 0;
    setStatement(ContactFilters::shownDefault(FilterFile(filterPath())));
    if (!selectContact(remembered) && m_model->rowCount() > 0)
        m_grid->setCurrentIndex(m_model->index(0, 0));
}

void AddressBookWindow::applyFilterLine(int line)
{
    const FilterFile file(filterPath());
    if (!file.exists()) {
        // Here the status names only the file name for the current language, not the full path.
        setStatus(m_ctx.lexicon(19) + u' ' + ContactFilters::fileName(m_ctx.languages.currentCode()));
        return;
    }
    const auto entry = file.entryAt(line);
    // A line that no longer holds a statement, or no longer exists, does nothing.
    if (entry && entry->hasStatement)
        setStatement(entry->statement);
}

void AddressBookWindow::search()
{
    const Lexicon &lex = m_ctx.lexicon;
    const std::optional<QString> text = m_ctx.prompter.input(lex(26), lex(25), QString());
    // Cancelled or empty input leaves the list as it is.
    if (!text || text->isEmpty())
        return;
    try {
        QStringList fields = m_model->fieldNames();
        // Without loaded columns, for example after a failed statement, the table's own field
        // names are searched instead.
        if (fields.isEmpty())
            fields = m_store.fieldNames();
        setStatement(DeviceSearch::statement(*text, fields, m_ctx.db.dialect(), QStringLiteral("contacts"),
                                             QStringLiteral("firm ASC")));
    } catch (const DbError &e) {
        m_ctx.prompter.error(lex(Message::ErrorCaption), e.message());
    }
}

void AddressBookWindow::sortByColumn(int logicalIndex)
{
    // Columns without a field name cannot be sorted by.
    if (m_model->fieldName(logicalIndex).isEmpty())
        return;
    // The direction is read from the statement before the new sort is applied, and the arrow shows
    // that direction.
    const bool descending = TitleSort::direction(m_model->statement().sql) == QLatin1String("desc");
    setStatement(m_model->sortedStatement(logicalIndex));
    m_grid->horizontalHeader()->setSortIndicator(logicalIndex, descending ? Qt::DescendingOrder : Qt::AscendingOrder);
    m_grid->horizontalHeader()->setSortIndicatorShown(true);
}

void AddressBookWindow::sendEmail()
{
    const QModelIndex index = m_grid->currentIndex();
    if (m_model->rowCount() == 0 || !index.isValid())
        return;
    const QString address = m_model->value(index.row(), QStringLiteral("email")).toString();
    // An invalid address is reported with the firm's name in the caption, as message 21 of the
    // lexicon.
    if (IsValidEmail(address)) {
        m_ctx.shell.openWithShell(ContactMessaging::mailtoLink(address), QString(), QString());
        return;
    }
    m_ctx.prompter.error(m_ctx.lexicon(Message::ErrorCaption) + u':' + m_model->value(index.row(), QStringLiteral("firm")).toString(),
                         m_ctx.lexicon(21));
}

void AddressBookWindow::sendSms()
{
    const Lexicon &lex = m_ctx.lexicon;
    const QString folder = m_ctx.home.folder();
    // The checks run in a fixed order: SMS available in the home folder, a usable number, then the
    // program file; the first one that fails is the one reported.
    if (!ContactMessaging::smsAvailable(folder)) {
        m_ctx.prompter.error(lex(Message::ErrorCaption), lex(22));
        return;
    }
    const QModelIndex index = m_grid->currentIndex();
    const bool hasRow = m_model->rowCount() > 0 && index.isValid();
    // With no row, the phone and firm are empty and go through the same number check.
    const QString phone = hasRow ? m_model->value(index.row(), QStringLiteral("phone1")).toString() : QString();
    const QString firm = hasRow ? m_model->value(index.row(), QStringLiteral("firm")).toString() : QString();
    if (ContactMessaging::checkedNumber(phone) == ContactMessaging::invalidNumber()) {
        m_ctx.prompter.error(lex(Message::ErrorCaption), lex(24) + u' ' + phone);
        return;
    }
    const QString program = ContactMessaging::smsProgram(folder);
    if (!QFileInfo(program).isFile()) {
        m_ctx.prompter.error(lex(Message::ErrorCaption), lex(23));
        return;
    }
    // Each value is one argument of its own: nothing in a name can split or add arguments.
    m_ctx.shell.startProgram(program, ContactMessaging::smsArguments(phone, firm), folder);
}

void AddressBookWindow::hideEvent(QHideEvent *event)
{
    // The layout is saved each time the window hides, not only when it is destroyed.
    m_layout->save();
    QDialog::hideEvent(event);
}

// Up and Down update the status on release, once the view has already moved the current row.
// Return and Enter on a valid row open the contact and are consumed, so the dialog does not also
// handle them.
bool AddressBookWindow::eventFilter(QObject *watched, QEvent *event)
{
    if (watched == m_grid) {
        if (event->type() == QEvent::KeyRelease) {
            const int key = static_cast<QKeyEvent *>(event)->key();
            if (key == Qt::Key_Up || key == Qt::Key_Down)
                updateRowStatus();
        } else if (event->type() == QEvent::KeyPress) {
            const int key = static_cast<QKeyEvent *>(event)->key();
            if ((key == Qt::Key_Return || key == Qt::Key_Enter) && m_grid->currentIndex().isValid()) {
                openContact();
                return true;
            }
        }
    }
    return QDialog::eventFilter(watched, event);
}
