#pragma once

#include <QList>
#include <QVariant>
#include <functional>

// A bounded window over the rows of a long result: rows are read a page at a time when first
// asked for, and only the most recently used pages are kept, so memory stays the same however
// far a list is scrolled. How a page is read is the owner's business (a query per page).
class RowCache
{
public:
    using Row = QVariantList;
    // Reads `count` rows from row `first` (0-based); fewer at the end of the result.
    using PageReader = std::function<QList<Row>(int first, int count)>;

    explicit RowCache(int pageSize = 128, int maxPages = 8);

    void setReader(PageReader reader);
    // Forgets every held row; the next read asks the reader again.
    void clear();

    // Holds a page that was read another way (the first one, read when the list opens);
    // `first` is a multiple of the page size.
    void keep(int first, QList<Row> rows);

    // The row, reading its page when it is not held; null when the result has no such row.
    // What the reader throws reaches the caller, and nothing is kept of that page.
    const Row *row(int index);

    int pageSize() const { return m_pageSize; }
    int maxPages() const { return m_maxPages; }
    int heldPages() const { return int(m_pages.size()); }
    int heldRows() const;
    // How many pages have been read since the last clear().
    int pageReads() const { return m_reads; }

private:
    const Row *store(int first, QList<Row> rows, int index);

    struct Page
    {
        int first;
        QList<Row> rows;
        quint64 lastUse;
    };

    int m_pageSize;
    int m_maxPages;
    PageReader m_reader;
    QList<Page> m_pages;
    quint64 m_clock = 0;
    int m_reads = 0;
};
