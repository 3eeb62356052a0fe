#pragma once

#include "db/sqlquery.h"

#include <QList>
#include <QString>
#include <QStringList>
#include <QVariantMap>
#include <functional>
#include <optional>

class Database;

// One column a guarded save writes, with the kind it is bound and compared as.
struct GuardedColumn
{
    QString name;
    SqlQuery::Kind kind;
};

// A field whose value the other installation changed while this one had it open.
struct ChangedField
{
    QString column;
    QVariant theirs; // the value the row holds now
    QVariant mine;   // the value this save would write
};

// The save of one row that changes it only where it still holds what the window loaded.
// Several installations work on one database without locking a card while it is open: each
// remembers the row as it read it, and the update compares those values in its own where
// clause, so nobody slips in between the check and the write. Only the columns the person
// changed are written and compared; what somebody else changed in the other columns stands.
class RowGuard
{
public:
    enum class Outcome { Saved, Conflict, Deleted };
    struct Result
    {
        Outcome outcome = Outcome::Saved;
        // Conflict: the fields both sides changed, with their values and ours.
        QList<ChangedField> conflicts;
        // Conflict: the row as it is now, to remember instead of the loaded one when the person
        // keeps their values, or to show when they take the other's.
        QVariantMap current;
        // Saved: the columns the update wrote.
        QStringList written;
    };

    RowGuard(Database &db, QString table, QString keyColumn, QList<GuardedColumn> columns);

    // A column whose new value grows from the stored one (a log a line is appended to): when
    // somebody else changed it meanwhile, `rebase(now)` gives the value to write instead of
    // asking.
    void setRebase(const QString &column, std::function<QVariant(const QVariant &now)> rebase);

    // The row's values of the guarded columns as SqlQuery reads them; nothing when it is gone.
    std::optional<QVariantMap> read(qint64 key) const;

    // Writes `values` (column -> new value) where they differ from `loaded`, comparing the
    // loaded values of the written columns in the update. Inside the caller's transaction if
    // there is one. A conflict or a deleted row writes nothing. `shown` is what the window
    // showed of the loaded row (in the form it writes): a field somebody else changed that the
    // person left as shown takes their value without asking.
    Result save(qint64 key, const QVariantMap &loaded, const QVariantMap &values, const QVariantMap &shown = {}) const;

    // Whether two values of a kind are the same to the person (a NULL text is an empty one).
    static bool same(SqlQuery::Kind kind, const QVariant &a, const QVariant &b);

private:
    // One guarded update; true when it changed the row.
    bool update(qint64 key, const QStringList &written, const QVariantMap &loaded, const QVariantMap &values) const;
    const GuardedColumn *column(const QString &name) const;

    Database &m_db;
    QString m_table;
    QString m_keyColumn;
    QList<GuardedColumn> m_columns;
    QHash<QString, std::function<QVariant(const QVariant &)>> m_rebase;
};
