/*
 * Shows the device list as a read-only table over a DeviceListModel and runs every statement,
 * search, title sort, refresh and export the list offers. Each statement goes through
 * setStatement, which runs it under a StatementWatch stored in m_statementWatch, restores the
 * saved column layout and puts the current cell on the first row. Changes made here, changes from
 * other installations and a database switch each re-read the same statement, keeping the current
 * device and, for outside changes, the selection and scroll position too. Rows are counted only
 * after the first screen is painted, using the model's generation to skip lists that were already
 * replaced. Status text, the device count and export progress leave through signals.
 */
#include "devices/ui/devicegrid.h"
#include "base/messagenumbers.h"
#include "base/jobprogress.h"

#include "base/apphome.h"
#include "base/appcontext.h"
#include "base/languageengine.h"
#include "base/lexicon.h"
#include "base/prompter.h"
#include "base/settingsmodel.h"
#include "db/changefeed.h"
#include "db/database.h"
#include "db/dberror.h"
#include "db/dialect.h"
#include "db/statementwatch.h"
#include "db/titlesort.h"
#include "devices/csvexport.h"
#include "devices/devicecolumns.h"
#include "devices/devicelistexport.h"
#include "devices/devicelistmodel.h"
#include "devices/devicesearch.h"
#include "devices/devicesearchindex.h"
#include "devices/duecolour.h"
#include "devices/statustext.h"
#include "devices/devicestore.h"
#include "base/ui/captionset.h"
#include "base/ui/progressdialog.h"
#include "base/ui/gridlayoutkeeper.h"
#include "base/ui/quietrefresh.h"
#include "devices/ui/duecolourdelegate.h"

#include <QAction>
#include <QContextMenuEvent>
#include <QFileInfo>
#include <QHeaderView>
#include <QKeyEvent>
#include <QItemSelection>
#include <QMenu>
#include <QScrollBar>
#include <QTimer>

namespace {
// Smallest row height in pixels; the constructor raises it for larger fonts.
constexpr int gridRowHeight = 17;
// Used both as the header's default section width and by setDefaultWidths.
constexpr int defaultWidth = 80;
} // namespace

