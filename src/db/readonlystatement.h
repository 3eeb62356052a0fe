#pragma once

#include "db/sqllexer.h"

#include <QString>

class Database;
class QSqlError;
class QSqlQuery;

// The one guard for statements that a user writes and the program only reads: the device and
// contact lists, every export, every report dataset, `kx due` and the headless commands. The
// SQL page's command path is the one place where typed SQL writes.
//
// Everywhere: the text is exactly one statement as the engine reads it (SqlLexer) and ends
// inside no string, name or comment.
// SQLite: the statement compiles under an authorizer that allows reads and the functions the
//   program knows to be harmless, and the engine reports it read-only; the connection cannot
//   load extensions or hand out FTS3 tokenizers (see SqliteDialect).
// PostgreSQL: a query (select, with, values, table) that calls none of the functions that act
//   on other sessions, the server or outside the transaction; the server parses it once through
//   the extended protocol, which carries one statement only; it runs inside a READ ONLY
//   transaction with a statement time limit, rolled back at the end.
// SQL Server: a query without words that end or leave the transaction, run inside a transaction
//   that is always rolled back, each statement with the time limit on its statement handle.
// The reasons for a refusal are texts of the message table (see failureMessage).
class ReadOnlyStatement
{
public:
    // Its texts in the message table: the refusal ("%1" the reason, "%2" the statement's
    // start) and the reasons.
    enum Text : int {
        Refused = 185,
        EndsUnclosed = 186,
        MoreStatements = 187, // "%1": what follows the first statement
        QueryOnly = 188,      // "%1": the kinds of query, "%2": what the text starts with
        NoPlace = 189,        // "%1": the word or function
        ChangesData = 190,
    };

    // Refuses (DbError, kind errorKind()) a text the guard does not let through, with a message
    // that names what was refused.
    static void check(Database &db, const QString &sql);

    // Why `sql` may not run, judged from its text as `dialect` reads it (empty when it may).
    static QString textRefusal(const QString &sql, SqlLexer::Dialect dialect);

    // For the time the object lives the connection reads only: check() for the statement and,
    // on PostgreSQL and SQL Server, a transaction that is rolled back at the end (nothing in it
    // can have written); every statement run meanwhile has the time limit. Inside a
    // transaction the caller opened, the transaction is the caller's.
    ReadOnlyStatement(Database &db, const QString &sql);
    // The same for a text check() has passed already: a list that reads its statement again,
    // page by page, opens this around each reading.
    struct AlreadyChecked
    {
    };
    ReadOnlyStatement(Database &db, const QString &sql, AlreadyChecked);
    ~ReadOnlyStatement();
    ReadOnlyStatement(const ReadOnlyStatement &) = delete;
    ReadOnlyStatement &operator=(const ReadOnlyStatement &) = delete;

    // Refuses a statement that would change data (for readers that find it out themselves).
    [[noreturn]] static void refuse(const QString &sql);
    [[noreturn]] static void refuse(const QString &sql, const QString &why);
    // Refuses a statement the engine found to write (its read-only transaction said so in
    // `engineText`): the guard's own words, the engine's after them.
    [[noreturn]] static void refuseWriting(const QString &sql, const QString &engineText);
    // The reason for a text that goes on after its first statement with `following`.
    static QString moreStatements(QStringView following);

    // The error kind of a refused statement.
    static QString errorKind() { return QStringLiteral("EReadOnlyError"); }

    // For SqlQuery, while a guard's protection lasts on `db`: the time limit to set on each
    // statement's handle before it runs (SQL Server through ODBC; 0 elsewhere and outside a
    // guard), and the statement's handle given it.
    static int statementHandleLimit(const Database &db);
    static void limitStatementHandle(const QSqlQuery &prepared, int seconds);
    // For SqlQuery, when a statement failed on `db`: refuses it in the guard's words when the
    // engine's read-only transaction stopped it writing (PostgreSQL), else returns.
    static void refuseIfEngineStoppedWriting(const Database &db, const QSqlError &error);

    // How long one guarded statement may run on a server, in seconds (0: no limit).
    static void setTimeLimit(int seconds);
    static int timeLimit();

    // How `db` reads SQL text.
    static SqlLexer::Dialect dialectOf(const Database &db);

private:
    Database &m_db;
    bool m_ownTransaction = false;
};
