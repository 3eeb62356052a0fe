#pragma once

#include <QString>

class Database;
class SqlQuery;

// Lists, exports, report datasets and the headless commands only read: a statement typed into
// a filter file or given on the command line must not change data there. On SQLite each
// statement of the text is compiled (not run) and refused unless the engine says it only
// reads; on PostgreSQL the work runs inside a read-only transaction, where the server refuses
// every write. The SQL page's command path is the one place where typed SQL writes.
class ReadOnlyStatement
{
public:
    // Refuses (DbError, kind "EReadOnlyError") a text holding a statement that writes, changes
    // a transaction or attaches a file. Engines that cannot tell before running pass here and
    // rely on the scope below.
    static void check(Database &db, const QString &sql);

    // For the time the object lives, the connection reads only: check() for the statement and,
    // on PostgreSQL, a read-only transaction that is rolled back at the end (nothing in it can
    // have written). Inside a transaction the caller opened, only check() applies.
    ReadOnlyStatement(Database &db, const QString &sql);
    ~ReadOnlyStatement();
    ReadOnlyStatement(const ReadOnlyStatement &) = delete;
    ReadOnlyStatement &operator=(const ReadOnlyStatement &) = delete;

    // Refuses a statement that would change data (for readers that find it out themselves).
    [[noreturn]] static void refuse(const QString &sql);

    // What follows the first statement of `sql` (after its ";", not counting blanks, comments
    // and further semicolons); empty when the text is one statement. Strings, quoted names,
    // dollar-quoted texts and comments are skipped; `backslashEscapes` reads a backslash in a
    // plain string as escaping the next character.
    static QString followingStatements(const QString &sql, bool backslashEscapes);

    // The error kind of a refused statement.
    static QString errorKind() { return QStringLiteral("EReadOnlyError"); }

private:
    Database &m_db;
    bool m_ownTransaction = false;
};
