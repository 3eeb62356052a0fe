/*
 * Shows the user accounts in a read-only grid filled from UsersStore, and edits one account at a
 * time in the form above it. The hidden label m_uzidl holds either newUserMarker or the loaded
 * user's id. That text decides whether the first button adds or updates, which of its two captions
 * it shows, and whether an empty password is accepted. refresh refills the grid whenever the store
 * announces a change or the page is shown, keeping the selected user by id. The column layout is
 * kept by a GridLayoutKeeper once keepLayoutIn has been called, and the login log opens in a
 * dialog of its own.
 */
#include "users/ui/userspage.h"
#include "base/messagenumbers.h"

#include "base/lexicon.h"
#include "base/prompter.h"
#include "users/loginmessages.h"
#include "users/loginthrottle.h"
#include "users/usersstore.h"
#include "db/database.h"
#include "db/dberror.h"
#include "base/ui/gridlayoutkeeper.h"

#include <QAction>
#include <QComboBox>
#include <QDialog>
#include <QPlainTextEdit>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QPointer>
#include <QPushButton>
#include <QStandardItemModel>
#include <QTableView>
#include <QTimer>
#include <QVBoxLayout>

namespace {
// The marker is not a number, so toInt fails on it in addOrUpdateUser and the form counts as a new
// user.
const QString newUserMarker = QStringLiteral("uzidl");

// Grid columns: the key (hidden) and what may be shown. The password column never shows a
// password: it only marks a default account that still has its shipped one.
struct Column
{
    const char *field;
    const char *caption;
};
// The order here is the model's column order and matches the values refresh appends for each row.
// Column 0 is the key.
const Column columns[] = {
    {"userid", "userid"},
    {"username", "uživatelské jméno"},
    {"firstname", "jméno"},
    {"lastname", "příjmení"},
    {"usertype", "typ uživatele"},
    {"userpw", "heslo"},
};
} // namespace

