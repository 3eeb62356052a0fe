#include "db/fastrows.h"

#include "db/enginehandle.h"

#include "db/readonlystatement.h"
#include "db/sqllexer.h"

#include "db/database.h"
#include "db/dberror.h"

#include <QByteArray>
#include <QDate>
#include <QDateTime>
#include <QSqlDriver>
#include <charconv>
#include <libpq-fe.h>
#include <sqlite3.h>
#include <vector>


class FastRows::Source
{
public:
    virtual ~Source() = default;
    virtual bool next() = 0;
    virtual bool trimsFractions() const { return false; }
    virtual int columnCount() const = 0;
    virtual QString columnName(int column) const = 0;
    virtual Type type(int column) const = 0;
    virtual qint64 integer(int column) const = 0;
    virtual double real(int column) const = 0;
    virtual std::string_view bytes(int column) const = 0;
    virtual QVariant driverValue(int column) const = 0;
};

namespace {

// Whether the bytes are well-formed UTF-8 (no overlong forms, surrogates or values past
// U+10FFFF): only such text goes over as it stands.
bool isUtf8(std::string_view text)
{
    const auto *p = reinterpret_cast<const unsigned char *>(text.data());
    const auto *end = p + text.size();
    while (p < end) {
        const unsigned char c = *p;
        if (c < 0x80) {
            ++p;
            continue;
        }
        int length;
        char32_t code;
        if (c >= 0xC2 && c <= 0xDF) {
            length = 2;
            code = c & 0x1F;
        } else if (c >= 0xE0 && c <= 0xEF) {
            length = 3;
            code = c & 0x0F;
        } else if (c >= 0xF0 && c <= 0xF4) {
            length = 4;
            code = c & 0x07;
        } else {
            return false;
        }
        if (end - p < length)
            return false;
        for (int i = 1; i < length; ++i) {
            if ((p[i] & 0xC0) != 0x80)
                return false;
            code = (code << 6) | (p[i] & 0x3F);
        }
        if ((length == 3 && (code < 0x800 || (code >= 0xD800 && code <= 0xDFFF))) || (length == 4 && (code < 0x10000 || code > 0x10FFFF)))
            return false;
        p += length;
    }
    return true;
}

class SqliteSource : public FastRows::Source
{
public:
    SqliteSource(sqlite3 *handle, const QString &sql, const QList<QPair<QString, QString>> &parameters)
    {
        const QByteArray text = sql.toUtf8();
        const char *tail = nullptr;
        if (sqlite3_prepare_v2(handle, text.constData(), int(text.size()), &m_statement, &tail) != SQLITE_OK) {
            const QString message = QString::fromUtf8(sqlite3_errmsg(handle));
            sqlite3_finalize(m_statement);
            m_statement = nullptr;
            throw DbError(message);
        }
        if (!m_statement)
            throw DbError(QStringLiteral("The statement is empty."));
        if (tail && !QByteArray(tail).trimmed().isEmpty()) {
            sqlite3_finalize(m_statement);
            m_statement = nullptr;
            throw DbError(QStringLiteral("Unable to execute multiple statements at a time"));
        }
        if (!sqlite3_stmt_readonly(m_statement)) {
            sqlite3_finalize(m_statement);
            m_statement = nullptr;
            ReadOnlyStatement::refuse(sql);
        }
        for (const auto &p : parameters) {
            const int index = sqlite3_bind_parameter_index(m_statement, (":" + p.first.toUtf8()).constData());
            if (index > 0) {
                const QByteArray value = p.second.toUtf8();
                sqlite3_bind_text(m_statement, index, value.constData(), int(value.size()), SQLITE_TRANSIENT);
            }
        }
        m_columns = sqlite3_column_count(m_statement);
        m_converted.resize(size_t(m_columns));
    }
    ~SqliteSource() override { sqlite3_finalize(m_statement); }

