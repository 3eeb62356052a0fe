#include "devices/devicelistmodel.h"

#include "base/lexicon.h"
#include "db/readonlystatement.h"
#include "db/columnkinds.h"
#include "db/database.h"
#include "db/dberror.h"
#include "db/dialect.h"
#include "db/titlesort.h"
#include "devices/devicecolumns.h"
#include "devices/devicestore.h"
#include "devices/rowvalues.h"

#include <QLocale>
#include <QSqlField>
#include <QSqlRecord>

namespace {
// Rows per page read, and pages kept: a few screens above and below the one shown.
constexpr int pageRows = 128;
constexpr int keptPages = 8;

QString quotedName(const QString &name)
{
    QString escaped = name;
    escaped.replace(u'"', QStringLiteral("\"\""));
    return u'"' + escaped + u'"';
}
} // namespace

DeviceListModel::DeviceListModel(Database &db, const Lexicon &lexicon, QObject *parent)
    : QAbstractTableModel(parent)
    , m_db(db)
    , m_lexicon(lexicon)
    , m_whole(db)
    , m_cursor(db)
    , m_cache(pageRows, keptPages)
    , m_clock([] { return QDateTime::currentDateTime(); })
{
    m_cache.setReader([this](int first, int count) { return readPage(first, count); });
    // A changed device may change any count.
    connect(&DeviceStore::of(db), &DeviceStore::devicesChanged, this, [this] { m_counted.reset(); });
    connect(&db, &Database::databaseSwitched, this, [this] { m_counted.reset(); });
}

void DeviceListModel::dropResult()
{
    m_cache.clear();
    m_whole.close();
    m_cursor.close();
    m_wholeRow = -1;
    m_wholeValues.clear();
    m_fields.clear();
    m_pagingKey.clear();
    m_textColumns.clear();
    m_open = m_paged = false;
    m_total = m_fetched = 0;
    m_countKnown = true;
    m_countFailed = false;
    ++m_generation;
    m_activeColumn = m_nextColumn = m_decommissionColumn = -1;
}

void DeviceListModel::release()
{
    beginResetModel();
    dropResult();
    endResetModel();
}

void DeviceListModel::setStatement(const ListStatement &statement)
{
    beginResetModel();
    dropResult();
    m_statement = statement;
    try {
        // A list only reads, whatever a filter line says.
        ReadOnlyStatement::check(m_db, statement.sql);
        try {
            const ReadOnlyStatement readOnly = readingOnly();
            openPaged();
        } catch (const DbError &e) {
            if (e.kind() == ReadOnlyStatement::errorKind())
                throw;
            // Not a plain select (PRAGMA, a command from the SQL page): it runs once, as it stands.
            m_cursor.close();
            m_cache.clear();
            m_fields.clear();
            m_textColumns.clear();
            openWhole();
        }
        m_open = true;
        // Until the count comes, m_total is the number of rows read so far.
        m_fetched = qMin(m_chunk, m_total);
        m_activeColumn = fieldIndex(QStringLiteral("active"));
        m_nextColumn = fieldIndex(QStringLiteral("nextdate"));
        m_decommissionColumn = fieldIndex(QStringLiteral("decommission"));
    } catch (...) {
        m_whole.close();
        m_cursor.close();
        m_cache.clear();
        m_fields.clear();
        m_textColumns.clear();
        m_paged = false;
        m_total = m_fetched = 0;
        m_countKnown = true;
        endResetModel();
        throw;
    }
    endResetModel();
    if (m_countKnown)
        emit totalCountKnown(m_total);
}

ListStatement DeviceListModel::countStatement() const
{
    // The order does not change how many rows there are: the engine counts without sorting
    // where the sort keys can be cut.
    ListStatement count = m_statement;
    count.sql = QStringLiteral("select count(*) from (\n") + m_db.dialect().derivedTable(TitleSort::withoutOrder(innerSql()))
        + QStringLiteral("\n) kx_counted");
    return count;
}

