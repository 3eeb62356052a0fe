#pragma once

#include <QList>
#include <QPair>
#include <QString>
#include <QStringList>
#include <functional>

class Database;
class JobProgress;

// The index that narrows the all-columns search of a table. It never decides what matches:
// it only names the rows that may match (a superset), and the search's own predicate then runs
// on those. SQLite keeps a trigram full-text table current by triggers; PostgreSQL keeps a
// trigram GIN index on the rows' text where its pg_trgm extension can be had.
class SearchIndex
{
public:
    virtual ~SearchIndex() = default;

    enum class State { Missing, Current, Stale };
    // Whether the table has its index and whether it still covers all of `columns`.
    virtual State state(Database &db, const QString &table, const QStringList &columns) const = 0;
    // Builds (or rebuilds) the index of `table` over `columns`, all or nothing. False when the
    // engine cannot have it here (the reason in `why`), or when `progress` asked it to stop
    // (nothing is kept then); throws DbError on other failures. `progress` counts rows.
    virtual bool build(Database &db, const QString &table, const QString &key, const QStringList &columns,
                       JobProgress *progress, QString *why) const = 0;
    // Rewrites the index compactly, as the database's compaction does with the rest; nothing
    // when there is none.
    virtual void compact(Database &db, const QString &table) const = 0;
    // Removes the index and everything that keeps it current; nothing when there is none.
    virtual void drop(Database &db, const QString &table) const = 0;

    // A run of inserts into `table` inside the caller's transaction (an import's batch): the
    // upkeep row by row stops until resumeAfterInserts, which indexes the rows whose `key` is
    // above `keyBefore` (the table's highest key when the run began) in one statement and puts
    // the upkeep back. Other connections see the table and its index only as committed, so never
    // without their upkeep; a rollback puts the upkeep back by itself. Nothing where the engine
    // keeps the index itself.
    virtual void suspendForInserts(Database &, const QString &) const {}
    virtual void resumeAfterInserts(Database &, const QString &, const QString &, qint64) const {}

    // A condition on the rows of `table` that holds for every row matching all `words`
    // (LIKE patterns with "%" and "_" special), with its text parameters appended to
    // `parameters`; empty when no word is long enough for the index to narrow anything.
    // Only valid while state() is Current.
    virtual QString candidates(const QString &table, const QString &key, const QStringList &words,
                               QList<QPair<QString, QString>> *parameters) const = 0;

    // The shortest run of plain characters the index can look for.
    static constexpr int shortestPiece = 3;
    // The runs of a LIKE pattern that the index can look for: maximal runs of characters
    // other than "%" and "_" whose case folding the index shares with the search's own
    // comparison, at least shortestPiece long.
    static QStringList pieces(const QString &word);
    // Whether a character folds the same way in the index as in the search's comparison.
    static bool foldsAlike(QChar c);
};

// The index of each engine that has one, for its dialect.
const SearchIndex *sqliteSearchIndex();
const SearchIndex *postgresSearchIndex();
