#pragma once

#include <QStringList>

class Database;
class Dialect;

// The two tables behind the login: `loginthrottle` (failures in a row per lower-cased name
// and the moment before which that name may not try again, in milliseconds since 1970 UTC)
// and `loginlog` (every attempt: who, when, from which installation, whether it succeeded).
// Made at start on every engine when the connection's database lacks them.
namespace LoginSchema {

void ensure(Database &db);
// The tables ensure() makes.
QStringList tableNames();

// The statements in `dialect`'s words: the throttle table, then the log table and its index.
QStringList statements(const Dialect &dialect);

} // namespace LoginSchema
