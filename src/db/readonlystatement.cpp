#include "db/readonlystatement.h"

#include "base/filefailure.h"
#include "db/database.h"
#include "db/dberror.h"
#include "db/dialect.h"
#include "db/enginehandle.h"

#include "db/sqlserverodbc.h"

#include <QHash>
#include <QMutex>
#include <QSqlError>
#include <libpq-fe.h>

#include <atomic>
#include <optional>

namespace {
using Kind = SqlLexer::Kind;

std::atomic<int> timeLimitSeconds{300};

// The guards whose protection lasts on a connection, innermost last, each with the statement
// it protects. Most statements run outside any guard: the count spares them the lookup.
std::atomic<int> protectedConnections{0};
QMutex protectionLock;
QHash<const Database *, QStringList> protections;

// The statement the innermost guard on `db` protects; null when none does.
std::optional<QString> protectedStatement(const Database &db)
{
    if (protectedConnections.load() == 0)
        return std::nullopt;
    const QMutexLocker lock(&protectionLock);
    const auto it = protections.constFind(&db);
    if (it == protections.constEnd() || it->isEmpty())
        return std::nullopt;
    return it->last();
}

// Functions of the PostgreSQL server that act on other sessions, on the server itself or
// outside the transaction (where a read-only transaction does not stop them), or that run a
// text of their own past this guard. Compared with the lower-cased name; entries ending in
// "*" stand for every name they begin.
const char *const postgresRefused[] = {
    "pg_terminate_backend", "pg_cancel_backend", "pg_signal_backend", "pg_advisory*", "pg_try_advisory*",
    "dblink*", "pg_notify", "pg_reload_conf", "pg_rotate_logfile", "pg_switch_wal", "pg_create_restore_point",
    "pg_promote", "pg_log_backend_memory_contexts", "set_config", "lo_*", "query_to_xml*", "cursor_to_xml*",
    "pg_sleep*", "pg_read_file", "pg_read_binary_file", "pg_ls_*", "pg_stat_file", "pg_file_*", "pg_logical_*",
    "pg_replication_*", "pg_create_*", "pg_drop_*", "pg_stat_reset*",
    // A list pages through its statement outside the read-only transaction.
    "nextval", "setval",
};

// Transact-SQL words that end or leave the transaction, run a text of their own, or act on the
// server, another session or a file; none of them belongs in a query.
const char *const sqlServerRefused[] = {
    "commit", "rollback", "save", "begin", "exec", "execute", "sp_executesql", "insert", "update", "delete",
    "merge", "drop", "create", "alter", "truncate", "grant", "revoke", "deny", "into", "use", "dbcc", "backup",
    "restore", "kill", "shutdown", "waitfor", "reconfigure", "checkpoint", "openrowset", "opendatasource",
    "openquery", "bulk", "set", "declare", "writetext", "updatetext", "xp_*", "sp_*",
};

bool listed(const QString &name, const char *const *list, size_t count)
{
    for (size_t i = 0; i < count; ++i) {
        const QLatin1String entry(list[i]);
        if (entry.endsWith(u'*') ? name.startsWith(entry.chopped(1)) : name == entry)
            return true;
    }
    return false;
}

QString shortened(QStringView text)
{
    return text.toString().simplified().left(80);
}

QString refusalFor(const QString &sql, SqlLexer::Dialect dialect, bool backslashEscapes)
{
    const SqlLexer lexer(dialect, backslashEscapes);
    const QList<SqlLexer::Token> tokens = lexer.tokens(sql);
    if (!tokens.isEmpty() && !tokens.last().closed)
        return failureMessage(ReadOnlyStatement::EndsUnclosed);
    const QList<SqlLexer::Statement> statements = lexer.statements(sql);
    if (statements.size() > 1)
        return ReadOnlyStatement::moreStatements(QStringView(sql).mid(statements.at(1).start));
    if (dialect == SqlLexer::Dialect::SQLite || statements.isEmpty())
        return {}; // the engine's own check follows

    // A query, and nothing in it that reaches beyond reading.
    QString head;
    for (const SqlLexer::Token &t : tokens) {
        if (!t.isCode() || t.kind == Kind::Open)
            continue;
        head = SqlLexer::unquoted(sql, t).toLower();
        break;
    }
    const bool postgres = dialect == SqlLexer::Dialect::PostgreSQL;
    QStringList queries{QStringLiteral("select"), QStringLiteral("with")};
    if (postgres)
        queries << QStringLiteral("values") << QStringLiteral("table");
    if (!queries.contains(head))
        return failureMessage(ReadOnlyStatement::QueryOnly).arg(queries.join(QStringLiteral(", ")), head);
    for (qsizetype i = 0; i < tokens.size(); ++i) {
        const SqlLexer::Token &t = tokens.at(i);
        if (t.kind != Kind::Word && t.kind != Kind::QuotedName)
            continue;
        const QString name = SqlLexer::unquoted(sql, t).toLower();
        if (postgres && t.kind == Kind::Word && name == QLatin1String("u") && i + 1 < tokens.size()
            && sql.at(tokens.at(i + 1).start) == u'&')
            return failureMessage(ReadOnlyStatement::NoPlace).arg(QStringLiteral("U&"));
        const bool refused = postgres ? listed(name, postgresRefused, std::size(postgresRefused))
                                      : t.kind == Kind::Word && listed(name, sqlServerRefused, std::size(sqlServerRefused));
        if (refused)
            return failureMessage(ReadOnlyStatement::NoPlace).arg(name);
    }
    return {};
}

// The server's own reading: the statement parsed (not run) through the extended protocol,
// which takes one statement only. Only a syntax error counts; anything else (a parameter whose
// kind the server cannot tell yet, a missing table) is for the real run to report.
void parseOnServer(Database &db, const QString &sql)
{
    PGconn *connection = libpqHandleOf(db);
    if (!connection || PQtransactionStatus(connection) != PQTRANS_IDLE)
        return;
    // The program's :name parameters in the server's numbered form, with blanks around.
    QString text;
    int number = 0;
    qsizetype at = 0;
    for (const SqlLexer::Token &t : SqlLexer(SqlLexer::Dialect::PostgreSQL).tokens(sql)) {
        if (t.kind != Kind::Parameter || sql.at(t.start) != u':')
            continue;
        text += QStringView(sql).mid(at, t.start - at);
        text += QStringLiteral(" $%1 ").arg(++number);
        at = t.end();
    }
    text += QStringView(sql).mid(at);
    PGresult *result = PQprepare(connection, "", text.toUtf8().constData(), 0, nullptr);
    const QByteArray state = PQresultErrorField(result, PG_DIAG_SQLSTATE);
    const QString message = QString::fromUtf8(PQresultErrorMessage(result)).trimmed();
    PQclear(result);
    if (state == "42601")
        ReadOnlyStatement::refuse(sql, message);
}
} // namespace

