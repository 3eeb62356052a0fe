#pragma once

#include <QString>
#include <QtGlobal>

class Database;
class JobProgress;

// Identity keys and housekeeping shared by the deleting windows and the start-up.
namespace Maintenance {

// The start-up identity check: on SQL Server 2012 to 2017, whose identity may jump by a
// thousand after a restart, a current identity more than 2 above the highest key is moved back.
// Other engines stop at the version test.
void repairIdentityJump(Database &db, const QString &table, const QString &keyColumn);

// After deleting rows: the next key follows the highest remaining one (1 for an empty table).
void reseedAfterDelete(Database &db, const QString &table, const QString &keyColumn);

// Gives unused space back to the system. With `progress`, a cancel stops the engine's rewrite,
// which then changes nothing: false. Throws DbError on other failures.
bool shrink(Database &db, JobProgress *progress = nullptr);

// How many rows the table holds; -1 when the database has no such table.
qint64 rowCount(Database &db, const QString &table);

// The highest key of a table, or nullopt-like -1 when the table is empty.
qint64 highestKey(Database &db, const QString &table, const QString &keyColumn);

} // namespace Maintenance
