/*
 * Runs the SQL Server dialect against a PostgreSQL server and records the Transact-SQL each step
 * stands for. Text-building methods get the executed text from m_postgres and the SQL Server text
 * from SqlServerDialect, and speak() stores the pair in the shared Log when the two differ;
 * asSqlServerWrote() later puts those pairs back. Operations that touch the database are handed to
 * m_postgres inside a Delegating guard, which logs the SQL Server statement they replace and
 * raises Log::delegating while they run. The Log is held through a shared_ptr, so a test holding
 * log() sees every later entry.
 */
#include "support/sqlserveronpostgres.h"

#include "db/database.h"
#include "db/sqlserverodbc.h"

#include <QSqlDatabase>
#include <algorithm>

namespace {
// Marks an operation done the PostgreSQL way for as long as it runs.
class Delegating
{
public:
    explicit Delegating(SqlServerOnPostgres::Log &log, const QString &sqlServerText = {})
        : m_log(log)
    {
        // executeBatch, setColumnDefaults and textCollation pass no text, so for them only the
        // counter changes.
        if (!sqlServerText.isEmpty())
            m_log.sqlServerTexts << sqlServerText;
        // Counting up and down, instead of setting a flag, keeps delegating above zero until every
        // live guard has ended.
        ++m_log.delegating;
    }
    ~Delegating() { --m_log.delegating; }
    Delegating(const Delegating &) = delete;
    Delegating &operator=(const Delegating &) = delete;

private:
    SqlServerOnPostgres::Log &m_log;
};
} // namespace

SqlServerOnPostgres::SqlServerOnPostgres(std::shared_ptr<Log> log)
    : m_log(std::move(log))
{
}

// Identical texts are not recorded, so asSqlServerWrote() never makes no-op replacements. The same
// pair is appended again on each call, and `executed` is returned unchanged.
QString SqlServerOnPostgres::speak(const QString &executed, const QString &sqlServer) const
{
    if (executed != sqlServer)
        m_log->spoken.append({executed, sqlServer});
    return executed;
}

QString SqlServerOnPostgres::asSqlServerWrote(const QString &executed) const
{
    // Longest pieces first: a window holds the statement it pages, which may hold a literal.
    QList<QPair<QString, QString>> pieces = m_log->spoken;
    // Suppose a 40-character window text contains a recorded 12-character literal. If the literal
    // were replaced first, the window text would no longer match and would stay in PostgreSQL
    // form. Sorting by length replaces the window whole, and stable_sort keeps the recording order
    // among pieces of equal length.
    std::stable_sort(pieces.begin(), pieces.end(),
                     [](const auto &a, const auto &b) { return a.first.size() > b.first.size(); });
    QString text = executed;
    for (const auto &[postgres, sqlServer] : pieces)
        text.replace(postgres, sqlServer);
    return text;
}

void SqlServerOnPostgres::configure(QSqlDatabase &db, const ConnectionString &cs, Database &, const QString &databaseName,
                                    bool) const
{
    const SqlServerOdbc::ServerAddress address = SqlServerOdbc::parseDataSource(cs.value(QStringLiteral("Data Source")));
    db.setDatabaseName(QStringLiteral("Driver={PostgreSQL Unicode};Server=%1;Port=%2;Database=%3;Uid=%4;"
                                      "ByteaAsLongVarBinary=1")
                           .arg(address.host)
                           .arg(address.port)
                           .arg(databaseName, cs.value(QStringLiteral("User ID"))));
}

QStringList SqlServerOnPostgres::sessionStatements() const
{
    const QStringList sqlServer = SqlServerDialect::sessionStatements();
    // Statements are paired by position: session[i] stands for the i-th SQL Server statement.
    // value(i) gives an empty string past the end of that list, so an extra PostgreSQL statement
    // is recorded against empty text.
    for (qsizetype i = 0; i < session.size(); ++i)
        speak(session.at(i), sqlServer.value(i));
    return session;
}

QString SqlServerOnPostgres::productVersion(Database &) const
{
    // No query is sent; the version is the fixed reportedVersion.
    return reportedVersion;
}

QStringList SqlServerOnPostgres::databases(Database &db) const
{
    Delegating d(*m_log, databasesStatement());
    return m_postgres.databases(db);
}

void SqlServerOnPostgres::createDatabase(Database &db, const QString &name) const
{
    // The SQL Server CREATE DATABASE text is built from the connection string and home folder only
    // so that it can be logged.
    Delegating d(*m_log, createDatabaseStatement(name, db.connectionString(), db.homeFolder()));
    m_postgres.createDatabase(db, name);
}

void SqlServerOnPostgres::executeBatch(Database &db, const QString &script) const
{
    Delegating d(*m_log);
    m_postgres.executeBatch(db, script);
}

qint64 SqlServerOnPostgres::identCurrent(Database &db, const QString &table, const QString &keyColumn) const
{
    Delegating d(*m_log, identCurrentStatement(table));
    return m_postgres.identCurrent(db, table, keyColumn);
}

