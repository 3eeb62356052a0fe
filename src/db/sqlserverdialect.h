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

    void configure(QSqlDatabase &db, const ConnectionString &cs, Database &owner,
                   const QString &databaseName, bool mustExist) const override;
    void applyDateSettings(Database &db) const override;

    QString masterDatabase() const override { return QStringLiteral("master"); }
    QString listDatabasesStatement() const override
    {
        return QStringLiteral("SELECT [name] FROM master.dbo.sysdatabases");
    }
    QStringList databases(Database &db) const override;
    void createDatabase(Database &db, const QString &name) const override;
    void useDatabase(Database &db, const QString &name) const override;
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
    QString caseInsensitiveLike() const override { return QStringLiteral("like"); }
    QString textCollation(Database &db, const QLocale &locale) const override;

    // Transact-SQL refuses "order by" inside a derived table unless the table pages.
    QString derivedTable(const QString &statement) const override;
    QString numberedRows(const QString &statement, const QString &columns = QStringLiteral("kx_rows.*")) const override;
    QString rowWindow(const QString &statement, qint64 first, int count) const override;
    // Without several open results per connection (MARS), a list reads its rows a window at a
    // time and closes each result before the card or anything else runs a statement.
    bool keepsForwardResults() const override { return false; }
    void lockAgainstInserts(Database &db, const QString &table) const override;
    QString sameValueCondition(const QString &column, StoredForm form, const QString &parameter) const override;

    // The statement texts.
    static QStringList dateSettingsStatements();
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

};
