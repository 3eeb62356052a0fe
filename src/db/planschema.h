#pragma once

#include <QStringList>

class Database;
class Dialect;

// The tables of service plans: the devices' meters and their readings, the plans with their
// checklists, and what each recorded service did for its plans. They are made at start on every
// engine when the database lacks them; an installation that does not know them never reads them.
namespace PlanSchema {
// Creates each missing table with its index.
void ensure(Database &db);
// The tables ensure() makes.
QStringList tableNames();
// The statements that make them in `dialect`'s words: each table, then its index.
QStringList statements(const Dialect &dialect);
}