std::optional<int> DeviceListModel::knownCount() const
{
    if (!m_open || !m_countKnown || m_countFailed)
        return std::nullopt;
    return m_total;
}

int DeviceListModel::totalCount() const
{
    // Asking for the number is what makes it known; the rows offered stay as they are unless
    // the count finds fewer.
    const_cast<DeviceListModel *>(this)->countNow();
    return m_total;
}

void DeviceListModel::countNow()
{
    if (!isCountPending())
        return;
    const ListStatement count = countStatement();
    int total = 0;
    // A statement that differs from the last one counted only in its order (a title click)
    // is not counted again while no device has changed.
    if (m_counted && count == *m_counted && m_countedFor != m_statement) {
        total = m_countedTotal;
    } else {
        m_counted.reset();
        try {
            const ReadOnlyStatement readOnly = readingOnly();
            SqlQuery counter(m_db);
            count.applyTo(counter);
            counter.setForwardOnly(true);
            counter.open();
            total = counter.value(0).toInt();
        } catch (const DbError &error) {
            // The list stays what has been offered; nothing more is offered without a count,
            // and no number is shown for it.
            m_countKnown = m_countFailed = true;
            m_total = m_fetched;
            emit countFailed(error.message());
            return;
        }
        m_counted = count;
        m_countedTotal = total;
    }
    m_countedFor = m_statement;
    setKnownCount(total);
}

void DeviceListModel::setKnownCount(int total)
{
    m_countKnown = true;
    m_total = total;
    if (m_fetched > total) {
        // Rows went away between the first read and the count (another program's delete).
        beginRemoveRows(QModelIndex(), total, m_fetched - 1);
        m_fetched = total;
        endRemoveRows();
    }
    emit totalCountKnown(total);
}

QString DeviceListModel::innerSql() const
{
    QString sql = m_statement.sql.trimmed();
    while (sql.endsWith(u';'))
        sql = sql.chopped(1).trimmed();
    return sql;
}

QString DeviceListModel::pagingKey() const
{
    const Dialect &dialect = m_db.dialect();
    if (!dialect.numbersByUniqueKey())
        return QString();
    // The first field tells the devices apart (the device number): it orders the rows the
    // statement's own order leaves tied, so every page numbers them alike.
    ListStatement probe = m_statement;
    probe.sql = dialect.selectFirstRow(QStringLiteral("*"), QStringLiteral("from (\n")
                                           + dialect.derivedTable(TitleSort::withoutOrder(innerSql()))
                                           + QStringLiteral("\n) kx_rows"));
    SqlQuery q(m_db);
    probe.applyTo(q);
    q.setForwardOnly(true);
    q.open();
    return q.fieldCount() > 0 ? quotedName(q.fieldName(0)) : QString();
}