// The model and both actions exist before the body runs, because the layout keeper, captions and
// connections below all refer to them.
DeviceGrid::DeviceGrid(AppContext &context, QWidget *parent)
    : QTableView(parent)
    , m_context(context)
    , m_model(new DeviceListModel(context.db, context.lexicon, this))
    , m_defaultWidths(new QAction(QStringLiteral("výchozí šířka sloupců"), this))
    , m_chooseColumns(new QAction(QStringLiteral("výběr sloupců"), this))
{
    setObjectName(QStringLiteral("DBGrid1"));
    setAccessibleName(QStringLiteral("seznam zařízení"));
    // Colours are given once here so they are in place before the first paint; paintEvent keeps
    // them current after that.
    m_model->setDueColours(DueColours::fromSettings(context.settings));
    // A changed colour or threshold shows at once: paintEvent reads them again.
    connect(&context.settings, &SettingsModel::valueChanged, viewport(), qOverload<>(&QWidget::update));
    setModel(m_model);
    setItemDelegate(new DueColourDelegate(this));
    setEditTriggers(QAbstractItemView::NoEditTriggers);
    setSelectionBehavior(QAbstractItemView::SelectRows);
    setSelectionMode(QAbstractItemView::ExtendedSelection);
    setWordWrap(false);
    setAlternatingRowColors(false);

    // Font height plus two, never below 17: a 13-pixel font keeps 17, while an 18-pixel font gives
    // 20. Rows and the header use the same value.
    const int height = qMax(gridRowHeight, fontMetrics().height() + 2);
    verticalHeader()->setSectionResizeMode(QHeaderView::Fixed);
    verticalHeader()->setDefaultSectionSize(height);
    verticalHeader()->setMinimumSectionSize(height);
    verticalHeader()->hide();
    QHeaderView *header = horizontalHeader();
    header->setMinimumHeight(height);
    header->setSectionsMovable(true);
    header->setSectionsClickable(true);
    header->setDefaultSectionSize(defaultWidth);
    header->setHighlightSections(false);

    // The keeper saves and restores column order and widths in a file under the program's home
    // folder. It asks for field names through a lambda, so it always sees the columns of the
    // statement currently in force.
    m_layout = new GridLayoutKeeper(
        *this,
        GridLayoutStore(GridLayoutStore::defaultPath(context.home.folder()), DeviceListExport::layoutSection(),
                        DeviceListExport::gridName()),
        {[this] { return m_model->fieldNames(); }, DeviceColumns::catalogue(),
         [this](const QString &field) { return DeviceColumns::caption(field, m_context.lexicon); }},
        context.prompter, context.lexicon);
    // A title click re-runs the statement sorted; a click follows the row; a double click asks to
    // open the device.
    connect(header, &QHeaderView::sectionClicked, this, &DeviceGrid::sortByColumn);
    connect(this, &QTableView::clicked, this, &DeviceGrid::followCurrentRow);
    connect(this, &QTableView::doubleClicked, this, &DeviceGrid::openRequested);

    m_defaultWidths->setObjectName(QStringLiteral("vychozisirkaa"));
    m_chooseColumns->setObjectName(QStringLiteral("vybersloupcua"));
    connect(m_defaultWidths, &QAction::triggered, this, &DeviceGrid::setDefaultWidths);

    // Another database: the open result belongs to the old one. The list lets it go at once
    // (a repaint must not read from it) and reads its statement again once the new database
    // has been set up, after the current step has finished.
    connect(&context.db, &Database::databaseSwitched, this, [this] {
        // The result is dropped at once, so a repaint before the new database is ready has nothing
        // stale to read.
        m_model->release();
        QTimer::singleShot(0, this, [this] {
            // The same SQL runs against the new database, but only when that database actually
            // opened.
            if (m_context.db.isOpen())
                setStatement(m_model->statement());
        });
    });

    // A title click sorts text by the alphabet of the language the program speaks.
    const auto followLanguage = [this] {
        const QLocale locale(m_context.languages.currentCode());
        // A language code that QLocale cannot resolve gives the C language; the default locale is
        // used for sorting instead.
        m_model->setSortLocale(locale.language() == QLocale::C ? QLocale() : locale);
    };
    followLanguage();
    connect(&context.languages, &LanguageEngine::currentLanguageChanged, this, followLanguage);

    // Whoever changed devices, the list reads again where it stood and the status bar follows.
    connect(&DeviceStore::of(context.db), &DeviceStore::devicesChanged, this, [this] {
        // This is the path for changes made in this program: the current device is kept, but the
        // selection and scroll position are not.
        refreshKeepingPosition();
        updateStatus();
    });
    // Another installation's changes come when the person is not in the middle of something.
    auto *quiet = new QuietRefresh(this, [this] {
        if (!m_context.db.isOpen())
            return;
        // Unlike the local-change path, this also keeps a multi-row selection and the scroll
        // position.
        refreshKeepingView();
        updateStatus();
    });
    connect(&ChangeFeed::of(context.db), &ChangeFeed::changedElsewhere, this, [quiet](const QStringList &topics) {
        // An empty topic list is treated as though devices may have changed.
        if (topics.isEmpty() || topics.contains(ChangeFeed::devices))
            quiet->request();
    });
    connect(m_chooseColumns, &QAction::triggered, this, &DeviceGrid::chooseColumns);

    // The count follows the first screen (see paintEvent); the status bar shows it when known
    // and nothing while a new list is being counted.
    const auto showCount = [this] { emit countTextChanged(countText()); };
    // A model reset hands countText an unknown count, so the status bar goes blank until
    // totalCountKnown arrives.
    connect(m_model, &DeviceListModel::totalCountKnown, this, showCount);
    connect(m_model, &QAbstractItemModel::modelReset, this, showCount);
    connect(&context.languages, &LanguageEngine::currentLanguageChanged, this, showCount);
    connect(m_model, &DeviceListModel::countFailed, this, [this](const QString &message) {
        // When the count was stopped by a newer statement, m_statementWatch reports the cancel and
        // no error box appears.
        if (!watchCancelled()) // a search the next one stopped is no failure
            m_context.prompter.error(m_context.lexicon(Message::ErrorCaption), message);
    });
    // The third entry sets the accessible name from the plain form of the translated hint text.
    CaptionSet &captions = CaptionSet::following(this, QStringLiteral("TForm1"), context.languages);
    captions.add(m_defaultWidths, QStringLiteral("výchozí šířka sloupců"));
    captions.add(m_chooseColumns, QStringLiteral("výběr sloupců"));
    captions.add(objectName(), QStringLiteral("seznam zařízení"),
                 [this](const QString &text) { setAccessibleName(CaptionSet::plain(text)); }, QStringLiteral("hint"));
    captions.apply(context.languages);
}

