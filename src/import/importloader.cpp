#include "import/importloader.h"

#include "db/database.h"
#include "db/dberror.h"
#include "db/enginehandle.h"

#include <QDate>
#include <QSqlDriver>
#include <QVariant>
#include <QtEndian>
#include <algorithm>
#include <bit>
#include <charconv>
#include <limits>
#include <libpq-fe.h>
#include <optional>
#include <sqlite3.h>
#include <utility>

namespace {
using ImportTargets::Kind;

// ---- SQLite: the insert prepared once on the driver's handle

class SqliteLoader : public ImportLoader
{
public:
    SqliteLoader(sqlite3 *handle, sqlite3_stmt *one, sqlite3_stmt *run, size_t runLength)
        : m_handle(handle), m_one(one), m_run(run), m_runLength(runLength)
    {
    }
    ~SqliteLoader() override
    {
        sqlite3_finalize(m_one);
        sqlite3_finalize(m_run);
    }

    // Lines of a run go in with one statement: the engine's work around each statement (the
    // table's AUTOINCREMENT counter read and written back among it) is done once per run.
    static constexpr size_t runLength = 64;

    static std::unique_ptr<ImportLoader> create(sqlite3 *handle, const QString &table, const QStringList &columns)
    {
        QStringList marks;
        for (qsizetype i = 0; i < columns.size(); ++i)
            marks << QStringLiteral("?");
        const QString row = u'(' + marks.join(u',') + u')';
        const QString head = QStringLiteral("insert into %1(%2) values ").arg(table, columns.join(u','));
        sqlite3_stmt *one = prepare(handle, head + row);
        if (!one)
            return nullptr; // the driver's insert meets the same trouble and reports it as it always has
        QStringList rows;
        for (size_t k = 0; k < runLength; ++k)
            rows << row;
        // Beyond the engine's limit of parameters a run goes line by line.
        sqlite3_stmt *run = prepare(handle, head + rows.join(u','));
        return std::make_unique<SqliteLoader>(handle, one, run, runLength);
    }

    void beginBatch() override {}

    void add(const ImportLine &line) override
    {
        bind(m_one, line, 1);
        step(m_one);
    }

    void addRun(const std::vector<ImportLine> &lines) override
    {
        if (!m_run || lines.size() != m_runLength) {
            ImportLoader::addRun(lines);
            return;
        }
        int index = 1;
        for (const ImportLine &line : lines)
            index = bind(m_run, line, index);
        step(m_run);
    }

    void endBatch() override {}
    void abandonBatch() noexcept override
    {
        sqlite3_reset(m_one);
        if (m_run)
            sqlite3_reset(m_run);
    }

private:
    static sqlite3_stmt *prepare(sqlite3 *handle, const QString &sql)
    {
        const QByteArray utf8 = sql.toUtf8();
        sqlite3_stmt *statement = nullptr;
        if (sqlite3_prepare_v2(handle, utf8.constData(), int(utf8.size()), &statement, nullptr) != SQLITE_OK) {
            sqlite3_finalize(statement);
            return nullptr;
        }
        return statement;
    }

    // Binds the line's values from parameter `index` on; the next free parameter.
    static int bind(sqlite3_stmt *statement, const ImportLine &line, int index)
    {
        for (const ImportLine::Value &v : line.values) {
            switch (v.kind) {
            case Kind::Text:
            case Kind::Date:
                if (v.null)
                    sqlite3_bind_null(statement, index);
                else
                    // The line and the file outlive the step: the engine reads the bytes where
                    // they are.
                    sqlite3_bind_text(statement, index, line.text(v).data(), int(v.length), SQLITE_STATIC);
                break;
            case Kind::Number:
                sqlite3_bind_double(statement, index, v.number);
                break;
            case Kind::Integer:
                sqlite3_bind_int(statement, index, v.integer);
                break;
            }
            ++index;
        }
        return index;
    }

    void step(sqlite3_stmt *statement)
    {
        const int result = sqlite3_step(statement);
        if (result != SQLITE_DONE) {
            const QString message = QString::fromUtf8(sqlite3_errmsg(m_handle));
            sqlite3_reset(statement);
            throw DbError(message, QStringLiteral("ESqlError"));
        }
        sqlite3_reset(statement);
    }