UsersPage::UsersPage(Database &db, Prompter &prompter, const Lexicon &lexicon, QWidget *parent)
    : QWidget(parent), m_store(UsersStore::of(db)), m_prompter(prompter), m_lexicon(lexicon)
{
    setObjectName(QStringLiteral("userspage"));
    // The form panel sits on top and the grid below it, with the grid taking the extra height.
    auto *outer = new QVBoxLayout(this);

    m_panel = new QWidget(this);
    m_panel->setObjectName(QStringLiteral("userspanel"));
    auto *form = new QFormLayout(m_panel);
    // A labelled edit's caption is keyed by the edit; the label names it for screen readers.
    auto labelled = [&](QWidget *input, const QString &caption) {
        auto *label = new QLabel(m_panel);
        label->setObjectName(input->objectName() + QStringLiteral("label"));
        label->setBuddy(input);
        // The callback can run after the label has been deleted, and the guarded pointer turns
        // that case into a no-op.
        QPointer<QLabel> l(label);
        // The caption sets the label's text and, after plain, the accessible name of its input.
        m_captions.add(input->objectName(), caption, [l](const QString &text) {
            if (!l)
                return;
            l->setText(text);
            l->buddy()->setAccessibleName(CaptionSet::plain(text));
        });
        return label;
    };
    auto add = [&](const QString &name, const QString &caption) {
        auto *edit = new QLineEdit(m_panel);
        edit->setObjectName(name);
        form->addRow(labelled(edit, caption), edit);
        return edit;
    };
    m_usernamele = add(QStringLiteral("usernamele"), QStringLiteral("uživatelské jméno"));
    m_userpwle = add(QStringLiteral("userpwle"), QStringLiteral("heslo"));
    m_userpwle->setEchoMode(QLineEdit::Password);
    m_firstnamele = add(QStringLiteral("firstnamele"), QStringLiteral("jméno"));
    m_lastnamele = add(QStringLiteral("lastnamele"), QStringLiteral("příjmení"));
    m_phonele = add(QStringLiteral("phonele"), QStringLiteral("telefon"));
    m_emaille = add(QStringLiteral("emaille"), QStringLiteral("email"));

    m_typecb = new QComboBox(m_panel);
    m_typecb->setObjectName(QStringLiteral("typecb"));
    // The combo is editable, so a type outside the two listed can be typed. Index -1 starts it
    // empty.
    m_typecb->setEditable(true);
    m_typecb->addItems({QStringLiteral("administrator"), QStringLiteral("user")});
    m_typecb->setCurrentIndex(-1);
    form->addRow(labelled(m_typecb, QStringLiteral("typ")), m_typecb);

    auto *buttons = new QHBoxLayout;
    m_adduserb = new QPushButton(m_panel);
    m_adduserb->setObjectName(QStringLiteral("adduserb"));
    // Both captions are keyed on the button's name, the second under the key update. Each stores
    // its text for later mode switches and applies it only while the form is in its own mode, so a
    // language change relabels the button correctly in either mode.
    m_captions.add(m_adduserb->objectName(), QStringLiteral("přidat"), [this](const QString &text) {
        m_addText = text;
        if (m_uzidl->text() == newUserMarker) {
            m_adduserb->setText(text);
            m_adduserb->setAccessibleName(CaptionSet::plain(text));
        }
    });
    m_captions.add(m_adduserb->objectName(), QStringLiteral("aktualizovat"), [this](const QString &text) {
        m_updateText = text;
        if (m_uzidl->text() != newUserMarker) {
            m_adduserb->setText(text);
            m_adduserb->setAccessibleName(CaptionSet::plain(text));
        }
    }, QStringLiteral("update"));
    m_stornouserb = new QPushButton(m_panel);
    m_stornouserb->setObjectName(QStringLiteral("stornouserb"));
    m_captions.add(m_stornouserb, QStringLiteral("storno"));
    // Shown only while an existing user is loaded.
    m_stornouserb->setVisible(false);
    // Never shown: the label only holds the edit state, which starts as new user.
    m_uzidl = new QLabel(newUserMarker, m_panel);
    m_uzidl->setObjectName(QStringLiteral("uzidl"));
    m_uzidl->setVisible(false);
    buttons->addWidget(m_adduserb);
    buttons->addWidget(m_stornouserb);
    buttons->addWidget(m_uzidl);
    buttons->addStretch();
    m_loginlogb = new QPushButton(m_panel);
    m_loginlogb->setObjectName(QStringLiteral("loginlogb"));
    m_captions.add(m_loginlogb, QStringLiteral("záznam přihlášení"));
    buttons->addWidget(m_loginlogb);
    form->addRow(buttons);
    outer->addWidget(m_panel);

    m_model = new QStandardItemModel(this);
    m_grid = new QTableView(this);
    m_grid->setObjectName(QStringLiteral("usersdbgrid"));
    // The hint caption only sets the grid's accessible name.
    m_captions.add(m_grid->objectName(), QStringLiteral("uživatelé"), [this](const QString &text) {
        m_grid->setAccessibleName(CaptionSet::plain(text));
    }, QStringLiteral("hint"));
    for (int i = 0; i < int(std::size(columns)); ++i) {
        m_headers << QString::fromUtf8(columns[i].caption);
        // Each header caption is keyed by its field. The text is kept in m_headers and set on the
        // model only once that column exists.
        m_captions.add(m_grid->objectName(), QString::fromUtf8(columns[i].caption), [this, i](const QString &text) {
            m_headers[i] = CaptionSet::plain(text);
            if (m_model->columnCount() > i)
                m_model->setHeaderData(i, Qt::Horizontal, m_headers[i]);
        }, QString::fromLatin1(columns[i].field));
    }
    // Creates the six columns. refresh changes only rows after this.
    m_model->setHorizontalHeaderLabels(m_headers);
    m_grid->setModel(m_model);
    // Read-only, with single whole-row selection: the current row is what loadCurrentUser and
    // currentUserId read.
    m_grid->setEditTriggers(QAbstractItemView::NoEditTriggers);
    m_grid->setSelectionBehavior(QAbstractItemView::SelectRows);
    m_grid->setSelectionMode(QAbstractItemView::SingleSelection);
    outer->addWidget(m_grid, 1);

    m_captions.applyDesignTexts(); // until the program applies its language

    connect(m_adduserb, &QPushButton::clicked, this, &UsersPage::addOrUpdateUser);
    connect(m_stornouserb, &QPushButton::clicked, this, &UsersPage::cancelEdit);
    connect(m_loginlogb, &QPushButton::clicked, this, &UsersPage::showLoginLog);
    connect(m_grid, &QTableView::doubleClicked, this, [this] { loadCurrentUser(); });
    // Another database: its users are read once it has been set up.
    connect(&db, &Database::databaseSwitched, this, [this] {
        // Rows from the previous database are dropped at once.
        m_model->setRowCount(0);
        // Deferred to the event loop, so the rest of the switch finishes first. A database that is
        // not open is not read.
        QTimer::singleShot(0, this, [this] {
            if (m_store.database().isOpen())
                m_store.announceChanged();
        });
    });
    // Refreshes after any change the store announces. A DbError becomes a message instead of
    // leaving the slot.
    connect(&m_store, &UsersStore::usersChanged, this, [this] {
        try {
            refresh();
        } catch (const DbError &e) {
            m_prompter.error(m_lexicon.text(Message::ErrorCaption) + QStringLiteral(": ") + e.kind(), e.message());
        }
    });
}

