/*
 * Splits SQL text into tokens the way the chosen engine reads it, and builds statement ranges and
 * an unclosed-text check on top of them. next() reads the single token that starts at a given
 * position and uses quotedEnd() for strings and bracketed or quoted names. tokens() calls next()
 * again and again from each token's end, so the token list covers the text with no gaps. m_dialect
 * and m_backslashEscapes are fixed at construction and decide which branch of next() takes a
 * character.
 */
#include "db/sqllexer.h"

namespace {
// Any code unit at 0x80 or above counts as a word start, so non-ASCII text joins words.
bool isWordStart(QChar c)
{
    return c.isLetter() || c == u'_' || c.unicode() >= 0x80;
}

bool isDigit(QChar c)
{
    return c >= u'0' && c <= u'9';
}
} // namespace

// at is the opening mark. Returns one past the closing mark; if the text ends first, returns the
// text's size and sets *closed to false. Example: 'it''s' reads the doubled quote at 3 and 4,
// skips to 5, and closes at 6, so it returns 7.
qsizetype SqlLexer::quotedEnd(const QString &sql, qsizetype at, QChar close, bool doubled, bool backslashes,
                              bool *closed) const
{
    const qsizetype n = sql.size();
    qsizetype i = at + 1;
    while (i < n) {
        const QChar c = sql.at(i);
        if (backslashes && c == u'\\') {
            // The escaped character is skipped unread, so \' does not close the string. A
            // backslash as the last character pushes i past n, which ends the loop with the string
            // unclosed.
            i += 2;
            continue;
        }
        if (c == close) {
            if (doubled && i + 1 < n && sql.at(i + 1) == close) {
                i += 2; // a doubled mark stands for itself
                continue;
            }
            *closed = true;
            return i + 1;
        }
        ++i;
    }
    *closed = false;
    return n;
}

// Needs at < sql.size(). Every branch returns a token that ends past at, so tokens() always
// advances.
SqlLexer::Token SqlLexer::next(const QString &sql, qsizetype at) const
{
    const qsizetype n = sql.size();
    const QChar c = sql.at(at);
    // A null QChar when at is the last character; it matches none of the tests below.
    const QChar following = at + 1 < n ? sql.at(at + 1) : QChar();
    const bool postgres = m_dialect == Dialect::PostgreSQL;
    const bool sqlServer = m_dialect == Dialect::SqlServer;
    const bool sqlite = m_dialect == Dialect::SQLite;
    auto token = [&](Kind kind, qsizetype end, bool closed = true) { return Token{kind, at, end - at, closed}; };

    if (c.isSpace()) {
        qsizetype i = at + 1;
        while (i < n && sql.at(i).isSpace())
            ++i;
        return token(Kind::Space, i);
    }
    // The newline is left out of the comment, so it becomes part of the next Space token.
    if (c == u'-' && following == u'-') {
        qsizetype i = at + 2;
        while (i < n && sql.at(i) != u'\n')
            ++i;
        return token(Kind::Comment, i);
    }
    if (c == u'/' && following == u'*') {
        const bool nests = !sqlite;
        int depth = 1;
        qsizetype i = at + 2;
        while (i < n && depth > 0) {
            if (nests && sql.at(i) == u'/' && i + 1 < n && sql.at(i + 1) == u'*') {
                ++depth;
                i += 2;
            } else if (sql.at(i) == u'*' && i + 1 < n && sql.at(i + 1) == u'/') {
                --depth;
                i += 2;
            } else {
                ++i;
            }
        }
        return token(Kind::Comment, i, depth == 0);
    }
    if (c == u'\'') {
        bool closed = false;
        const qsizetype end = quotedEnd(sql, at, c, true, postgres && m_backslashEscapes, &closed);
        return token(Kind::String, end, closed);
    }
    if (c == u'"' || (c == u'`' && sqlite)) {
        bool closed = false;
        const qsizetype end = quotedEnd(sql, at, c, true, false, &closed);
        return token(Kind::QuotedName, end, closed);
    }
    // Only SQL Server reads "]]" inside brackets as one bracket; SQLite ends the name at the first
    // "]".
    if (c == u'[' && !postgres) {
        bool closed = false;
        const qsizetype end = quotedEnd(sql, at, u']', sqlServer, false, &closed);
        return token(Kind::QuotedName, end, closed);
    }
    if (isWordStart(c) || (sqlServer && (c == u'@' || c == u'#'))) {
        // E'...' on PostgreSQL: the string takes backslash escapes whatever the setting.
        if (postgres && (c == u'e' || c == u'E') && following == u'\'') {
            bool closed = false;
            // Starting at at + 1 makes the quote the opening mark, while the token still begins at
            // the E.
            const qsizetype end = quotedEnd(sql, at + 1, u'\'', true, true, &closed);
            return token(Kind::String, end, closed);
        }
        qsizetype i = at + 1;
        while (i < n) {
            const QChar d = sql.at(i);
            // Because '$' continues a word, a$b$ stays one word and never opens a dollar string.
            if (isWordStart(d) || isDigit(d) || d == u'$' || (sqlServer && (d == u'@' || d == u'#')))
                ++i;
            else
                break;
        }
        return token(Kind::Word, i);
    }
    if (isDigit(c) || (c == u'.' && isDigit(following))) {
        qsizetype i = at;
        // "0x1F" is a 4-character number; a bare "0x" is a number of length 2.
        if (c == u'0' && (following == u'x' || following == u'X')) {
            i += 2;
            while (i < n && (isDigit(sql.at(i)) || (sql.at(i).toLower() >= u'a' && sql.at(i).toLower() <= u'f')))
                ++i;
            return token(Kind::Number, i);
        }
        // Dots are taken without a count, so "1.2.3" is one Number.
        while (i < n && (isDigit(sql.at(i)) || sql.at(i) == u'.'))
            ++i;
        // The exponent is taken only when digits follow: "2.5e-3" is one number, but in "1e" the
        // number ends before the e.
        if (i < n && (sql.at(i) == u'e' || sql.at(i) == u'E')) {
            qsizetype j = i + 1;
            if (j < n && (sql.at(j) == u'+' || sql.at(j) == u'-'))
                ++j;
            if (j < n && isDigit(sql.at(j))) {
                while (j < n && isDigit(sql.at(j)))
                    ++j;
                i = j;
            }
        }
        return token(Kind::Number, i);
    }
    if (c == u'$') {
        if (postgres) {
            // $1 is a parameter; $tag$ or $$ opens a string that runs to the same tag.
            qsizetype i = at + 1;
            if (isDigit(following)) {
                while (i < n && isDigit(sql.at(i)))
                    ++i;
                return token(Kind::Parameter, i);
            }
            while (i < n && (isWordStart(sql.at(i)) || isDigit(sql.at(i))))
                ++i;
            if (i < n && sql.at(i) == u'$') {
                // The tag includes both dollar signs. For "$x$hi$x$" the tag is "$x$", the search
                // from 3 finds it at 5, and the token ends at 8.
                const QStringView tag = QStringView(sql).mid(at, i + 1 - at);
                const qsizetype close = sql.indexOf(tag, i + 1);
                if (close < 0)
                    return token(Kind::String, n, false);
                return token(Kind::String, close + tag.size());
            }
            return token(Kind::Symbol, at + 1);
        }
        if (sqlite && (isWordStart(following) || isDigit(following))) {
            qsizetype i = at + 1;
            while (i < n && (isWordStart(sql.at(i)) || isDigit(sql.at(i)) || sql.at(i) == u'$'))
                ++i;
            return token(Kind::Parameter, i);
        }
        return token(Kind::Symbol, at + 1);
    }
    if (c == u':') {
        // Reading "::" as one symbol keeps "x::text" from yielding a :text parameter.
        if (following == u':')
            return token(Kind::Symbol, at + 2);
        if (isWordStart(following) || isDigit(following)) {
            qsizetype i = at + 1;
            while (i < n && (isWordStart(sql.at(i)) || isDigit(sql.at(i))))
                ++i;
            return token(Kind::Parameter, i);
        }
        return token(Kind::Symbol, at + 1);
    }
    // Digits after '?' join it, giving ?NNN parameters; on PostgreSQL '?' is a plain symbol.
    if ((c == u'@' && sqlite && isWordStart(following)) || (c == u'?' && !postgres)) {
        qsizetype i = at + 1;
        while (i < n && (isWordStart(sql.at(i)) || isDigit(sql.at(i))))
            ++i;
        return token(Kind::Parameter, i);
    }
    if (c == u';')
        return token(Kind::Semicolon, at + 1);
    if (c == u'(')
        return token(Kind::Open, at + 1);
    if (c == u')')
        return token(Kind::Close, at + 1);
    return token(Kind::Symbol, at + 1);
}

