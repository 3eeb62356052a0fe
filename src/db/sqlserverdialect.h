#pragma once

#include "db/dialect.h"

// Microsoft SQL Server through Qt's ODBC driver (FreeTDS on Linux, the system's SQL Server
// ODBC driver on Windows), speaking Transact-SQL. The statement texts are public so that they
// can be checked without a server.
class SqlServerDialect : public Dialect
{
public:
    QString name() const override { return QStringLiteral("SQL Server"); }
    QString driverName() const override { return QStringLiteral("QODBC"); }
    QString schemaFolder() const override { return QStringLiteral("sqlserver"); }
    QString columnType(ColumnType type) const override;

    void configure(QSqlDatabase &db, const ConnectionString &cs, Database &owner,
                   const QString &databaseName, bool mustExist) const override;
    // The session settings and the server's version check, after every connect and reconnect.
    void prepareConnection(Database &db) const override;
    // Nothing left to do: prepareConnection() made the settings on this connection.
    void applyDateSettings(Database &db) const override;
    // Under "SET DATEFORMAT dmy" SQL Server reads '2026-03-02 00:00:00' as 3 February: dates
    // travel as ODBC timestamps, and a literal is written "yyyy-MM-ddThh:mm:ss.fff".
    bool bindsTypedDates() const override { return true; }
    QString dateLiteral(const QDateTime &value) const override;
    // The statements every new session runs, and the server's version number as it reports it.
    virtual QStringList sessionStatements() const { return dateSettingsStatements(); }
    virtual QString productVersion(Database &db) const;

    QString masterDatabase() const override { return QStringLiteral("master"); }
    QString listDatabasesStatement() const override
    {
        return QStringLiteral("SELECT [name] FROM master.dbo.sysdatabases");
    }
    QStringList databases(Database &db) const override;
    void createDatabase(Database &db, const QString &name) const override;
    void executeBatch(Database &db, const QString &script) const override;

    qint64 identCurrent(Database &db, const QString &table, const QString &keyColumn) const override;
    qint64 insertedKey(Database &db, const QString &table, const QString &keyColumn) const override;
    void reseed(Database &db, const QString &table, const QString &keyColumn, qint64 n) const override;
    void shrink(Database &db) const override;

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
    QString textCollation(Database &db, const QLocale &locale) const override;

    // A user's statement reads inside a transaction that is always rolled back.
    SqlLexer::Dialect lexerDialect() const override { return SqlLexer::Dialect::SqlServer; }
    bool needsReadOnlyTransaction() const override { return true; }

    // Transact-SQL refuses "order by" inside a derived table unless the table pages.
    QString derivedTable(const QString &statement) const override;
    // Numbers the rows by the statement's own sort keys and then the unique key, outside the
    // statement: row_number() follows nothing but its own "over (order by ...)".
    QString numberedRows(const QString &statement, const QString &columns = QStringLiteral("kx_rows.*"),
                         const QString &uniqueKey = QString()) const override;
    QString rowWindow(const QString &statement, qint64 first, int count, const QString &uniqueKey = QString()) const override;
    bool numbersByUniqueKey() const override { return true; }
    // Without several open results per connection (MARS), a list reads its rows a window at a
    // time and closes each result before the card or anything else runs a statement.
    bool keepsForwardResults() const override { return false; }
    void lockAgainstInserts(Database &db, const QString &table) const override;
    QString sameValueCondition(const QString &column, StoredForm form, const QString &parameter) const override;

    // The statement texts.
    static QStringList dateSettingsStatements();
    // The server's version number ("11.0.2100.60" on SQL Server 2012).
    static QString productVersionStatement();
    // Whether the program works with a server of that version: 2012 (11) and later.
    static bool isSupportedVersion(const QString &productVersion);
    static constexpr int minimumMajorVersion = 11;
    // The message-table text refusing an older server ("... %1 ...": its version).
    static constexpr int tooOldMessage = 191;
    // The version of the server a connection string names, read in its administrative database;
    // empty when the server cannot be reached.
    static QString reachVersion(const QString &homeFolder, const QString &connectionString);
    static QString databasesStatement();
    // "create database kx1", with the data file beside the program on LocalDB.
    static QString createDatabaseStatement(const QString &name, const QString &connectionString,
                                           const QString &programFolder);
    static QString identCurrentStatement(const QString &table);
    static QString insertedKeyStatement();
    static QString reseedStatement(const QString &table, qint64 n);
    static QString shrinkStatement(const QString &database);
    static QString tableExistsStatement();
    static QString columnExistsStatement();
    static QString versionStatement();
    static QStringList serverInformationStatements();
    static QString databaseInformationStatement();
    static QString columnsWithoutDefaultStatement();
    static QString columnDefaultStatement(const QString &table, const QString &column, const QString &literal);

};