UsersPage::~UsersPage()
{
    // Writes any layout change still waiting to be saved, which would otherwise be lost with the
    // page.
    if (m_layout)
        m_layout->savePending();
}

GridLayoutKeeper::Fields UsersPage::gridFields()
{
    // The five fields a user may show. userid is left out, so it never counts as a column.
    static const QStringList shown = {QStringLiteral("username"), QStringLiteral("firstname"),
                                      QStringLiteral("lastname"), QStringLiteral("usertype"),
                                      QStringLiteral("userpw")};
    GridLayoutKeeper::Fields fields;
    // names lists every field in column order, the key included.
    fields.names = [] {
        QStringList names;
        for (const Column &c : columns)
            names << QLatin1String(c.field);
        return names;
    };
    // The key is never shown; a layout written when columns were stored by caption still loads.
    fields.catalogue.isColumn = [](const QString &field) { return shown.contains(field, Qt::CaseInsensitive); };
    // Every shown field starts visible.
    fields.catalogue.shownByDefault = [](const QString &) { return true; };
    // Maps a name stored as a caption, such as 'příjmení', to its field 'lastname'. Any other text
    // is returned as given.
    fields.catalogue.fieldFor = [](const QString &stored) {
        for (const Column &c : columns)
            if (stored == QString::fromUtf8(c.caption))
                return QString::fromLatin1(c.field);
        return stored;
    };
    // The match ignores case, so 'UserName' gives 'uživatelské jméno'. An unknown field returns
    // itself.
    fields.caption = [](const QString &field) {
        for (const Column &c : columns)
            if (field.compare(QLatin1String(c.field), Qt::CaseInsensitive) == 0)
                return QString::fromUtf8(c.caption);
        return field;
    };
    return fields;
}

GridLayoutKeeper *UsersPage::keepLayoutIn(const QString &gridsIni)
{
    // The keeper is created once, and later calls return the same one.
    if (m_layout)
        return m_layout;
    m_layout = new GridLayoutKeeper(
        *m_grid, GridLayoutStore(gridsIni, QStringLiteral("TForm1"), QStringLiteral("usersdbgrid")), gridFields(),
        m_prompter, m_lexicon);
    auto *choose = new QAction(QStringLiteral("výběr sloupců"), m_grid);
    choose->setObjectName(QStringLiteral("usersdbgridcolumns"));
    m_captions.add(choose, QStringLiteral("výběr sloupců"));
    // The pop-up belongs to the keeper, which already knows the fields.
    connect(choose, &QAction::triggered, m_layout, &GridLayoutKeeper::chooseColumns);
    m_grid->setContextMenuPolicy(Qt::ActionsContextMenu);
    m_grid->addAction(choose);
    // Restored last, once the keeper and its action are in place.
    m_layout->restore();
    return m_layout;
}

void UsersPage::applyCaptions(LanguageEngine &languages)
{
    m_captions.apply(languages);
}

void UsersPage::pageShown()
{
    emit statusText(m_lexicon.text(54));
    try {
        refresh();
    } catch (const DbError &e) {
        m_prompter.error(m_lexicon.text(Message::ErrorCaption) + QStringLiteral(": ") + e.kind(), e.message());
    }
}

