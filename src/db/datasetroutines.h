#pragma once

#include <QString>
#include <QStringList>

class Database;
class SqlQuery;

// Re-opens a query; when it had rows, goes back to the row whose first field (the key) it
// stood on, or stays on the first row when that row is gone. A closed query is just opened.
void RefreshKeepingPosition(SqlQuery &query);

// The values of one column of an open query, as text, sorted by the locale without regard to
// case; duplicates kept. Used for autocomplete lists.
QStringList CollectColumnValues(SqlQuery &query, const QString &column);

// Runs one statement in a transaction of its own; on failure rolls back and rethrows.
void runStatement(Database &db, const QString &statement);
