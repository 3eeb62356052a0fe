/*
 * Shows the attachments of one owner, a device or a contact depending on the binding, in a
 * two-column table backed by AttachmentStore. openFor sets m_owner and loads the rows. hideEvent
 * saves the layout and window size, empties the table, resets m_owner to 0 and emits closedFor.
 * While m_owner is below 1 no owner is shown, and every handler that needs one returns early. Each
 * context-menu action calls the store inside try/catch and routes failures to showError. A false
 * result from the store means the attachment vanished elsewhere, which changedElsewhere announces
 * before reloading. Changes made by other installations arrive through ChangeFeed and trigger a
 * quiet reload that keeps the current row.
 */
#include "attachments/ui/attachmentwindow.h"

#include "attachments/attachmentfiles.h"
#include "attachments/attachmentstore.h"
#include "base/appcontext.h"
#include "base/apphome.h"
#include "base/exportfile.h"
#include "base/gridlayout.h"
#include "base/inifile.h"
#include "base/languageengine.h"
#include "base/lexicon.h"
#include "base/messagenumbers.h"
#include "base/privatetemp.h"
#include "base/prompter.h"
#include "base/settingsmodel.h"
#include "base/shell.h"
#include "base/ui/quietrefresh.h"
#include "base/ui/captionset.h"
#include "base/ui/gridlayoutkeeper.h"
#include "db/changefeed.h"
#include "db/dberror.h"

#include <QAction>
#include <QDir>
#include <QDragEnterEvent>
#include <QDropEvent>
#include <QFile>
#include <QFileInfo>
#include <QHeaderView>
#include <QLabel>
#include <QMimeData>
#include <QStandardItemModel>
#include <QStatusBar>
#include <QTableView>
#include <QTemporaryDir>
#include <QUrl>
#include <QVBoxLayout>

namespace {
// The column index doubles as an index into AttachmentStore::sortFields(). buildCaptions,
// sortByColumn and the layout keeper's title lookup all rely on column 0 and column 1 lining up
// with those fields in that order.
enum Column { FileNameColumn, SizeColumn };
// Only the file-name item of a row carries the attachment id under this role. currentId reads it
// from that column, whichever cell of the row is current.
constexpr int idRole = Qt::UserRole + 1;
// One name serves three purposes: the table's object name, the grid key in the layout store, and
// the caption key for the table's accessible name.
const QString gridName = QStringLiteral("prilohydbgrid");

// Texts of the attachment area of the message table.
namespace Text {
constexpr int AttachedFiles = 4;     // the status line
constexpr int DeviceCaption = 5;     // "přílohy k zařízení"
constexpr int RemoveOne = 6;         // device: remove one
constexpr int RemoveAll = 7;         // device: remove all
constexpr int ContactCaption = 31;   // "přílohy k adrese"
constexpr int RemoveOneContact = 32; // contact: remove one, followed by 34
constexpr int RemoveAllContact = 33; // contact: remove all, a blank and 34
constexpr int CannotBeUndone = 34;
constexpr int FileChanged = 53;
constexpr int TooLarge = 180;
constexpr int HandedOn = 181;
constexpr int MayRunCode = 182;
constexpr int UnusableName = 183;
constexpr int RemovedMeanwhile = 184;
} // namespace Text

// Keeps only URLs that are local and name an existing regular file, so a drag of folders or remote
// links yields an empty list and is not accepted. Null mime data also gives an empty list.
QStringList localFiles(const QMimeData *data)
{
    QStringList paths;
    if (!data)
        return paths;
    for (const QUrl &url : data->urls())
        if (url.isLocalFile() && QFileInfo(url.toLocalFile()).isFile())
            paths << url.toLocalFile();
    return paths;
}
} // namespace

