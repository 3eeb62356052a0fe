#pragma once

#include <QList>
#include <QString>
#include <QStringView>

// Reads SQL text the way an engine does, so that whatever looks inside a statement a user wrote
// (the guard that lets lists and reports only read, the title sort, parameter lists) sees the
// same strings, quoted names, comments and statement ends as the engine that will run it.
//
// Per engine:
//   all         '...' with '' for a quote, "..." with "" for a quote, -- line comments,
//               :name parameters (the program's own form), ";" between statements
//   SQLite      [...] and `...` names, $name @name ?NNN parameters, /* */ comments that do not nest
//   PostgreSQL  E'...' with backslash escapes, $tag$...$tag$ where a token may start (never inside
//               a name such as a$b$), $1 parameters, :: casts, nested /* */ comments
//   SQL Server  [...] names with ]] for a bracket, N'...' strings, @variables, #temporary names,
//               nested /* */ comments
class SqlLexer
{
public:
    enum class Dialect { SQLite, PostgreSQL, SqlServer };
    enum class Kind { Space, Comment, Word, QuotedName, String, Number, Parameter, Semicolon, Open, Close, Symbol };

    struct Token
    {
        Kind kind;
        qsizetype start;
        qsizetype length;
        bool closed = true; // false for a string, name or comment that the text ends inside

        qsizetype end() const { return start + length; }
        bool isCode() const { return kind != Kind::Space && kind != Kind::Comment; }
    };

    // `backslashEscapes`: a backslash inside a plain '...' string escapes the next character
    // (PostgreSQL with standard_conforming_strings off).
    explicit SqlLexer(Dialect dialect, bool backslashEscapes = false)
        : m_dialect(dialect), m_backslashEscapes(backslashEscapes)
    {
    }

    QList<Token> tokens(const QString &sql) const;

    // The statements of `sql`, each the stretch between semicolons that holds more than blanks
    // and comments (without its ";").
    struct Statement
    {
        qsizetype start;
        qsizetype end;
    };
    QList<Statement> statements(const QString &sql) const;

    // Whether the text ends inside a string, quoted name or comment.
    bool endsUnclosed(const QString &sql) const;

    // The name a word or quoted name stands for: a quoted name without its quotes (doubled
    // marks undone), a word as written.
    static QString unquoted(const QString &sql, const Token &token);

private:
    Token next(const QString &sql, qsizetype at) const;
    qsizetype quotedEnd(const QString &sql, qsizetype at, QChar close, bool doubled, bool backslashes, bool *closed) const;

    Dialect m_dialect;
    bool m_backslashEscapes;
};
