#pragma once

#include "db/postgresdialect.h"
#include "db/sqlserverdialect.h"

#include <QList>
#include <QPair>
#include <QString>
#include <QStringList>
#include <memory>

class Database;

// The SQL Server dialect as the program runs it, on the test PostgreSQL server through the
// PostgreSQL ODBC driver: the same ODBC binding (typed dates, wide text, binary values), the
// same session set-up after every connect, the stores' own statements. What only SQL Server
// can run is done the PostgreSQL way; the Transact-SQL text it stands for is kept in
// `spoken`, and an executed text built from it is turned back into that text by
// asSqlServerWrote(), so a check sees every statement as it would reach SQL Server.
//
// Connect it with Database::openUsing() and a connection string of an SQL Server provider
// whose Data Source is "127.0.0.1,<port>" of the test server.
class SqlServerOnPostgres : public SqlServerDialect
{
public:
    struct Log
    {
        // Transact-SQL texts of the operations done the PostgreSQL way.
        QStringList sqlServerTexts;
        // Pieces of executed text and the Transact-SQL they stand for.
        QList<QPair<QString, QString>> spoken;
        // Set while an operation runs the PostgreSQL way: its statements are not the program's.
        int delegating = 0;
    };

    explicit SqlServerOnPostgres(std::shared_ptr<Log> log = std::make_shared<Log>());

    std::shared_ptr<Log> log() const { return m_log; }
    // An executed statement in the words SQL Server would have got.
    QString asSqlServerWrote(const QString &executed) const;

    // The version the server is taken to report, and the session the test server can take.
    QString reportedVersion = QStringLiteral("16.0.1000.6");
    QStringList session{QStringLiteral("SET DateStyle = 'ISO, DMY'"), QStringLiteral("SET extra_float_digits = 3")};

    QString schemaFolder() const override { return QStringLiteral("postgresql"); }
    void configure(QSqlDatabase &db, const ConnectionString &cs, Database &owner, const QString &databaseName,
                   bool mustExist) const override;
    QString masterDatabase() const override { return QStringLiteral("postgres"); }
    // Each of `session` stands for the SQL Server session statement in its place.
    QStringList sessionStatements() const override;
    QString productVersion(Database &db) const override;

    QStringList databases(Database &db) const override;
    void createDatabase(Database &db, const QString &name) const override;
    void executeBatch(Database &db, const QString &script) const override;
    qint64 identCurrent(Database &db, const QString &table, const QString &keyColumn) const override;
    qint64 insertedKey(Database &db, const QString &table, const QString &keyColumn) const override;
    void reseed(Database &db, const QString &table, const QString &keyColumn, qint64 n) const override;
    void shrink(Database &db) const override;
    bool tableExists(Database &db, const QString &table) const override;
    bool columnExists(Database &db, const QString &column, const QString &table) const override;
    QStringList columnsWithoutDefault(Database &db, const QString &table, const QStringList &columns) const override;
    void setColumnDefaults(Database &db, const QString &table,
                           const QList<QPair<QString, QString>> &columns) const override;

    QString selectFirstRow(const QString &columns, const QString &rest) const override;
    QString addColumnStatement(const QString &table, const QString &column, const QString &sqlServerType) const override;
    QString sameValueCondition(const QString &column, StoredForm form, const QString &parameter) const override;
    void lockAgainstInserts(Database &db, const QString &table) const override;
    QString columnAsText(const QString &column) const override;
    QString textCollation(Database &db, const QLocale &locale) const override;
    QString dateLiteral(const QDateTime &value) const override;
    QString numberedRows(const QString &statement, const QString &columns = QStringLiteral("kx_rows.*"),
                         const QString &uniqueKey = QString()) const override;
    QString rowWindow(const QString &statement, qint64 first, int count, const QString &uniqueKey = QString()) const override;

private:
    // Keeps `sqlServer` as what `executed` stands for; returns `executed`.
    QString speak(const QString &executed, const QString &sqlServer) const;

    std::shared_ptr<Log> m_log;
    PostgresDialect m_postgres;
};
