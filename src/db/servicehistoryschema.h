#pragma once

#include <QString>
#include <QStringList>

class Database;
class Dialect;

// The table of done services (`servicehistory`): one row per service, with the next date it set.
// New databases get it from the engine's kx.sql; older ones get it here at start.
namespace ServiceHistorySchema {
// Creates the table and its index when the connection's database lacks them.
void ensure(Database &db);
// The tables ensure() makes.
QStringList tableNames();
// The statements that make them in `dialect`'s words.
QStringList statements(const Dialect &dialect);
}
