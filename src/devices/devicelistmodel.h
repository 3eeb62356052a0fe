#pragma once

#include "db/readonlystatement.h"
#include "db/sqlquery.h"
#include "devices/duecolour.h"
#include "devices/liststatement.h"
#include "devices/rowcache.h"
#include "devices/valuetext.h"

#include <QAbstractTableModel>
#include <QLocale>
#include <QDateTime>
#include <functional>
#include <optional>

class Database;
class Lexicon;

// The device list: a read-only table over one statement (normally "select * from devices
// ..."). Opening reads only the first chunk, so the first screen shows at once; the true
// number of rows is counted by the engine afterwards (countNow(): the grid asks for it once it
// has painted, anything that needs the number sooner counts at once), and totalCountKnown
// tells when it is there. Rows are offered to the view in chunks (canFetchMore/fetchMore) and
// read a page at a time when
// they are shown, by their number in the statement's order, keeping only a few pages: memory
// and the cost of a refresh stay the same at row 100 000 as at row 1. A device's row is found
// by asking the engine for its number. A statement that cannot be read in pages (PRAGMA and
// the like) is run once and kept whole, as a small result.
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
    bool isOpen() const { return m_open; }

    void setChunkSize(int rows) { m_chunk = qMax(1, rows); }
    int chunkSize() const { return m_chunk; }
    // The true number of rows of the statement (rowCount() is what has been fetched so far),
    // counted now if it is not known yet.
    int totalCount() const;
    // The number of rows when it is known; nothing while the count is still to be made (or
    // when the engine refused it).
    std::optional<int> knownCount() const;
    // The list is open and its rows are still to be counted.
    bool isCountPending() const { return m_open && !m_countKnown; }
    // Counts the rows of the current statement unless they are known. A count the engine
    // refuses leaves the rows read so far as the list and reports through countFailed.
    void countNow();
    // Changes with every statement opened or let go: a step queued for one list can tell
    // that the list has changed since.
    quint64 generation() const { return m_generation; }

    void setDueColours(const DueColours &colours) { m_colours = colours; }
    // The clock the row colours are computed against; the local time by default.
    void setClock(std::function<QDateTime()> clock) { m_clock = std::move(clock); }
    void setValueText(const ValueText &text) { m_text = text; }
    const ValueText &valueText() const { return m_text; }

    // The alphabet a title click sorts text columns by; the desktop's locale until set.
    void setSortLocale(const QLocale &locale) { m_sortLocale = locale; }

    QStringList fieldNames() const { return m_fields; }
    QString fieldName(int column) const { return m_fields.value(column); }
    int fieldIndex(const QString &field) const;

    QVariant value(int row, int column) const;
    QVariant value(int row, const QString &field) const;
    // The key (first field) of a row; 0 when the row does not exist.
    qint64 deviceNumber(int row) const;
    quint32 rowColour(int row) const;
    // The row holding a device, offering the view rows up to it as needed; -1 when it is not
    // listed.
    int rowOfDevice(qint64 deviceNumber);

    // The current statement sorted by a column's title (TitleSort); text columns sort by the
    // alphabet of the language of the default locale, the one dates and numbers are shown in.
    ListStatement sortedStatement(int column) const;
    // Whether the column holds text (not a date, flag or number).
    bool isTextColumn(int column) const;

    // The pages of rows held now; a long list keeps only a few.
    const RowCache &rowCache() const { return m_cache; }

    int rowCount(const QModelIndex &parent = QModelIndex()) const override;
    int columnCount(const QModelIndex &parent = QModelIndex()) const override;
    QVariant data(const QModelIndex &index, int role = Qt::DisplayRole) const override;
    QVariant headerData(int section, Qt::Orientation orientation, int role = Qt::DisplayRole) const override;
    Qt::ItemFlags flags(const QModelIndex &index) const override;
    bool canFetchMore(const QModelIndex &parent) const override;
    void fetchMore(const QModelIndex &parent) override;

signals:
    // The number of rows of the current statement is known (at once for a list shorter than
    // its first chunk, else once it has been counted).
    void totalCountKnown(int total);
    // The engine refused to count the rows; the list keeps the rows it has offered.
    void countFailed(const QString &message);

private:
    // The count statement of the current list.
    ListStatement countStatement() const;
    // Takes a count that is known: sets the total and tells the views.
    void setKnownCount(int total);
    // Forgets the open result and everything read from it.
    void dropResult();
    void openPaged();
    void openWhole();
    // The read-only guard's protection (its transaction, the time limit) for one reading of
    // the statement, which setStatement() has checked.
    ReadOnlyStatement readingOnly() const;
    QList<RowCache::Row> readPage(int first, int count) const;
    // Runs the rows of the statement after `first` (count < 0: all the rest) on `query`.
    void openWindow(SqlQuery &query, int first, int count) const;
    // Reads up to `count` rows from where `query` stands.
    QList<RowCache::Row> readRows(SqlQuery &query, int count, int *advanced = nullptr) const;
    // The statement as the wrappers take it: without trailing blanks and ";".
    QString innerSql() const;
    // The column that breaks ties in the numbering of the pages, where the engine needs one.
    QString pagingKey() const;
    // Offers the view rows up to `row`, a chunk at a time.
    void offerRowsUpTo(int row);
    const QVariantList &rowAt(int row) const;

    Database &m_db;
    const Lexicon &m_lexicon;
    // Read in pages through m_cache; otherwise the statement's own result, held whole.
    bool m_paged = false;
    bool m_open = false;
    mutable SqlQuery m_whole;
    // Where the engine keeps a forward-only result open beside other statements: the rest of
    // the list from row m_cursorRow on, read on as the view moves down, so scrolling reads
    // each row once instead of running the statement again for every page.
    mutable SqlQuery m_cursor;
    mutable int m_cursorRow = 0;
    mutable RowCache m_cache;
    QList<bool> m_textColumns;
    ListStatement m_statement;
    QString m_pagingKey;
    QStringList m_fields;
    int m_fetched = 0;
    int m_total = 0;
    bool m_countKnown = true;
    // The engine refused the count: m_total is then what was offered, and no number is known.
    bool m_countFailed = false;
    quint64 m_generation = 0;
    int m_chunk = 256;
    int m_activeColumn = -1;
    int m_nextColumn = -1;
    int m_decommissionColumn = -1;
    DueColours m_colours;
    ValueText m_text;
    std::function<QDateTime()> m_clock;
    mutable int m_wholeRow = -1;
    mutable QVariantList m_wholeValues;
    const QVariantList m_noValues;
    QLocale m_sortLocale;
    // The last count: its statement, the list statement it was made for, and the number.
    std::optional<ListStatement> m_counted;
    ListStatement m_countedFor;
    int m_countedTotal = 0;
};