DeviceGrid::~DeviceGrid()
{
    // A column change still waiting to be written is saved before the view goes away.
    m_layout->savePending();
}

bool DeviceGrid::setStatement(const ListStatement &statement)
{
    // A new statement has its own order; a title click shows the indicator again.
    horizontalHeader()->setSortIndicatorShown(false);
    bool ok = true;
    try {
        // The watch lives only while the model runs the statement; watchCancelled reads it
        // afterwards to tell a stopped run from a failed one.
        const StatementWatch watch(m_context.db, m_statementWatch);
        m_model->setStatement(statement);
    } catch (const DbError &error) {
        ok = false;
        if (!watchCancelled())
            m_context.prompter.error(m_context.lexicon(Message::ErrorCaption), error.message());
    }
    // The layout is restored even when the statement failed, so the columns the model has left
    // keep their saved widths.
    m_layout->restore();
    // The first row becomes current, in the column that was current before; with no previous
    // current cell it uses column 0.
    if (m_model->rowCount() > 0)
        setCurrentIndex(m_model->index(0, currentIndex().isValid() ? currentIndex().column() : 0));
    return ok;
}

ListStatement DeviceGrid::statement() const
{
    return m_model->statement();
}

// Re-runs a statement and tries to put the cursor back on the same device. If device 42 was on row
// 10 and now sits on row 3, row 3 becomes current; if it is gone, row 0 does. The column is kept
// either way.
bool DeviceGrid::setStatementKeepingPosition(const ListStatement &statement)
{
    const qint64 number = currentDeviceNumber();
    const int column = currentIndex().isValid() ? currentIndex().column() : 0;
    const bool ok = setStatement(statement);
    if (m_model->rowCount() == 0)
        return ok;
    // A number of 0 means no device was current, so the cursor goes to row 0.
    const int row = number >= 1 ? m_model->rowOfDevice(number) : -1;
    const QModelIndex target = m_model->index(row >= 0 ? row : 0, column);
    setCurrentIndex(target);
    scrollTo(target);
    return ok;
}

bool DeviceGrid::refreshKeepingPosition()
{
    return setStatementKeepingPosition(m_model->statement());
}

// Like refreshKeepingPosition, but also puts back a multi-row selection and both scroll bars. With
// 250 selected rows the list is left empty, so only the current row survives.
void DeviceGrid::refreshKeepingView()
{
    // A long selection is not worth finding again row by row.
    constexpr int keptSelection = 200;
    const QList<qint64> selected = selectionModel()->selectedRows().size() <= keptSelection ? selectedDeviceNumbers()
                                                                                             : QList<qint64>();
    const int vertical = verticalScrollBar()->value();
    const int horizontal = horizontalScrollBar()->value();
    refreshKeepingPosition();
    if (m_model->rowCount() == 0)
        return;
    const QModelIndex current = currentIndex();
    // A single selected row needs nothing more: it is the current row, and refreshKeepingPosition
    // has already restored that.
    if (selected.size() > 1) {
        QItemSelection selection;
        // Devices missing from the new result are skipped; the other rows are selected across
        // every column.
        for (qint64 number : selected) {
            const int row = m_model->rowOfDevice(number);
            if (row >= 0)
                selection.select(m_model->index(row, 0), m_model->index(row, m_model->columnCount() - 1));
        }
        selectionModel()->select(selection, QItemSelectionModel::ClearAndSelect);
        // NoUpdate moves the current index back without touching the selection just made.
        selectionModel()->setCurrentIndex(current, QItemSelectionModel::NoUpdate);
    }
    // The scroll bars are set last, overriding the scrollTo in refreshKeepingPosition; a value
    // beyond a shorter list is clamped by QScrollBar.
    verticalScrollBar()->setValue(vertical);
    horizontalScrollBar()->setValue(horizontal);
}

