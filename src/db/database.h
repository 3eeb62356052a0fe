#pragma once

#include "db/connectionstring.h"

#include <QList>
#include <QObject>
#include <QPair>
#include <QSqlDatabase>
#include <QString>
#include <functional>
#include <memory>

class Dialect;

// The one connection of the program and the engine behind it. Statements run through
// SqlQuery (src/db/sqlquery.h); everything engine-specific is asked of the Dialect.
// Every failing call throws DbError with the engine's own message text. The stores of the
// subsystems hang below it as child objects, one each, so they live as long as the connection.
class Database : public QObject
{
    Q_OBJECT
public:
    // `homeFolder` resolves a relative SQLite data folder.
    explicit Database(const QString &homeFolder);
    ~Database();
    Database(const Database &) = delete;
    Database &operator=(const Database &) = delete;

    // Opens the connection described by an mssql.udl connection string. The database named
    // by Initial Catalog must exist; without one the connection starts in the engine's
    // administrative database (the dialect's master database).
    void open(const QString &connectionString);
    // The same connection, but in the administrative database whatever Initial Catalog names:
    // for making the named database when it does not exist yet.
    void openMaintenance(const QString &connectionString);
    // Opens with a dialect of the caller's choosing instead of the provider's own: the
    // embedded engine reached through ODBC, so the ODBC paths run without a server.
    void openUsing(std::unique_ptr<Dialect> dialect, const QString &connectionString);
    void close();
    bool isOpen() const;

    QString connectionString() const { return m_connectionString; }
    ConnectionString::Engine engine() const { return m_engine; }
    const Dialect &dialect() const;
    QSqlDatabase connection() const;
    QString homeFolder() const { return m_homeFolder; }

    // The database the connection works in.
    QString currentDatabase() const { return m_currentDatabase; }

    // Runs a statement without rows as it stands (no parameters).
    void execute(const QString &sql);
    // Runs a whole script as one batch.
    void executeBatch(const QString &script);

    void beginTransaction();
    // A transaction that waits for the write lock at its start (see Dialect).
    void beginWritingTransaction();
    // A transaction in which the engine refuses every write (where it has such a thing);
    // ended with rollback().
    void beginReadOnlyTransaction();
    void commit();
    void rollback();
    bool inTransaction() const { return m_inTransaction; }

    // Used by the dialects: closes the connection and opens it again on another database.
    // `mustExist` refuses to create a missing embedded database file.
    void reconnect(const QString &databaseName, bool mustExist);

    // The connection's one object of a kind (a subsystem's store), made on first use as
    // `T(Database &, QObject *parent)` and living as long as the connection.
    template <class T>
    T &single()
    {
        if (auto *object = findChild<T *>(QString(), Qt::FindDirectChildrenOnly))
            return *object;
        return *new T(*this, this);
    }

    // The folder of the embedded engine's database files (SQLite only).
    QString dataFolder() const { return m_dataFolder; }

    // Sees every statement text as it goes to the engine, with the names of its parameters
    // and how each is bound (SqlQuery::Kind as an int): what a check of the generated
    // statements or a trace of the engine's traffic compares against. Empty by default.
    using StatementObserver = std::function<void(const QString &sql, const QList<QPair<QString, int>> &parameters)>;
    void setStatementObserver(StatementObserver observer) { m_observer = std::move(observer); }
    bool isObserved() const { return bool(m_observer); }
    void observe(const QString &sql, const QList<QPair<QString, int>> &parameters = {}) const
    {
        if (m_observer)
            m_observer(sql, parameters);
    }

signals:
    // The connection now works in another database (a new empty database was made and
    // selected): every open result belongs to the old one, and views must read again.
    void databaseSwitched(const QString &databaseName);

private:
    void openWith(const QString &connectionString, bool inNamedDatabase, std::unique_ptr<Dialect> dialect = {});
    void openConnection(const QString &databaseName, bool mustExist);

    QString m_homeFolder;
    QString m_connectionName;
    QString m_connectionString;
    ConnectionString::Engine m_engine = ConnectionString::Engine::Unknown;
    std::unique_ptr<Dialect> m_dialect;
    QString m_currentDatabase;
    QString m_dataFolder;
    bool m_inTransaction = false;
    StatementObserver m_observer;
};

// Begins a transaction and rolls it back unless commit() was called, also when an exception
// passes through the scope.
class Transaction
{
public:
    enum class Lock { AtFirstWrite, AtStart };
    explicit Transaction(Database &db, Lock lock = Lock::AtFirstWrite) : m_db(db)
    {
        if (lock == Lock::AtStart)
            m_db.beginWritingTransaction();
        else
            m_db.beginTransaction();
    }
    ~Transaction()
    {
        if (!m_done) {
            try {
                m_db.rollback();
            } catch (...) {
            }
        }
    }
    void commit()
    {
        m_db.commit();
        m_done = true;
    }
    Transaction(const Transaction &) = delete;
    Transaction &operator=(const Transaction &) = delete;

private:
    Database &m_db;
    bool m_done = false;
};
