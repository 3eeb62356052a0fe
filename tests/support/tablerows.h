#pragma once

#include <QStringList>

class Database;

// Every column of every row of a table, in key order, one "a|b|c" text a row: for comparing a
// table before and after a change.
QStringList tableRows(Database &db, const QString &table, const QString &keyColumn);