    sqlite3 *m_handle;
    sqlite3_stmt *m_one;
    sqlite3_stmt *m_run; // nullptr when the engine cannot take a run in one statement
    size_t m_runLength;
};

// ---- PostgreSQL: COPY FROM STDIN in text form through libpq

using Result = LibpqResult;

// How a value travels in the binary form of COPY: as the column's type receives it.
enum class Wire { Bytes, Float8, Int2, Int4, Int8, Timestamp };

// The binary form of each column when every column's type has one for the value's kind
// (text types, double precision, the integers, timestamp without time zone); nothing otherwise,
// and the lines go in the text form, which the server reads as it reads any insert.
std::vector<Wire> binaryForms(PGconn *conn, const QString &table, const QStringList &columns,
                              const std::vector<Kind> &kinds)
{
    const QByteArray sql = QStringLiteral("select %1 from %2 where false").arg(columns.join(u','), table).toUtf8();
    Result r(PQexec(conn, sql.constData()));
    if (!r || PQresultStatus(r.get()) != PGRES_TUPLES_OK || PQnfields(r.get()) != int(kinds.size()))
        return {};
    std::vector<Wire> wires;
    for (int i = 0; i < PQnfields(r.get()); ++i) {
        // Type numbers of the built-in types, fixed in every server.
        const Oid type = PQftype(r.get(), i);
        std::optional<Wire> wire;
        switch (kinds[size_t(i)]) {
        case Kind::Text:
            if (type == 25 || type == 1043 || type == 1042)
                wire = Wire::Bytes;
            break;
        case Kind::Number:
            if (type == 701)
                wire = Wire::Float8;
            break;
        case Kind::Integer:
            wire = type == 21 ? std::optional(Wire::Int2) : type == 23 ? std::optional(Wire::Int4)
                : type == 20                                         ? std::optional(Wire::Int8)
                                                                     : std::nullopt;
            break;
        case Kind::Date:
            if (type == 1114)
                wire = Wire::Timestamp;
            break;
        }
        if (!wire)
            return {};
        wires.push_back(*wire);
    }
    return wires;
}

// Microseconds from 2000-01-01 00:00 of a date's storage text "yyyy-MM-dd HH:mm:ss.zzz", as
// a timestamp travels in binary form; nothing for any other text.
std::optional<qint64> timestampMicroseconds(std::string_view text)
{
    if (text.size() != 23 || text[4] != '-' || text[7] != '-' || text[10] != ' ' || text[13] != ':'
        || text[16] != ':' || text[19] != '.')
        return std::nullopt;
    bool digits = true;
    const auto number = [&](size_t from, size_t length) {
        int n = 0;
        for (size_t i = from; i < from + length; ++i) {
            digits = digits && text[i] >= '0' && text[i] <= '9';
            n = n * 10 + (text[i] - '0');
        }
        return n;
    };
    const QDate day(number(0, 4), number(5, 2), number(8, 2));
    const qint64 seconds = (qint64(number(11, 2)) * 60 + number(14, 2)) * 60 + number(17, 2);
    const qint64 milliseconds = number(20, 3);
    if (!digits || !day.isValid())
        return std::nullopt;
    const qint64 days = day.toJulianDay() - QDate(2000, 1, 1).toJulianDay();
    return (days * 86400 + seconds) * 1000000 + milliseconds * 1000;
}

class PostgresLoader : public ImportLoader
{
public:
    PostgresLoader(PGconn *conn, const QString &table, const QStringList &columns, std::vector<Wire> wires)
        : m_conn(conn), m_wires(std::move(wires))
    {
        m_copy = QStringLiteral("copy %1(%2) from stdin%3")
                     .arg(table, columns.join(u','), m_wires.empty() ? QString() : QStringLiteral(" (format binary)"))
                     .toUtf8();
        m_buffer.reserve(sendAt + 4096);
    }
    ~PostgresLoader() override { abandonBatch(); }

    void beginBatch() override
    {
        m_buffer.resize(0); // keeps its room
        Result start(PQexec(m_conn, m_copy.constData()));
        if (!start || PQresultStatus(start.get()) != PGRES_COPY_IN)
            throw libpqError(m_conn, start.get());
        m_copying = true;
        if (!m_wires.empty()) {
            static const char signature[] = "PGCOPY\n\377\r\n";
            m_buffer.append(signature, 11);
            appendBigEndian(qint32(0)); // flags
            appendBigEndian(qint32(0)); // no header extension
        }
    }