// Runs a statement the person typed, with no watch and no error box: a DbError reaches the caller.
// Before that, the previous statement is tried again so the list is not left on the broken one.
void DeviceGrid::runTypedStatement(const QString &statement)
{
    const ListStatement previous = m_model->statement();
    try {
        m_model->setStatement(ListStatement(statement));
    } catch (const DbError &) {
        try {
            m_model->setStatement(previous);
        } catch (const DbError &) {
            // The old list fails now too: it stays empty, the typed statement's error is shown.
        }
        m_layout->restore();
        // Rethrows the typed statement's error, not any error from running the previous statement
        // again.
        throw;
    }
    m_layout->restore();
    if (m_model->rowCount() > 0)
        setCurrentIndex(m_model->index(0, currentIndex().isValid() ? currentIndex().column() : 0));
}

qint64 DeviceGrid::currentDeviceNumber() const
{
    const QModelIndex index = currentIndex();
    // 0 when there is no current cell.
    return index.isValid() ? m_model->deviceNumber(index.row()) : 0;
}

QList<qint64> DeviceGrid::selectedDeviceNumbers() const
{
    QList<int> rows;
    for (const QModelIndex &index : selectionModel()->selectedRows())
        rows << index.row();
    // Sorting makes the numbers follow list order rather than the order in which the rows were
    // clicked.
    std::sort(rows.begin(), rows.end());
    QList<qint64> numbers;
    for (int row : rows)
        numbers << m_model->deviceNumber(row);
    return numbers;
}

quint32 DeviceGrid::currentRowColour() const
{
    const QModelIndex index = currentIndex();
    // White when there is no current row.
    return index.isValid() ? m_model->rowColour(index.row()) : DueColours::white;
}

// False when the device is not in the current result; the current column is kept.
bool DeviceGrid::selectDevice(qint64 deviceNumber)
{
    const int row = m_model->rowOfDevice(deviceNumber);
    if (row < 0)
        return false;
    setCurrentIndex(m_model->index(row, currentIndex().isValid() ? currentIndex().column() : 0));
    return true;
}

QStringList DeviceGrid::allDeviceFields()
{
    const QStringList fields = m_model->fieldNames();
    // The list failed or is closed: the search still runs over the whole table.
    return fields.isEmpty() ? DeviceStore::of(m_context.db).fieldNames() : fields;
}

void DeviceGrid::searchAllColumns()
{
    // Cancelling or confirming empty text leaves the list as it is.
    const std::optional<QString> text = m_context.prompter.input(m_context.lexicon(26), m_context.lexicon(103), QString());
    if (!text || text->isEmpty())
        return;
    search(*text);
}

bool DeviceGrid::watchCancelled() const
{
    // True only while a watch is recorded and it reports that a cancel was requested.
    return m_statementWatch && m_statementWatch->cancelRequested();
}

bool DeviceGrid::search(const QString &text)
{
    // setStatement shows its own errors; this catch covers building the search statement, reading
    // the field list and checking the index.
    try {
        return setStatement(DeviceSearch::indexedStatement(text, allDeviceFields(), m_context.db.dialect(),
                                                           DeviceSearchIndex::of(m_context.db).usable()));
    } catch (const DbError &error) {
        if (!watchCancelled())
            m_context.prompter.error(m_context.lexicon(Message::ErrorCaption), error.message());
        return false;
    }
}