    bool next() override
    {
        for (QByteArray &c : m_converted)
            c.clear();
        const int result = sqlite3_step(m_statement);
        if (result == SQLITE_ROW)
            return true;
        if (result == SQLITE_DONE)
            return false;
        throw DbError(QString::fromUtf8(sqlite3_errmsg(sqlite3_db_handle(m_statement))));
    }
    int columnCount() const override { return m_columns; }
    QString columnName(int column) const override
    {
        // The driver drops the quotes of a quoted name.
        return QString::fromUtf8(sqlite3_column_name(m_statement, column)).remove(u'"');
    }
    FastRows::Type type(int column) const override
    {
        switch (sqlite3_column_type(m_statement, column)) {
        case SQLITE_NULL: return FastRows::Type::Null;
        case SQLITE_INTEGER: return FastRows::Type::Integer;
        case SQLITE_FLOAT: return FastRows::Type::Real;
        case SQLITE_BLOB: return FastRows::Type::Other;
        default: return FastRows::Type::Text;
        }
    }
    qint64 integer(int column) const override { return sqlite3_column_int64(m_statement, column); }
    double real(int column) const override { return sqlite3_column_double(m_statement, column); }
    std::string_view bytes(int column) const override
    {
        const auto *text = reinterpret_cast<const char *>(sqlite3_column_text(m_statement, column));
        const std::string_view view(text ? text : "", size_t(sqlite3_column_bytes(m_statement, column)));
        if (isUtf8(view))
            return view;
        // Bytes that are not UTF-8 go the driver's way (through UTF-16), so they read alike.
        QByteArray &converted = m_converted[size_t(column)];
        converted = driverValue(column).toString().toUtf8();
        return {converted.constData(), size_t(converted.size())};
    }
    QVariant driverValue(int column) const override
    {
        switch (sqlite3_column_type(m_statement, column)) {
        case SQLITE_NULL: return QVariant(QMetaType::fromType<QString>());
        case SQLITE_INTEGER: return qlonglong(sqlite3_column_int64(m_statement, column));
        case SQLITE_FLOAT: return sqlite3_column_double(m_statement, column);
        case SQLITE_BLOB: {
            const void *blob = sqlite3_column_blob(m_statement, column);
            return QByteArray(static_cast<const char *>(blob), sqlite3_column_bytes(m_statement, column));
        }
        default: {
            const void *text = sqlite3_column_text16(m_statement, column);
            return QString(static_cast<const QChar *>(text), sqlite3_column_bytes16(m_statement, column) / 2);
        }
        }
    }

private:
    sqlite3_stmt *m_statement = nullptr;
    int m_columns = 0;
    mutable std::vector<QByteArray> m_converted;
};

// PostgreSQL type numbers (pg_type.oid) the reader knows.
enum PgType : Oid {
    BoolType = 16,
    ByteaType = 17,
    Int8Type = 20,
    Int2Type = 21,
    Int4Type = 23,
    TextType = 25,
    OidType = 26,
    Float4Type = 700,
    Float8Type = 701,
    BpcharType = 1042,
    VarcharType = 1043,
    DateType = 1082,
    TimestampType = 1114,
    NumericType = 1700,
};

bool knownPgType(Oid type)
{
    switch (type) {
    case BoolType:
    case ByteaType:
    case Int8Type:
    case Int2Type:
    case Int4Type:
    case TextType:
    case OidType:
    case Float4Type:
    case Float8Type:
    case BpcharType:
    case VarcharType:
    case DateType:
    case TimestampType:
    case NumericType:
        return true;
    default:
        return false;
    }
}

// How the reader gives a value that is not NULL, from the server's text form.
FastRows::Type pgTypeOf(Oid type, std::string_view text)
{
    switch (type) {
    case Int8Type:
    case Int2Type:
    case Int4Type:
        return FastRows::Type::Integer;
    case Float4Type:
    case Float8Type:
    case NumericType: {
        // Not-a-number and the infinities are the driver's to read.
        double value;
        const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
        return error == std::errc() && end == text.data() + text.size() && text.find_first_of("nNiI") == text.npos
            ? FastRows::Type::Real
            : FastRows::Type::Other;
    }
    case TextType:
    case BpcharType:
    case VarcharType:
    case DateType:
    case TimestampType:
        return FastRows::Type::Text;
    default:
        return FastRows::Type::Other;
    }
}

template <typename Number>
Number pgNumber(std::string_view text)
{
    Number value = 0;
    std::from_chars(text.data(), text.data() + text.size(), value);
    return value;
}

// As Qt's PostgreSQL driver reads the text form of each type; `value` ends with a NUL.
QVariant pgDriverValue(Oid type, const char *value, bool null)
{
    switch (type) {
    case BoolType:
        return null ? QVariant(QMetaType::fromType<bool>()) : QVariant(value[0] == 't');
    case ByteaType: {
        if (null)
            return QVariant(QMetaType::fromType<QByteArray>());
        size_t length = 0;
        unsigned char *data = PQunescapeBytea(reinterpret_cast<const unsigned char *>(value), &length);
        const QByteArray bytes(reinterpret_cast<const char *>(data), qsizetype(length));
        PQfreemem(data);
        return bytes;
    }
    case Int8Type:
        return null ? QVariant(QMetaType::fromType<qlonglong>()) : QVariant(QByteArray(value).toLongLong());
    case Int2Type:
    case Int4Type:
    case OidType:
        return null ? QVariant(QMetaType::fromType<int>()) : QVariant(QByteArray(value).toInt());
    case Float4Type:
    case Float8Type:
    case NumericType:
        return null ? QVariant(QMetaType::fromType<double>()) : QVariant(QString::fromLatin1(value).toDouble());
    case DateType:
        return null ? QVariant(QMetaType::fromType<QDate>())
                    : QVariant(QDate::fromString(QString::fromLatin1(value), Qt::ISODate));
    case TimestampType:
        return null ? QVariant(QMetaType::fromType<QDateTime>())
                    : QVariant(QDateTime::fromString(QString::fromLatin1(value), Qt::ISODate));
    default:
        return null ? QVariant(QMetaType::fromType<QString>()) : QVariant(QString::fromUtf8(value));
    }
}

// Runs a command of the reader's own; with `oneStatement` through the extended protocol,
// which carries one statement only. A statement refused by the read-only transaction is
// reported as the guard reports it.
void pgCommand(PGconn *connection, const QByteArray &text, bool oneStatement = false)
{
    const LibpqResult result(oneStatement ? PQexecParams(connection, text.constData(), 0, nullptr, nullptr, nullptr, nullptr, 0)
                                          : PQexec(connection, text.constData()));
    const ExecStatusType status = PQresultStatus(result.get());
    if (status == PGRES_COMMAND_OK || status == PGRES_TUPLES_OK)
        return;
    // 25006: a statement that writes, refused by the read-only transaction.
    const QString message = QString::fromUtf8(PQresultErrorMessage(result.get())).trimmed();
    if (QByteArray(PQresultErrorField(result.get(), PG_DIAG_SQLSTATE)) == "25006")
        ReadOnlyStatement::refuseWriting(QString::fromUtf8(text), message);
    throw DbError(message);
}

// Opens the read-only transaction a reader reads in, with the guard's time limit.
void pgBeginReading(PGconn *connection)
{
    pgCommand(connection, "BEGIN READ ONLY");
    if (const int limit = ReadOnlyStatement::timeLimit(); limit > 0) {
        try {
            pgCommand(connection, "SET LOCAL statement_timeout = " + QByteArray::number(qint64(limit) * 1000));
        } catch (...) {
            PQclear(PQexec(connection, "ROLLBACK"));
            throw;
        }
    }
}

// Ends the reader's transaction; a cancel that arrives late may refuse the first ROLLBACK.
void pgEndReading(PGconn *connection)
{
    for (int attempt = 0; attempt < 2 && PQtransactionStatus(connection) != PQTRANS_IDLE; ++attempt)
        PQclear(PQexec(connection, "ROLLBACK"));
}

// The statement as the reader sends it: without the semicolons it may end with.
QByteArray pgStatementText(const QString &sql)
{
    QString inner = sql.trimmed();
    while (inner.endsWith(u';'))
        inner = inner.chopped(1).trimmed();
    return inner.toUtf8();
}

// A column of a kind the reader does not know: the caller reads the driver's way.
struct UnknownColumn
{
};

// The cursor's way: a batch of rows at a time, each a result of its own. What COPY cannot
// carry reads this way.
class PostgresSource : public FastRows::Source
{
public:
    PostgresSource(PGconn *connection, const QString &sql)
        : m_connection(connection)
    {
        // A read-only transaction: whatever the statement calls cannot change data, and the
        // cursor it reads from lives as long as the transaction.
        pgBeginReading(connection);
        m_open = true;
        try {
            // The line break ends a line comment the statement may close with.
            pgCommand(connection, "DECLARE kx_fast NO SCROLL CURSOR FOR " + pgStatementText(sql) + '\n', true);
            fetch();
            m_columns = PQnfields(m_result);
            for (int i = 0; i < m_columns; ++i)
                if (!knownPgType(PQftype(m_result, i)))
                    throw UnknownColumn();
        } catch (...) {
            finish();
            throw;
        }
    }
    ~PostgresSource() override { finish(); }