    void add(const ImportLine &line) override
    {
        if (!m_wires.empty()) {
            addBinary(line);
            return;
        }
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
        if (!m_wires.empty())
            appendBigEndian(qint16(-1)); // the end of the rows
        send();
        m_copying = false;
        if (PQputCopyEnd(m_conn, nullptr) != 1) {
            const DbError error = libpqError(m_conn);
            drain();
            throw error;
        }
        std::optional<DbError> error = drain();
        if (error)
            throw *error;
    }

    void abandonBatch() noexcept override
    {
        m_buffer.resize(0);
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
            throw libpqError(m_conn);
        m_buffer.resize(0);
    }

    // Reads the results of the finished COPY; the first error among them.
    std::optional<DbError> drain()
    {
        std::optional<DbError> error;
        while (PGresult *raw = PQgetResult(m_conn)) {
            Result r(raw);
            if (PQresultStatus(r.get()) != PGRES_COMMAND_OK && !error)
                error = libpqError(m_conn, r.get());
        }
        return error;
    }

    template<typename Number>
    void appendBigEndian(Number value)
    {
        char bytes[sizeof(Number)];
        qToBigEndian(value, bytes);
        m_buffer.append(bytes, qsizetype(sizeof bytes));
    }

    // A row of the binary form: the number of fields, then each field's length and bytes.
    void addBinary(const ImportLine &line)
    {
        appendBigEndian(qint16(line.values.size()));
        for (size_t i = 0; i < line.values.size(); ++i) {
            const ImportLine::Value &v = line.values[i];
            if (v.null) {
                appendBigEndian(qint32(-1));
                continue;
            }
            switch (m_wires[i]) {
            case Wire::Bytes: {
                const std::string_view text = line.text(v);
                appendBigEndian(qint32(text.size()));
                m_buffer.append(text.data(), qsizetype(text.size()));
                break;
            }
            case Wire::Float8:
                appendBigEndian(qint32(8));
                // The driver's insert writes a negative zero as plain 0.
                appendBigEndian(std::bit_cast<quint64>(v.number == 0 ? 0.0 : v.number));
                break;
            case Wire::Int2:
                // A value the column cannot hold: the driver's insert meets it and reports it.
                if (v.integer < std::numeric_limits<qint16>::min() || v.integer > std::numeric_limits<qint16>::max())
                    throw DbError(QStringLiteral("smallint out of range"), QStringLiteral("ESqlError"));
                appendBigEndian(qint32(2));
                appendBigEndian(qint16(v.integer));
                break;
            case Wire::Int4:
                appendBigEndian(qint32(4));
                appendBigEndian(qint32(v.integer));
                break;
            case Wire::Int8:
                appendBigEndian(qint32(8));
                appendBigEndian(qint64(v.integer));
                break;
            case Wire::Timestamp: {
                const std::optional<qint64> microseconds = timestampMicroseconds(line.text(v));
                if (!microseconds)
                    throw DbError(QStringLiteral("date out of the storage form"), QStringLiteral("ESqlError"));
                appendBigEndian(qint32(8));
                appendBigEndian(*microseconds);
                break;
            }
            }
        }
        if (m_buffer.size() >= sendAt)
            send();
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
    std::vector<Wire> m_wires; // empty: the text form
    QByteArray m_copy;
    QByteArray m_buffer;
    bool m_copying = false;
};

} // namespace

std::unique_ptr<ImportLoader> ImportLoader::create(Database &db, const QString &table, const QStringList &columns,
                                                   const std::vector<ImportTargets::Kind> &kinds)
{
    if (sqlite3 *handle = sqliteHandleOf(db))
        return SqliteLoader::create(handle, table, columns);
    if (PGconn *conn = libpqHandleOf(db)) {
        // COPY's text goes over in the connection's encoding, which must be the file's UTF-8.
        if (qstrcmp(pg_encoding_to_char(PQclientEncoding(conn)), "UTF8") != 0)
            return nullptr;
        return std::make_unique<PostgresLoader>(conn, table, columns, binaryForms(conn, table, columns, kinds));
    }
    return nullptr;
}

namespace {
// The first column of a pragma's first row, as text (empty when it gives none or fails).
QByteArray pragmaValue(sqlite3 *handle, const QByteArray &pragma)
{
    QByteArray value;
    sqlite3_exec(
        handle, pragma.constData(),
        [](void *target, int columns, char **values, char **) {
            if (columns > 0 && values[0])
                *static_cast<QByteArray *>(target) = values[0];
            return 0;
        },
        &value, nullptr);
    return value;
}

void setPragma(sqlite3 *handle, const char *name, const QByteArray &value)
{
    const QByteArray sql = QByteArray("PRAGMA ") + name + '=' + value;
    sqlite3_exec(handle, sql.constData(), nullptr, nullptr, nullptr);
}

// The page cache an import works in: the devices table's index on the next service date alone
// outgrows the default 2 MB at some ten thousand devices, and every page pushed out in the
// middle of a transaction is written to the log once more.
constexpr qint64 bulkCacheKib = 64 * 1024;
// The log's length at which it is copied back during an import (by default at 1000 pages): the
// index pages every transaction writes again are then copied back once, not at every 1000 pages.
constexpr qint64 bulkAutocheckpointKib = 256 * 1024;
} // namespace

BulkWriteScope::BulkWriteScope(Database &db)
{
    sqlite3 *handle = sqliteHandleOf(db);
    if (!handle || !sqlite3_get_autocommit(handle) || pragmaValue(handle, "PRAGMA journal_mode") != "wal")
        return;
    m_handle = handle;
    m_cacheSize = pragmaValue(handle, "PRAGMA cache_size");
    m_autocheckpoint = pragmaValue(handle, "PRAGMA wal_autocheckpoint");
    m_synchronous = pragmaValue(handle, "PRAGMA synchronous");
    const qint64 pageKib = std::max(pragmaValue(handle, "PRAGMA page_size").toLongLong() / 1024, qint64(1));
    // A cache size counts pages when positive, KiB when negative.
    const qint64 cache = m_cacheSize.toLongLong();
    const qint64 cacheKib = cache >= 0 ? cache * pageKib : -cache;
    if (cacheKib < bulkCacheKib)
        setPragma(handle, "cache_size", QByteArray::number(-bulkCacheKib));
    const qint64 autocheckpoint = m_autocheckpoint.toLongLong();
    // 0 is no automatic checkpoints at all, which stays.
    if (autocheckpoint > 0 && autocheckpoint * pageKib < bulkAutocheckpointKib) {
        setPragma(handle, "wal_autocheckpoint", QByteArray::number(bulkAutocheckpointKib / pageKib));
        m_checkpointRaised = true;
    }
    // FULL (2) and EXTRA (3) sync the log at every commit; NORMAL (1) only when it is copied back.
    if (m_synchronous.toInt() > 1) {
        setPragma(handle, "synchronous", "1");
        m_syncLowered = true;
    }
}

void BulkWriteScope::restoreDurableCommits() noexcept
{
    if (m_handle && m_syncLowered)
        setPragma(m_handle, "synchronous", m_synchronous);
}

bool BulkWriteScope::finish(QString *error) noexcept
{
    if (!m_handle)
        return true;
    sqlite3 *handle = std::exchange(m_handle, nullptr);
    setPragma(handle, "synchronous", m_synchronous);
    setPragma(handle, "wal_autocheckpoint", m_autocheckpoint);
    setPragma(handle, "cache_size", m_cacheSize);
    // Copies what no reader still needs back into the file (syncing the log first and the file
    // after), without waiting for anyone; then the log itself, whatever is left in it, goes to
    // the disk.
    if (m_checkpointRaised)
        sqlite3_wal_checkpoint_v2(handle, nullptr, SQLITE_CHECKPOINT_PASSIVE, nullptr, nullptr);
    sqlite3_file *log = nullptr;
    if (m_syncLowered && sqlite3_file_control(handle, "main", SQLITE_FCNTL_JOURNAL_POINTER, &log) == SQLITE_OK
        && log && log->pMethods) {
        const int result = log->pMethods->xSync(log, SQLITE_SYNC_NORMAL);
        if (result != SQLITE_OK) {
            if (error)
                *error = QString::fromUtf8(sqlite3_errstr(result));
            return false;
        }
    }
    return true;
}