void UsersPage::refresh()
{
    // The current user's id, so the same user stays selected after the rows are rebuilt.
    const qint32 keep = currentUserId();
    // list() runs before the rows are cleared, so a DbError from it leaves the grid as it was.
    const QList<UsersStore::Row> rows = m_store.list();

    // Rows only: the columns stay, and with them their order, widths and hidden state.
    m_model->setRowCount(0);
    for (const UsersStore::Row &r : rows) {
        QList<QStandardItem *> row;
        // The password column shows only a mark for a shipped password, and is empty otherwise.
        const QString mark = r.shippedPassword ? m_lexicon.text(LoginMessage::ShippedPasswordMark) : QString();
        // Values follow the order of columns: id, user name, first name, last name, type, mark.
        for (const QString &value : {QString::number(r.userid), r.username, r.firstname, r.lastname, r.usertype, mark}) {
            auto *item = new QStandardItem(value);
            item->setEditable(false);
            row << item;
        }
        m_model->appendRow(row);
    }
    // Hidden again on every refresh, because the rows carry the key only for lookups.
    m_grid->setColumnHidden(0, true);
    // If the previous user is gone, or none was selected, the first row becomes current. Column 1
    // is used because column 0 is hidden.
    if (!selectUser(keep) && m_model->rowCount() > 0)
        m_grid->setCurrentIndex(m_model->index(0, 1));
}

qint32 UsersPage::currentUserId() const
{
    const QModelIndex current = m_grid->currentIndex();
    if (!current.isValid())
        return 0;
    // The id is read from hidden column 0 of the current row.
    return m_model->index(current.row(), 0).data().toInt();
}

bool UsersPage::selectUser(qint32 userid)
{
    // Ids of 0 and below mean no user, matching the 0 that currentUserId returns when no row is
    // current.
    if (userid <= 0)
        return false;
    for (int row = 0; row < m_model->rowCount(); ++row)
        if (m_model->index(row, 0).data().toInt() == userid) {
            m_grid->setCurrentIndex(m_model->index(row, 1));
            return true;
        }
    return false;
}

void UsersPage::loadCurrentUser()
{
    const qint32 userid = currentUserId();
    if (userid <= 0)
        return;
    UserAccount a;
    try {
        // A user the store no longer has leaves the form untouched.
        if (!m_store.load(userid, &a))
            return;
    } catch (const DbError &e) {
        m_prompter.error(m_lexicon.text(Message::ErrorCaption) + QStringLiteral(": ") + e.kind(), e.message());
        return;
    }
    m_usernamele->setText(a.username);
    m_userpwle->clear(); // the stored hash is no password to show
    m_firstnamele->setText(a.firstname);
    m_lastnamele->setText(a.lastname);
    m_phonele->setText(a.phone);
    m_emaille->setText(a.email);
    m_typecb->setCurrentText(a.usertype);
    // The id in the label switches the form to edit mode for addOrUpdateUser.
    m_uzidl->setText(QString::number(userid));
    m_stornouserb->setVisible(true);
    // Switches the button to the update caption stored by its caption callback.
    m_adduserb->setText(m_updateText);
    m_adduserb->setAccessibleName(CaptionSet::plain(m_updateText));
}