    bool next() override
    {
        if (++m_row < PQntuples(m_result))
            return true;
        if (PQntuples(m_result) < batch)
            return false;
        fetch();
        m_row = 0;
        return PQntuples(m_result) > 0;
    }
    bool trimsFractions() const override { return true; }
    int columnCount() const override { return m_columns; }
    QString columnName(int column) const override { return QString::fromUtf8(PQfname(m_result, column)); }
    FastRows::Type type(int column) const override
    {
        if (PQgetisnull(m_result, m_row, column))
            return FastRows::Type::Null;
        return pgTypeOf(PQftype(m_result, column), bytes(column));
    }
    qint64 integer(int column) const override { return pgNumber<qint64>(bytes(column)); }
    double real(int column) const override { return pgNumber<double>(bytes(column)); }
    std::string_view bytes(int column) const override
    {
        return {PQgetvalue(m_result, m_row, column), size_t(PQgetlength(m_result, m_row, column))};
    }
    QVariant driverValue(int column) const override
    {
        return pgDriverValue(PQftype(m_result, column), PQgetvalue(m_result, m_row, column),
                             PQgetisnull(m_result, m_row, column));
    }

private:
    static constexpr int batch = 2000;

    void fetch()
    {
        PQclear(m_result);
        m_result = PQexec(m_connection, ("FETCH FORWARD " + QByteArray::number(batch) + " FROM kx_fast").constData());
        if (PQresultStatus(m_result) != PGRES_TUPLES_OK) {
            const QString message = QString::fromUtf8(PQresultErrorMessage(m_result)).trimmed();
            PQclear(m_result);
            m_result = nullptr;
            throw DbError(message);
        }
        m_row = -1;
    }