void DeviceGrid::sortByColumn(int logicalIndex)
{
    // Columns that have no field name cannot be sorted, so the click is ignored.
    if (m_model->fieldName(logicalIndex).isEmpty())
        return;
    // The sorted column shows the direction the sort rule chose for this statement.
    const bool descending = TitleSort::direction(m_model->statement().sql) == QLatin1String("desc");
    setStatement(m_model->sortedStatement(logicalIndex));
    // This must follow setStatement, which hides the indicator.
    horizontalHeader()->setSortIndicator(logicalIndex, descending ? Qt::DescendingOrder : Qt::AscendingOrder);
    horizontalHeader()->setSortIndicatorShown(true);
}

QStringList DeviceGrid::visibleFields() const
{
    return m_layout->visibleFields();
}

void DeviceGrid::applyColumns(const QList<GridLayout::Column> &columns)
{
    m_layout->applyColumns(columns);
}

void DeviceGrid::saveLayout()
{
    m_layout->save();
}

void DeviceGrid::setDefaultWidths()
{
    // Every column goes back to 80 pixels.
    m_layout->setWidths(defaultWidth);
}

void DeviceGrid::chooseColumns()
{
    m_layout->chooseColumns();
}

void DeviceGrid::updateStatus()
{
    const QModelIndex index = currentIndex();
    // With no rows or no current cell nothing is emitted, so the status bar keeps its last line.
    if (m_model->rowCount() == 0 || !index.isValid())
        return;
    // The detail comes from the optional m_statusDetail callback and is empty when none is set.
    const QString detail = m_statusDetail ? m_statusDetail(currentDeviceNumber()) : QString();
    // The line is built from the current row's nextdate compared with today's date.
    emit statusTextChanged(StatusText::line(m_context.lexicon, m_model->value(index.row(), QStringLiteral("nextdate")),
                                            QDate::currentDate(), detail));
}

QString DeviceGrid::countText() const
{
    const std::optional<int> count = m_model->knownCount();
    // Empty while the count is unknown; otherwise the number is formatted in the default locale,
    // so 1234 may appear as "1,234".
    return count ? m_context.lexicon(Message::DevicesListed).arg(QLocale().toString(*count)) : QString();
}

void DeviceGrid::followCurrentRow()
{
    const qint64 number = currentDeviceNumber();
    // Rows without a valid device number (below 1) are not followed.
    if (number < 1)
        return;
    updateStatus();
    emit currentDeviceFollowed(number);
}

namespace {
// The export's dialog, and the main window's progress bar following it.
class GridExportProgress : public ProgressDialog
{
public:
    // The dialog starts on construction and finishes on destruction; the exports create it in an
    // inner block, so it closes before reportExport shows anything.
    GridExportProgress(DeviceGrid &grid, const QString &what, int total) : ProgressDialog(grid.window()), m_grid(grid)
    {
        begin(what, total);
    }
    ~GridExportProgress() override
    {
        finish();
        // Sends done as 0 so the main window's bar returns to empty.
        emit m_grid.progressChanged(0, int(total()));
    }

protected:
    void shown(bool changed) override
    {
        // The main window's bar is given the same done and total as the dialog each time the
        // dialog shows progress.
        emit m_grid.progressChanged(int(done()), int(total()));
        ProgressDialog::shown(changed);
    }

private:
    DeviceGrid &m_grid;
};
} // namespace

void DeviceGrid::reportExport(const DeviceListExport::Outcome &outcome)
{
    using Result = DeviceListExport::Outcome::Result;
    // Cancelled and empty results only go to the status bar; a failure gets an error box; any
    // other result says nothing.
    if (outcome.result == Result::Cancelled)
        emit statusTextChanged(m_context.lexicon(Message::JobCancelled));
    else if (outcome.result == Result::EmptyList)
        emit statusTextChanged(m_context.lexicon(Message::FilterIsEmpty));
    else if (outcome.result == Result::Failed)
        m_context.prompter.error(m_context.lexicon(Message::ErrorCaption), outcome.error);
}

std::optional<QString> DeviceGrid::askExportPath(const QString &suffix)
{
    const std::optional<QString> chosen =
        m_context.prompter.saveFile(suffix, m_context.home.folder(), QStringLiteral("%1 (*.%1)").arg(suffix));
    if (!chosen)
        return std::nullopt;
    // The suffix is added only when the chosen name has none: "list" becomes "list.csv", while
    // "list.txt" stays as it is.
    return QFileInfo(*chosen).suffix().isEmpty() ? *chosen + u'.' + suffix : *chosen;
}

