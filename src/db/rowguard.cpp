#include "db/rowguard.h"

#include "db/database.h"
#include "db/dayscale.h"
#include "db/dberror.h"
#include "db/unstorabletext.h"
#include "db/dialect.h"

namespace {
void bindValue(SqlQuery &q, const QString &name, SqlQuery::Kind kind, const QVariant &value)
{
    using K = SqlQuery::Kind;
    if (!value.isValid() || (kind == K::DateTime && !DayScale::hasDate(value.toDateTime()))) {
        q.bindNull(name, kind);
        return;
    }
    switch (kind) {
    case K::Text: q.bindText(name, value.toString()); break;
    case K::Int: q.bindInt64(name, value.toLongLong()); break;
    case K::Double: q.bindDouble(name, value.toDouble()); break;
    case K::Bool: q.bindBool(name, value.toBool()); break;
    case K::DateTime: q.bindDateTime(name, value.toDateTime()); break;
    case K::Binary: q.bindBinary(name, value.toByteArray()); break;
    }
}

// The most times a save merges the other's changes and tries again before it gives up: each
// round needs a further change by somebody else within the same moment.
constexpr int mergeRounds = 5;
} // namespace

RowGuard::RowGuard(Database &db, QString table, QString keyColumn, QList<GuardedColumn> columns)
    : m_db(db), m_table(std::move(table)), m_keyColumn(std::move(keyColumn)), m_columns(std::move(columns))
{
}

void RowGuard::setRebase(const QString &column, std::function<QVariant(const QVariant &)> rebase)
{
    m_rebase.insert(column, std::move(rebase));
}

const GuardedColumn *RowGuard::column(const QString &name) const
{
    for (const GuardedColumn &c : m_columns)
        if (c.name == name)
            return &c;
    return nullptr;
}

bool RowGuard::same(SqlQuery::Kind kind, const QVariant &a, const QVariant &b)
{
    using K = SqlQuery::Kind;
    switch (kind) {
    case K::Text: return a.toString() == b.toString();
    case K::Int: return a.isValid() == b.isValid() && a.toLongLong() == b.toLongLong();
    case K::Double: return a.isValid() == b.isValid() && a.toDouble() == b.toDouble();
    case K::Bool: return a.isValid() == b.isValid() && a.toBool() == b.toBool();
    case K::DateTime: {
        const bool ha = a.isValid() && DayScale::hasDate(a.toDateTime());
        const bool hb = b.isValid() && DayScale::hasDate(b.toDateTime());
        return ha == hb && (!ha || a.toDateTime() == b.toDateTime());
    }
    case K::Binary: return a.toByteArray() == b.toByteArray();
    }
    return false;
}

std::optional<QVariantMap> RowGuard::read(qint64 key) const
{
    QStringList names;
    QStringList selected;
    for (const GuardedColumn &c : m_columns) {
        names << c.name;
        // A whole number read under its own name may be taken for a flag by its name (pico):
        // under another name it comes back as the number it is.
        selected << (c.kind == SqlQuery::Kind::Int ? QStringLiteral("%1 as kx_%1").arg(c.name) : c.name);
    }
    SqlQuery q(m_db);
    q.setSql(QStringLiteral("select %1 from %2 where %3=:pkey").arg(selected.join(u','), m_table, m_keyColumn));
    q.bindInt64(QStringLiteral("pkey"), key);
    q.open();
    if (q.eof())
        return std::nullopt;
    QVariantMap row;
    for (int i = 0; i < names.size(); ++i)
        row.insert(names[i], q.value(i));
    return row;
}

