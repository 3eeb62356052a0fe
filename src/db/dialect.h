#pragma once

#include "db/connectionstring.h"
#include "db/sqllexer.h"

#include <QDateTime>
#include <QLocale>
#include <QSqlDatabase>
#include <QString>
#include <functional>
#include <memory>

class Database;
class SearchIndex;
class SqlQuery;

// Everything that differs between database engines. Statements that every engine accepts
// stay plain SQL in the callers; for the rest the callers ask the dialect. Methods that run
// statements throw DbError.
class Dialect
{
public:
    virtual ~Dialect() = default;

    // The dialect for an engine; null for an engine without support.
    static std::unique_ptr<Dialect> create(ConnectionString::Engine engine);

    virtual QString name() const = 0;       // "SQLite", "PostgreSQL"
    virtual QString driverName() const = 0; // the Qt SQL driver
    // The folder (below the program home's sql/) that holds this engine's kx.sql.
    virtual QString schemaFolder() const = 0;

    // Sets up a Qt connection for `databaseName` from the connection string.
    virtual void configure(QSqlDatabase &db, const ConnectionString &cs, Database &owner,
                           const QString &databaseName, bool mustExist) const = 0;
    // Runs once after every successful open (functions, session options).
    virtual void prepareConnection(Database &db) const;

    // The session settings made once after connecting: Monday as the first day of the week
    // and day-month-year for dates written as text.
    virtual void applyDateSettings(Database &db) const = 0;

    // Whether dates go to the engine as typed timestamp parameters. Otherwise they go as their
    // storage text (DayScale::toStorageText), which the engine reads the same whatever its
    // session settings.
    virtual bool bindsTypedDates() const { return false; }
    // A date written into a statement where it cannot be bound, quoted, in the one form this
    // engine reads alike under every session setting and language.
    virtual QString dateLiteral(const QDateTime &value) const;

    // The administrative database a connection without Initial Catalog starts in.
    virtual QString masterDatabase() const = 0;
    virtual QStringList databases(Database &db) const = 0;
    // A statement listing the databases, as the SQL page offers it to start from.
    virtual QString listDatabasesStatement() const = 0;
    // Creates an empty database; the caller then selects it and runs the schema script.
    virtual void createDatabase(Database &db, const QString &name) const = 0;
    // Makes `name` the connection's database.
    virtual void useDatabase(Database &db, const QString &name) const = 0;
    // Runs a whole script as one batch.
    virtual void executeBatch(Database &db, const QString &script) const = 0;

    // The identity value last generated for the table by anyone (0 when none yet).
    virtual qint64 identCurrent(Database &db, const QString &table, const QString &keyColumn) const = 0;
    // The key of the row this connection inserted last into the table.
    virtual qint64 insertedKey(Database &db, const QString &table, const QString &keyColumn) const = 0;
    // Moves the identity seed so that the next insert gets n + 1.
    virtual void reseed(Database &db, const QString &table, const QString &keyColumn, qint64 n) const = 0;
    // Gives unused space back to the system.
    virtual void shrink(Database &db) const = 0;
    // Keeps the values of a file-contents column as they come, unpacked, so a value can be
    // read a slice at a time. Engines that do not pack such values have nothing to do.
    virtual void storeFileContentsUnpacked(Database &, const QString &, const QString &) const {}

    // "select top 1 <columns> <rest>" in this engine's words; `rest` is "from ... order by ...".
    virtual QString selectFirstRow(const QString &columns, const QString &rest) const = 0;

    virtual bool tableExists(Database &db, const QString &table) const = 0;
    virtual bool columnExists(Database &db, const QString &column, const QString &table) const = 0;
    // "alter table <table> add <column> <type>" with a Transact-SQL type name
    // (datetime, nvarchar(4000), ...) turned into this engine's type.
    virtual QString addColumnStatement(const QString &table, const QString &column,
                                       const QString &sqlServerType) const = 0;

    // Column defaults, so that an insert which leaves a column out stores what the program
    // expects there. `columns` maps each column to its default as an SQL literal.
    // The named columns of `table` that exist and have no default yet.
    virtual QStringList columnsWithoutDefault(Database &db, const QString &table,
                                              const QStringList &columns) const = 0;
    // Gives existing columns their defaults; runs inside the caller's transaction.
    virtual void setColumnDefaults(Database &db, const QString &table,
                                   const QList<QPair<QString, QString>> &columns) const = 0;

    // The engine's version text (what @@VERSION gives on SQL Server).
    virtual QString versionText(Database &db) const = 0;
    // Server name and version, as the server information box shows them.
    virtual QString serverInformation(Database &db) const = 0;
    // The current database's name and sizes, one "name: value" pair per entry.
    virtual QList<QPair<QString, QString>> databaseInformation(Database &db) const = 0;