// Empty text gives an empty list.
QList<SqlLexer::Token> SqlLexer::tokens(const QString &sql) const
{
    QList<Token> list;
    qsizetype at = 0;
    while (at < sql.size()) {
        const Token t = next(sql, at);
        list << t;
        at = t.end();
    }
    return list;
}

// Statement ranges keep any blanks and comments around the code. Example: "a; ;b" gives {0,1} and
// {4,5}; the stretch between the two semicolons holds only a blank, so it is dropped.
QList<SqlLexer::Statement> SqlLexer::statements(const QString &sql) const
{
    QList<Statement> list;
    qsizetype start = 0;
    bool hasCode = false;
    for (const Token &t : tokens(sql)) {
        if (t.kind == Kind::Semicolon) {
            if (hasCode)
                list << Statement{start, t.start};
            start = t.end();
            hasCode = false;
        } else if (t.isCode()) {
            hasCode = true;
        }
    }
    if (hasCode)
        list << Statement{start, sql.size()};
    return list;
}

bool SqlLexer::endsUnclosed(const QString &sql) const
{
    const QList<Token> list = tokens(sql);
    // Only the last token can be unclosed, because an unclosed token always runs to the end of the
    // text.
    return !list.isEmpty() && !list.last().closed;
}

// Doubled closing marks are undone for every opening mark, so "[a]]b]" gives "a]b".
QString SqlLexer::unquoted(const QString &sql, const Token &token)
{
    const QString text = sql.mid(token.start, token.length);
    if (token.kind != Kind::QuotedName)
        return text;
    // An unclosed name has no closing mark to strip, so only the opening one is removed.
    if (text.size() < 2 || !token.closed)
        return text.mid(1);
    const QChar open = text.at(0);
    const QChar close = open == u'[' ? u']' : open;
    QString inner = text.mid(1, text.size() - 2);
    inner.replace(QString(2, close), QString(close));
    return inner;
}
