#include "reports/readonlysql.h"

#include "db/enginehandle.h"
#include "db/database.h"
#include "db/columnkinds.h"
#include "db/dayscale.h"
#include "db/dberror.h"
#include "db/fastrows.h"
#include "db/sqlquery.h"
#include "reports/reporterror.h"

#include <QSqlDriver>

#include <sqlite3.h>

#include <vector>

int DatasetTable::fieldIndex(const QString &name) const
{
    for (int i = 0; i < fields.size(); ++i)
        if (fields.at(i).compare(name, Qt::CaseInsensitive) == 0)
            return i;
    return -1;
}

namespace {

// The statement's text with strings, quoted names and comments replaced by spaces, so that
// what is left is keywords, names, numbers and punctuation. `backslashEscapes` reads a
// backslash inside a plain string as escaping the next character. False when a string or
// comment is not closed.
bool blankOutQuoted(const QString &sql, bool backslashEscapes, QString *code)
{
    QString out = sql;
    const qsizetype n = sql.size();
    qsizetype i = 0;
    auto blank = [&](qsizetype from, qsizetype to) {
        for (qsizetype k = from; k < to && k < n; ++k)
            out[k] = u' ';
    };
    while (i < n) {
        const QChar c = sql.at(i);
        const QChar next = i + 1 < n ? sql.at(i + 1) : QChar();
        if (c == u'-' && next == u'-') {
            qsizetype j = i;
            while (j < n && sql.at(j) != u'\n')
                ++j;
            blank(i, j);
            i = j;
        } else if (c == u'/' && next == u'*') {
            int depth = 1;
            qsizetype j = i + 2;
            while (j < n && depth > 0) {
                if (sql.at(j) == u'/' && j + 1 < n && sql.at(j + 1) == u'*') {
                    ++depth;
                    j += 2;
                } else if (sql.at(j) == u'*' && j + 1 < n && sql.at(j + 1) == u'/') {
                    --depth;
                    j += 2;
                } else {
                    ++j;
                }
            }
            if (depth > 0)
                return false;
            blank(i, j);
            i = j;
        } else if (c == u'\'' || c == u'"' || c == u'`' || c == u'[') {
            // E'...' strings always take backslash escapes.
            const bool escapeString = c == u'\'' && i > 0 && (sql.at(i - 1) == u'e' || sql.at(i - 1) == u'E')
                                      && (i < 2 || !(sql.at(i - 2).isLetterOrNumber() || sql.at(i - 2) == u'_'));
            const bool backslashes = c == u'\'' && (backslashEscapes || escapeString);
            const QChar close = c == u'[' ? u']' : c;
            qsizetype j = i + 1;
            bool closed = false;
            while (j < n) {
                const QChar d = sql.at(j);
                if (backslashes && d == u'\\') {
                    j += 2;
                    continue;
                }
                if (d == close) {
                    if (close != u']' && j + 1 < n && sql.at(j + 1) == close) {
                        j += 2; // a doubled quote stands for itself
                        continue;
                    }
                    closed = true;
                    ++j;
                    break;
                }
                ++j;
            }
            if (!closed)
                return false;
            blank(i, j);
            i = j;
        } else if (c == u'$') {
            // PostgreSQL's $tag$ ... $tag$ strings ($1 is a parameter, not a tag).
            qsizetype j = i + 1;
            while (j < n && (sql.at(j).isLetterOrNumber() || sql.at(j) == u'_'))
                ++j;
            if (j < n && sql.at(j) == u'$' && !(j > i + 1 && sql.at(i + 1).isDigit())) {
                const QString tag = sql.mid(i, j - i + 1);
                const qsizetype end = sql.indexOf(tag, j + 1);
                if (end < 0)
                    return false;
                blank(i, end + tag.size());
                i = end + tag.size();
            } else {
                ++i;
            }
        } else {
            ++i;
        }
    }
    *code = out;
    return true;
}

QString refusalFor(const QString &sql, bool backslashEscapes)
{
    QString code;
    if (!blankOutQuoted(sql, backslashEscapes, &code))
        return QStringLiteral("a string, quoted name or comment is not closed");
    const qsizetype semicolon = code.indexOf(u';');
    if (semicolon >= 0 && !code.mid(semicolon + 1).trimmed().isEmpty())
        return QStringLiteral("only one statement may run; there is more after \";\"");
    QString head = code.left(semicolon < 0 ? code.size() : semicolon).trimmed();
    while (head.startsWith(u'('))
        head = head.mid(1).trimmed();
    qsizetype w = 0;
    while (w < head.size() && head.at(w).isLetter())
        ++w;
    const QString keyword = head.left(w).toLower();
    if (keyword != QLatin1String("select") && keyword != QLatin1String("with"))
        return QStringLiteral("only a query (SELECT or WITH) may run, not \"%1\"").arg(head.left(w));
    return {};
}

sqlite3 *sqliteHandle(Database &db)
{
    sqlite3 *handle = sqliteHandleOf(db);
    if (!handle)
        throw DbError(QStringLiteral("The SQLite database is not open."));
    return handle;
}

// The engine's own verdict: the text is one statement and it does not write.
void checkWithSqlite(Database &db, const QString &sql)
{
    sqlite3 *handle = sqliteHandle(db);
    const QByteArray utf8 = sql.toUtf8();
    sqlite3_stmt *statement = nullptr;
    const char *tail = nullptr;
    if (sqlite3_prepare_v2(handle, utf8.constData(), int(utf8.size()), &statement, &tail) != SQLITE_OK)
        throw DbError(QString::fromUtf8(sqlite3_errmsg(handle)));
    const bool readOnly = statement && sqlite3_stmt_readonly(statement);
    sqlite3_finalize(statement);
    if (!readOnly)
        throw ReportError(QStringLiteral("the statement would change the database"));
    // What follows may be nothing but blanks and comments.
    sqlite3_stmt *second = nullptr;
    const char *end = utf8.constData() + utf8.size();
    if (tail && tail < end) {
        const int rc = sqlite3_prepare_v2(handle, tail, int(end - tail), &second, nullptr);
        sqlite3_finalize(second);
        if (rc != SQLITE_OK || second)
            throw ReportError(QStringLiteral("only one statement may run; there is more after \";\""));
    }
}

// The rows of a statement without parameters read straight from SQLite, as SqlQuery would
// give them (text as QString, dates of the schema's date columns as QDateTime, bit columns
// as bool, NULL as an empty value), without the driver's per-value conversions. Texts repeat
// down a list (owners, places, types), so each column keeps the strings it has made and
// hands the same one out again, which also keeps a long dataset small.
void readFast(Database &db, const QString &sql, const QSet<QString> *onlyFields, DatasetTable &table)
{
    FastRows rows(db, sql);
    const int columns = rows.columnCount();
    enum class Kind { Skip, Plain, Date, Bool };
    QList<Kind> kinds;
    for (int i = 0; i < columns; ++i) {
        const QString name = rows.columnName(i);
        table.fields << name;
        if (onlyFields && !onlyFields->contains(name.toLower()))
            kinds << Kind::Skip;
        else
            kinds << (ColumnKinds::isDate(name) ? Kind::Date : ColumnKinds::isBool(name) ? Kind::Bool : Kind::Plain);
    }
    constexpr qsizetype keptPerColumn = 4096;
    std::vector<QHash<QByteArray, QVariant>> known(static_cast<size_t>(columns));
    auto raw = [&](int i) -> QVariant {
        switch (rows.type(i)) {
        case FastRows::Type::Null:
            return {};
        case FastRows::Type::Integer:
            return qlonglong(rows.integer(i));
        case FastRows::Type::Real:
            return rows.real(i);
        case FastRows::Type::Other:
            return rows.driverValue(i);
        case FastRows::Type::Text:
            break;
        }
        const std::string_view bytes = rows.bytes(i);
        return QString::fromUtf8(bytes.data(), qsizetype(bytes.size()));
    };
    while (rows.next()) {
        QVariantList row;
        row.reserve(columns);
        for (int i = 0; i < columns; ++i) {
            const Kind kind = kinds.at(i);
            if (kind == Kind::Skip || rows.type(i) == FastRows::Type::Null) {
                row << QVariant();
                continue;
            }
            if (rows.type(i) == FastRows::Type::Text && kind != Kind::Bool) {
                const std::string_view bytes = rows.bytes(i);
                QHash<QByteArray, QVariant> &seen = known[size_t(i)];
                const QByteArray key = QByteArray::fromRawData(bytes.data(), qsizetype(bytes.size()));
                const auto it = seen.constFind(key);
                if (it != seen.constEnd()) {
                    row << *it;
                    continue;
                }
                const QString text = QString::fromUtf8(bytes.data(), qsizetype(bytes.size()));
                const QVariant value = kind == Kind::Date ? QVariant(DayScale::fromStorageText(text)) : QVariant(text);
                if (seen.size() < keptPerColumn)
                    seen.insert(QByteArray(bytes.data(), qsizetype(bytes.size())), value);
                row << value;
                continue;
            }
            const QVariant value = raw(i);
            if (kind == Kind::Bool)
                row << QVariant(value.toInt() != 0);
            else if (kind == Kind::Date)
                row << QVariant(DayScale::fromStorageText(value.toString()));
            else
                row << value;
        }
        table.rows << std::move(row);
    }
}

} // namespace

