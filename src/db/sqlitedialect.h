#pragma once

#include "db/dialect.h"
#include "db/searchindex.h"

// The embedded engine. A "server" is the data folder; each database is the file
// <folder>/<name>.sqlite; the connection without a database works on an in-memory one.
// LIKE, lower and upper are replaced by Unicode-aware functions so that Czech text matches
// without regard to case.
class SqliteDialect : public Dialect
{
public:
    QString name() const override { return QStringLiteral("SQLite"); }
    QString driverName() const override { return QStringLiteral("QSQLITE"); }
    QString schemaFolder() const override { return QStringLiteral("sqlite"); }
    QString columnType(ColumnType type) const override;
    QString beginWritingTransactionStatement() const override { return QStringLiteral("BEGIN IMMEDIATE"); }

    void configure(QSqlDatabase &db, const ConnectionString &cs, Database &owner,
                   const QString &databaseName, bool mustExist) const override;
    void prepareConnection(Database &db) const override;
    void applyDateSettings(Database &db) const override;

    QString masterDatabase() const override { return QStringLiteral("master"); }
    QString listDatabasesStatement() const override { return QStringLiteral("select name, file from pragma_database_list"); }
    QStringList databases(Database &db) const override;
    void createDatabase(Database &db, const QString &name) const override;
    void executeBatch(Database &db, const QString &script) const override;
    void checkReadOnly(Database &db, const QString &sql) const override;
    QString sameValueCondition(const QString &column, StoredForm form, const QString &parameter) const override;
    // Built in a file of its own beside the others and moved into place when complete, so a
    // database file is either whole or not there at all.
    void createFilledDatabase(Database &db, const QString &name,
                              const std::function<void(Database &)> &fill) const override;
    // The building folders of creations whose program is gone: each one holds a lock file of
    // its program while it builds. A folder without one (left by an older version, or one
    // that has only just been made) goes only when it is old.
    void removeAbandonedCreations(Database &db) const override;

    qint64 identCurrent(Database &db, const QString &table, const QString &keyColumn) const override;
    qint64 insertedKey(Database &db, const QString &table, const QString &keyColumn) const override;
    void reseed(Database &db, const QString &table, const QString &keyColumn, qint64 n) const override;
    void shrink(Database &db) const override;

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

    QString textCollation(Database &db, const QLocale &locale) const override;
    const SearchIndex *searchIndex() const override { return sqliteSearchIndex(); }

    static QString fileOf(const Database &db, const QString &name);
};
