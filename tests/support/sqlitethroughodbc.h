#pragma once

#include "db/sqlitedialect.h"

#include <QSqlDatabase>

// The embedded engine's file reached through the program's ODBC binding (the SQLite ODBC
// driver), for the binding's tests where no SQL Server runs.
class SqliteThroughOdbc : public SqliteDialect
{
public:
    QString driverName() const override { return QStringLiteral("QODBC"); }
    void configure(QSqlDatabase &db, const ConnectionString &, Database &owner, const QString &databaseName,
                   bool) const override
    {
        const QString file = databaseName == masterDatabase() ? QStringLiteral(":memory:") : fileOf(owner, databaseName);
        db.setDatabaseName(QStringLiteral("Driver=SQLite3;Database=") + file);
    }
    // The engine's own functions and its read-only check need its native handle, which ODBC
    // does not give.
    void prepareConnection(Database &) const override {}
    void checkReadOnly(Database &, const QString &) const override {}
    // As on SQL Server without several open results per connection.
    bool keepsForwardResults() const override { return false; }
};