    // A column's text form and the case-insensitive LIKE operator for the all-columns search.
    virtual QString columnAsText(const QString &column) const = 0;
    virtual QString caseInsensitiveLike() const = 0;
    // What follows a LIKE pattern so that only "%" and "_" are special in it and a backslash
    // is a plain character, as the search words are meant (empty where that is already so).
    virtual QString plainLikeEscape() const { return QString(); }

    // The index that narrows the all-columns search; null where the engine has none.
    virtual const SearchIndex *searchIndex() const { return nullptr; }

    // The collation that sorts text by the alphabet of `locale` on this connection, as it is
    // written after "collate"; empty when the engine offers none (text then sorts as stored).
    virtual QString textCollation(Database &db, const QLocale &locale) const = 0;

    // A select statement made fit to stand inside another one ("select ... from (<it>) t").
    virtual QString derivedTable(const QString &statement) const { return statement; }
    // The rows of a select statement in its own order, each followed by its number from 1 in
    // the column kx_rownumber; a list reads its rows a window at a time through this.
    // `columns` are what is kept of each row (of the statement's rows, named kx_rows).
    // `uniqueKey`, when given, is a column of the statement's rows that tells them apart: rows
    // the statement's own order leaves tied are numbered by it, so every reading numbers them
    // alike. Engines that keep the order of the rows as they come need none.
    virtual QString numberedRows(const QString &statement, const QString &columns = QStringLiteral("kx_rows.*"),
                                 const QString &uniqueKey = QString()) const;
    // The rows of numberedRows(statement) after row `first` (0-based), in order; `count` of
    // them, or all the rest when count is negative.
    virtual QString rowWindow(const QString &statement, qint64 first, int count,
                              const QString &uniqueKey = QString()) const;
    // Whether numberedRows() needs the unique key to number the rows the same on every reading.
    virtual bool numbersByUniqueKey() const { return false; }
    // How the engine reads SQL text (quotes, comments, statement ends).
    virtual SqlLexer::Dialect lexerDialect() const { return SqlLexer::Dialect::SQLite; }
    // Refuses (DbError) a statement text the engine can tell writes before running it; see
    // ReadOnlyStatement, which has judged the text already. The default cannot tell and passes.
    virtual void checkReadOnly(Database &db, const QString &sql) const;
    // Whether reading only must be enforced by a transaction around the work that is rolled
    // back at its end (read-only where the engine has such a transaction).
    virtual bool needsReadOnlyTransaction() const { return false; }
    virtual QString beginReadOnlyTransactionStatement() const { return QString(); }
    // Begins a transaction that holds the engine's write lock from its first moment, where a
    // plain one would take it only at its first write (and could then fail instead of waiting).
    virtual QString beginWritingTransactionStatement() const { return QString(); }
    // The statement that limits how long each statement of that transaction may run; empty
    // where the engine has none.
    virtual QString statementTimeLimit(int seconds) const
    {
        Q_UNUSED(seconds);
        return QString();
    }

    // Inside a transaction: other connections' inserts into `table` wait until it ends (where
    // the engine does not already let only one writer in at a time).
    virtual void lockAgainstInserts(Database &db, const QString &table) const;

    // How a guarded save compares a stored value with the one a window loaded: a condition
    // true when `column` still holds the value bound to `parameter` (":name"). Dates are
    // compared as points in time whatever text form the engine keeps them in; `noDate` asks
    // for a date column holding none.
    enum class StoredForm { Plain, Date, NoDate };
    virtual QString sameValueCondition(const QString &column, StoredForm form, const QString &parameter) const;

    // Takes a lock that makes a second program filling or completing the same new database
    // wait until the first one is done; held until the caller's transaction ends.
    virtual void lockSchema(Database &db) const;

    // Makes database `name` with what `fill` puts into it, all or nothing, and leaves the
    // connection where it was. A database another program made meanwhile is taken as made.
    // The default creates it empty, then fills it inside one transaction.
    virtual void createFilledDatabase(Database &db, const QString &name,
                                      const std::function<void(Database &)> &fill) const;
    // Removes what a creation that was killed left behind, where the engine leaves anything
    // (never what a program still running is making). Nothing by default.
    virtual void removeAbandonedCreations(Database &) const {}

    // Whether a forward-only result can be read on after other statements have run on the
    // connection (on PostgreSQL they take its place and it is gone).
    virtual bool keepsForwardResults() const { return true; }

    // A database name that is safe to use as a file name or identifier.
    static bool isValidDatabaseName(const QString &name);

protected:
    // The entries of `columns` that the open query names in its first field, compared without
    // regard to case, in the order the query gives them.
    static QStringList columnsNamedIn(SqlQuery &names, const QStringList &columns);
};