bool RowGuard::update(qint64 key, const QStringList &written, const QVariantMap &loaded, const QVariantMap &values) const
{
    const Dialect &dialect = m_db.dialect();
    QStringList assignments;
    QStringList conditions{m_keyColumn + QStringLiteral("=:pkey")};
    for (int i = 0; i < written.size(); ++i) {
        const GuardedColumn &c = *column(written[i]);
        assignments << QStringLiteral("%1=:n%2").arg(c.name).arg(i);
        const QVariant was = loaded.value(c.name);
        const QString parameter = QStringLiteral(":o%1").arg(i);
        if (c.kind == SqlQuery::Kind::DateTime) {
            const bool none = !was.isValid() || !DayScale::hasDate(was.toDateTime());
            conditions << dialect.sameValueCondition(c.name, none ? Dialect::StoredForm::NoDate : Dialect::StoredForm::Date,
                                                     parameter);
        } else if (!was.isValid()) {
            conditions << c.name + QStringLiteral(" is null");
        } else if (c.kind == SqlQuery::Kind::Bool) {
            // Any non-zero number is set; the flag is compared as what it means.
            conditions << c.name + (was.toBool() ? QStringLiteral("<>0") : QStringLiteral("=0"));
        } else {
            conditions << dialect.sameValueCondition(c.name, Dialect::StoredForm::Plain, parameter);
        }
    }
    SqlQuery q(m_db);
    q.setSql(QStringLiteral("update %1 set %2 where %3").arg(m_table, assignments.join(u','), conditions.join(QStringLiteral(" and "))));
    for (int i = 0; i < written.size(); ++i) {
        const GuardedColumn &c = *column(written[i]);
        bindValue(q, QStringLiteral("n%1").arg(i), c.kind, values.value(c.name));
        const QVariant was = loaded.value(c.name);
        const bool compared = c.kind == SqlQuery::Kind::DateTime ? was.isValid() && DayScale::hasDate(was.toDateTime())
                                                                 : was.isValid() && c.kind != SqlQuery::Kind::Bool;
        if (compared)
            bindValue(q, QStringLiteral("o%1").arg(i), c.kind, was);
    }
    q.bindInt64(QStringLiteral("pkey"), key);
    q.execute();
    return q.rowsAffected() > 0;
}

RowGuard::Result RowGuard::save(qint64 key, const QVariantMap &loaded, const QVariantMap &values,
                                const QVariantMap &shown) const
{
    for (const GuardedColumn &c : m_columns)
        if (c.kind == SqlQuery::Kind::Text && values.contains(c.name))
            UnstorableText::check(m_db, c.name, values.value(c.name).toString());
    QVariantMap base = loaded;
    QVariantMap writing = values;
    for (int round = 0; round < mergeRounds; ++round) {
        QStringList written;
        for (const GuardedColumn &c : m_columns)
            if (writing.contains(c.name) && !same(c.kind, writing.value(c.name), base.value(c.name)))
                written << c.name;
        if (written.isEmpty()) {
            // Nothing of ours to write; the row must still be there.
            if (!read(key))
                return {Outcome::Deleted, {}, {}, {}};
            return {};
        }
        if (update(key, written, base, writing))
            return {Outcome::Saved, {}, {}, written};
        const std::optional<QVariantMap> now = read(key);
        if (!now)
            return {Outcome::Deleted, {}, {}, {}};
        // Somebody else changed the row: their fields stand, ours are written over them
        // unless they changed the same field to something else.
        Result conflict{Outcome::Conflict, {}, *now, {}};
        for (const QString &name : written) {
            const GuardedColumn &c = *column(name);
            const QVariant theirs = now->value(name);
            if (same(c.kind, theirs, base.value(name)) || same(c.kind, theirs, writing.value(name)))
                continue;
            if (const auto rebase = m_rebase.constFind(name); rebase != m_rebase.constEnd())
                writing.insert(name, (*rebase)(theirs));
            else if (shown.contains(name) && same(c.kind, writing.value(name), shown.value(name)))
                writing.insert(name, theirs); // the person did not touch it: theirs stands
            else
                conflict.conflicts << ChangedField{name, theirs, writing.value(name)};
        }
        if (!conflict.conflicts.isEmpty())
            return conflict;
        // Next round against the row as it is now: what we did not write is theirs and stays
        // so, and where they wrote what we meant to write there is nothing left to write.
        for (const GuardedColumn &c : m_columns)
            if (!written.contains(c.name) || same(c.kind, now->value(c.name), writing.value(c.name)))
                writing.remove(c.name);
        base = *now;
    }
    throw DbError(QStringLiteral("The row %1 of %2 kept changing while it was being saved.").arg(key).arg(m_table),
                  QStringLiteral("ESqlError"));
}