qint64 SqlServerOnPostgres::insertedKey(Database &db, const QString &table, const QString &keyColumn) const
{
    Delegating d(*m_log, insertedKeyStatement());
    return m_postgres.insertedKey(db, table, keyColumn);
}

void SqlServerOnPostgres::reseed(Database &db, const QString &table, const QString &keyColumn, qint64 n) const
{
    Delegating d(*m_log, reseedStatement(table, n));
    m_postgres.reseed(db, table, keyColumn, n);
}

void SqlServerOnPostgres::shrink(Database &db) const
{
    Delegating d(*m_log, shrinkStatement(db.currentDatabase()));
    m_postgres.shrink(db);
}

bool SqlServerOnPostgres::tableExists(Database &db, const QString &table) const
{
    Delegating d(*m_log, tableExistsStatement());
    return m_postgres.tableExists(db, table);
}

bool SqlServerOnPostgres::columnExists(Database &db, const QString &column, const QString &table) const
{
    Delegating d(*m_log, columnExistsStatement());
    return m_postgres.columnExists(db, column, table);
}

QStringList SqlServerOnPostgres::columnsWithoutDefault(Database &db, const QString &table, const QStringList &columns) const
{
    Delegating d(*m_log, columnsWithoutDefaultStatement());
    return m_postgres.columnsWithoutDefault(db, table, columns);
}

void SqlServerOnPostgres::setColumnDefaults(Database &db, const QString &table,
                                            const QList<QPair<QString, QString>> &columns) const
{
    // Each default literal is turned back with asSqlServerWrote() before it is logged, so a
    // literal built by the overrides here appears in its SQL Server form. One statement is logged
    // per column, before the guard is created.
    for (const auto &[column, literal] : columns)
        m_log->sqlServerTexts << columnDefaultStatement(table, column, asSqlServerWrote(literal));
    Delegating d(*m_log);
    m_postgres.setColumnDefaults(db, table, columns);
}

QString SqlServerOnPostgres::selectFirstRow(const QString &columns, const QString &rest) const
{
    // Both dialects build the same request, and only the PostgreSQL text is executed.
    return speak(m_postgres.selectFirstRow(columns, rest), SqlServerDialect::selectFirstRow(columns, rest));
}

QString SqlServerOnPostgres::addColumnStatement(const QString &table, const QString &column,
                                                const QString &sqlServerType) const
{
    return speak(m_postgres.addColumnStatement(table, column, sqlServerType),
                 SqlServerDialect::addColumnStatement(table, column, sqlServerType));
}

QString SqlServerOnPostgres::columnAsText(const QString &column) const
{
    return speak(m_postgres.columnAsText(column), SqlServerDialect::columnAsText(column));
}

QString SqlServerOnPostgres::textCollation(Database &db, const QLocale &locale) const
{
    const QString sqlServer = SqlServerDialect::textCollation(db, locale);
    Delegating d(*m_log);
    const QString postgres = m_postgres.textCollation(db, locale);
    // If either dialect gives no collation, the result is none. The PostgreSQL lookup runs inside
    // a guard, so any statement it issues counts as delegated.
    return postgres.isEmpty() || sqlServer.isEmpty() ? QString() : speak(postgres, sqlServer);
}

QString SqlServerOnPostgres::dateLiteral(const QDateTime &value) const
{
    return speak(m_postgres.dateLiteral(value), SqlServerDialect::dateLiteral(value));
}

QString SqlServerOnPostgres::numberedRows(const QString &statement, const QString &columns, const QString &uniqueKey) const
{
    // The PostgreSQL forms take no uniqueKey; the key only shapes the SQL Server text that is
    // recorded.
    return speak(m_postgres.numberedRows(statement, columns), SqlServerDialect::numberedRows(statement, columns, uniqueKey));
}

QString SqlServerOnPostgres::rowWindow(const QString &statement, qint64 first, int count, const QString &uniqueKey) const
{
    return speak(m_postgres.rowWindow(statement, first, count), SqlServerDialect::rowWindow(statement, first, count, uniqueKey));
}

QString SqlServerOnPostgres::sameValueCondition(const QString &column, StoredForm form, const QString &parameter) const
{
    return speak(m_postgres.sameValueCondition(column, form, parameter),
                 SqlServerDialect::sameValueCondition(column, form, parameter));
}

void SqlServerOnPostgres::lockAgainstInserts(Database &db, const QString &table) const
{
    // The logged statement is spelled out here instead of being built by SqlServerDialect.
    // Example: table Devices gives "select top 0 1 from [Devices] with (updlock, tablock,
    // holdlock)".
    Delegating d(*m_log, QStringLiteral("select top 0 1 from [%1] with (updlock, tablock, holdlock)").arg(table));
    m_postgres.lockAgainstInserts(db, table);
}