void DeviceListModel::openPaged()
{
    // The first page names the fields (the numbering column after them is left out). Where
    // the engine keeps results open, it is the statement's first rows alone ("limit"): a sort
    // that needs every row then keeps only the best few instead of ordering them all, and the
    // rest of the list is read later, when the view moves on (readPage). Either way it takes
    // every row the view is first offered (the first chunk, in whole pages): fitting the
    // columns to their contents reads them all, and a page past the head would run the
    // statement again (the whole of it, a full sort, after a title click).
    const bool keep = m_db.dialect().keepsForwardResults();
    const int pageSize = m_cache.pageSize();
    const int headPages = qMin(qMax(1, (m_chunk + pageSize - 1) / pageSize), qMax(1, m_cache.maxPages() / 2));
    const int headRows = headPages * pageSize;
    SqlQuery first(m_db);
    int numbering = 1;
    if (keep) {
        ListStatement head = m_statement;
        head.sql = QStringLiteral("select * from (\n") + innerSql() + QStringLiteral("\n) kx_rows limit ")
            + QString::number(headRows);
        head.applyTo(first);
        first.setForwardOnly(true);
        first.open();
        numbering = 0;
    } else {
        m_pagingKey = pagingKey();
        openWindow(first, 0, headRows);
    }
    const QSqlRecord record = first.record();
    for (int i = 0; i + numbering < first.fieldCount(); ++i) {
        m_fields << first.fieldName(i);
        m_textColumns << (record.field(i).metaType().id() == QMetaType::QString && !ColumnKinds::isDate(m_fields.last())
                          && !ColumnKinds::isBool(m_fields.last()));
    }
    // Page by page; the first is held even when empty.
    int read = 0;
    for (int from = 0; from < headRows; from += pageSize) {
        QList<RowCache::Row> rows = readRows(first, pageSize);
        const bool full = rows.size() == pageSize;
        read += int(rows.size());
        if (from == 0 || !rows.isEmpty())
            m_cache.keep(from, std::move(rows));
        if (!full)
            break;
    }
    m_cursorRow = 0;
    first.close();
    m_paged = true;

    // The head holds every row when it comes short, and then that is the count. Otherwise
    // the rows are counted later (countNow), unless only the order differs from the statement
    // counted last (a title click) and no device has changed since.
    m_total = read;
    m_countKnown = read < headRows;
    const ListStatement count = countStatement();
    if (m_countKnown) {
        m_counted = count;
        m_countedTotal = read;
        m_countedFor = m_statement;
    } else if (m_counted && count == *m_counted && m_countedFor != m_statement) {
        m_total = m_countedTotal;
        m_countKnown = true;
        m_countedFor = m_statement;
    }
}

void DeviceListModel::openWindow(SqlQuery &query, int first, int count) const
{
    ListStatement window = m_statement;
    window.sql = m_db.dialect().rowWindow(innerSql(), first, count, m_pagingKey);
    window.applyTo(query);
    query.setForwardOnly(true);
    query.open();
}

QList<RowCache::Row> DeviceListModel::readRows(SqlQuery &query, int count, int *advanced) const
{
    QList<RowCache::Row> rows;
    rows.reserve(count);
    while (rows.size() < count && !query.eof()) {
        QVariantList values = rowValues(query);
        values.resize(m_fields.size());
        rows << values;
        query.next();
    }
    if (advanced)
        *advanced = int(rows.size());
    return rows;
}

ReadOnlyStatement DeviceListModel::readingOnly() const
{
    return ReadOnlyStatement(m_db, m_statement.sql, ReadOnlyStatement::AlreadyChecked{});
}

void DeviceListModel::openWhole()
{
    const ReadOnlyStatement readOnly(m_db, m_statement.sql);
    m_statement.applyTo(m_whole);
    m_whole.open();
    const QSqlRecord record = m_whole.record();
    for (int i = 0; i < record.count(); ++i) {
        m_fields << record.fieldName(i);
        m_textColumns << (record.field(i).metaType().id() == QMetaType::QString && !ColumnKinds::isDate(m_fields.last())
                          && !ColumnKinds::isBool(m_fields.last()));
    }
    m_total = m_whole.recordCount();
    m_countKnown = true;
}

QList<RowCache::Row> DeviceListModel::readPage(int first, int count) const
{
    const ReadOnlyStatement readOnly = readingOnly();
    if (!m_db.dialect().keepsForwardResults()) {
        SqlQuery q(m_db);
        openWindow(q, first, count);
        return readRows(q, count);
    }
    try {
        if (!m_cursor.isOpen() && first <= 4 * count) {
            // On from the first page: the statement runs once and is read on as the view
            // moves down. The pages before `first` are read from it again, so rows that sort
            // alike stand in the one order of this run on every page.
            m_statement.applyTo(m_cursor);
            m_cursor.setForwardOnly(true);
            m_cursor.open();
            m_cursorRow = 0;
            while (true) {
                int read = 0;
                QList<RowCache::Row> rows = readRows(m_cursor, count, &read);
                const int from = m_cursorRow;
                m_cursorRow += read;
                if (from >= first)
                    return rows;
                m_cache.keep(from, std::move(rows));
                if (read < count)
                    return {};
            }
        }
        // Moving down a little reads on; anything else runs the rest of the list from `first`.
        if (!m_cursor.isOpen() || first < m_cursorRow || first - m_cursorRow > 4 * count) {
            openWindow(m_cursor, first, -1);
            m_cursorRow = first;
        }
        for (; m_cursorRow < first && !m_cursor.eof(); ++m_cursorRow)
            m_cursor.next();
        int read = 0;
        QList<RowCache::Row> rows = readRows(m_cursor, count, &read);
        m_cursorRow += read;
        return rows;
    } catch (...) {
        m_cursor.close();
        throw;
    }
}

