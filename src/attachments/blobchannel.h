#pragma once

#include <QString>
#include <QtGlobal>

class Database;
class QIODevice;

// File contents moved between a file and a blob column around Qt's SQL drivers, which copy a
// value several times on its way (PostgreSQL's driver even turns it into escaped text). On
// the same connection, through the driver's own handle: SQLite's incremental blob I/O, and
// libpq's binary COPY and binary results. The bytes travel in chunks, so only one chunk is
// held in memory at a time; reading from PostgreSQL a value the server keeps packed (written
// before the column was set to keep values unpacked) comes as one result instead.
//
// Every call works on the connection's current transaction; failures throw DbError.
namespace BlobChannel {

// The size of the chunks read from and written to files.
inline constexpr qint64 chunkSize = 1 << 20;

// The largest value the engine keeps in one column.
qint64 largestValue(Database &db);

// Inserts a row (owner, file name, `size` bytes read from `in`) and gives its `id`.
qint64 insert(Database &db, const QString &table, const QString &ownerColumn, qint64 owner,
              const QString &fileName, QIODevice &in, qint64 size);

// Replaces the blob of row `id` by `size` bytes from `in`. False when the row is gone.
bool replace(Database &db, const QString &table, qint64 id, QIODevice &in, qint64 size);

// Writes the blob of row `id` to `out`. False when the row is gone; a NULL blob writes nothing.
bool read(Database &db, const QString &table, qint64 id, QIODevice &out);

} // namespace BlobChannel