// The object name comes from the binding's table entry. It is also the ini section under which the
// window size and grid layout are stored.
AttachmentWindow::AttachmentWindow(AppContext &context, AttachmentBinding binding, QWidget *parent)
    : QDialog(parent), m_ctx(context), m_binding(binding), m_store(AttachmentStore::of(context.db))
{
    setObjectName(AttachmentTable::of(binding).windowName);
    setWindowFlags(Qt::Dialog | Qt::WindowTitleHint | Qt::WindowSystemMenuHint | Qt::WindowCloseButtonHint
                   | Qt::WindowMaximizeButtonHint);
    setWindowModality(Qt::ApplicationModal);
    setAcceptDrops(true);
    resize(560, 360);

    // What another installation adds or removes shows while the window is open.
    auto *quiet = new QuietRefresh(this, [this] {
        // Reloads only while the window is shown with an owner. Passing currentId() keeps the same
        // attachment current when it still exists; otherwise reload falls back to the first row.
        if (isVisible() && m_owner >= 1)
            reload(currentId());
    });
    connect(&ChangeFeed::of(context.db), &ChangeFeed::changedElsewhere, this, [quiet](const QStringList &topics) {
        // An empty topic list is treated as "anything may have changed", so it also triggers a
        // refresh.
        if (topics.isEmpty() || topics.contains(ChangeFeed::attachments))
            quiet->request();
    });

    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    m_grid = new QTableView(this);
    m_grid->setObjectName(gridName);
    m_model = new QStandardItemModel(0, 2, m_grid);
    m_grid->setModel(m_model);
    m_grid->setSelectionBehavior(QAbstractItemView::SelectRows);
    m_grid->setSelectionMode(QAbstractItemView::SingleSelection);
    m_grid->setEditTriggers(QAbstractItemView::NoEditTriggers);
    m_grid->verticalHeader()->hide();
    m_grid->horizontalHeader()->setStretchLastSection(true);
    m_grid->horizontalHeader()->setSectionsClickable(true);
    layout->addWidget(m_grid);
    auto *statusBar = new QStatusBar(this);
    statusBar->setObjectName(QStringLiteral("prilohysb"));
    statusBar->setSizeGripEnabled(true);
    m_status = new QLabel(statusBar);
    m_status->setObjectName(QStringLiteral("prilohysbtext"));
    statusBar->addWidget(m_status, 1);
    layout->addWidget(statusBar);

    // Every action is added to the grid, so with ActionsContextMenu they form its context menu in
    // the order added. The object names are the keys that buildCaptions and findChild later use to
    // reach them.
    auto action = [this](const char *name, void (AttachmentWindow::*handler)()) {
        auto *a = new QAction(this);
        a->setObjectName(QString::fromLatin1(name));
        connect(a, &QAction::triggered, this, handler);
        m_grid->addAction(a);
        return a;
    };
    action("pidatplohu1", &AttachmentWindow::addAttachments);
    action("odebratplohu1", &AttachmentWindow::removeCurrent);
    action("smazatvechnyplohy1", &AttachmentWindow::removeAll);
    action("uloitplohujako1", &AttachmentWindow::saveCurrentAs);
    auto *separator = new QAction(this);
    separator->setObjectName(QStringLiteral("N1"));
    separator->setSeparator(true);
    m_grid->addAction(separator);
    action("filtrovattutoprilohu1", &AttachmentWindow::filterByThisAttachment);
    action("filtrovatjakoukolivprilohu1", &AttachmentWindow::filterByAnyAttachment);
    m_grid->setContextMenuPolicy(Qt::ActionsContextMenu);
    connect(m_grid, &QTableView::doubleClicked, this, [this] { openCurrent(); });
    connect(m_grid->horizontalHeader(), &QHeaderView::sectionClicked, this, &AttachmentWindow::sortByColumn);

    // The keeper takes its field list and the title of each field from this window. A field's
    // title is the model's header text at that field's column, which is only correct while columns
    // and sortFields() stay aligned.
    m_layout = new GridLayoutKeeper(
        *m_grid, GridLayoutStore(gridsIni(), objectName(), gridName),
        GridLayoutKeeper::Fields{[] { return AttachmentStore::sortFields(); },
                                 GridColumnCatalogue{[](const QString &f) { return AttachmentStore::sortFields().contains(f); },
                                                     [](const QString &) { return true; }, {}},
                                 [this](const QString &field) {
                                     const int column = AttachmentStore::sortFields().indexOf(field);
                                     return m_model->headerData(column, Qt::Horizontal).toString();
                                 }},
        m_ctx.prompter, m_ctx.lexicon);

    // Must run after the actions, model and grid exist, because buildCaptions finds the actions by
    // object name and writes header titles into the model.
    buildCaptions();
    IniFile ini;
    // A stored size is applied only when the ini file loads and both values exceed the minimums.
    // For example, a stored Width of 90 is ignored, and the window keeps 560×360.
    if (ini.load(gridsIni())) {
        const int width = ini.readInt(objectName(), QStringLiteral("Width"), 0);
        const int height = ini.readInt(objectName(), QStringLiteral("Height"), 0);
        if (width > 100 && height > 80)
            resize(width, height);
    }
}

