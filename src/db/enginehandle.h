#pragma once

#include "db/dberror.h"

#include <libpq-fe.h>
#include <sqlite3.h>
#include <memory>

class Database;

// The engine's own connection behind the Qt driver, for the paths that move data around the
// driver on the same connection (fast reads, file contents, bulk import).

// The SQLite handle, or nullptr when the connection is not an open SQLite one.
sqlite3 *sqliteHandleOf(Database &db);
// Leaves write-ahead logging when no other connection has the file open, without waiting
// for one to close it: true only while this handle is the file's one connection.
bool sqliteLeaveWalAtOnce(sqlite3 *handle);
// The libpq connection, or nullptr when the connection is not an open PostgreSQL one.
PGconn *libpqHandleOf(Database &db);

struct LibpqResultFree
{
    void operator()(PGresult *r) const { PQclear(r); }
};
using LibpqResult = std::unique_ptr<PGresult, LibpqResultFree>;

// The server's message of a failed call: the result's own when it has one, else the connection's.
DbError libpqError(PGconn *conn, const PGresult *result = nullptr);
