/*
 * Wraps one named Qt SQL connection with the Dialect chosen for its engine: openWith() parses the
 * connection string, picks the dialect and, for SQLite, makes the data folder; openConnection()
 * then registers and opens the Qt connection and lets the dialect prepare it. Statements and
 * transaction calls run on that named connection and throw DbError on failure, while
 * m_inTransaction follows begin, commit and rollback. reconnect() reopens on another database and
 * reports the switch through a signal.
 */
#include "db/database.h"

#include "db/dberror.h"
#include "db/dialect.h"

#include <QAtomicInt>
#include <QDir>
#include <QFileInfo>
#include <QSqlError>
#include <QSqlQuery>

namespace {
// Numbers each instance's connection name, since Qt registers connections by name for the whole
// process and two instances must not share one.
QAtomicInt connectionCounter;
} // namespace

Database::Database(const QString &homeFolder)
    : m_homeFolder(homeFolder)
    , m_connectionName(QStringLiteral("kx-%1").arg(connectionCounter.fetchAndAddRelaxed(1)))
{
}

Database::~Database()
{
    close();
}

const Dialect &Database::dialect() const
{
    if (!m_dialect)
        throw DbError(QStringLiteral("No database connection is open."));
    return *m_dialect;
}

QSqlDatabase Database::connection() const
{
    return QSqlDatabase::database(m_connectionName, false);
}

bool Database::isOpen() const
{
    return QSqlDatabase::contains(m_connectionName) && connection().isOpen();
}

void Database::close()
{
    if (!QSqlDatabase::contains(m_connectionName))
        return;
    {
        QSqlDatabase db = QSqlDatabase::database(m_connectionName, false);
        db.close();
    }
    QSqlDatabase::removeDatabase(m_connectionName);
    m_inTransaction = false;
}

void Database::open(const QString &connectionString)
{
    openWith(connectionString, true);
}

void Database::openMaintenance(const QString &connectionString)
{
    openWith(connectionString, false);
}

void Database::openUsing(std::unique_ptr<Dialect> dialect, const QString &connectionString)
{
    openWith(connectionString, true, std::move(dialect));
}

void Database::openWith(const QString &connectionString, bool inNamedDatabase, std::unique_ptr<Dialect> dialect)
{
    // Any earlier connection is closed first, so opening again replaces it.
    close();
    const ConnectionString cs = ConnectionString::parse(connectionString);
    m_connectionString = connectionString;
    m_engine = cs.engine();
    m_dialect = dialect ? std::move(dialect) : Dialect::create(m_engine);
    if (!m_dialect)
        throw DbError(QStringLiteral("The provider \"%1\" is not supported. Use Provider=SQLite, Provider=PostgreSQL or an SQL Server provider (SQLOLEDB, SQLNCLI11, MSOLEDBSQL).")
                          .arg(cs.provider()),
                      QStringLiteral("EProviderError"));

    if (m_engine == ConnectionString::Engine::SQLite) {
        QString folder = cs.value(QStringLiteral("Data Source"));
        if (folder.isEmpty())
            folder = QStringLiteral("data");
        // Example: with home folder /h, a Data Source of db gives /h/db, and no Data Source gives
        // /h/data.
        if (QDir::isRelativePath(folder))
            folder = m_homeFolder + u'/' + folder;
        m_dataFolder = QDir::cleanPath(folder);
        if (!QDir().mkpath(m_dataFolder) || !QFileInfo(m_dataFolder).isWritable())
            throw DbError(QStringLiteral("Cannot use the database folder %1.").arg(m_dataFolder),
                          QStringLiteral("EConnectionError"));
    }
    // openMaintenance() ignores Initial Catalog, so it lands in the master database even when the
    // named one does not exist yet.
    const QString catalog = inNamedDatabase ? cs.value(QStringLiteral("Initial Catalog")) : QString();
    openConnection(catalog.isEmpty() ? m_dialect->masterDatabase() : catalog, true);
}

void Database::reconnect(const QString &databaseName, bool mustExist)
{
    const QString before = m_currentDatabase;
    close();
    openConnection(databaseName, mustExist);
    // No signal on a first connection, where before is empty, or when only the case of the name
    // differs.
    if (!before.isEmpty() && before.compare(databaseName, Qt::CaseInsensitive) != 0)
        emit databaseSwitched(databaseName);
}

void Database::openConnection(const QString &databaseName, bool mustExist)
{
    const ConnectionString cs = ConnectionString::parse(m_connectionString);
    QSqlDatabase db = QSqlDatabase::addDatabase(m_dialect->driverName(), m_connectionName);
    m_dialect->configure(db, cs, *this, databaseName, mustExist);
    if (!db.open()) {
        const QSqlError error = db.lastError();
        // The local handle is dropped before removeDatabase(), and the error was taken before
        // both, since it belongs to that handle.
        db = QSqlDatabase();
        QSqlDatabase::removeDatabase(m_connectionName);
        throw DbError(DbError::engineText(error), QStringLiteral("EConnectionError"));
    }
    m_currentDatabase = databaseName;
    m_dialect->prepareConnection(*this);
}

void Database::execute(const QString &sql)
{
    // The observer sees the statement before it runs, so it also sees one that then fails.
    observe(sql);
    QSqlQuery q(connection());
    if (!q.exec(sql))
        throw DbError(DbError::engineText(q.lastError()), QStringLiteral("ESqlError"));
}

void Database::executeBatch(const QString &script)
{
    dialect().executeBatch(*this, script);
}

void Database::beginTransaction()
{
    QSqlDatabase db = connection();
    if (!db.transaction())
        throw DbError(DbError::engineText(db.lastError()), QStringLiteral("ESqlError"));
    m_inTransaction = true;
}

void Database::beginWritingTransaction()
{
    const QString begin = dialect().beginWritingTransactionStatement();
    // A dialect with no statement of its own falls back to the driver's plain transaction.
    if (begin.isEmpty()) {
        beginTransaction();
        return;
    }
    execute(begin);
    m_inTransaction = true;
}

void Database::beginReadOnlyTransaction()
{
    const QString begin = dialect().beginReadOnlyTransactionStatement();
    if (begin.isEmpty()) {
        beginTransaction();
        return;
    }
    execute(begin);
    m_inTransaction = true;
}

void Database::commit()
{
    QSqlDatabase db = connection();
    if (!db.commit())
        throw DbError(DbError::engineText(db.lastError()), QStringLiteral("ESqlError"));
    m_inTransaction = false;
}

void Database::rollback()
{
    QSqlDatabase db = connection();
    // Cleared before the engine call, so even a failing rollback leaves no transaction recorded;
    // Transaction's destructor swallows that error.
    m_inTransaction = false;
    if (!db.rollback())
        throw DbError(DbError::engineText(db.lastError()), QStringLiteral("ESqlError"));
}