QString AttachmentWindow::gridsIni() const
{
    return GridLayoutStore::defaultPath(m_ctx.home.folder());
}

void AttachmentWindow::buildCaptions()
{
    const bool device = m_binding == AttachmentBinding::Device;
    m_captions = &CaptionSet::following(this, objectName(), m_ctx.languages);
    CaptionSet &c = *m_captions;
    c.add(objectName(), device ? QStringLiteral("přílohy k zařízení") : QStringLiteral("přílohy k adrese/kontaktu"),
          [this](const QString &text) {
              // The title is set from this caption only while no owner is shown. Once openFor has
              // composed a title naming the owner, a later language change does not overwrite it.
              if (m_owner < 1) // the caption of a shown window names its owner
                  setWindowTitle(CaptionSet::plain(text));
          });
    const std::pair<const char *, QString> items[] = {
        {"pidatplohu1", QStringLiteral("přidat přílohu")},
        {"odebratplohu1", QStringLiteral("odebrat přílohu")},
        {"smazatvechnyplohy1", QStringLiteral("odstranit všechny přílohy")},
        {"uloitplohujako1", QStringLiteral("uložit přílohu jako ")},
        {"filtrovattutoprilohu1", device ? QStringLiteral("filtrovat zařízení obsahující tuto přílohu")
                                         : QStringLiteral("filtrovat klienty obsahující tuto přílohu")},
        {"filtrovatjakoukolivprilohu1", device ? QStringLiteral("filtrovat zařízení obsahující jakoukoliv přílohu")
                                               : QStringLiteral("filtrovat klienty obsahující jakoukoliv přílohu")},
    };
    for (const auto &[name, design] : items)
        c.add(findChild<QAction *>(QString::fromLatin1(name)), design);
    // Header titles are registered under the sort field of their column, as kind "title". The
    // callback writes the plain text into the model's horizontal header.
    const std::pair<int, QString> titles[] = {{FileNameColumn, QStringLiteral("název souboru přílohy")},
                                              {SizeColumn, QStringLiteral("velikost v bajtech")}};
    for (const auto &[column, design] : titles) {
        const int col = column;
        c.add(AttachmentStore::sortFields().at(col), design,
              [this, col](const QString &text) { m_model->setHeaderData(col, Qt::Horizontal, CaptionSet::plain(text)); },
              QStringLiteral("title"));
    }
    c.add(gridName, QStringLiteral("název souboru přílohy"),
          [this](const QString &text) { m_grid->setAccessibleName(CaptionSet::plain(text)); }, QStringLiteral("hint"));
    // Applies the current language once to every caption registered above, so titles, actions and
    // headers get their texts right away.
    c.apply(m_ctx.languages);
}

void AttachmentWindow::openFor(qint64 owner, const QString &ownerName)
{
    // An owner number below 1 is ignored, so the window never opens without an owner.
    if (owner < 1)
        return;
    m_owner = owner;
    const Lexicon &lex = m_ctx.lexicon;
    // For a device the title is the caption text plus the owner's number, for a contact the
    // caption text plus the given name.
    setWindowTitle(m_binding == AttachmentBinding::Device ? lex.text(Text::DeviceCaption) + u' ' + QString::number(owner)
                                                          : lex.text(Text::ContactCaption) + u' ' + ownerName);
    m_status->setText(lex.text(Text::AttachedFiles));
    // Clearing the sort field makes each opening start in the engine's order, whatever was sorted
    // last time.
    m_sortField.clear();
    reload();
    // Modal for the whole program, without a nested event loop: the caller goes on at once.
    setWindowModality(Qt::ApplicationModal);
    show();
}

