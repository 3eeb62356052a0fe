#include "db/sqlquery.h"

#include "db/columnkinds.h"
#include "db/database.h"
#include "db/dayscale.h"
#include "db/dberror.h"
#include "db/dialect.h"
#include "db/readonlystatement.h"

#include <QSqlDriver>
#include <QSqlError>
#include <QSqlField>

SqlQuery::SqlQuery(Database &db)
    : m_db(db)
{
}

void SqlQuery::setSql(const QString &sql)
{
    close();
    m_sql = sql;
    m_parameters.clear();
    m_nextParameter = 0;
}

void SqlQuery::bind(const QString &name, Kind kind, const QVariant &value)
{
    const QString key = name.startsWith(u':') ? name.mid(1) : name;
    // Values are mostly bound again in the order of the first time: look there first, so a
    // statement of many parameters is bound in linear time.
    if (m_nextParameter < m_parameters.size() && m_parameters.at(m_nextParameter).name == key) {
        Parameter &p = m_parameters[m_nextParameter++];
        p.kind = kind;
        p.value = value;
        return;
    }
    for (qsizetype i = 0; i < m_parameters.size(); ++i)
        if (m_parameters.at(i).name == key) {
            m_parameters[i].kind = kind;
            m_parameters[i].value = value;
            m_nextParameter = i + 1;
            return;
        }
    m_parameters.append({key, kind, value});
    m_nextParameter = m_parameters.size();
}

void SqlQuery::bindText(const QString &name, const QString &value)
{
    // A null QString would bind as NULL; text parameters always carry text.
    bind(name, Kind::Text, value.isNull() ? QStringLiteral("") : value);
}

void SqlQuery::bindInt(const QString &name, qint32 value) { bind(name, Kind::Int, value); }
void SqlQuery::bindInt64(const QString &name, qint64 value) { bind(name, Kind::Int, value); }
void SqlQuery::bindDouble(const QString &name, double value) { bind(name, Kind::Double, value); }
void SqlQuery::bindBool(const QString &name, bool value) { bind(name, Kind::Bool, value); }
void SqlQuery::bindDateTime(const QString &name, const QDateTime &value) { bind(name, Kind::DateTime, value); }
void SqlQuery::bindBinary(const QString &name, const QByteArray &value) { bind(name, Kind::Binary, value); }
void SqlQuery::bindNull(const QString &name, Kind kind) { bind(name, kind, QVariant()); }

void SqlQuery::applyBindings(QSqlQuery &query) const
{
    const bool typedDates = m_db.dialect().bindsTypedDates();
    for (const Parameter &p : m_parameters) {
        QVariant v = p.value;
        if (v.isValid()) {
            switch (p.kind) {
            case Kind::Bool:
                // Bit columns are integers on every engine, so filters like "active=1" work.
                v = v.toBool() ? 1 : 0;
                break;
            case Kind::DateTime:
                if (typedDates) {
                    // A timestamp of the calendar fields: the driver sends them as they are.
                    const QDateTime wall = v.toDateTime();
                    v = QDateTime(wall.date(), wall.time(), Qt::UTC);
                } else {
                    // One fixed text form: it sorts correctly where the engine keeps text and
                    // is read as a plain timestamp, without any time-zone shift, where it does not.
                    v = DayScale::toStorageText(v.toDateTime());
                }
                break;
            case Kind::Text:
            case Kind::Int:
            case Kind::Double:
            case Kind::Binary:
                break;
            }
        } else {
            switch (p.kind) {
            case Kind::Text: v = QVariant(QMetaType::fromType<QString>()); break;
            case Kind::Int: v = QVariant(QMetaType::fromType<int>()); break;
            case Kind::Double: v = QVariant(QMetaType::fromType<double>()); break;
            case Kind::Bool: v = QVariant(QMetaType::fromType<int>()); break;
            case Kind::DateTime:
                v = typedDates ? QVariant(QMetaType::fromType<QDateTime>()) : QVariant(QMetaType::fromType<QString>());
                break;
            case Kind::Binary: v = QVariant(QMetaType::fromType<QByteArray>()); break;
            }
        }
        query.bindValue(u':' + p.name, v);
    }
}

void SqlQuery::observe(const QString &sql) const
{
    if (!m_db.isObserved())
        return;
    QList<QPair<QString, int>> parameters;
    parameters.reserve(m_parameters.size());
    for (const Parameter &p : m_parameters)
        parameters.append({p.name, int(p.kind)});
    m_db.observe(sql, parameters);
}

