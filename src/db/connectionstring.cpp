/*
 * Reads a semicolon-separated Key=Value string into an ordered list of pairs, answers lookups by
 * case-insensitive key, and writes the list back in its order, quoting values where needed so that
 * parse() returns them unchanged.
 */
#include "db/connectionstring.h"

ConnectionString ConnectionString::parse(const QString &text)
{
    ConnectionString result;
    const QStringList parts = text.split(u';');
    for (const QString &part : parts) {
        const qsizetype eq = part.indexOf(u'=');
        // Skips parts with no '=' and parts that begin with one, such as the empty part after a
        // trailing ';'.
        if (eq <= 0)
            continue;
        const QString key = part.left(eq).trimmed();
        if (key.isEmpty())
            continue; // " =x" names nothing, and would be written back as "=x"
        QString value = part.mid(eq + 1).trimmed();
        // One layer of enclosing quotes comes off, so "a b" reads as a b.
        if (value.size() >= 2 && value.startsWith(u'"') && value.endsWith(u'"'))
            value = value.mid(1, value.size() - 2);
        // A repeated key is kept twice; value() and setValue() only ever see the first of them.
        result.m_entries.append({key, value});
    }
    return result;
}

QString ConnectionString::embeddedDefault()
{
    return QStringLiteral("Provider=SQLite;Data Source=data");
}

QString ConnectionString::value(const QString &key) const
{
    for (const auto &[k, v] : m_entries)
        if (k.compare(key, Qt::CaseInsensitive) == 0)
            return v;
    return {};
}

bool ConnectionString::contains(const QString &key) const
{
    for (const auto &entry : m_entries)
        if (entry.first.compare(key, Qt::CaseInsensitive) == 0)
            return true;
    return false;
}

void ConnectionString::setValue(const QString &key, const QString &value)
{
    for (auto &entry : m_entries)
        if (entry.first.compare(key, Qt::CaseInsensitive) == 0) {
            entry.second = value;
            return;
        }
    // A new key goes to the end, so existing keys keep their order in toString().
    m_entries.append({key, value});
}

void ConnectionString::remove(const QString &key)
{
    m_entries.removeIf([&](const auto &entry) { return entry.first.compare(key, Qt::CaseInsensitive) == 0; });
}

QString ConnectionString::toString() const
{
    QStringList parts;
    for (const auto &[k, v] : m_entries) {
        // A value that reading would change (blanks around it, or quotes around it that
        // reading would take off) is written in quotes, so it reads back as it is.
        const bool quote = v != v.trimmed() || (v.size() >= 2 && v.startsWith(u'"') && v.endsWith(u'"'));
        parts << k + u'=' + (quote ? u'"' + v + u'"' : v);
    }
    return parts.join(u';');
}

ConnectionString::Engine ConnectionString::engine() const
{
    // Matched in lower case, so SQLNCLI11 counts as an SQL Server provider by its sqlncli prefix;
    // a missing Provider gives Unknown.
    const QString p = provider().toLower();
    if (p == QLatin1String("sqlite"))
        return Engine::SQLite;
    if (p == QLatin1String("postgresql") || p == QLatin1String("postgres") || p == QLatin1String("psql"))
        return Engine::PostgreSQL;
    if (p.startsWith(QLatin1String("sqloledb")) || p.startsWith(QLatin1String("sqlncli"))
        || p.startsWith(QLatin1String("msoledbsql")) || p.startsWith(QLatin1String("sqlserver")))
        return Engine::SqlServer;
    return Engine::Unknown;
}
