#pragma once

#include <QStringList>

class Database;

// The tables of service plans: the devices' meters and their readings, the plans with their
// checklists, and what each recorded service did for its plans. They are made at start on every
// engine when the database lacks them; an installation that does not know them never reads them.
namespace PlanSchema {
// Creates each missing table with its index.
void ensure(Database &db);
// The tables ensure() makes.
QStringList tableNames();
// The statements for an engine's schema folder ("sqlite", "postgresql", "sqlserver"): for each
// table of tableNames(), in that order, its CREATE TABLE and then its CREATE INDEX.
QStringList statements(const QString &schemaFolder);
}
