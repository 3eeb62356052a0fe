#pragma once

#include "db/sqlquery.h"
#include "devices/duecolour.h"
#include "devices/liststatement.h"
#include "devices/valuetext.h"

#include <QAbstractTableModel>
#include <QDateTime>
#include <functional>

class Database;
class Lexicon;

// The device list: a read-only table over one statement (normally "select * from devices
// ..."). Rows are read in chunks as the view asks for them (canFetchMore/fetchMore); the true
// number of rows is counted by the engine when the statement is opened, without loading them.
// Captions come from the message table by field name. Besides the display text each cell
// gives its typed value, its row's due colour and whether a date is drawn invisible.
class DeviceListModel : public QAbstractTableModel
{
    Q_OBJECT
public:
    enum Role {
        ValueRole = Qt::UserRole + 1, // the typed value (QDateTime, bool, number, text; invalid for NULL)
        RowColourRole,                // quint32 0x00BBGGRR of the row (getbarvazarizeni)
        InvisibleDateRole,            // true for a date cell drawn in the background colour
        FieldNameRole,                // the column's field name (also on the header)
    };

    DeviceListModel(Database &db, const Lexicon &lexicon, QObject *parent = nullptr);

    // Runs `statement` and shows its first chunk. On a DbError the list is left empty with
    // this statement current, and the error is rethrown.
    void setStatement(const ListStatement &statement);
    const ListStatement &statement() const { return m_statement; }
    // Runs the current statement again.
    void refresh();
    // Lets the open result go and shows no rows, keeping the statement (the connection is
    // moving to another database).
    void release();
    bool isOpen() const { return m_query.isOpen(); }

    void setChunkSize(int rows) { m_chunk = qMax(1, rows); }
    int chunkSize() const { return m_chunk; }
    // The true number of rows of the statement (rowCount() is what has been fetched so far).
    int totalCount() const { return m_total; }

    void setDueColours(const DueColours &colours) { m_colours = colours; }
    // The clock the row colours are computed against; the local time by default.
    void setClock(std::function<QDateTime()> clock) { m_clock = std::move(clock); }
    void setValueText(const ValueText &text) { m_text = text; }
    const ValueText &valueText() const { return m_text; }

    QStringList fieldNames() const { return m_fields; }
    QString fieldName(int column) const { return m_fields.value(column); }
    int fieldIndex(const QString &field) const;

    QVariant value(int row, int column) const;
    QVariant value(int row, const QString &field) const;
    // The key (first field) of a row; 0 when the row does not exist.
    qint64 deviceNumber(int row) const;
    quint32 rowColour(int row) const;
    // The row holding a device, fetching further chunks as needed; -1 when it is not listed.
    int rowOfDevice(qint64 deviceNumber);

    // The query behind the list (the exports walk it; cell reads position it themselves).
    SqlQuery &query() { return m_query; }

    int rowCount(const QModelIndex &parent = QModelIndex()) const override;
    int columnCount(const QModelIndex &parent = QModelIndex()) const override;
    QVariant data(const QModelIndex &index, int role = Qt::DisplayRole) const override;
    QVariant headerData(int section, Qt::Orientation orientation, int role = Qt::DisplayRole) const override;
    Qt::ItemFlags flags(const QModelIndex &index) const override;
    bool canFetchMore(const QModelIndex &parent) const override;
    void fetchMore(const QModelIndex &parent) override;

private:
    bool seekRow(int row) const;
    // The values of one row, read whole and kept until another row is asked for: painting
    // asks for every cell of a row and its colour in turn.
    const QVariantList &rowAt(int row) const;

    const Lexicon &m_lexicon;
    mutable SqlQuery m_query;
    ListStatement m_statement;
    QStringList m_fields;
    int m_fetched = 0;
    int m_total = 0;
    int m_chunk = 256;
    int m_activeColumn = -1;
    int m_nextColumn = -1;
    int m_decommissionColumn = -1;
    DueColours m_colours;
    ValueText m_text;
    std::function<QDateTime()> m_clock;
    mutable int m_cachedRow = -1;
    mutable QVariantList m_cachedValues;
};
