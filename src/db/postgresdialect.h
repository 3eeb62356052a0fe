/*
 * Adapts the program's database layer to a PostgreSQL server reached through Qt's QPSQL driver.
 * Its short answers are fixed texts: names, the schema folder, list and read-only statements. The
 * rest is connection set-up, database listing, creation and switching, key and schema handling,
 * and server information. ReadOnlyStatement relies on it when this dialect is in use: it opens the
 * read-only transaction named here, then runs the time limit inside that transaction, so the limit
 * lasts only as long as the guard's transaction.
 */
#pragma once

#include "db/dialect.h"
#include "db/searchindex.h"

// The shared server. Data Source is the host (or a socket folder), Port, User ID and
// Initial Catalog as usual; the password comes from libpq's password file, never from the
// connection string. Selecting another database reconnects to it.
class PostgresDialect : public Dialect
{
public:
    QString name() const override { return QStringLiteral("PostgreSQL"); }
    QString driverName() const override { return QStringLiteral("QPSQL"); }
    QString schemaFolder() const override { return QStringLiteral("postgresql"); }

    void configure(QSqlDatabase &db, const ConnectionString &cs, Database &owner,
                   const QString &databaseName, bool mustExist) const override;
    void prepareConnection(Database &db) const override;
    void applyDateSettings(Database &db) const override;

    QString masterDatabase() const override { return QStringLiteral("postgres"); }
    // Sorted by name, so the list of databases comes back in a stable order.
    QString listDatabasesStatement() const override { return QStringLiteral("select datname from pg_database order by datname"); }
    QStringList databases(Database &db) const override;
    void createDatabase(Database &db, const QString &name) const override;
    void useDatabase(Database &db, const QString &name) const override;
    void executeBatch(Database &db, const QString &script) const override;
    SqlLexer::Dialect lexerDialect() const override { return SqlLexer::Dialect::PostgreSQL; }
    // True here, so a ReadOnlyStatement that is not already inside a caller's transaction opens
    // one read-only transaction and rolls it back when it ends.
    bool needsReadOnlyTransaction() const override { return true; }
    QString statementTimeLimit(int seconds) const override
    {
        // The server counts milliseconds; widening to qint64 before multiplying keeps large values
        // from overflowing. For example, 300 seconds gives "set local statement_timeout = 300000".
        // Zero or less gives an empty text, and the guard then runs no limit statement. Set local
        // ends with the transaction.
        return seconds > 0 ? QStringLiteral("set local statement_timeout = %1").arg(qint64(seconds) * 1000) : QString();
    }
    QString beginReadOnlyTransactionStatement() const override
    {
        // Statements that write inside this transaction fail with SQLSTATE 25006, which the guard
        // reports in its own words.
        return QStringLiteral("start transaction read only");
    }
    void lockSchema(Database &db) const override;
    void lockAgainstInserts(Database &db, const QString &table) const override;

    qint64 identCurrent(Database &db, const QString &table, const QString &keyColumn) const override;
    qint64 insertedKey(Database &db, const QString &table, const QString &keyColumn) const override;
    void reseed(Database &db, const QString &table, const QString &keyColumn, qint64 n) const override;
    void shrink(Database &db) const override;
    void storeFileContentsUnpacked(Database &db, const QString &table, const QString &column) const override;

    QString selectFirstRow(const QString &columns, const QString &rest) const override;
    bool tableExists(Database &db, const QString &table) const override;
    bool columnExists(Database &db, const QString &column, const QString &table) const override;
    QString addColumnStatement(const QString &table, const QString &column,
                               const QString &sqlServerType) const override;

    QStringList columnsWithoutDefault(Database &db, const QString &table, const QStringList &columns) const override;
    void setColumnDefaults(Database &db, const QString &table,
                           const QList<QPair<QString, QString>> &columns) const override;

    QString versionText(Database &db) const override;
    QString serverInformation(Database &db) const override;
    QList<QPair<QString, QString>> databaseInformation(Database &db) const override;

    QString columnAsText(const QString &column) const override;
    // Matches without regard to case where other dialects need a lower-cased comparison.
    QString caseInsensitiveLike() const override { return QStringLiteral("ilike"); }
    // ILIKE takes the backslash as its escape character unless told otherwise.
    QString plainLikeEscape() const override { return QStringLiteral(" escape ''"); }
    QString textCollation(Database &db, const QLocale &locale) const override;
    const SearchIndex *searchIndex() const override { return postgresSearchIndex(); }
    bool keepsForwardResults() const override { return false; }

    // Turns a Transact-SQL column type into PostgreSQL's.
    static QString columnType(const QString &sqlServerType);
};
