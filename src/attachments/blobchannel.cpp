#include "attachments/blobchannel.h"

#include "db/database.h"
#include "db/dberror.h"
#include "db/enginehandle.h"
#include "db/dialect.h"
#include "db/sqlquery.h"

#include <QIODevice>
#include <QSqlDriver>
#include <QtEndian>
#include <libpq-fe.h>
#include <sqlite3.h>
#include <memory>
#include <optional>

namespace {
bool isSqlite(Database &db)
{
    return db.engine() == ConnectionString::Engine::SQLite;
}

// The engine's handle, which these paths cannot do without.
template <class Handle>
Handle required(Handle handle, const char *engine)
{
    if (!handle)
        throw DbError(QStringLiteral("The database driver gives no open %1 connection.").arg(QLatin1String(engine)));
    return handle;
}

DbError fileError(const QIODevice &device, qint64 expected, qint64 got)
{
    const QString reason = device.errorString();
    return DbError(QStringLiteral("The file could not be read whole (%1 of %2 bytes): %3")
                       .arg(got)
                       .arg(expected)
                       .arg(reason),
                   QStringLiteral("EReadError"));
}

// Reads `size` bytes of `in` chunk by chunk and hands each to `sink`.
template <class Sink>
void forEachChunk(QIODevice &in, qint64 size, Sink sink)
{
    QByteArray buffer(int(qMin(size, BlobChannel::chunkSize)), Qt::Uninitialized);
    qint64 done = 0;
    while (done < size) {
        const qint64 wanted = qMin(size - done, BlobChannel::chunkSize);
        qint64 got = 0;
        while (got < wanted) {
            const qint64 n = in.read(buffer.data() + got, wanted - got);
            if (n <= 0)
                throw fileError(in, size, done + got);
            got += n;
        }
        sink(buffer.constData(), got, done);
        done += got;
    }
}

void writeAll(QIODevice &out, const char *data, qint64 length)
{
    if (out.write(data, length) != length)
        throw DbError(QStringLiteral("The file could not be written: %1").arg(out.errorString()),
                      QStringLiteral("EWriteError"));
}

// ---- SQLite: incremental blob I/O on the driver's handle

struct BlobCloser
{
    void operator()(sqlite3_blob *blob) const { sqlite3_blob_close(blob); }
};
using BlobHandle = std::unique_ptr<sqlite3_blob, BlobCloser>;

BlobHandle openBlob(sqlite3 *handle, const QString &table, qint64 id, bool write)
{
    sqlite3_blob *blob = nullptr;
    if (sqlite3_blob_open(handle, "main", table.toUtf8().constData(), "filedata", id, write ? 1 : 0, &blob)
        != SQLITE_OK) {
        const QString text = QString::fromUtf8(sqlite3_errmsg(handle));
        sqlite3_blob_close(blob);
        throw DbError(text, QStringLiteral("ESqlError"));
    }
    return BlobHandle(blob);
}

void fillSqliteBlob(Database &db, const QString &table, qint64 id, QIODevice &in, qint64 size)
{
    sqlite3 *handle = required(sqliteHandleOf(db), "SQLite");
    BlobHandle blob = openBlob(handle, table, id, true);
    forEachChunk(in, size, [&](const char *data, qint64 length, qint64 offset) {
        if (sqlite3_blob_write(blob.get(), data, int(length), int(offset)) != SQLITE_OK)
            throw DbError(QString::fromUtf8(sqlite3_errmsg(handle)), QStringLiteral("ESqlError"));
    });
    if (sqlite3_blob_close(blob.release()) != SQLITE_OK)
        throw DbError(QString::fromUtf8(sqlite3_errmsg(handle)), QStringLiteral("ESqlError"));
}

// ---- PostgreSQL: libpq on the driver's connection

using Result = LibpqResult;

// Runs a statement with text parameters; `binaryResult` asks for the values as raw bytes.
Result pgRun(PGconn *conn, const QString &sql, const QList<QByteArray> &parameters, bool binaryResult = false)
{
    std::vector<const char *> values;
    for (const QByteArray &p : parameters)
        values.push_back(p.constData());
    Result r(PQexecParams(conn, sql.toUtf8().constData(), int(values.size()), nullptr, values.data(), nullptr,
                          nullptr, binaryResult ? 1 : 0));
    const ExecStatusType status = r ? PQresultStatus(r.get()) : PGRES_FATAL_ERROR;
    if (status != PGRES_COMMAND_OK && status != PGRES_TUPLES_OK)
        throw libpqError(conn, r.get());
    return r;
}

QByteArray bigEndian16(qint16 v)
{
    QByteArray b(2, Qt::Uninitialized);
    qToBigEndian(v, b.data());
    return b;
}

QByteArray bigEndian32(qint32 v)
{
    QByteArray b(4, Qt::Uninitialized);
    qToBigEndian(v, b.data());
    return b;
}

// A field of a binary COPY row: its length, then its bytes.
QByteArray copyField(const QByteArray &bytes)
{
    return bigEndian32(qint32(bytes.size())) + bytes;
}

// Sends one row through "COPY … FROM STDIN (FORMAT binary)": `fields` already encoded, then
// the blob streamed from `in` as the last field.
void copyRow(PGconn *conn, const QString &copyStatement, int fieldCount, const QByteArray &fields, QIODevice &in,
             qint64 size)
{
    {
        Result start(PQexec(conn, copyStatement.toUtf8().constData()));
        if (!start || PQresultStatus(start.get()) != PGRES_COPY_IN)
            throw libpqError(conn, start.get());
    }
    auto put = [conn](const QByteArray &bytes) {
        if (PQputCopyData(conn, bytes.constData(), int(bytes.size())) != 1)
            throw libpqError(conn);
    };
    auto finish = [conn](const char *failure) {
        PQputCopyEnd(conn, failure);
        std::optional<DbError> error;
        while (PGresult *raw = PQgetResult(conn)) {
            Result r(raw);
            if (PQresultStatus(r.get()) != PGRES_COMMAND_OK && !error)
                error = libpqError(conn, r.get());
        }
        if (error && !failure)
            throw *error;
    };
    try {
        static const char signature[] = "PGCOPY\n\377\r\n";
        put(QByteArray(signature, 11) + bigEndian32(0) + bigEndian32(0) + bigEndian16(qint16(fieldCount + 1)) + fields
            + bigEndian32(qint32(size)));
        forEachChunk(in, size, [&](const char *data, qint64 length, qint64) {
            if (PQputCopyData(conn, data, int(length)) != 1)
                throw libpqError(conn);
        });
        put(bigEndian16(-1));
    } catch (...) {
        finish("the file could not be sent");
        throw;
    }
    finish(nullptr);
}
} // namespace