void DeviceListModel::refresh()
{
    setStatement(m_statement);
}

int DeviceListModel::fieldIndex(const QString &field) const
{
    for (int i = 0; i < m_fields.size(); ++i)
        if (m_fields.at(i).compare(field, Qt::CaseInsensitive) == 0)
            return i;
    return -1;
}

bool DeviceListModel::isTextColumn(int column) const
{
    return m_textColumns.value(column, false);
}

const QVariantList &DeviceListModel::rowAt(int row) const
{
    if (m_paged) {
        try {
            const RowCache::Row *values = m_cache.row(row);
            return values ? *values : m_noValues;
        } catch (const DbError &) {
            // A page the engine fails to give shows empty; the next paint asks again.
            return m_noValues;
        }
    }
    if (row != m_wholeRow) {
        m_wholeValues.clear();
        m_wholeRow = row;
        try {
            if (m_whole.isOpen() && (m_whole.row() == row || m_whole.seek(row)))
                m_wholeValues = rowValues(m_whole);
        } catch (const DbError &) {
        }
    }
    return m_wholeValues;
}

QVariant DeviceListModel::value(int row, int column) const
{
    if (column < 0 || column >= m_fields.size() || row < 0 || row >= m_fetched)
        return QVariant();
    return rowAt(row).value(column);
}

QVariant DeviceListModel::value(int row, const QString &field) const
{
    return value(row, fieldIndex(field));
}

qint64 DeviceListModel::deviceNumber(int row) const
{
    return value(row, 0).toLongLong();
}

quint32 DeviceListModel::rowColour(int row) const
{
    if (row < 0 || row >= m_fetched)
        return DueColours::white;
    return m_colours.colour(value(row, m_activeColumn), value(row, m_nextColumn), value(row, m_decommissionColumn),
                            m_clock());
}

void DeviceListModel::offerRowsUpTo(int row)
{
    if (row < m_fetched)
        return;
    // Rows past the first chunk are offered only up to the true end.
    countNow();
    if (row >= m_total)
        return;
    const int last = qMin(m_total, (row / m_chunk + 1) * m_chunk) - 1;
    beginInsertRows(QModelIndex(), m_fetched, last);
    m_fetched = last + 1;
    endInsertRows();
}

int DeviceListModel::rowOfDevice(qint64 number)
{
    if (!m_open || m_fields.isEmpty())
        return -1;
    int row = -1;
    if (m_paged) {
        // The engine numbers the rows as the pages do, keeping only the key of each.
        const QString key = quotedName(m_fields.first());
        SqlQuery q(m_db);
        ListStatement find = m_statement;
        find.sql = QStringLiteral("select min(kx_rownumber) from (")
            + m_db.dialect().numberedRows(innerSql(), QStringLiteral("kx_rows.") + key, m_pagingKey)
            + QStringLiteral(") kx_numbered where ") + key + QStringLiteral(" = ") + QString::number(number);
        find.applyTo(q);
        q.setForwardOnly(true);
        try {
            const ReadOnlyStatement readOnly = readingOnly();
            q.open();
            const QVariant found = q.isEmpty() ? QVariant() : q.value(0);
            if (found.isValid() && !found.isNull())
                row = int(found.toLongLong() - 1);
        } catch (const DbError &) {
            // A first column that is no number: no device can be found in it.
            return -1;
        }
    } else {
        for (int r = 0; r < m_total && row < 0; ++r)
            if (rowAt(r).value(0).toLongLong() == number)
                row = r;
    }
    if (row >= m_fetched)
        countNow();
    if (row < 0 || row >= m_total)
        return -1;
    if (m_paged && rowAt(row).value(0).toLongLong() != number) {
        // Rows that sort alike may come in another order when the engine sorts narrower rows
        // (it spills to disk at other points): the device is then among its neighbours. (Past
        // the end of an uncounted list the pages come back short.)
        const int from = qMax(0, row - m_cache.pageSize());
        const int to = m_countKnown ? qMin(m_total, row + m_cache.pageSize()) : row + m_cache.pageSize();
        row = -1;
        for (int r = from; r < to && row < 0; ++r)
            if (rowAt(r).value(0).toLongLong() == number)
                row = r;
        if (row < 0)
            return -1;
    }
    offerRowsUpTo(row);
    return row;
}