void UsersPage::addOrUpdateUser()
{
    bool editing = false;
    // editing is true only when the label holds a number, which happens after loadCurrentUser. The
    // marker text fails to parse.
    const qint32 userid = m_uzidl->text().toInt(&editing);

    UserAccount a;
    // Every field is trimmed, so a field of blanks alone counts as empty in the checks below.
    a.username = m_usernamele->text().trimmed();
    a.password = m_userpwle->text().trimmed();
    a.firstname = m_firstnamele->text().trimmed();
    a.lastname = m_lastnamele->text().trimmed();
    a.phone = m_phonele->text().trimmed();
    a.email = m_emaille->text().trimmed();
    a.usertype = m_typecb->currentText().trimmed();

    // The checks run in order name, password, type. The first one that fails shows its message and
    // focuses its field.
    const QString caption = m_lexicon.text(Message::ErrorCaption);
    if (a.username.isEmpty()) {
        m_prompter.error(caption, m_lexicon.text(55));
        m_usernamele->setFocus();
        return;
    }
    // A loaded user keeps the stored password when the field is left empty.
    if (a.password.isEmpty() && !editing) {
        m_prompter.error(caption, m_lexicon.text(56));
        m_userpwle->setFocus();
        return;
    }
    if (a.usertype.isEmpty()) {
        m_prompter.error(caption, m_lexicon.text(57));
        m_typecb->setFocus();
        return;
    }

    try {
        if (editing) {
            // the store's announcement refreshes the grid
            if (!m_store.update(userid, a)) {
                // A false result from update is reported as the last-administrator refusal, and
                // focus goes to the type.
                m_prompter.error(caption, m_lexicon.text(LoginMessage::LastAdministrator));
                m_typecb->setFocus();
                return;
            }
            // Reselects the edited user by id.
            selectUser(userid);
        } else {
            // The creation moment is in local time.
            m_store.add(a, QDateTime::currentDateTime());
            // Moves the current row to the grid's last row.
            if (m_model->rowCount() > 0)
                m_grid->setCurrentIndex(m_model->index(m_model->rowCount() - 1, 1));
        }
    } catch (const DbError &e) {
        m_prompter.error(caption + QStringLiteral(": ") + e.kind(), e.message());
        return;
    }
    // Reached only after success, since every refusal above returns with the form still as typed.
    resetEditor();
}

QDialog *UsersPage::showLoginLog()
{
    QList<LoginLog::Entry> entries;
    try {
        // Only the newest loginLogLength entries are read.
        entries = LoginLog::recent(m_store.database(), loginLogLength);
    } catch (const DbError &e) {
        m_prompter.error(m_lexicon.text(Message::ErrorCaption) + QStringLiteral(": ") + e.kind(), e.message());
        return nullptr;
    }
    QStringList lines;
    for (const LoginLog::Entry &e : entries)
        lines << e.loggedAt.toString(QStringLiteral("dd.MM.yyyy HH:mm:ss")) + u'\t' + e.username + u'\t'
                     + m_lexicon.text(e.succeeded ? LoginMessage::LogSucceeded : LoginMessage::LogFailed) + u'\t'
                     + e.installation;
    // An empty log shows one explanatory line instead of a blank memo.
    if (lines.isEmpty())
        lines << m_lexicon.text(LoginMessage::LogEmpty);

    auto *dialog = new QDialog(this);
    dialog->setObjectName(QStringLiteral("loginlogf"));
    // The dialog is deleted when closed. The pointer is returned for callers that drive it, and
    // nullptr is returned after a database error.
    dialog->setAttribute(Qt::WA_DeleteOnClose);
    const QString caption = m_lexicon.text(LoginMessage::LogCaption);
    dialog->setWindowTitle(caption);
    auto *layout = new QVBoxLayout(dialog);
    auto *memo = new QPlainTextEdit(dialog);
    memo->setObjectName(QStringLiteral("loginlogmemo"));
    memo->setAccessibleName(caption);
    memo->setReadOnly(true);
    // No wrapping keeps each attempt on one line, so its tab-separated fields stay in columns.
    memo->setLineWrapMode(QPlainTextEdit::NoWrap);
    memo->setPlainText(lines.join(u'\n'));
    layout->addWidget(memo);
    dialog->resize(720, 420);
    // open() returns at once and leaves the page usable behind the dialog.
    dialog->open();
    return dialog;
}

void UsersPage::cancelEdit()
{
    resetEditor();
}

// Returns the form to new-user mode: empty fields, no cancel button, the marker in the label and
// the add caption on the button.
void UsersPage::resetEditor()
{
    clearEditor();
    m_stornouserb->setVisible(false);
    m_uzidl->setText(newUserMarker);
    m_adduserb->setText(m_addText);
    m_adduserb->setAccessibleName(CaptionSet::plain(m_addText));
}

void UsersPage::clearEditor()
{
    m_usernamele->clear();
    m_userpwle->clear();
    // An editable combo keeps typed text after index -1, so the edit text is cleared as well.
    m_typecb->setCurrentIndex(-1);
    m_typecb->clearEditText();
    m_firstnamele->clear();
    m_lastnamele->clear();
    m_phonele->clear();
    m_emaille->clear();
}
