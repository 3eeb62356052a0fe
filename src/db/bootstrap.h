#pragma once

#include <QList>
#include <QString>
#include <QStringList>
#include <functional>

class Dialect;
class AppHome;
class Database;
class Lexicon;
class Prompter;

// The passwords of the two accounts a new database gets. They are settings (extra.ini,
// section setup, keys adminpassword and userpassword, read only) whose defaults are these.
struct DefaultAccounts
{
    QString adminPassword = QStringLiteral("580247");
    QString userPassword = QStringLiteral("tolk");
};

// Reaching the database at start: the connection string from mssql.udl (written with the
// embedded default when missing), the failure path with its messages, making sure the
// database kx1 exists (creating it from the engine's kx.sql with the two default accounts)
// and selecting it, and the schema upgrade of older databases.
class DatabaseBootstrap
{
public:
    static constexpr const char *defaultDatabase = "kx1";

    DatabaseBootstrap(const AppHome &home, Database &db, Prompter &prompter, const Lexicon &lexicon);

    // What stands for the data-link editor: called on a failed connection (and by the
    // connection-settings action) to let the user edit mssql.udl. Default: a message naming
    // the file.
    void setConnectionEditor(std::function<void()> editor) { m_editor = std::move(editor); }
    void setDefaultAccounts(const DefaultAccounts &accounts) { m_accounts = accounts; }

    QString udlPath() const;
    // The schema script of the connection's engine: <home>/sql/<engine>/kx.sql.
    QString schemaScriptPath() const;

    // Reads (or first writes) mssql.udl and opens the connection. When the database the file
    // names does not exist yet, the connection opens in the server's administrative database
    // and ensureDatabase() makes it. On failure: message 44, the engine's error, the offer to
    // switch to the embedded database (message 148), the connection editor; returns false and
    // the program must end.
    bool connect();
    // The connection string in force (after connect()).
    QString connectionString() const { return m_connectionString; }

    // Monday first, day-month-year dates (the engine's equivalent).
    void applyDateSettings();

    bool databazeexistuje(const QString &name);
    // Creates the database with the schema and the two accounts and leaves the connection in
    // it. Shows message 73 when the schema script is missing, or the engine's error; false then.
    // All or nothing: a failure (or a killed program) leaves no database file on SQLite, and
    // on a server an empty database that completeSchema() fills at the next start.
    bool createFilledDatabase(const QString &name);

    // A database an earlier start left incomplete (killed while making it, or made by hand
    // from part of the script) gets its missing tables, and the two default accounts when
    // nobody has an account; one transaction, so a second program doing the same waits.
    // Run on the selected database. False after showing the engine's error.
    bool completeSchema();
    // Whether every table of the schema script is there and someone has an account.
    bool isComplete();

    // The tables a schema script makes, in its order.
    static QStringList tablesOf(const QString &script);
    // The script with "if not exists" on every table and index it makes.
    static QString completingScript(const QString &script);

    // Ensure: kx1, and the database mssql.udl names when that is another one, exist or are
    // created (true), or not (false: show message 48 and end). What a killed creation left
    // behind is removed first.
    bool ensureDatabase();
    // Select: kx1 unless mssql.udl names another database, which is then kept.
    void selectDatabase();
    // Adds surveydate, revisiondate and externallink to devices where missing, then the
    // column defaults where missing, filling the NULLs older inserts left.
    void upgradeSchema();

    // What a column holds when an insert leaves it out: active 1, ownerid 0, the default
    // service interval, the no-date placeholder in the dates, 0 in the numbers. The schema
    // scripts declare the same defaults.
    struct ColumnDefault
    {
        QString table;
        QString column;
        QString literal; // SQL
    };
    // The literals are written in `dialect`'s words (dates as it reads them).
    static QList<ColumnDefault> columnDefaults(const Dialect &dialect);

    // Whether the last ensureDatabase() created a database, and which ones.
    bool createdDatabase() const { return !m_created.isEmpty(); }
    QStringList createdDatabases() const { return m_created; }

private:
    // Message 73 and false when the engine's kx.sql is missing; throws DbError when unreadable.
    bool readSchemaScript(QString *text);
    void fill(Database &target, const QString &script);
    void addColumnDefaults();
    // Whether every column and table upgradeSchema() adds is there.
    bool schemaIsCurrent();
    bool openWhileNamedDatabaseIsMissing();
    // Initial Catalog as written in the connection string.
    QString namedDatabase() const;

    const AppHome &m_home;
    Database &m_db;
    Prompter &m_prompter;
    const Lexicon &m_lexicon;
    std::function<void()> m_editor;
    DefaultAccounts m_accounts;
    QString m_connectionString;
    QStringList m_created;
};