    void finish()
    {
        PQclear(m_result);
        m_result = nullptr;
        if (m_open) {
            m_open = false;
            pgEndReading(m_connection);
        }
    }

    PGconn *m_connection;
    PGresult *m_result = nullptr;
    bool m_open = false;
    int m_row = -1;
    int m_columns = 0;
};

// Whether the statement can stand inside "COPY (...) TO STDOUT" as it stands: its brackets
// close only what it opened, in either reading of a backslash in a string, so nothing in it
// can end the brackets early and go on as the COPY's own options.
bool nestsInBrackets(const QString &sql)
{
    for (const bool backslashEscapes : {false, true}) {
        int depth = 0;
        for (const SqlLexer::Token &t : SqlLexer(SqlLexer::Dialect::PostgreSQL, backslashEscapes).tokens(sql)) {
            if (!t.closed || t.kind == SqlLexer::Kind::Semicolon)
                return false;
            if (t.kind == SqlLexer::Kind::Open)
                ++depth;
            else if (t.kind == SqlLexer::Kind::Close && --depth < 0)
                return false;
        }
        if (depth != 0)
            return false;
    }
    return true;
}

// The statement's rows as the server streams them to `COPY (statement) TO STDOUT` in text
// form: no cursor, no result per batch; each row arrives as one line, and its fields are
// unescaped where they stand. The column names and kinds come from the server's description
// of the statement, parsed (not run) through the extended protocol first.
class PostgresCopySource : public FastRows::Source
{
public:
    // The server would not copy this statement (a form COPY does not take): read it another way.
    struct NotCopyable
    {
    };

