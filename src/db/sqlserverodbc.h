#pragma once

#include "db/connectionstring.h"

#include <QString>

class QSqlQuery;

// Turns an mssql.udl connection string that names an SQL Server provider (SQLOLEDB, SQLNCLI*,
// MSOLEDBSQL*) into what Qt's ODBC driver needs: an ODBC connection string for FreeTDS on
// Linux (the system's SQL Server ODBC driver on Windows) and, for FreeTDS, the TLS settings
// that only its configuration file can carry.
namespace SqlServerOdbc {

enum class Platform { FreeTds, WindowsDriver };

// Where the password comes from: never from mssql.udl, and never written by the program.
struct PasswordSource
{
    // The environment variable checked first.
    static QString environmentVariable() { return QStringLiteral("TARNVIK_MSSQL_PASSWORD"); }
    // The file read otherwise (first line); it must be readable by its owner only.
    static QString defaultFile();

    QString fromEnvironment; // the variable's value, when set
    bool environmentSet = false;
    QString file;            // the password file's path

    // The current process's environment and the default file.
    static PasswordSource current();
    // The password, or empty when none is given. A password file that others may read is
    // refused with `error` set.
    QString password(QString *error) const;
};

// Server, instance and port of a Data Source such as ".\sqlexpress", "tcp:db1,1433" or
// "db1\sklad,1500".
struct ServerAddress
{
    QString host;
    QString instance;
    int port = 0; // 0: the instance's or the default port
    bool localDb = false;
};
ServerAddress parseDataSource(const QString &dataSource);

struct Translation
{
    QString odbc;          // the ODBC connection string (password included when one is given)
    QString odbcForLog;    // the same with the password replaced by "***"
    QString freeTdsConfig; // FreeTDS configuration text (empty on Windows)
    QString freeTdsServer; // the section of that configuration the ODBC string names
    QString error;         // set when the string cannot be used; nothing else is then set
};

// `databaseName` is the database to open (Initial Catalog or the administrative one).
Translation translate(const ConnectionString &udl, const QString &databaseName, Platform platform,
                      const PasswordSource &passwords);

// A value written into an ODBC connection string: braced when it holds ; { } = or blanks,
// with a closing brace doubled.
QString odbcValue(const QString &value);

Platform currentPlatform();

// Limits how long the statement prepared on `query` (Qt's ODBC driver) may run, through its
// statement handle's SQL_ATTR_QUERY_TIMEOUT; false where there is no such handle or the
// driver did not take it.
bool setQueryTimeout(const QSqlQuery &query, int seconds);

} // namespace SqlServerOdbc
