#include "db/titlesort.h"

#include "db/sqllexer.h"

#include <QList>

namespace TitleSort {

namespace {
bool isWordChar(QChar c)
{
    return c.isLetterOrNumber() || c == u'_' || c == u'$';
}

// The text with A-Z lowered and nothing else touched, so every position stays where it was.
QString asciiLower(const QString &text)
{
    QString lower = text;
    for (QChar &c : lower)
        if (c >= u'A' && c <= u'Z')
            c = QChar(c.unicode() + ('a' - 'A'));
    return lower;
}

// Whether `word` stands at `at` in `lower` as a word of its own.
bool wordAt(const QString &lower, qsizetype at, QLatin1String word)
{
    if (at < 0 || at + word.size() > lower.size() || QStringView(lower).mid(at, word.size()) != word)
        return false;
    if (at > 0 && isWordChar(lower.at(at - 1)))
        return false;
    const qsizetype end = at + word.size();
    return end == lower.size() || !isWordChar(lower.at(end));
}

bool containsWord(const QString &lower, QLatin1String word)
{
    for (qsizetype at = lower.indexOf(word); at >= 0; at = lower.indexOf(word, at + 1))
        if (wordAt(lower, at, word))
            return true;
    return false;
}

// How the statement reads as SQL: which characters are statement text (outside string
// literals, quoted names and comments) and at which bracket depth.
struct Reading
{
    QList<bool> code;
    QList<int> depth;
    bool endsInLineComment = false;
};

Reading read(const QString &text, SqlLexer::Dialect dialect)
{
    Reading r;
    r.code.resize(text.size());
    r.depth.resize(text.size());
    int depth = 0;
    for (const SqlLexer::Token &t : SqlLexer(dialect).tokens(text)) {
        using Kind = SqlLexer::Kind;
        const bool code = t.kind != Kind::Comment && t.kind != Kind::String && t.kind != Kind::QuotedName;
        if (t.kind == Kind::Open)
            ++depth;
        for (qsizetype k = t.start; k < t.end(); ++k) {
            r.code[k] = code;
            r.depth[k] = depth;
        }
        if (t.kind == Kind::Close && depth > 0)
            --depth;
        r.endsInLineComment = t.kind == Kind::Comment && text.at(t.start) == u'-' && t.end() == text.size();
    }
    return r;
}

// Where the statement's own sort keys begin: just after the "by" of the first "order by"
// that is statement text outside brackets; -1 without one. `orderAt` gets where "order" stands.
qsizetype afterOrderBy(const QString &lower, const Reading &r, qsizetype *orderAt = nullptr)
{
    const QLatin1String order("order");
    for (qsizetype at = lower.indexOf(order); at >= 0; at = lower.indexOf(order, at + 1)) {
        if (!r.code.at(at) || r.depth.at(at) != 0 || !wordAt(lower, at, order))
            continue;
        qsizetype by = at + order.size();
        while (by < lower.size() && r.code.at(by) && lower.at(by).isSpace())
            ++by;
        if (by > at + order.size() && by < lower.size() && r.code.at(by) && wordAt(lower, by, QLatin1String("by"))) {
            if (orderAt)
                *orderAt = at;
            return by + 2;
        }
    }
    return -1;
}
} // namespace

QString withoutOrder(const QString &statement, SqlLexer::Dialect dialect)
{
    const QString lower = asciiLower(statement);
    const Reading reading = read(statement, dialect);
    qsizetype orderAt = -1;
    if (afterOrderBy(lower, reading, &orderAt) < 0)
        return statement;
    // Only sort keys may follow: nothing that picks rows (limit, offset, fetch, a locking
    // clause), no bracket closing further out, no parameter.
    for (const char *word : {"limit", "offset", "fetch", "for", "top"})
        for (qsizetype at = lower.indexOf(QLatin1String(word), orderAt); at >= 0;
             at = lower.indexOf(QLatin1String(word), at + 1))
            if (reading.code.at(at) && wordAt(lower, at, QLatin1String(word)))
                return statement;
    for (qsizetype i = orderAt; i < statement.size(); ++i) {
        if (!reading.code.at(i))
            continue;
        const QChar c = statement.at(i);
        if ((c == u')' && reading.depth.at(i) == 0) || c == u':' || c == u'?' || c == u'@' || c == u'$' || c == u';')
            return statement;
    }
    return statement.left(orderAt);
}

QString direction(const QString &statement)
{
    const QString lower = asciiLower(statement);
    const bool hasAsc = containsWord(lower, QLatin1String("asc"));
    const bool hasDesc = containsWord(lower, QLatin1String("desc"));
    QString result;
    if (hasAsc || !hasDesc)
        result = QStringLiteral("desc");
    if (hasDesc || !hasAsc)
        result = QStringLiteral("asc");
    return result;
}

bool hasOrderBy(const QString &statement, SqlLexer::Dialect dialect)
{
    return afterOrderBy(asciiLower(statement), read(statement, dialect)) >= 0;
}

QString sorted(const QString &statement, const QString &field, const QString &collation, SqlLexer::Dialect dialect)
{
    const QString dir = direction(statement);
    const QString lower = asciiLower(statement);
    const Reading reading = read(statement, dialect);
    QString text;
    const qsizetype keys = afterOrderBy(lower, reading);
    if (keys >= 0) {
        text = statement.left(keys);
    } else {
        // Trailing blanks and ";" that are statement text go; a closing line comment would
        // swallow what follows it on the same line.
        qsizetype end = statement.size();
        while (end > 0 && reading.code.at(end - 1) && (statement.at(end - 1).isSpace() || statement.at(end - 1) == u';'))
            --end;
        text = statement.left(end);
        if (reading.endsInLineComment && end == statement.size())
            text += u'\n';
        text += QStringLiteral(" order by");
    }
    text += u' ' + field;
    if (!collation.isEmpty())
        text += QStringLiteral(" collate ") + collation;
    return text + u' ' + dir;
}

} // namespace TitleSort
