#include "devices/rowcache.h"

#include <QtTest>
#include <stdexcept>

// The list's window of rows: pages read on demand, only the most recent ones kept.
class TestRowCache : public QObject
{
    Q_OBJECT

private slots:
    void readsPagesAndKeepsFew();
    void endOfResult();
    void failedReadKeepsNothing();
};

namespace {
// A result of `total` rows whose only value is the row's number; records each page asked for.
struct Source
{
    int total;
    QList<int> asked;

    QList<RowCache::Row> read(int first, int count)
    {
        asked << first;
        QList<RowCache::Row> rows;
        for (int r = first; r < qMin(total, first + count); ++r)
            rows << RowCache::Row{r};
        return rows;
    }
};
} // namespace

void TestRowCache::readsPagesAndKeepsFew()
{
    Source source{10000, {}};
    RowCache cache(100, 3);
    cache.setReader([&](int first, int count) { return source.read(first, count); });

    // A walk over every row reads each page once and never holds more than three.
    for (int r = 0; r < source.total; ++r) {
        const RowCache::Row *row = cache.row(r);
        QVERIFY(row);
        QCOMPARE(row->value(0).toInt(), r);
        QVERIFY(cache.heldRows() <= 300);
    }
    QCOMPARE(cache.pageReads(), 100);
    QCOMPARE(cache.heldPages(), 3);

    // The most recently used pages stay; the least recently used one goes first.
    source.asked.clear();
    cache.row(9850); // held
    cache.row(9750); // held
    cache.row(0);    // read again, in place of 9900..9999
    QCOMPARE(source.asked, QList<int>({0}));
    cache.row(9850);
    cache.row(9999);
    QCOMPARE(source.asked, QList<int>({0, 9900}));

    cache.clear();
    QCOMPARE(cache.heldRows(), 0);
    cache.row(5);
    QCOMPARE(source.asked.last(), 0);
}

void TestRowCache::endOfResult()
{
    Source source{250, {}};
    RowCache cache(100, 2);
    cache.setReader([&](int first, int count) { return source.read(first, count); });
    QVERIFY(cache.row(249));
    QVERIFY(!cache.row(250));
    QVERIFY(!cache.row(-1));
    QCOMPARE(source.asked, QList<int>({200}));
    QVERIFY(!cache.row(1000)); // a page past the end is empty
}

void TestRowCache::failedReadKeepsNothing()
{
    bool fail = true;
    int reads = 0;
    RowCache cache(10, 2);
    cache.setReader([&](int first, int count) {
        ++reads;
        if (fail)
            throw std::runtime_error("connection lost");
        QList<RowCache::Row> rows;
        for (int r = first; r < first + count; ++r)
            rows << RowCache::Row{r};
        return rows;
    });
    QVERIFY_THROWS_EXCEPTION(std::runtime_error, cache.row(3));
    QCOMPARE(cache.heldPages(), 0);
    fail = false;
    QCOMPARE(cache.row(3)->value(0).toInt(), 3);
    QCOMPARE(reads, 2);
}

QTEST_GUILESS_MAIN(TestRowCache)
#include "tst_rowcache.moc"