namespace BlobChannel {

namespace {
constexpr qint64 rowOverhead = 4096;

// Engines reached through ODBC (SQL Server) have no native handle here: the file travels as
// one bound binary value, read whole into memory first.
bool throughDriver(Database &db)
{
    return !isSqlite(db) && !libpqHandleOf(db);
}

QByteArray readWhole(QIODevice &in, qint64 size)
{
    const QByteArray bytes = in.read(size);
    if (bytes.size() != size)
        throw fileError(in, size, bytes.size());
    return bytes;
}
} // namespace

qint64 largestValue(Database &db)
{
    // SQLite's limit holds for the whole row: leave room for the owner and the name.
    if (isSqlite(db))
        return sqlite3_limit(required(sqliteHandleOf(db), "SQLite"), SQLITE_LIMIT_LENGTH, -1) - rowOverhead;
    // A bytea holds up to 1 GB, but a row read back whole must fit one server message of at
    // most 1 GB as well: stay clearly below.
    return 1000 * 1000 * 1000;
}

qint64 insert(Database &db, const QString &table, const QString &ownerColumn, qint64 owner, const QString &fileName,
              QIODevice &in, qint64 size)
{
    if (isSqlite(db)) {
        SqlQuery q(db);
        q.setSql(QStringLiteral("insert into %1(%2,filename,filedata) values(:powner,:pfilename,zeroblob(:psize))")
                     .arg(table, ownerColumn));
        q.bindInt64(QStringLiteral("powner"), owner);
        q.bindText(QStringLiteral("pfilename"), fileName);
        q.bindInt64(QStringLiteral("psize"), size);
        q.execute();
        const qint64 id = db.dialect().insertedKey(db, table, QStringLiteral("id"));
        fillSqliteBlob(db, table, id, in, size);
        return id;
    }
    if (throughDriver(db)) {
        SqlQuery q(db);
        q.setSql(QStringLiteral("insert into %1(%2,filename,filedata) values (:powner,:pfilename,:pfiledata)")
                     .arg(table, ownerColumn));
        q.bindInt64(QStringLiteral("powner"), owner);
        q.bindText(QStringLiteral("pfilename"), fileName);
        q.bindBinary(QStringLiteral("pfiledata"), readWhole(in, size));
        q.execute();
        return db.dialect().insertedKey(db, table, QStringLiteral("id"));
    }
    PGconn *conn = required(libpqHandleOf(db), "PostgreSQL");
    copyRow(conn, QStringLiteral("copy %1(%2,filename,filedata) from stdin (format binary)").arg(table, ownerColumn), 2,
            copyField(bigEndian32(qint32(owner))) + copyField(fileName.toUtf8()), in, size);
    return db.dialect().insertedKey(db, table, QStringLiteral("id"));
}

bool replace(Database &db, const QString &table, qint64 id, QIODevice &in, qint64 size)
{
    if (isSqlite(db)) {
        SqlQuery q(db);
        q.setSql(QStringLiteral("update %1 set filedata=zeroblob(:psize) where id=:pid").arg(table));
        q.bindInt64(QStringLiteral("psize"), size);
        q.bindInt64(QStringLiteral("pid"), id);
        q.execute();
        if (q.rowsAffected() == 0)
            return false;
        fillSqliteBlob(db, table, id, in, size);
        return true;
    }
    if (throughDriver(db)) {
        SqlQuery q(db);
        q.setSql(QStringLiteral("update %1 set filedata=:pfiledata where id=:pid").arg(table));
        q.bindBinary(QStringLiteral("pfiledata"), readWhole(in, size));
        q.bindInt64(QStringLiteral("pid"), id);
        q.execute();
        return q.rowsAffected() > 0;
    }
    // An update cannot take its value from a COPY: the bytes go into a private table of this
    // session first and move inside the server from there.
    PGconn *conn = required(libpqHandleOf(db), "PostgreSQL");
    const Result exists = pgRun(conn, QStringLiteral("select to_regclass('pg_temp.kx_upload') is not null"), {});
    if (QByteArray(PQgetvalue(exists.get(), 0, 0)) != "t")
        pgRun(conn, QStringLiteral("create temporary table kx_upload(filedata bytea)"), {});
    pgRun(conn, QStringLiteral("truncate kx_upload"), {});
    copyRow(conn, QStringLiteral("copy kx_upload(filedata) from stdin (format binary)"), 0, QByteArray(), in, size);
    const Result updated = pgRun(conn, QStringLiteral("update %1 set filedata=(select filedata from kx_upload) where id=$1").arg(table),
                                 {QByteArray::number(id)});
    const bool changed = QByteArray(PQcmdTuples(updated.get())) != "0";
    pgRun(conn, QStringLiteral("truncate kx_upload"), {});
    return changed;
}

bool read(Database &db, const QString &table, qint64 id, QIODevice &out)
{
    if (isSqlite(db)) {
        SqlQuery q(db);
        // typeof() reads the column's type from the row header; "is null" would load the bytes.
        q.setSql(QStringLiteral("select typeof(filedata) from %1 where id=:pid").arg(table));
        q.bindInt64(QStringLiteral("pid"), id);
        q.open();
        if (q.eof())
            return false;
        const bool isNull = q.value(0).toString() == QLatin1String("null");
        q.close();
        if (isNull)
            return true;
        sqlite3 *handle = required(sqliteHandleOf(db), "SQLite");
        BlobHandle blob = openBlob(handle, table, id, false);
        const qint64 size = sqlite3_blob_bytes(blob.get());
        QByteArray buffer(int(qMin(size, chunkSize)), Qt::Uninitialized);
        for (qint64 offset = 0; offset < size; offset += chunkSize) {
            const int length = int(qMin(chunkSize, size - offset));
            if (sqlite3_blob_read(blob.get(), buffer.data(), length, int(offset)) != SQLITE_OK)
                throw DbError(QString::fromUtf8(sqlite3_errmsg(handle)), QStringLiteral("ESqlError"));
            writeAll(out, buffer.constData(), length);
        }
        return true;
    }
    if (throughDriver(db)) {
        SqlQuery q(db);
        q.setSql(QStringLiteral("select filedata from %1 where id=:pid").arg(table));
        q.bindInt64(QStringLiteral("pid"), id);
        q.open();
        if (q.eof())
            return false;
        const QByteArray bytes = q.value(0).toByteArray();
        for (qint64 offset = 0; offset < bytes.size(); offset += chunkSize)
            writeAll(out, bytes.constData() + offset, qMin(chunkSize, bytes.size() - offset));
        return true;
    }
    PGconn *conn = required(libpqHandleOf(db), "PostgreSQL");
    const QByteArray key = QByteArray::number(id);
    // The value's length and stored size come from its TOAST pointer, without its bytes.
    const Result head = pgRun(conn,
                              QStringLiteral("select xmin, octet_length(filedata), pg_column_size(filedata) "
                                             "from %1 where id=$1")
                                  .arg(table),
                              {key});
    if (PQntuples(head.get()) == 0)
        return false;
    if (PQgetisnull(head.get(), 0, 1))
        return true;
    const qint64 size = QByteArray(PQgetvalue(head.get(), 0, 1)).toLongLong();
    const qint64 storedSize = QByteArray(PQgetvalue(head.get(), 0, 2)).toLongLong();
    if (size > chunkSize && storedSize >= size) {
        // Stored uncompressed: the server fetches only the TOAST chunks of each slice, so the
        // value travels a chunk at a time. The row version (xmin) keeps every slice on the
        // row that was measured, also outside a transaction.
        const QByteArray version = PQgetvalue(head.get(), 0, 0);
        const QString slice = QStringLiteral("select substring(filedata from $2::int4 for $3::int4) from %1 "
                                             "where id=$1 and xmin=$4::xid")
                                  .arg(table);
        for (qint64 offset = 0; offset < size; offset += chunkSize) {
            const qint64 length = qMin(chunkSize, size - offset);
            const Result r = pgRun(conn, slice,
                                   {key, QByteArray::number(offset + 1), QByteArray::number(length), version}, true);
            if (PQntuples(r.get()) == 0 || PQgetlength(r.get(), 0, 0) != length)
                throw DbError(QStringLiteral("The attachment was changed or removed while it was read."),
                              QStringLiteral("ESqlError"));
            writeAll(out, PQgetvalue(r.get(), 0, 0), length);
        }
        return true;
    }
    // Small or compressed (a slice of a compressed value unpacks everything before it): one
    // binary result, which libpq holds twice while it arrives.
    const Result r = pgRun(conn, QStringLiteral("select filedata from %1 where id=$1").arg(table), {key}, true);
    if (PQntuples(r.get()) == 0)
        return false;
    if (PQgetisnull(r.get(), 0, 0))
        return true;
    const char *data = PQgetvalue(r.get(), 0, 0);
    const qint64 whole = PQgetlength(r.get(), 0, 0);
    for (qint64 offset = 0; offset < whole; offset += chunkSize)
        writeAll(out, data + offset, qMin(chunkSize, whole - offset));
    return true;
}

} // namespace BlobChannel
