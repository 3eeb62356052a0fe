#include "devices/devicelistmodel.h"

#include "base/lexicon.h"
#include "db/columnkinds.h"
#include "db/dberror.h"
#include "devices/devicecolumns.h"
#include "devices/rowvalues.h"

#include <QSqlRecord>

DeviceListModel::DeviceListModel(Database &db, const Lexicon &lexicon, QObject *parent)
    : QAbstractTableModel(parent)
    , m_lexicon(lexicon)
    , m_query(db)
    , m_clock([] { return QDateTime::currentDateTime(); })
{
}

void DeviceListModel::release()
{
    beginResetModel();
    m_cachedRow = -1;
    m_cachedValues.clear();
    m_query.close();
    m_fields.clear();
    m_total = m_fetched = 0;
    m_activeColumn = m_nextColumn = m_decommissionColumn = -1;
    endResetModel();
}

void DeviceListModel::setStatement(const ListStatement &statement)
{
    beginResetModel();
    m_cachedRow = -1;
    m_cachedValues.clear();
    m_statement = statement;
    m_fields.clear();
    m_fetched = 0;
    m_total = 0;
    m_activeColumn = m_nextColumn = m_decommissionColumn = -1;
    try {
        statement.applyTo(m_query);
        m_query.open();
        const QSqlRecord record = m_query.record();
        for (int i = 0; i < record.count(); ++i)
            m_fields << record.fieldName(i);
        m_total = m_query.recordCount();
        m_fetched = qMin(m_chunk, m_total);
        m_activeColumn = fieldIndex(QStringLiteral("active"));
        m_nextColumn = fieldIndex(QStringLiteral("nextdate"));
        m_decommissionColumn = fieldIndex(QStringLiteral("decommission"));
    } catch (...) {
        m_query.close();
        m_fields.clear();
        m_total = m_fetched = 0;
        endResetModel();
        throw;
    }
    endResetModel();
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

bool DeviceListModel::seekRow(int row) const
{
    if (row < 0 || row >= m_fetched || !m_query.isOpen())
        return false;
    return m_query.row() == row || m_query.seek(row);
}

const QVariantList &DeviceListModel::rowAt(int row) const
{
    if (row != m_cachedRow) {
        m_cachedValues.clear();
        m_cachedRow = row;
        if (seekRow(row))
            m_cachedValues = rowValues(m_query);
    }
    return m_cachedValues;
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

int DeviceListModel::rowOfDevice(qint64 number)
{
    for (int row = 0;; ++row) {
        if (row >= m_fetched) {
            if (!canFetchMore(QModelIndex()))
                return -1;
            fetchMore(QModelIndex());
        }
        if (deviceNumber(row) == number)
            return row;
    }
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
    return !parent.isValid() && m_fetched < m_total;
}

void DeviceListModel::fetchMore(const QModelIndex &parent)
{
    if (!canFetchMore(parent))
        return;
    const int more = qMin(m_chunk, m_total - m_fetched);
    beginInsertRows(QModelIndex(), m_fetched, m_fetched + more - 1);
    m_fetched += more;
    endInsertRows();
}