void SqlQuery::run(bool expectRows)
{
    close();
    m_fields.clear();
    m_columnKinds.clear();
    m_dates.clear();
    m_query.emplace(m_db.connection());
    m_query->setForwardOnly(m_forwardOnly);
    observe(m_sql);
    // Under the read-only guard, where each statement carries its own time limit, the limit
    // goes on the prepared statement's handle before it runs.
    const int handleLimit = ReadOnlyStatement::statementHandleLimit(m_db);
    bool ok;
    if (m_parameters.isEmpty() && handleLimit == 0) {
        // Without parameters the text goes to the engine as it stands (no placeholder parsing,
        // so casts like "::text" in user SQL survive).
        ok = m_query->exec(m_sql);
    } else {
        ok = m_query->prepare(m_sql);
        if (ok) {
            if (handleLimit > 0)
                ReadOnlyStatement::limitStatementHandle(*m_query, handleLimit);
            applyBindings(*m_query);
            ok = m_query->exec();
        }
    }
    if (!ok) {
        const QSqlError error = m_query->lastError();
        m_query.reset();
        ReadOnlyStatement::refuseIfEngineStoppedWriting(m_db, error);
        throw DbError::fromSql(error);
    }
    // Field names and kinds once per result: value() runs for every field of every row.
    m_fields = m_query->record();
    m_columnKinds.reserve(m_fields.count());
    for (int i = 0; i < m_fields.count(); ++i) {
        const QString name = m_fields.fieldName(i);
        m_columnKinds << (ColumnKinds::isDate(name) ? 1 : ColumnKinds::isBool(name) ? 2 : 0);
    }
    if (expectRows) {
        m_open = true;
        m_eof = !m_query->first();
        m_hasRows = !m_eof;
    } else {
        m_open = false;
        m_hasRows = false;
    }
}

void SqlQuery::open()
{
    run(true);
}

void SqlQuery::execute()
{
    run(false);
    m_preparedSql = m_sql;
}

void SqlQuery::executeAgain()
{
    if (!m_query || m_open || m_parameters.isEmpty() || m_preparedSql != m_sql) {
        execute();
        return;
    }
    observe(m_sql);
    applyBindings(*m_query);
    if (!m_query->exec()) {
        const DbError error = DbError::fromSql(m_query->lastError());
        m_query.reset();
        throw error;
    }
}

void SqlQuery::close()
{
    if (m_query) {
        m_query->finish();
    }
    m_open = false;
    m_eof = true;
    m_count.reset();
}

int SqlQuery::rowsAffected() const
{
    return m_query ? m_query->numRowsAffected() : 0;
}

bool SqlQuery::first()
{
    if (!m_open)
        return false;
    if (m_forwardOnly) {
        // Allowed only where the result started: on its first row, or on none when empty.
        if (!m_hasRows)
            return false;
        if (m_query->at() != 0)
            throw DbError(QStringLiteral("first() needs a scrollable query once it has moved on: \"%1\".")
                              .arg(m_sql.left(80)));
        m_eof = false;
        return true;
    }
    m_eof = !m_query->first();
    return !m_eof;
}

bool SqlQuery::next()
{
    if (!m_open || m_eof)
        return false;
    m_eof = !m_query->next();
    if (m_eof)
        throwIfFetchFailed();
    return !m_eof;
}

void SqlQuery::throwIfFetchFailed() const
{
    // A row the engine failed to deliver is not the end of the result: an export must not
    // report a cut-off file as complete.
    if (m_query->lastError().isValid())
        throw DbError::fromSql(m_query->lastError());
}

bool SqlQuery::seek(int row)
{
    if (!m_open)
        return false;
    if (m_forwardOnly) {
        if (row == m_query->at())
            return !m_eof;
        if (row < m_query->at() || m_query->at() < 0)
            throw DbError(QStringLiteral("seek() backwards needs a scrollable query: \"%1\".").arg(m_sql.left(80)));
    }
    m_eof = !m_query->seek(row);
    if (m_eof)
        throwIfFetchFailed();
    return !m_eof;
}

bool SqlQuery::isEmpty()
{
    // Whether the result has rows at all, wherever the query stands now.
    return !m_open || !m_hasRows;
}

int SqlQuery::row() const
{
    return m_query && m_open ? m_query->at() : -1;
}

