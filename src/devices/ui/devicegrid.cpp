#include "devices/ui/devicegrid.h"

#include "base/apphome.h"
#include "base/appcontext.h"
#include "base/lexicon.h"
#include "base/prompter.h"
#include "base/settingsmodel.h"
#include "db/database.h"
#include "db/dberror.h"
#include "db/dialect.h"
#include "db/sqlquery.h"
#include "devices/csvexport.h"
#include "devices/devicecolumns.h"
#include "devices/devicelistexport.h"
#include "devices/devicelistmodel.h"
#include "devices/devicesearch.h"
#include "devices/duecolour.h"
#include "devices/exportfile.h"
#include "devices/statustext.h"
#include "devices/xmlexport.h"
#include "base/ui/columnchooser.h"
#include "devices/ui/duecolourdelegate.h"

#include <QAction>
#include <QContextMenuEvent>
#include <QFileInfo>
#include <QHeaderView>
#include <QKeyEvent>
#include <QMenu>
#include <QTimer>

namespace {
constexpr int gridRowHeight = 17;
constexpr int widestColumn = 500;
constexpr int defaultWidth = 80;
} // namespace

DeviceGrid::DeviceGrid(AppContext &context, QWidget *parent)
    : QTableView(parent)
    , m_context(context)
    , m_model(new DeviceListModel(context.db, context.lexicon, this))
    , m_store(GridLayoutStore::defaultPath(context.home.folder()), DeviceListExport::layoutSection(),
              DeviceListExport::gridName())
    , m_saveTimer(new QTimer(this))
    , m_defaultWidths(new QAction(QStringLiteral("výchozí šířka sloupců"), this))
    , m_chooseColumns(new QAction(QStringLiteral("výběr sloupců"), this))
{
    setObjectName(QStringLiteral("DBGrid1"));
    setAccessibleName(QStringLiteral("seznam zařízení"));
    m_model->setDueColours(DueColours::fromSettings(context.settings));
    setModel(m_model);
    setItemDelegate(new DueColourDelegate(this));
    setEditTriggers(QAbstractItemView::NoEditTriggers);
    setSelectionBehavior(QAbstractItemView::SelectRows);
    setSelectionMode(QAbstractItemView::ExtendedSelection);
    setWordWrap(false);
    setAlternatingRowColors(false);

    const int height = qMax(gridRowHeight, fontMetrics().height() + 2);
    verticalHeader()->setSectionResizeMode(QHeaderView::Fixed);
    verticalHeader()->setDefaultSectionSize(height);
    verticalHeader()->setMinimumSectionSize(height);
    verticalHeader()->hide();
    QHeaderView *header = horizontalHeader();
    header->setMinimumHeight(height);
    header->setSectionsMovable(true);
    header->setSectionsClickable(true);
    header->setMaximumSectionSize(widestColumn);
    header->setDefaultSectionSize(defaultWidth);
    header->setHighlightSections(false);

    m_saveTimer->setSingleShot(true);
    m_saveTimer->setInterval(250);
    connect(m_saveTimer, &QTimer::timeout, this, &DeviceGrid::saveLayout);
    connect(header, &QHeaderView::sectionMoved, this, &DeviceGrid::scheduleLayoutSave);
    connect(header, &QHeaderView::sectionResized, this, &DeviceGrid::scheduleLayoutSave);
    connect(header, &QHeaderView::sectionClicked, this, &DeviceGrid::sortByColumn);
    connect(this, &QTableView::clicked, this, &DeviceGrid::followCurrentRow);
    connect(this, &QTableView::doubleClicked, this, &DeviceGrid::openRequested);

    m_defaultWidths->setObjectName(QStringLiteral("vychozisirkaa"));
    m_chooseColumns->setObjectName(QStringLiteral("vybersloupcua"));
    connect(m_defaultWidths, &QAction::triggered, this, &DeviceGrid::setDefaultWidths);
    connect(m_chooseColumns, &QAction::triggered, this, &DeviceGrid::chooseColumns);
}

DeviceGrid::~DeviceGrid()
{
    if (m_saveTimer->isActive())
        saveLayout();
}

bool DeviceGrid::setStatement(const ListStatement &statement)
{
    bool ok = true;
    try {
        m_model->setStatement(statement);
    } catch (const DbError &error) {
        ok = false;
        m_context.prompter.error(m_context.lexicon(0), error.message());
    }
    applyLayout();
    if (m_model->rowCount() > 0)
        setCurrentIndex(m_model->index(0, currentIndex().isValid() ? currentIndex().column() : 0));
    return ok;
}

ListStatement DeviceGrid::statement() const
{
    return m_model->statement();
}