void AttachmentWindow::showEvent(QShowEvent *event)
{
    QDialog::showEvent(event);
    // Checks for a stored layout before restoring. If none exists, the file-name column is widened
    // to GridLayoutKeeper::widestColumn instead.
    const bool stored = GridLayoutStore(gridsIni(), objectName(), gridName).load().has_value();
    m_layout->restore();
    if (!stored)
        m_grid->setColumnWidth(FileNameColumn, GridLayoutKeeper::widestColumn);
}

void AttachmentWindow::hideEvent(QHideEvent *event)
{
    QDialog::hideEvent(event);
    // A spontaneous hide, one coming from the window system, keeps everything. Only an explicit
    // hide with an owner saves the state and releases the owner.
    if (event->spontaneous() || m_owner < 1)
        return;
    m_layout->save();
    saveWindowSize();
    // The owner is copied before m_owner is reset, so closedFor names the owner just closed. The
    // reset itself stops quiet refreshes and drops until the next openFor.
    const qint64 owner = m_owner;
    m_model->removeRows(0, m_model->rowCount());
    m_owner = 0;
    emit closedFor(m_binding, owner);
}

void AttachmentWindow::saveWindowSize()
{
    // The size is written only into an ini file that loads; otherwise nothing is saved.
    IniFile ini;
    if (!ini.load(gridsIni()))
        return;
    ini.writeInt(objectName(), QStringLiteral("Width"), width());
    ini.writeInt(objectName(), QStringLiteral("Height"), height());
    ini.save(gridsIni());
}

QString AttachmentWindow::statusText() const
{
    return m_status->text();
}

qint64 AttachmentWindow::currentId() const
{
    const QModelIndex current = m_grid->currentIndex();
    // Returns 0 when there is no current index. Callers treat any id below 1 as "nothing
    // selected".
    return current.isValid() ? m_model->index(current.row(), FileNameColumn).data(idRole).toLongLong() : 0;
}

QString AttachmentWindow::currentFileName() const
{
    const QModelIndex current = m_grid->currentIndex();
    return current.isValid() ? m_model->index(current.row(), FileNameColumn).data().toString() : QString();
}

void AttachmentWindow::reload(qint64 keepId)
{
    QList<AttachmentStore::Entry> entries;
    // If listing fails, the error is shown and entries stays empty. The table is then cleared
    // rather than left showing stale rows.
    try {
        entries = m_store.list(m_binding, m_owner, m_sortField, m_sortAscending);
    } catch (...) {
        showError(std::current_exception());
    }
    m_model->removeRows(0, m_model->rowCount());
    int keepRow = 0;
    for (const AttachmentStore::Entry &e : entries) {
        auto *name = new QStandardItem(e.fileName);
        name->setData(e.id, idRole);
        auto *size = new QStandardItem(QString::number(e.size));
        size->setData(int(Qt::AlignRight | Qt::AlignVCenter), Qt::TextAlignmentRole);
        // keepRow is read before appending, so it equals the new row's index. For example, with
        // ids 7, 9 and 12 and keepId 9, keepRow becomes 1. When keepId is absent or 0, row 0
        // becomes current.
        if (e.id == keepId)
            keepRow = m_model->rowCount();
        m_model->appendRow({name, size});
    }
    if (m_model->rowCount() > 0)
        m_grid->setCurrentIndex(m_model->index(keepRow, FileNameColumn));
}

void AttachmentWindow::showError(const std::exception_ptr &error)
{
    const QString caption = m_ctx.lexicon.text(Message::ErrorCaption);
    // A DbError shows its kind after the caption and its message as the text. Any other
    // std::exception shows what() under the plain caption.
    try {
        std::rethrow_exception(error);
    } catch (const DbError &e) {
        m_ctx.prompter.error(caption + QStringLiteral(": ") + e.kind(), e.message());
    } catch (const std::exception &e) {
        m_ctx.prompter.error(caption, QString::fromUtf8(e.what()));
    }
}