int SqlQuery::recordCount()
{
    if (!m_open)
        return 0;
    if (m_count)
        return *m_count;
    if (m_db.connection().driver()->hasFeature(QSqlDriver::QuerySize) && m_query->size() >= 0) {
        m_count = m_query->size();
        return *m_count;
    }
    // The engine counts the rows of the same statement; nothing is fetched here.
    QString inner = m_sql.trimmed();
    while (inner.endsWith(u';'))
        inner.chop(1);
    QSqlQuery counter(m_db.connection());
    const QString countSql = QStringLiteral("select count(*) from (") + inner + QStringLiteral("\n) kx_counted");
    observe(countSql);
    bool ok;
    if (m_parameters.isEmpty()) {
        ok = counter.exec(countSql);
    } else {
        ok = counter.prepare(countSql);
        if (ok) {
            applyBindings(counter);
            ok = counter.exec();
        }
    }
    if (ok && counter.next()) {
        m_count = counter.value(0).toInt();
        if (m_forwardOnly)
            reopenAt(row());
    } else if (m_forwardOnly) {
        // Statements that cannot be wrapped (PRAGMA and the like), forward-only: the rows this
        // query has passed are gone, so the engine runs the statement once more to count them.
        QSqlQuery walker(m_db.connection());
        walker.setForwardOnly(true);
        observe(m_sql);
        bool ran;
        if (m_parameters.isEmpty()) {
            ran = walker.exec(m_sql);
        } else {
            ran = walker.prepare(m_sql);
            if (ran) {
                applyBindings(walker);
                ran = walker.exec();
            }
        }
        if (!ran)
            throw DbError::fromSql(walker.lastError());
        int n = 0;
        while (walker.next())
            ++n;
        m_count = n;
        reopenAt(row());
    } else {
        // Statements that cannot be wrapped (PRAGMA and the like): count by walking them.
        const int at = m_query->at();
        int n = 0;
        if (m_query->last())
            n = m_query->at() + 1;
        if (at >= 0)
            m_query->seek(at);
        else
            m_query->first();
        m_count = n;
    }
    return *m_count;
}

void SqlQuery::reopenAt(int row)
{
    // Some engines hand a forward-only result over row by row and drop what is left of it
    // when another statement runs on the connection, as counting just did: the statement runs
    // again and moves on to where the query stood.
    const std::optional<int> count = m_count;
    run(true);
    m_count = count;
    if (row < 0) {
        while (!m_eof)
            next();
    } else if (row > 0) {
        seek(row);
    }
}

QString SqlQuery::fieldName(int index) const
{
    return m_fields.fieldName(index);
}

int SqlQuery::fieldIndex(const QString &name) const
{
    return m_fields.indexOf(name);
}

QSqlRecord SqlQuery::record() const
{
    return m_query ? m_query->record() : QSqlRecord();
}

namespace {
// The 17 digits of the storage form "yyyy-MM-dd HH:mm:ss.zzz" as one number, or nothing for
// any other text.
std::optional<qint64> storageKey(QStringView text)
{
    if (text.size() != 23)
        return std::nullopt;
    qint64 key = 0;
    for (int i = 0; i < 23; ++i) {
        const char16_t c = text[i].unicode();
        const char16_t separator = i == 4 || i == 7 ? u'-'
            : i == 10                               ? u' '
            : i == 13 || i == 16                    ? u':'
            : i == 19                               ? u'.'
                                                    : u'\0';
        if (separator != u'\0') {
            if (c != separator)
                return std::nullopt;
        } else if (c >= u'0' && c <= u'9') {
            key = key * 10 + (c - u'0');
        } else {
            return std::nullopt;
        }
    }
    return key;
}
} // namespace

QDateTime SqlQuery::dateFromText(const QString &text) const
{
    const std::optional<qint64> key = storageKey(text);
    if (!key)
        return DayScale::fromStorageText(text);
    const auto known = m_dates.constFind(*key);
    if (known != m_dates.constEnd())
        return *known;
    if (m_dates.size() >= 4096) // a list of many distinct dates: keep the cache small
        m_dates.clear();
    const QDateTime date = DayScale::fromStorageText(text);
    m_dates.insert(*key, date);
    return date;
}

QVariant SqlQuery::convert(int index, const QVariant &raw) const
{
    if (raw.isNull() || index < 0 || index >= m_columnKinds.size())
        return raw.isNull() ? QVariant() : raw;
    switch (m_columnKinds.at(index)) {
    case 1:
        if (raw.metaType().id() == QMetaType::QDateTime)
            return DayScale::wallClock(raw.toDateTime());
        if (raw.metaType().id() == QMetaType::QDate)
            return DayScale::wallClock(raw.toDate());
        return dateFromText(raw.toString());
    case 2:
        return raw.toInt() != 0;
    default:
        return raw;
    }
}

QVariant SqlQuery::value(int index) const
{
    if (!m_open || m_eof)
        throw DbError(QStringLiteral("No current row in \"%1\".").arg(m_sql.left(80)));
    if (index < 0 || index >= m_columnKinds.size())
        throw DbError(QStringLiteral("Field index %1 out of range.").arg(index));
    return convert(index, m_query->value(index));
}

QVariant SqlQuery::value(const QString &name) const
{
    const int index = fieldIndex(name);
    if (index < 0)
        throw DbError(QStringLiteral("Field '%1' not found").arg(name));
    return value(index);
}