bool DeviceGrid::setStatementKeepingPosition(const ListStatement &statement)
{
    const qint64 number = currentDeviceNumber();
    const int column = currentIndex().isValid() ? currentIndex().column() : 0;
    const bool ok = setStatement(statement);
    if (m_model->rowCount() == 0)
        return ok;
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

qint64 DeviceGrid::currentDeviceNumber() const
{
    const QModelIndex index = currentIndex();
    return index.isValid() ? m_model->deviceNumber(index.row()) : 0;
}

QList<qint64> DeviceGrid::selectedDeviceNumbers() const
{
    QList<int> rows;
    for (const QModelIndex &index : selectionModel()->selectedRows())
        rows << index.row();
    std::sort(rows.begin(), rows.end());
    QList<qint64> numbers;
    for (int row : rows)
        numbers << m_model->deviceNumber(row);
    return numbers;
}

quint32 DeviceGrid::currentRowColour() const
{
    const QModelIndex index = currentIndex();
    return index.isValid() ? m_model->rowColour(index.row()) : DueColours::white;
}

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
    QStringList fields = m_model->fieldNames();
    if (!fields.isEmpty())
        return fields;
    // The list failed or is closed: the search still runs over the whole table.
    SqlQuery q(m_context.db);
    q.setSql(QStringLiteral("select * from devices where 1=0"));
    q.open();
    for (int i = 0; i < q.fieldCount(); ++i)
        fields << q.fieldName(i);
    return fields;
}

void DeviceGrid::searchAllColumns()
{
    const std::optional<QString> text = m_context.prompter.input(m_context.lexicon(26), m_context.lexicon(103), QString());
    if (!text || text->isEmpty())
        return;
    try {
        setStatement(DeviceSearch::statement(*text, allDeviceFields(), m_context.db.dialect()));
    } catch (const DbError &error) {
        m_context.prompter.error(m_context.lexicon(0), error.message());
    }
}

void DeviceGrid::sortByColumn(int logicalIndex)
{
    if (m_model->fieldName(logicalIndex).isEmpty())
        return;
    setStatement(m_model->sortedStatement(logicalIndex));
}

QStringList DeviceGrid::visibleFields() const
{
    QStringList fields;
    const QHeaderView *header = horizontalHeader();
    for (int visual = 0; visual < header->count(); ++visual) {
        const int logical = header->logicalIndex(visual);
        if (!header->isSectionHidden(logical))
            fields << m_model->fieldName(logical);
    }
    return fields;
}

GridLayout DeviceGrid::currentLayout() const
{
    GridLayout layout;
    const QHeaderView *header = horizontalHeader();
    layout.headerState = header->saveState();
    for (int visual = 0; visual < header->count(); ++visual) {
        const int logical = header->logicalIndex(visual);
        const QString field = m_model->fieldName(logical);
        if (!DeviceColumns::find(field))
            continue;
        layout.columns.append({field, header->sectionSize(logical), !header->isSectionHidden(logical)});
    }
    return layout;
}

void DeviceGrid::applyColumns(const QList<GridLayout::Column> &columns)
{
    m_applyingLayout = true;
    QHeaderView *header = horizontalHeader();
    const QStringList fields = m_model->fieldNames();
    GridLayout layout;
    layout.columns = columns;
    const QStringList shown = GridLayout::visibleFields(fields, layout, DeviceColumns::catalogue());
    int visual = 0;
    // Shown columns first in their order, then the hidden ones, so display order and the
    // stored order agree.
    QStringList order = shown;
    for (const GridLayout::Column &c : columns)
        if (!order.contains(c.field, Qt::CaseInsensitive))
            order << c.field;
    for (const QString &field : fields)
        if (!order.contains(field, Qt::CaseInsensitive))
            order << field;
    for (const QString &field : order) {
        const int logical = m_model->fieldIndex(field);
        if (logical < 0)
            continue;
        header->moveSection(header->visualIndex(logical), visual++);
        header->setSectionHidden(logical, !shown.contains(m_model->fieldName(logical)));
        for (const GridLayout::Column &c : columns)
            if (c.field.compare(field, Qt::CaseInsensitive) == 0 && c.width > 0)
                header->resizeSection(logical, qMin(c.width, widestColumn));
    }
    m_applyingLayout = false;
}

void DeviceGrid::applyLayout()
{
    const std::optional<GridLayout> layout = m_store.load();
    m_applyingLayout = true;
    if (layout && !layout->headerState.isEmpty())
        horizontalHeader()->restoreState(layout->headerState);
    m_applyingLayout = false;
    applyColumns(layout ? layout->columns : QList<GridLayout::Column>());
}

void DeviceGrid::scheduleLayoutSave()
{
    if (!m_applyingLayout && m_model->columnCount() > 0)
        m_saveTimer->start();
}

void DeviceGrid::saveLayout()
{
    QString error;
    if (!m_store.save(currentLayout(), &error))
        m_context.prompter.error(m_context.lexicon(0), error);
}

void DeviceGrid::setDefaultWidths()
{
    QHeaderView *header = horizontalHeader();
    for (int i = 0; i < header->count(); ++i)
        header->resizeSection(i, defaultWidth);
    saveLayout();
}

