#include "db/readonlystatement.h"

#include "db/database.h"
#include "db/dberror.h"
#include "db/dialect.h"

void ReadOnlyStatement::check(Database &db, const QString &sql)
{
    db.dialect().checkReadOnly(db, sql);
}

void ReadOnlyStatement::refuse(const QString &sql)
{
    throw DbError(QStringLiteral("Only a statement that reads can be listed or exported; this one would change data: \"%1\".")
                      .arg(sql.simplified().left(80)),
                  errorKind());
}

QString ReadOnlyStatement::followingStatements(const QString &sql, bool backslashEscapes)
{
    const qsizetype n = sql.size();
    qsizetype end = -1; // the first ";" outside strings, names and comments
    auto isWordCharacter = [&](qsizetype at) { return at >= 0 && (sql.at(at).isLetterOrNumber() || sql.at(at) == u'_'); };
    qsizetype i = 0;
    while (i < n) {
        const QChar c = sql.at(i);
        const QChar next = i + 1 < n ? sql.at(i + 1) : QChar();
        if (c == u'-' && next == u'-') {
            while (i < n && sql.at(i) != u'\n')
                ++i;
            continue;
        }
        if (c == u'/' && next == u'*') {
            int depth = 1;
            i += 2;
            while (i < n && depth > 0) {
                if (sql.at(i) == u'/' && i + 1 < n && sql.at(i + 1) == u'*') {
                    ++depth;
                    i += 2;
                } else if (sql.at(i) == u'*' && i + 1 < n && sql.at(i + 1) == u'/') {
                    --depth;
                    i += 2;
                } else {
                    ++i;
                }
            }
            continue;
        }
        if (c == u';') {
            if (end < 0)
                end = i;
            ++i;
            continue;
        }
        if (end >= 0 && !c.isSpace())
            return sql.mid(end + 1).trimmed();
        if (c == u'\'' || c == u'"') {
            // E'...' strings always take backslash escapes.
            const bool escapeString = c == u'\'' && i > 0 && (sql.at(i - 1) == u'e' || sql.at(i - 1) == u'E')
                                      && !isWordCharacter(i - 2);
            const bool backslashes = c == u'\'' && (backslashEscapes || escapeString);
            ++i;
            while (i < n) {
                const QChar d = sql.at(i);
                if (backslashes && d == u'\\') {
                    i += 2;
                } else if (d == c && i + 1 < n && sql.at(i + 1) == c) {
                    i += 2; // a doubled quote stands for itself
                } else if (d == c) {
                    ++i;
                    break;
                } else {
                    ++i;
                }
            }
            continue;
        }
        if (c == u'$' && !isWordCharacter(i - 1)) {
            // $tag$ ... $tag$ ($1 is a parameter, not a tag).
            qsizetype j = i + 1;
            while (j < n && isWordCharacter(j))
                ++j;
            if (j < n && sql.at(j) == u'$' && !(j > i + 1 && sql.at(i + 1).isDigit())) {
                const QString tag = sql.mid(i, j - i + 1);
                const qsizetype close = sql.indexOf(tag, j + 1);
                i = close < 0 ? n : close + tag.size();
                continue;
            }
        }
        ++i;
    }
    return QString();
}

ReadOnlyStatement::ReadOnlyStatement(Database &db, const QString &sql)
    : m_db(db)
{
    check(db, sql);
    if (!db.inTransaction() && db.dialect().needsReadOnlyTransaction()) {
        db.beginReadOnlyTransaction();
        m_ownTransaction = true;
    }
}

ReadOnlyStatement::~ReadOnlyStatement()
{
    if (!m_ownTransaction)
        return;
    try {
        m_db.rollback();
    } catch (...) {
        // The connection is gone; so is the transaction.
    }
}