void AttachmentWindow::bringToFront()
{
    // Only a visible device window is raised again, after a file dialog has taken the focus.
    if (m_binding == AttachmentBinding::Device && isVisible()) {
        raise();
        activateWindow();
    }
}

bool AttachmentWindow::fitsTheDatabase(const QString &path, qint64 size)
{
    qint64 largest = 0;
    try {
        // The installation limit is read from settings on every check, in MB with a minimum of 1.
        // For example, 25 becomes 26214400 bytes. fileLimit() then gives the lower of this and the
        // engine's limit; the store can throw while finding the latter.
        m_store.setFileLimit(qint64(qMax(1, m_ctx.settings.intValue(QStringLiteral("setup"), QStringLiteral("attachmentlimitmb"))))
                             * 1024 * 1024);
        largest = m_store.fileLimit();
    } catch (...) {
        showError(std::current_exception());
        return false;
    }
    // The size passed in comes from the file system before any reading. The refusal message gives
    // the limit in bytes and the path.
    if (size <= largest)
        return true;
    m_ctx.prompter.error(m_ctx.lexicon.text(Message::ErrorCaption),
                         m_ctx.lexicon.text(Text::TooLarge) + u' ' + QString::number(largest) + u'\n' + path);
    return false;
}

int AttachmentWindow::addFiles(qint64 owner, const QStringList &paths)
{
    if (owner < 1)
        return 0;
    int added = 0;
    // Each file is handled on its own: a file that is too large or fails to add is reported and
    // skipped. The return value counts only the files actually added.
    for (const QString &path : paths) {
        if (!fitsTheDatabase(path, QFileInfo(path).size()))
            continue;
        try {
            m_store.add(m_binding, owner, path);
            ++added;
        } catch (...) {
            showError(std::current_exception());
        }
    }
    return added;
}

void AttachmentWindow::addAttachments()
{
    if (m_owner < 1)
        return;
    const qint64 keep = currentId();
    // The grid stays disabled while the file dialog is open and until the rows have been reloaded.
    m_grid->setEnabled(false);
    const std::optional<QStringList> chosen = m_ctx.prompter.openFiles(
        CaptionSet::plain(findChild<QAction *>(QStringLiteral("pidatplohu1"))->text()), m_lastFolder, QString());
    bringToFront();
    if (chosen && !chosen->isEmpty()) {
        // The next file dialog starts in the folder of the first chosen file.
        m_lastFolder = QFileInfo(chosen->first()).absolutePath();
        addFiles(m_owner, *chosen);
    }
    // Reloads even when the dialog was cancelled, keeping the row that was current before.
    reload(keep);
    m_grid->setEnabled(true);
    m_grid->viewport()->update();
}

void AttachmentWindow::dragEnterEvent(QDragEnterEvent *event)
{
    // A drag is accepted only while an owner is shown and it carries at least one local regular
    // file.
    if (m_owner >= 1 && !localFiles(event->mimeData()).isEmpty())
        event->acceptProposedAction();
}

void AttachmentWindow::dropEvent(QDropEvent *event)
{
    const QStringList paths = localFiles(event->mimeData());
    // The drop data is checked again, since it is read afresh from the drop event.
    if (m_owner < 1 || paths.isEmpty())
        return;
    event->acceptProposedAction();
    const qint64 keep = currentId();
    addFiles(m_owner, paths);
    reload(keep);
}