void DeviceGrid::exportCsv()
{
    const std::optional<QString> path = askExportPath(QStringLiteral("csv"));
    if (!path)
        return;
    DeviceListExport::Outcome outcome;
    {
        // The model's total count sets the progress range and is also handed to the writer.
        GridExportProgress progress(*this, m_context.lexicon(Message::ExportingList), m_model->totalCount());
        // Only the visible columns are written, under their translated captions, with values
        // formatted as the grid shows them.
        outcome = DeviceListExport::writeCsv(m_context.db, m_model->statement(),
                                             DeviceListExport::csvColumns(visibleFields(), m_context.lexicon),
                                             m_model->valueText(), *path, m_model->totalCount(), &progress);
    } // the dialog goes before anything is said
    reportExport(outcome);
}

void DeviceGrid::exportXml()
{
    writeXmlExport(false);
}

void DeviceGrid::exportXmlWithHistory()
{
    writeXmlExport(true);
}

void DeviceGrid::writeXmlExport(bool withHistory)
{
    // The list's own count says whether there is anything to export, without running the
    // statement an extra time.
    if (m_model->totalCount() == 0) {
        reportExport({DeviceListExport::Outcome::Result::EmptyList, {}, {}});
        return;
    }
    const std::optional<QString> path = askExportPath(QStringLiteral("xml"));
    if (!path)
        return;
    DeviceListExport::Outcome outcome;
    {
        GridExportProgress progress(*this, m_context.lexicon(Message::ExportingList), m_model->totalCount());
        outcome = DeviceListExport::writeXml(m_context.db, m_model->statement(), m_model->valueText(), *path,
                                             m_model->totalCount(), &progress, withHistory);
    }
    reportExport(outcome);
}

void DeviceGrid::paintEvent(QPaintEvent *event)
{
    // Colours and thresholds are read at every repaint, so a changed setting shows at once.
    m_model->setDueColours(DueColours::fromSettings(m_context.settings));
    QTableView::paintEvent(event);
    // The first screen is painted without waiting for the count; the rows are counted in a
    // step of their own once this paint is done. A list changed in between is counted after
    // its own paint.
    if (m_model->isCountPending() && !m_countQueued) {
        m_countQueued = true;
        // Captures the generation so a list replaced after this paint is not counted by mistake:
        // if generation 5 was queued and a new statement made it 6, the count is skipped and a
        // repaint is requested, which queues the count for 6.
        QTimer::singleShot(0, this, [this, generation = m_model->generation()] {
            // Cleared first so the repaint requested below can queue a count again.
            m_countQueued = false;
            if (m_model->generation() == generation) {
                // The watch lets a later statement stop a long count; the countFailed handler then
                // stays silent.
                const StatementWatch watch(m_context.db, m_statementWatch);
                m_model->countNow();
            }
            else if (m_model->isCountPending())
                viewport()->update();
        });
    }
}

void DeviceGrid::keyPressEvent(QKeyEvent *event)
{
    // Enter opens the current device, as a double click does.
    if ((event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter) && currentIndex().isValid()) {
        event->accept();
        emit openRequested();
        return;
    }
    QTableView::keyPressEvent(event);
}

void DeviceGrid::keyReleaseEvent(QKeyEvent *event)
{
    QTableView::keyReleaseEvent(event);
    // The row has already moved during the key press; only Up and Down are followed, so other
    // navigation keys do not update the status.
    if (event->key() == Qt::Key_Up || event->key() == Qt::Key_Down)
        followCurrentRow();
}

void DeviceGrid::contextMenuEvent(QContextMenuEvent *event)
{
    // With any other policy the view shows no menu of its own.
    if (contextMenuPolicy() != Qt::DefaultContextMenu)
        return;
    QMenu menu(this);
    menu.addAction(m_defaultWidths);
    menu.addAction(m_chooseColumns);
    menu.exec(event->globalPos());
}
