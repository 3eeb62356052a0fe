#include "import/importloader.h"

#include "db/database.h"
#include "db/dberror.h"

#include <QSqlDriver>
#include <QVariant>
#include <charconv>
#include <libpq-fe.h>
#include <optional>
#include <sqlite3.h>

namespace {
using ImportTargets::Kind;

// The driver's handle of the connection when it is of the named type (the PostgreSQL driver
// names it by libpq's struct, under either spelling).
template<typename Handle>
Handle handleOf(Database &db, const char *typeName, const char *alias)
{
    const QVariant v = db.connection().driver()->handle();
    if (!v.isValid() || (qstrcmp(v.typeName(), typeName) != 0 && qstrcmp(v.typeName(), alias) != 0))
        return nullptr;
    return *static_cast<const Handle *>(v.constData());
}

// ---- SQLite: the insert prepared once on the driver's handle

class SqliteLoader : public ImportLoader
{
public:
    SqliteLoader(sqlite3 *handle, sqlite3_stmt *statement) : m_handle(handle), m_statement(statement) {}
    ~SqliteLoader() override { sqlite3_finalize(m_statement); }

    static std::unique_ptr<ImportLoader> create(sqlite3 *handle, const QString &table, const QStringList &columns)
    {
        QStringList marks;
        for (qsizetype i = 0; i < columns.size(); ++i)
            marks << QStringLiteral("?");
        const QByteArray sql =
            QStringLiteral("insert into %1(%2) values (%3)").arg(table, columns.join(u','), marks.join(u',')).toUtf8();
        sqlite3_stmt *statement = nullptr;
        if (sqlite3_prepare_v2(handle, sql.constData(), int(sql.size()), &statement, nullptr) != SQLITE_OK
            || !statement) {
            // The driver's insert meets the same trouble and reports it as it always has.
            sqlite3_finalize(statement);
            return nullptr;
        }
        return std::make_unique<SqliteLoader>(handle, statement);
    }

    void beginBatch() override {}

    void add(const ImportLine &line) override
    {
        int index = 1;
        for (const ImportLine::Value &v : line.values) {
            switch (v.kind) {
            case Kind::Text:
            case Kind::Date:
                if (v.null)
                    sqlite3_bind_null(m_statement, index);
                else
                    // The line outlives the step below: the engine reads the bytes where they are.
                    sqlite3_bind_text(m_statement, index, line.bytes.constData() + v.offset, int(v.length),
                                      SQLITE_STATIC);
                break;
            case Kind::Number:
                sqlite3_bind_double(m_statement, index, v.number);
                break;
            case Kind::Integer:
                sqlite3_bind_int(m_statement, index, v.integer);
                break;
            }
            ++index;
        }
        const int result = sqlite3_step(m_statement);
        if (result != SQLITE_DONE) {
            const QString message = QString::fromUtf8(sqlite3_errmsg(m_handle));
            sqlite3_reset(m_statement);
            throw DbError(message, QStringLiteral("ESqlError"));
        }
        sqlite3_reset(m_statement);
    }

    void endBatch() override {}
    void abandonBatch() noexcept override { sqlite3_reset(m_statement); }

private:
    sqlite3 *m_handle;
    sqlite3_stmt *m_statement;
};

// ---- PostgreSQL: COPY FROM STDIN in text form through libpq

struct ResultFree
{
    void operator()(PGresult *r) const { PQclear(r); }
};
using Result = std::unique_ptr<PGresult, ResultFree>;

DbError pgError(PGconn *conn, const PGresult *result = nullptr)
{
    const char *text = result ? PQresultErrorMessage(result) : nullptr;
    if (!text || !*text)
        text = PQerrorMessage(conn);
    return DbError(QString::fromUtf8(text).trimmed(), QStringLiteral("ESqlError"));
}

class PostgresLoader : public ImportLoader
{
public:
    PostgresLoader(PGconn *conn, const QString &table, const QStringList &columns)
        : m_conn(conn), m_copy(QStringLiteral("copy %1(%2) from stdin").arg(table, columns.join(u',')).toUtf8())
    {
        m_buffer.reserve(sendAt + 4096);
    }
    ~PostgresLoader() override { abandonBatch(); }