QString ReadOnlySql::refusal(const QString &sql)
{
    QString why = refusalFor(sql, false);
    if (why.isEmpty())
        why = refusalFor(sql, true);
    return why;
}

DatasetTable ReadOnlySql::fetch(Database &db, const QString &sql, const Parameters &parameters,
                                const QSet<QString> *onlyFields)
{
    const QString why = refusal(sql);
    if (!why.isEmpty())
        throw ReportError(why);

    const bool postgres = db.engine() == ConnectionString::Engine::PostgreSQL;
    if (db.engine() == ConnectionString::Engine::SQLite)
        checkWithSqlite(db, sql);
    else if (!postgres)
        throw ReportError(QStringLiteral("report statements are not supported on this engine"));

    DatasetTable table;
    auto read = [&] {
        SqlQuery q(db);
        q.setForwardOnly(true);
        q.setSql(sql);
        for (const auto &[name, value] : parameters) {
            const QString key = u':' + name;
            switch (value.metaType().id()) {
            case QMetaType::Int:
            case QMetaType::LongLong:
            case QMetaType::UInt:
                q.bindInt64(key, value.toLongLong());
                break;
            case QMetaType::Double:
                q.bindDouble(key, value.toDouble());
                break;
            case QMetaType::Bool:
                q.bindBool(key, value.toBool());
                break;
            case QMetaType::QDateTime:
                q.bindDateTime(key, value.toDateTime());
                break;
            case QMetaType::QDate:
                q.bindDateTime(key, QDateTime(value.toDate(), QTime(0, 0)));
                break;
            default:
                if (value.isNull())
                    q.bindNull(key, SqlQuery::Kind::Text);
                else
                    q.bindText(key, value.toString());
            }
        }
        q.open();
        QList<bool> wanted;
        for (int i = 0; i < q.fieldCount(); ++i) {
            table.fields << q.fieldName(i);
            wanted << (!onlyFields || onlyFields->contains(q.fieldName(i).toLower()));
        }
        while (!q.eof()) {
            QVariantList row;
            row.reserve(q.fieldCount());
            for (int i = 0; i < q.fieldCount(); ++i)
                row << (wanted.at(i) ? q.value(i) : QVariant());
            table.rows << row;
            q.next();
        }
    };

    if (!postgres) {
        if (parameters.isEmpty())
            readFast(db, sql, onlyFields, table);
        else
            read();
        return table;
    }
    if (db.inTransaction())
        throw ReportError(QStringLiteral("a report cannot read while a change is being saved"));
    db.execute(QStringLiteral("begin transaction read only"));
    try {
        read();
    } catch (...) {
        try {
            db.execute(QStringLiteral("rollback"));
        } catch (...) {
        }
        throw;
    }
    db.execute(QStringLiteral("rollback"));
    return table;
}