    PostgresCopySource(PGconn *connection, const QString &sql)
        : m_connection(connection)
    {
        pgBeginReading(connection);
        m_open = true;
        try {
            // The line break ends a line comment the statement may close with.
            const QByteArray text = pgStatementText(sql) + '\n';
            describe(text);
            const QByteArray copy = "COPY (" + text + ") TO STDOUT";
            const LibpqResult started(PQexecParams(connection, copy.constData(), 0, nullptr, nullptr, nullptr, nullptr, 0));
            if (PQresultStatus(started.get()) != PGRES_COPY_OUT) {
                const QByteArray state = PQresultErrorField(started.get(), PG_DIAG_SQLSTATE);
                // 0A000 and 42601: a statement the server reads but COPY does not take.
                if (state == "0A000" || state == "42601")
                    throw NotCopyable();
                if (state == "25006")
                    ReadOnlyStatement::refuseWriting(sql, QString::fromUtf8(PQresultErrorMessage(started.get())).trimmed());
                throw libpqError(connection, started.get());
            }
            m_copying = true;
        } catch (...) {
            finish();
            throw;
        }
    }
    ~PostgresCopySource() override { finish(); }

    bool next() override
    {
        if (m_line) {
            PQfreemem(m_line);
            m_line = nullptr;
        }
        if (!m_copying)
            return false;
        const int length = PQgetCopyData(m_connection, &m_line, 0);
        if (length >= 0) {
            split(m_line, length);
            return true;
        }
        m_copying = false;
        // The end of the rows, or an error the server met on the way (the time limit).
        const LibpqResult result(PQgetResult(m_connection));
        const bool done = length == -1 && PQresultStatus(result.get()) == PGRES_COMMAND_OK;
        const DbError error = done ? DbError(QString()) : libpqError(m_connection, result.get());
        while (PGresult *rest = PQgetResult(m_connection))
            PQclear(rest);
        if (!done)
            throw error;
        return false;
    }
    bool trimsFractions() const override { return true; }
    int columnCount() const override { return int(m_types.size()); }
    QString columnName(int column) const override { return m_names.at(column); }
    FastRows::Type type(int column) const override
    {
        const Field &f = m_fields[size_t(column)];
        return f.null ? FastRows::Type::Null : pgTypeOf(m_types[size_t(column)], {f.text, f.length});
    }
    qint64 integer(int column) const override { return pgNumber<qint64>(bytes(column)); }
    double real(int column) const override { return pgNumber<double>(bytes(column)); }
    std::string_view bytes(int column) const override
    {
        const Field &f = m_fields[size_t(column)];
        return {f.text, f.length};
    }
    QVariant driverValue(int column) const override
    {
        const Field &f = m_fields[size_t(column)];
        return pgDriverValue(m_types[size_t(column)], f.text, f.null);
    }

private:
    struct Field
    {
        const char *text = "";
        size_t length = 0;
        bool null = true;
    };

    void describe(const QByteArray &text)
    {
        const LibpqResult prepared(PQprepare(m_connection, "", text.constData(), 0, nullptr));
        if (PQresultStatus(prepared.get()) != PGRES_COMMAND_OK) {
            if (QByteArray(PQresultErrorField(prepared.get(), PG_DIAG_SQLSTATE)) == "25006")
                ReadOnlyStatement::refuseWriting(QString::fromUtf8(text), QString::fromUtf8(PQresultErrorMessage(prepared.get())).trimmed());
            throw libpqError(m_connection, prepared.get());
        }
        const LibpqResult described(PQdescribePrepared(m_connection, ""));
        if (PQresultStatus(described.get()) != PGRES_COMMAND_OK)
            throw libpqError(m_connection, described.get());
        const int columns = PQnfields(described.get());
        if (columns == 0)
            throw NotCopyable();
        for (int i = 0; i < columns; ++i) {
            if (!knownPgType(PQftype(described.get(), i)))
                throw UnknownColumn();
            m_types.push_back(PQftype(described.get(), i));
            m_names << QString::fromUtf8(PQfname(described.get(), i));
        }
        m_fields.resize(m_types.size());
    }

