#include "db/enginehandle.h"

#include "db/database.h"

#include <QSqlDriver>
#include <QVariant>

namespace {
// The driver's handle when it is of the named type (the PostgreSQL driver names libpq's struct
// under either spelling).
template <typename Handle>
Handle driverHandle(Database &db, const char *typeName, const char *alias)
{
    const QVariant v = db.connection().driver()->handle();
    if (!v.isValid() || (qstrcmp(v.typeName(), typeName) != 0 && qstrcmp(v.typeName(), alias) != 0))
        return nullptr;
    return *static_cast<const Handle *>(v.constData());
}
} // namespace

sqlite3 *sqliteHandleOf(Database &db)
{
    return driverHandle<sqlite3 *>(db, "sqlite3*", "sqlite3*");
}

PGconn *libpqHandleOf(Database &db)
{
    return driverHandle<PGconn *>(db, "PGconn*", "pg_conn*");
}

DbError libpqError(PGconn *conn, const PGresult *result)
{
    const char *text = result ? PQresultErrorMessage(result) : nullptr;
    if (!text || !*text)
        text = PQerrorMessage(conn);
    return DbError(QString::fromUtf8(text).trimmed(), QStringLiteral("ESqlError"));
}