void DeviceGrid::chooseColumns()
{
    auto *chooser = new ColumnChooser(m_context.prompter, m_context.lexicon(2), this);
    chooser->setAttribute(Qt::WA_DeleteOnClose);
    QList<ColumnChooser::Column> columns;
    for (const GridLayout::Column &c : currentLayout().columns)
        columns.append({c.field, DeviceColumns::caption(c.field, m_context.lexicon), c.visible});
    chooser->setColumns(columns);
    connect(chooser, &QDialog::accepted, this, [this, chooser] {
        QList<GridLayout::Column> chosen;
        const QHeaderView *header = horizontalHeader();
        for (const ColumnChooser::Column &c : chooser->columns())
            chosen.append({c.field, header->sectionSize(m_model->fieldIndex(c.field)), c.visible});
        applyColumns(chosen);
        saveLayout();
    });
    chooser->open();
}

void DeviceGrid::updateStatus()
{
    const QModelIndex index = currentIndex();
    if (m_model->rowCount() == 0 || !index.isValid())
        return;
    emit statusTextChanged(StatusText::line(m_context.lexicon, m_model->value(index.row(), QStringLiteral("nextdate")),
                                            QDate::currentDate()));
}

void DeviceGrid::followCurrentRow()
{
    const qint64 number = currentDeviceNumber();
    if (number < 1)
        return;
    updateStatus();
    emit currentDeviceFollowed(number);
}

void DeviceGrid::exportCsv()
{
    const std::optional<QString> chosen =
        m_context.prompter.saveFile(QStringLiteral("csv"), m_context.home.folder(), QStringLiteral("csv (*.csv)"));
    if (!chosen)
        return;
    QString path = *chosen;
    if (QFileInfo(path).suffix().isEmpty())
        path += QStringLiteral(".csv");
    const QList<CsvExport::Column> columns = DeviceListExport::csvColumns(visibleFields(), m_context.lexicon);
    const int total = m_model->totalCount();
    QString error;
    try {
        // The list's statement once more on a query of its own: the same rows in the same
        // order, read forward only, so each row is let go once written instead of staying
        // cached under the grid.
        SqlQuery query(m_context.db);
        DeviceListExport::projected(m_model->statement(), columns).applyTo(query);
        query.setForwardOnly(true);
        query.open();
        if (!writeFileWhole(path, [&](QIODevice &file) {
                CsvExport::write(query, columns, m_model->valueText(), file,
                                 [&](int row) { emit progressChanged(row, total); });
            }, &error))
            m_context.prompter.error(m_context.lexicon(0), error);
    } catch (const DbError &e) {
        m_context.prompter.error(m_context.lexicon(0), e.message());
    }
    emit progressChanged(0, total);
}

void DeviceGrid::exportXml()
{
    try {
        SqlQuery query(m_context.db);
        m_model->statement().applyTo(query);
        query.setForwardOnly(true);
        query.open();
        if (query.isEmpty()) {
            emit statusTextChanged(m_context.lexicon(111));
            return;
        }
        // A forward-only result is not kept open across the dialog: on some engines another
        // statement on the connection would drop the rows it has not yet handed over.
        query.close();
        const std::optional<QString> chosen =
            m_context.prompter.saveFile(QStringLiteral("xml"), m_context.home.folder(), QStringLiteral("xml (*.xml)"));
        if (!chosen)
            return;
        QString path = *chosen;
        if (QFileInfo(path).suffix().isEmpty())
            path += QStringLiteral(".xml");
        // The grid's count of the same statement, as for the CSV file.
        const int total = m_model->totalCount();
        query.open();
        QString error;
        if (!writeFileWhole(path, [&](QIODevice &file) {
                XmlExport::write(query, m_model->valueText(), file, [&](int row) { emit progressChanged(row, total); });
            }, &error))
            m_context.prompter.error(m_context.lexicon(0), error);
        emit progressChanged(0, total);
    } catch (const DbError &e) {
        m_context.prompter.error(m_context.lexicon(0), e.message());
    }
}

void DeviceGrid::paintEvent(QPaintEvent *event)
{
    // Colours and thresholds are read at every repaint, so a changed setting shows at once.
    m_model->setDueColours(DueColours::fromSettings(m_context.settings));
    QTableView::paintEvent(event);
}

void DeviceGrid::keyReleaseEvent(QKeyEvent *event)
{
    QTableView::keyReleaseEvent(event);
    if (event->key() == Qt::Key_Up || event->key() == Qt::Key_Down)
        followCurrentRow();
}

void DeviceGrid::contextMenuEvent(QContextMenuEvent *event)
{
    if (contextMenuPolicy() != Qt::DefaultContextMenu)
        return;
    QMenu menu(this);
    menu.addAction(m_defaultWidths);
    menu.addAction(m_chooseColumns);
    menu.exec(event->globalPos());
}