    // Cuts a line of COPY's text form into its fields: tab between them, a line break at the
    // end, \N for NULL, a backslash before an escaped character. Unescaping only shortens a
    // field, so it is done in the line's own memory, and each field ends with a NUL there.
    void split(char *line, int length)
    {
        char *p = line;
        char *const end = line + length;
        char after = '\t'; // what ended the field before
        for (Field &f : m_fields) {
            if (after != '\t')
                throw DbError(QStringLiteral("The server sent a row with fewer columns than the statement has."));
            if (end - p >= 2 && p[0] == '\\' && p[1] == 'N' && (end - p == 2 || p[2] == '\t' || p[2] == '\n')) {
                f = Field{};
                after = end - p == 2 ? '\n' : p[2];
                p += 3;
                continue;
            }
            char *out = p;
            const char *const start = p;
            while (p < end && *p != '\t' && *p != '\n') {
                if (*p != '\\' || p + 1 == end) {
                    *out++ = *p++;
                    continue;
                }
                ++p;
                switch (const char c = *p++) {
                case 'b': *out++ = '\b'; break;
                case 'f': *out++ = '\f'; break;
                case 'n': *out++ = '\n'; break;
                case 'r': *out++ = '\r'; break;
                case 't': *out++ = '\t'; break;
                case 'v': *out++ = '\v'; break;
                default: *out++ = c; break;
                }
            }
            after = p < end ? *p : '\n';
            f.text = start;
            f.length = size_t(out - start);
            f.null = false;
            // The field's end is read already; at the line's end `*end` is the NUL libpq puts
            // after every line.
            *out = '\0';
            p += 1;
        }
        if (after != '\n')
            throw DbError(QStringLiteral("The server sent a row with more columns than the statement has."));
    }

    void finish()
    {
        if (m_line) {
            PQfreemem(m_line);
            m_line = nullptr;
        }
        if (m_copying) {
            // Left before the last row (cancel, a file that could not be written): the server
            // stops sending, and what it sent until then is read and dropped.
            m_copying = false;
            if (PGcancel *cancel = PQgetCancel(m_connection)) {
                char message[256];
                PQcancel(cancel, message, sizeof message);
                PQfreeCancel(cancel);
            }
            char *line = nullptr;
            while (PQgetCopyData(m_connection, &line, 0) >= 0)
                PQfreemem(line);
            while (PGresult *rest = PQgetResult(m_connection))
                PQclear(rest);
        }
        if (m_open) {
            m_open = false;
            pgEndReading(m_connection);
        }
    }

    PGconn *m_connection;
    std::vector<Oid> m_types;
    QStringList m_names;
    std::vector<Field> m_fields;
    char *m_line = nullptr;
    bool m_open = false;
    bool m_copying = false;
};

} // namespace

bool FastRows::supports(Database &db, bool hasParameters)
{
    if (!db.isOpen())
        return false;
    if (sqliteHandleOf(db))
        return true;
    if (hasParameters || db.inTransaction())
        return false;
    PGconn *connection = libpqHandleOf(db);
    // Only on a connection at rest: another result still being read, or a transaction of
    // the caller's, keeps to the driver.
    return connection && PQtransactionStatus(connection) == PQTRANS_IDLE;
}

FastRows::FastRows(Database &db, const QString &sql, const QList<QPair<QString, QString>> &textParameters)
{
    if (sqlite3 *handle = sqliteHandleOf(db)) {
        m_source = std::make_unique<SqliteSource>(handle, sql, textParameters);
        return;
    }
    PGconn *connection = libpqHandleOf(db);
    if (!connection || !textParameters.isEmpty())
        throw DbError(QStringLiteral("This connection is not read this way."));
    try {
        // COPY where the statement allows it; the cursor otherwise.
        if (nestsInBrackets(sql)) {
            try {
                m_source = std::make_unique<PostgresCopySource>(connection, sql);
                return;
            } catch (const PostgresCopySource::NotCopyable &) {
            }
        }
        m_source = std::make_unique<PostgresSource>(connection, sql);
    } catch (const UnknownColumn &) {
        throw DbError(QStringLiteral("The statement has a column of a kind read only by the driver."), QStringLiteral("Unsupported"));
    }
}

FastRows::~FastRows() = default;

bool FastRows::next() { return m_source->next(); }
bool FastRows::trimsFractions() const { return m_source->trimsFractions(); }
int FastRows::columnCount() const { return m_source->columnCount(); }
QString FastRows::columnName(int column) const { return m_source->columnName(column); }
FastRows::Type FastRows::type(int column) const { return m_source->type(column); }
qint64 FastRows::integer(int column) const { return m_source->integer(column); }
double FastRows::real(int column) const { return m_source->real(column); }
std::string_view FastRows::bytes(int column) const { return m_source->bytes(column); }
QVariant FastRows::driverValue(int column) const { return m_source->driverValue(column); }