    void beginBatch() override
    {
        m_buffer.clear();
        Result start(PQexec(m_conn, m_copy.constData()));
        if (!start || PQresultStatus(start.get()) != PGRES_COPY_IN)
            throw pgError(m_conn, start.get());
        m_copying = true;
    }

    void add(const ImportLine &line) override
    {
        bool first = true;
        for (const ImportLine::Value &v : line.values) {
            if (!first)
                m_buffer += '\t';
            first = false;
            switch (v.kind) {
            case Kind::Text:
            case Kind::Date:
                if (v.null)
                    m_buffer += "\\N";
                else
                    appendEscaped(line.text(v));
                break;
            case Kind::Number:
                // The driver's insert writes a negative zero as plain 0.
                appendNumber(v.number == 0 ? 0.0 : v.number);
                break;
            case Kind::Integer:
                appendNumber(v.integer);
                break;
            }
        }
        m_buffer += '\n';
        if (m_buffer.size() >= sendAt)
            send();
    }

    void endBatch() override
    {
        send();
        m_copying = false;
        if (PQputCopyEnd(m_conn, nullptr) != 1) {
            const DbError error = pgError(m_conn);
            drain();
            throw error;
        }
        std::optional<DbError> error = drain();
        if (error)
            throw *error;
    }

    void abandonBatch() noexcept override
    {
        m_buffer.clear();
        if (!m_copying)
            return;
        m_copying = false;
        PQputCopyEnd(m_conn, "import batch abandoned");
        drain();
    }

private:
    static constexpr qsizetype sendAt = 256 * 1024;

    void send()
    {
        if (m_buffer.isEmpty())
            return;
        if (PQputCopyData(m_conn, m_buffer.constData(), int(m_buffer.size())) != 1)
            throw pgError(m_conn);
        m_buffer.clear();
    }

    // Reads the results of the finished COPY; the first error among them.
    std::optional<DbError> drain()
    {
        std::optional<DbError> error;
        while (PGresult *raw = PQgetResult(m_conn)) {
            Result r(raw);
            if (PQresultStatus(r.get()) != PGRES_COMMAND_OK && !error)
                error = pgError(m_conn, r.get());
        }
        return error;
    }

    // Text form of COPY: backslash, tab and line breaks written as escapes, the rest as it is.
    void appendEscaped(std::string_view text)
    {
        qsizetype from = 0;
        for (qsizetype i = 0; i < qsizetype(text.size()); ++i) {
            const char c = text[size_t(i)];
            const char *escape = c == '\\' ? "\\\\" : c == '\t' ? "\\t" : c == '\n' ? "\\n" : c == '\r' ? "\\r" : nullptr;
            if (!escape)
                continue;
            m_buffer.append(text.data() + from, i - from);
            m_buffer += escape;
            from = i + 1;
        }
        m_buffer.append(text.data() + from, qsizetype(text.size()) - from);
    }

    // Numbers in their shortest text that reads back as the same value.
    template<typename Number>
    void appendNumber(Number value)
    {
        char text[32];
        const auto written = std::to_chars(text, text + sizeof text, value);
        m_buffer.append(text, written.ptr - text);
    }

    PGconn *m_conn;
    QByteArray m_copy;
    QByteArray m_buffer;
    bool m_copying = false;
};

} // namespace

std::unique_ptr<ImportLoader> ImportLoader::create(Database &db, const QString &table, const QStringList &columns)
{
    if (sqlite3 *handle = handleOf<sqlite3 *>(db, "sqlite3*", "sqlite3*"))
        return SqliteLoader::create(handle, table, columns);
    if (PGconn *conn = handleOf<PGconn *>(db, "PGconn*", "pg_conn*")) {
        // COPY's text goes over in the connection's encoding, which must be the file's UTF-8.
        if (qstrcmp(pg_encoding_to_char(PQclientEncoding(conn)), "UTF8") != 0)
            return nullptr;
        return std::make_unique<PostgresLoader>(conn, table, columns);
    }
    return nullptr;
}