ListStatement DeviceListModel::sortedStatement(int column) const
{
    ListStatement sorted = m_statement;
    const QString field = fieldName(column);
    if (field.isEmpty())
        return sorted;
    QString collation;
    if (isTextColumn(column)) {
        try {
            collation = m_db.dialect().textCollation(m_db, m_sortLocale);
        } catch (const DbError &) {
            // Without the engine's word for the alphabet, text sorts as stored.
        }
    }
    sorted.sql = TitleSort::sorted(sorted.sql, field, collation);
    return sorted;
}

int DeviceListModel::rowCount(const QModelIndex &parent) const
{
    return parent.isValid() ? 0 : m_fetched;
}

int DeviceListModel::columnCount(const QModelIndex &parent) const
{
    return parent.isValid() ? 0 : int(m_fields.size());
}

QVariant DeviceListModel::data(const QModelIndex &index, int role) const
{
    if (!checkIndex(index, CheckIndexOption::IndexIsValid | CheckIndexOption::ParentIsInvalid))
        return QVariant();
    switch (role) {
    case Qt::DisplayRole:
    case Qt::AccessibleTextRole:
        return m_text.format(value(index.row(), index.column()));
    case Qt::TextAlignmentRole: {
        const int type = value(index.row(), index.column()).metaType().id();
        const bool number = type == QMetaType::Int || type == QMetaType::LongLong || type == QMetaType::Double;
        return QVariant::fromValue(number ? Qt::Alignment(Qt::AlignRight | Qt::AlignVCenter)
                                          : Qt::Alignment(Qt::AlignLeft | Qt::AlignVCenter));
    }
    case ValueRole:
        return value(index.row(), index.column());
    case RowColourRole:
        return rowColour(index.row());
    case InvisibleDateRole: {
        const QVariant v = value(index.row(), index.column());
        const bool dateColumn = v.metaType().id() == QMetaType::QDateTime || ColumnKinds::isDate(m_fields.at(index.column()));
        return dateColumn && DueDates::isInvisible(v);
    }
    case FieldNameRole:
        return m_fields.at(index.column());
    default:
        return QVariant();
    }
}

QVariant DeviceListModel::headerData(int section, Qt::Orientation orientation, int role) const
{
    if (orientation != Qt::Horizontal || section < 0 || section >= m_fields.size())
        return QVariant();
    if (role == Qt::DisplayRole || role == Qt::AccessibleTextRole)
        return DeviceColumns::caption(m_fields.at(section), m_lexicon);
    if (role == FieldNameRole)
        return m_fields.at(section);
    return QVariant();
}

Qt::ItemFlags DeviceListModel::flags(const QModelIndex &index) const
{
    if (!index.isValid())
        return Qt::NoItemFlags;
    return Qt::ItemIsSelectable | Qt::ItemIsEnabled | Qt::ItemNeverHasChildren;
}

bool DeviceListModel::canFetchMore(const QModelIndex &parent) const
{
    // An uncounted list has more rows than its first chunk (else its head came short).
    return !parent.isValid() && (isCountPending() || m_fetched < m_total);
}

void DeviceListModel::fetchMore(const QModelIndex &parent)
{
    if (!canFetchMore(parent))
        return;
    offerRowsUpTo(m_fetched);
}