void AttachmentWindow::openCurrent()
{
    const qint64 id = currentId();
    const QString stored = currentFileName();
    // An empty stored name or a missing id means no attachment row is current.
    if (id < 1 || stored.isEmpty())
        return;
    const Lexicon &lex = m_ctx.lexicon;
    // A stored name that yields no usable bare file name is refused before anything is written to
    // disk.
    const std::optional<QString> name = AttachmentFiles::bareName(stored);
    if (!name) {
        m_ctx.prompter.error(lex.text(Message::ErrorCaption), lex.text(Text::UnusableName) + u' ' + stored);
        return;
    }
    // A private folder for the copy: nobody else can put a file or a link under its name.
    QString why;
    const QString own = PrivateTemp::folder(&why);
    // QTemporaryDir removes this folder, together with the copy in it, when openCurrent returns.
    QTemporaryDir folder(own + QStringLiteral("kx-XXXXXX"));
    if (own.isEmpty() || !folder.isValid()) {
        m_ctx.prompter.error(lex.text(Message::ErrorCaption), own.isEmpty() ? why : own + QStringLiteral(": ") + folder.errorString());
        return;
    }
    const QString path = folder.filePath(*name);
    try {
        QFile copy(path);
        // NewOnly makes the open fail if a file of that name already exists, and the permissions
        // limit the copy to its owner.
        if (!copy.open(QIODevice::WriteOnly | QIODevice::NewOnly, QFileDevice::ReadOwner | QFileDevice::WriteOwner))
            throw DbError(path + QStringLiteral(": ") + copy.errorString(), QStringLiteral("EFCreateError"));
        // false means the owner no longer has this attachment. The empty copy is closed and the
        // user is told it is gone.
        if (!m_store.writeContent(m_binding, m_owner, id, copy)) {
            copy.close();
            changedElsewhere(); // removed meanwhile: the list shows it is gone
            return;
        }
        copy.close();
    } catch (...) {
        showError(std::current_exception());
        return;
    }
    // The hash of the content as written, compared with the file's hash once the viewer has
    // returned.
    const QByteArray written = AttachmentFiles::contentHash(path);

    // Files that may run code need an explicit confirmation before they are opened; declining ends
    // here without a reload.
    if (AttachmentFiles::mayRunCode(path)
        && !m_ctx.prompter.askCarefully(lex.text(Message::QuestionCaption), lex.text(Text::MayRunCode) + u' ' + *name))
        return;
    const Shell::DocumentWait wait = m_ctx.shell.openDocumentAndWait(path);
    // NotOpened ends here. HandedOn tells the user the document went elsewhere, then the hash
    // comparison still follows.
    if (wait == Shell::DocumentWait::NotOpened)
        return;
    if (wait == Shell::DocumentWait::HandedOn)
        m_ctx.prompter.information(lex.text(Message::InformationCaption), lex.text(Text::HandedOn) + u'\n' + *name);

    // Whatever the size: a changed content is offered for storing.
    const QByteArray now = AttachmentFiles::contentHash(path);
    // An empty hash is not compared, so nothing is offered for storing.
    if (!now.isEmpty() && now != written) {
        // A device window asks under the error caption, a contact window under the question
        // caption.
        const int caption = m_binding == AttachmentBinding::Device ? Message::ErrorCaption : Message::QuestionCaption;
        if (m_ctx.prompter.ask(lex.text(caption), lex.text(Text::FileChanged))
            && fitsTheDatabase(path, QFileInfo(path).size())) {
            try {
                if (!m_store.replaceContent(m_binding, m_owner, id, path))
                    askToKeepEdit(path, *name);
            } catch (...) {
                showError(std::current_exception());
            }
        }
    }
    reload(id);
}

void AttachmentWindow::askToKeepEdit(const QString &path, const QString &name)
{
    const Lexicon &lex = m_ctx.lexicon;
    m_ctx.prompter.warning(lex.text(Message::WarningCaption), lex.text(Text::RemovedMeanwhile) + u'\n' + name);
    // The save dialog starts in the last folder used, or the home folder, and suggests the
    // attachment's name.
    const QString folder = m_lastFolder.isEmpty() ? QDir::homePath() : m_lastFolder;
    const std::optional<QString> target = m_ctx.prompter.saveFile(
        CaptionSet::plain(findChild<QAction *>(QStringLiteral("uloitplohujako1"))->text()).trimmed(),
        QDir(folder).filePath(name), QString());
    bringToFront();
    if (!target)
        return;
    QString error;
    // Copies the edited temporary file to the chosen target; on failure the returned text is shown
    // as the error.
    if (!copyFileWhole(path, *target, &error))
        m_ctx.prompter.error(lex.text(Message::ErrorCaption), error);
}