SqlLexer::Dialect ReadOnlyStatement::dialectOf(const Database &db)
{
    return db.dialect().lexerDialect();
}

QString ReadOnlyStatement::textRefusal(const QString &sql, SqlLexer::Dialect dialect)
{
    // A PostgreSQL server may read a backslash in a plain string either way: the text must
    // pass in both readings.
    QString why = refusalFor(sql, dialect, false);
    if (why.isEmpty() && dialect == SqlLexer::Dialect::PostgreSQL)
        why = refusalFor(sql, dialect, true);
    return why;
}

void ReadOnlyStatement::check(Database &db, const QString &sql)
{
    const SqlLexer::Dialect dialect = dialectOf(db);
    const QString why = textRefusal(sql, dialect);
    if (!why.isEmpty())
        refuse(sql, why);
    db.dialect().checkReadOnly(db, sql);
    if (dialect == SqlLexer::Dialect::PostgreSQL)
        parseOnServer(db, sql);
}

void ReadOnlyStatement::refuse(const QString &sql)
{
    refuse(sql, failureMessage(ReadOnlyStatement::ChangesData));
}

void ReadOnlyStatement::refuse(const QString &sql, const QString &why)
{
    throw DbError(failureMessage(ReadOnlyStatement::Refused).arg(why, shortened(sql)), errorKind());
}

void ReadOnlyStatement::refuseWriting(const QString &sql, const QString &engineText)
{
    const QString why = failureMessage(ReadOnlyStatement::ChangesData);
    refuse(sql, engineText.isEmpty() ? why : why + QStringLiteral(" (") + engineText + u')');
}

QString ReadOnlyStatement::moreStatements(QStringView following)
{
    return failureMessage(ReadOnlyStatement::MoreStatements).arg(shortened(following));
}

void ReadOnlyStatement::setTimeLimit(int seconds)
{
    timeLimitSeconds = seconds > 0 ? seconds : 0;
}

int ReadOnlyStatement::timeLimit()
{
    return timeLimitSeconds;
}

ReadOnlyStatement::ReadOnlyStatement(Database &db, const QString &sql)
    : ReadOnlyStatement(db, (check(db, sql), sql), AlreadyChecked{})
{
}

ReadOnlyStatement::ReadOnlyStatement(Database &db, const QString &sql, AlreadyChecked)
    : m_db(db)
{
    if (!db.inTransaction() && db.dialect().needsReadOnlyTransaction()) {
        db.beginReadOnlyTransaction();
        m_ownTransaction = true;
        const QString limit = db.dialect().statementTimeLimit(timeLimit());
        if (!limit.isEmpty()) {
            try {
                db.execute(limit);
            } catch (...) {
                m_db.rollback();
                throw;
            }
        }
    }
    const QMutexLocker lock(&protectionLock);
    protections[&db].append(sql);
    ++protectedConnections;
}

ReadOnlyStatement::~ReadOnlyStatement()
{
    {
        const QMutexLocker lock(&protectionLock);
        QStringList &statements = protections[&m_db];
        statements.removeLast();
        if (statements.isEmpty())
            protections.remove(&m_db);
        --protectedConnections;
    }
    if (!m_ownTransaction)
        return;
    try {
        m_db.rollback();
    } catch (...) {
        // The connection is gone; so is the transaction.
    }
}

int ReadOnlyStatement::statementHandleLimit(const Database &db)
{
    const int limit = timeLimit();
    if (limit <= 0 || !protectedStatement(db))
        return 0;
    // SQL Server has no limit for a whole transaction; it goes on each statement's handle.
    const Dialect &dialect = db.dialect();
    const bool sqlServerThroughOdbc = dialect.lexerDialect() == SqlLexer::Dialect::SqlServer
        && dialect.driverName() == QLatin1String("QODBC");
    return sqlServerThroughOdbc ? limit : 0;
}

void ReadOnlyStatement::limitStatementHandle(const QSqlQuery &prepared, int seconds)
{
    SqlServerOdbc::setQueryTimeout(prepared, seconds);
}

void ReadOnlyStatement::refuseIfEngineStoppedWriting(const Database &db, const QSqlError &error)
{
    // 25006: PostgreSQL's read-only transaction refused a statement that writes.
    if (error.nativeErrorCode() != QLatin1String("25006") || dialectOf(db) != SqlLexer::Dialect::PostgreSQL)
        return;
    if (const std::optional<QString> statement = protectedStatement(db))
        refuseWriting(*statement, DbError::engineText(error));
}
