#include "db/fastrows.h"

#include "db/enginehandle.h"

#include "db/readonlystatement.h"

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

class PostgresSource : public FastRows::Source
{
public:
    PostgresSource(PGconn *connection, const QString &sql)
        : m_connection(connection)
    {
        // A read-only transaction: whatever the statement calls cannot change data, and the
        // cursor it reads from lives as long as the transaction.
        command("BEGIN READ ONLY");
        m_open = true;
        try {
            if (const int limit = ReadOnlyStatement::timeLimit(); limit > 0)
                command("SET LOCAL statement_timeout = " + QByteArray::number(qint64(limit) * 1000));
            QString inner = sql.trimmed();
            while (inner.endsWith(u';'))
                inner = inner.chopped(1).trimmed();
            // The line break ends a line comment the statement may close with. Sent through the
            // extended protocol, which carries one statement only.
            command("DECLARE kx_fast NO SCROLL CURSOR FOR " + inner.toUtf8() + '\n', true);
            fetch();
            m_columns = PQnfields(m_result);
            for (int i = 0; i < m_columns; ++i) {
                switch (PQftype(m_result, i)) {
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
                    break;
                default:
                    throw Unknown();
                }
            }
        } catch (...) {
            finish();
            throw;
        }
    }
    ~PostgresSource() override { finish(); }

    // A column of a kind the reader does not know: the caller reads the driver's way.
    struct Unknown
    {
    };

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
        switch (PQftype(m_result, column)) {
        case Int8Type:
        case Int2Type:
        case Int4Type:
            return FastRows::Type::Integer;
        case Float4Type:
        case Float8Type:
        case NumericType: {
            // Not-a-number and the infinities are the driver's to read.
            const std::string_view text = bytes(column);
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
    qint64 integer(int column) const override
    {
        const std::string_view text = bytes(column);
        qint64 value = 0;
        std::from_chars(text.data(), text.data() + text.size(), value);
        return value;
    }
    double real(int column) const override
    {
        const std::string_view text = bytes(column);
        double value = 0;
        std::from_chars(text.data(), text.data() + text.size(), value);
        return value;
    }
    std::string_view bytes(int column) const override
    {
        return {PQgetvalue(m_result, m_row, column), size_t(PQgetlength(m_result, m_row, column))};
    }
    QVariant driverValue(int column) const override
    {
        // As Qt's PostgreSQL driver reads the text form of each type.
        const char *value = PQgetvalue(m_result, m_row, column);
        const bool null = PQgetisnull(m_result, m_row, column);
        switch (PQftype(m_result, column)) {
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

private:
    static constexpr int batch = 2000;

    void command(const QByteArray &text, bool oneStatement = false)
    {
        PGresult *result = oneStatement
            ? PQexecParams(m_connection, text.constData(), 0, nullptr, nullptr, nullptr, nullptr, 0)
            : PQexec(m_connection, text.constData());
        const ExecStatusType status = PQresultStatus(result);
        if (status != PGRES_COMMAND_OK && status != PGRES_TUPLES_OK) {
            const QString message = QString::fromUtf8(PQresultErrorMessage(result)).trimmed();
            const QByteArray state = PQresultErrorField(result, PG_DIAG_SQLSTATE);
            PQclear(result);
            // 25006: a statement that writes, refused by the read-only transaction.
            if (state == "25006")
                ReadOnlyStatement::refuseWriting(QString::fromUtf8(text), message);
            throw DbError(message);
        }
        PQclear(result);
    }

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
            PQclear(PQexec(m_connection, "ROLLBACK"));
        }
    }

    PGconn *m_connection;
    PGresult *m_result = nullptr;
    bool m_open = false;
    int m_row = -1;
    int m_columns = 0;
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
        m_source = std::make_unique<PostgresSource>(connection, sql);
    } catch (const PostgresSource::Unknown &) {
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