void AttachmentWindow::saveCurrentAs()
{
    const qint64 id = currentId();
    const QString stored = currentFileName();
    if (id < 1 || stored.isEmpty())
        return;
    const QString folder = m_lastFolder.isEmpty() ? QDir::homePath() : m_lastFolder;
    // When the stored name yields no usable bare name, the dialog suggests no name at all.
    const QString suggested = AttachmentFiles::bareName(stored).value_or(QString());
    const std::optional<QString> target = m_ctx.prompter.saveFile(
        CaptionSet::plain(findChild<QAction *>(QStringLiteral("uloitplohujako1"))->text()).trimmed(),
        QDir(folder).filePath(suggested), QString());
    bringToFront();
    if (!target)
        return;
    // The folder is remembered before saving, so it is kept even if the save then fails.
    m_lastFolder = QFileInfo(*target).absolutePath();
    try {
        // Written beside the target and put in its place when whole.
        QString error;
        bool gone = false;
        if (!m_store.saveContentAs(m_binding, m_owner, id, *target, &error, &gone)) {
            if (gone) {
                changedElsewhere();
                return;
            }
            // A file failure is turned into a DbError, so the catch below shows it like any other
            // error.
            throw DbError(error, QStringLiteral("EFCreateError"));
        }
    } catch (...) {
        showError(std::current_exception());
    }
}

void AttachmentWindow::removeCurrent()
{
    const qint64 id = currentId();
    if (id < 1 || currentFileName().isEmpty())
        return;
    const Lexicon &lex = m_ctx.lexicon;
    // A device asks its own question. A contact's question is followed by the cannot-be-undone
    // text.
    const QString question = m_binding == AttachmentBinding::Device
        ? lex.text(Text::RemoveOne)
        : lex.text(Text::RemoveOneContact) + lex.text(Text::CannotBeUndone);
    if (!m_ctx.prompter.askCarefully(lex.text(Message::QuestionCaption), question))
        return;
    try {
        if (!m_store.remove(m_binding, m_owner, id)) {
            // changedElsewhere reloads the list itself, so the reload at the end is skipped here.
            // After an exception that reload still runs.
            changedElsewhere();
            return;
        }
    } catch (...) {
        showError(std::current_exception());
    }
    reload();
}

void AttachmentWindow::changedElsewhere()
{
    m_ctx.prompter.information(m_ctx.lexicon.text(Message::InformationCaption),
                               m_ctx.lexicon.text(Message::AttachmentChangedElsewhere));
    reload();
}

void AttachmentWindow::removeAll()
{
    // Removal of all attachments is offered only while a named row is current, so never for an
    // empty list.
    if (currentId() < 1 || currentFileName().isEmpty())
        return;
    const Lexicon &lex = m_ctx.lexicon;
    const QString question = m_binding == AttachmentBinding::Device
        ? lex.text(Text::RemoveAll)
        : lex.text(Text::RemoveAllContact) + u' ' + lex.text(Text::CannotBeUndone);
    if (!m_ctx.prompter.askCarefully(lex.text(Message::QuestionCaption), question))
        return;
    try {
        m_store.removeAll(m_binding, m_owner);
    } catch (...) {
        showError(std::current_exception());
    }
    reload();
}

void AttachmentWindow::filterByThisAttachment()
{
    const QString name = currentFileName();
    if (name.isEmpty())
        return;
    try {
        // The store returns nothing when no owner has an attachment of this name; in that case no
        // filter is emitted.
        if (const std::optional<ListStatement> statement = m_store.ownerFilter(m_binding, name))
            emit ownerFilterChosen(m_binding, *statement);
    } catch (...) {
        showError(std::current_exception());
    }
}

void AttachmentWindow::filterByAnyAttachment()
{
    try {
        if (const std::optional<ListStatement> statement = m_store.ownerFilter(m_binding, std::nullopt))
            emit ownerFilterChosen(m_binding, *statement);
    } catch (...) {
        showError(std::current_exception());
    }
}

void AttachmentWindow::sortByColumn(int column)
{
    const QStringList fields = AttachmentStore::sortFields();
    // A click on a section outside sortFields() is ignored.
    if (column < 0 || column >= fields.size())
        return;
    m_sortField = fields.at(column);
    // The direction comes from the store, which shares it across all attachment lists on the
    // connection. Successive clicks therefore alternate even when they are made in different
    // windows.
    m_sortAscending = m_store.takeSortDirection();
    reload(currentId());
}
