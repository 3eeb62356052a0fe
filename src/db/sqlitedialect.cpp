#include "db/sqlitedialect.h"

#include "base/filefailure.h"

#include "db/enginehandle.h"

#include "db/database.h"
#include "db/dayscale.h"
#include "db/dberror.h"
#include "db/readonlystatement.h"
#include "db/sqlquery.h"
#include "db/unicodelike.h"

#include <QCollator>
#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLockFile>
#include <QSqlDriver>
#include <QSysInfo>
#include <QTemporaryDir>
#include <QUrl>
#include <sqlite3.h>
#include <array>
#include <cerrno>
#include <cstring>
#ifndef Q_OS_WIN
#include <unistd.h>
#endif
#include <memory>
#include <string>
#include <string_view>

namespace {
// A new database is built in a hidden folder of this name (and six characters) in the data
// folder, beside a lock file its program holds until the folder is gone again.
constexpr char creatingPrefix[] = ".creating-";
constexpr char ownerLockName[] = "owner.lock";
// A building folder without a lock file older than this was left by a killed program (a
// creation takes seconds).
constexpr qint64 abandonedAfterSeconds = 3600;

// Pages of 32 KB: a file's bytes (attachments) take an eighth of the pages, reads and writes
// of the default 4 KB ones, which halves the time to store a large file; rows of devices
// and contacts are written and read no slower (64 KB pages slowed indexed inserts through
// the default page cache).
constexpr int largePageSize = 32768;
constexpr const char *largePageSizePragma = "PRAGMA page_size=32768";

// The first column of a pragma's first row, as text (empty when it gives none or fails).
QByteArray pragmaValue(sqlite3 *handle, const char *pragma)
{
    QByteArray value;
    sqlite3_exec(
        handle, pragma,
        [](void *target, int columns, char **values, char **) {
            if (columns > 0 && values[0])
                *static_cast<QByteArray *>(target) = values[0];
            return 0;
        },
        &value, nullptr);
    return value;
}

} // namespace

bool sqliteLeaveWalAtOnce(sqlite3 *handle)
{
    const int timeout = pragmaValue(handle, "PRAGMA busy_timeout").toInt();
    sqlite3_busy_timeout(handle, 0);
    const bool left = pragmaValue(handle, "PRAGMA journal_mode=DELETE") == "delete";
    sqlite3_busy_timeout(handle, timeout);
    return left;
}

// The write-ahead log keeps the size it once grew to (a killed program that was storing a
// large attachment leaves hundreds of megabytes). It is checkpointed and cut back when the
// connection opens, without waiting for other programs on the file, and kept under a few
// megabytes after every later checkpoint. A clean close removes it altogether.
constexpr const char *walSizeLimitPragma = "PRAGMA journal_size_limit=4194304";

void giveBackWriteAheadLog(sqlite3 *handle)
{
    sqlite3_exec(handle, walSizeLimitPragma, nullptr, nullptr, nullptr);
    const int timeout = pragmaValue(handle, "PRAGMA busy_timeout").toInt();
    sqlite3_busy_timeout(handle, 0);
    sqlite3_wal_checkpoint_v2(handle, nullptr, SQLITE_CHECKPOINT_TRUNCATE, nullptr, nullptr);
    sqlite3_busy_timeout(handle, timeout);
}
namespace {

sqlite3 *handleOf(Database &db)
{
    sqlite3 *handle = sqliteHandleOf(db);
    if (!handle)
        throw DbError(QStringLiteral("The SQLite connection is not open."));
    return handle;
}

std::string_view utf8Argument(sqlite3_value *value)
{
    // Numbers are given in the engine's text form, as cast(... as text) would give them.
    const auto *text = reinterpret_cast<const char *>(sqlite3_value_text(value));
    return text ? std::string_view(text, size_t(sqlite3_value_bytes(value))) : std::string_view();
}

// The last few patterns a connection's like() has read, by their text. A statement passes the
// same pattern row after row (a literal or a bound parameter); the search passes one per word,
// each to every column in turn. (SQLite's own per-call cache, sqlite3_get_auxdata, walks a list
// of every like() in the statement on each call, which costs more than the match itself.)
class LikePatterns
{
public:
    const UnicodeLike::Pattern &get(std::string_view pattern, char32_t escape)
    {
        for (const Entry &e : m_entries)
            if (e.compiled && e.escape == escape && e.text == pattern)
                return *e.compiled;
        Entry &e = m_entries[m_next];
        m_next = (m_next + 1) % m_entries.size();
        e.text.assign(pattern);
        e.escape = escape;
        e.compiled = std::make_unique<UnicodeLike::Pattern>(pattern, escape);
        return *e.compiled;
    }

    static void destroy(void *patterns) { delete static_cast<LikePatterns *>(patterns); }

private:
    struct Entry
    {
        std::string text;
        char32_t escape = 0;
        std::unique_ptr<UnicodeLike::Pattern> compiled;
    };
    std::array<Entry, 8> m_entries;
    size_t m_next = 0;
};

void likeFunction(sqlite3_context *context, int argc, sqlite3_value **argv)
{
    // like(pattern, text[, escape]); NULL in, NULL out, as the built-in does.
    for (int i = 0; i < argc; ++i)
        if (sqlite3_value_type(argv[i]) == SQLITE_NULL) {
            sqlite3_result_null(context);
            return;
        }
    char32_t escape = 0;
    if (argc == 3) {
        const std::string_view e = utf8Argument(argv[2]);
        size_t length = 0;
        escape = UnicodeLike::decode(e, length);
        if (e.empty() || length != e.size()) {
            sqlite3_result_error(context, "ESCAPE expression must be a single character", -1);
            return;
        }
    }
    auto *patterns = static_cast<LikePatterns *>(sqlite3_user_data(context));
    const UnicodeLike::Pattern &pattern = patterns->get(utf8Argument(argv[0]), escape);
    sqlite3_result_int(context, pattern.matches(utf8Argument(argv[1])) ? 1 : 0);
}

void caseFunction(sqlite3_context *context, int, sqlite3_value **argv, bool upper)
{
    if (sqlite3_value_type(argv[0]) == SQLITE_NULL) {
        sqlite3_result_null(context);
        return;
    }
    const std::string_view utf8 = utf8Argument(argv[0]);
    bool ascii = true;
    for (const char c : utf8)
        ascii = ascii && static_cast<unsigned char>(c) < 0x80;
    if (ascii) {
        // Plain ASCII changes byte for byte, without a detour through UTF-16.
        std::string out(utf8);
        for (char &c : out)
            if (upper ? (c >= 'a' && c <= 'z') : (c >= 'A' && c <= 'Z'))
                c = char(c ^ 0x20);
        sqlite3_result_text(context, out.data(), int(out.size()), SQLITE_TRANSIENT);
        return;
    }
    const QString text = QString::fromUtf8(utf8.data(), qsizetype(utf8.size()));
    const QByteArray out = (upper ? text.toUpper() : text.toLower()).toUtf8();
    sqlite3_result_text(context, out.constData(), int(out.size()), SQLITE_TRANSIENT);
}

void lowerFunction(sqlite3_context *c, int n, sqlite3_value **v) { caseFunction(c, n, v, false); }
void upperFunction(sqlite3_context *c, int n, sqlite3_value **v) { caseFunction(c, n, v, true); }

// now(): the desktop's wall-clock time in the stored date form, as PostgreSQL's now() in a
// session on the desktop's zone. SQLite's own CURRENT_TIMESTAMP is UTC, which would move the
// "overdue" boundary by the zone's offset against the local dates the registry stores.
void nowFunction(sqlite3_context *context, int, sqlite3_value **)
{
    const QByteArray text = DayScale::toStorageText(QDateTime::currentDateTime()).toUtf8();
    sqlite3_result_text(context, text.constData(), int(text.size()), SQLITE_TRANSIENT);
}

// Collations named "kx_" + a locale's name ("kx_cs_CZ") sort text by that language's
// alphabet. SQLite asks for one the first time a statement names it on a connection, and
// the connection keeps it until it closes.
const char collationPrefix[] = "kx_";

QLocale collationLocale(const QString &localeName)
{
    const QLocale locale(localeName);
    // The C locale has no alphabet of its own: the language-neutral order stands in, which
    // puts accented letters beside their base letter rather than after "z".
    return locale.language() == QLocale::C ? QLocale(QLocale::English, QLocale::UnitedStates) : locale;
}

int collate(void *collator, int length1, const void *text1, int length2, const void *text2)
{
    // The engine hands over aligned UTF-16 in the machine's byte order, lengths in bytes.
    const QStringView a(static_cast<const char16_t *>(text1), length1 / 2);
    const QStringView b(static_cast<const char16_t *>(text2), length2 / 2);
    return static_cast<const QCollator *>(collator)->compare(a, b);
}

void destroyCollator(void *collator)
{
    delete static_cast<QCollator *>(collator);
}

void collationNeeded(void *, sqlite3 *handle, int, const char *name)
{
    const QByteArray wanted(name);
    if (!wanted.startsWith(collationPrefix))
        return; // SQLite reports the unknown name itself
    auto *collator = new QCollator(collationLocale(QString::fromLatin1(wanted.mid(int(sizeof collationPrefix) - 1))));
    collator->setCaseSensitivity(Qt::CaseSensitive);
    // SQLite deletes the collator with the connection, or at once when it cannot register it.
    sqlite3_create_collation_v2(handle, name, SQLITE_UTF16_ALIGNED, collator, collate, destroyCollator);
}

// The functions a statement that only reads may call: SQLite's own that compute a value from
// their arguments (text, numbers, dates, JSON, aggregates and windows) and the program's own.
// Not among them: load_extension, fts3_tokenizer (hands out a memory address) and anything
// else that reaches outside the statement.
bool harmlessFunction(const char *name)
{
    static const char *const known[] = {
        "abs", "char", "coalesce", "concat", "concat_ws", "format", "glob", "hex", "ifnull", "iif", "instr",
        "length", "like", "likelihood", "likely", "lower", "ltrim", "max", "min", "nullif", "octet_length",
        "printf", "quote", "random", "randomblob", "replace", "round", "rtrim", "sign", "soundex", "substr",
        "substring", "trim", "typeof", "unhex", "unicode", "unlikely", "upper", "zeroblob", "date", "time",
        "datetime", "julianday", "unixepoch", "strftime", "timediff", "current_date", "current_time",
        "current_timestamp", "avg", "count", "group_concat", "string_agg", "sum", "total", "row_number", "rank",
        "dense_rank", "percent_rank", "cume_dist", "ntile", "lag", "lead", "first_value", "last_value",
        "nth_value", "acos", "acosh", "asin", "asinh", "atan", "atan2", "atanh", "ceil", "ceiling", "cos",
        "cosh", "degrees", "exp", "floor", "ln", "log", "log10", "log2", "mod", "pi", "pow", "power", "radians",
        "sin", "sinh", "sqrt", "tan", "tanh", "trunc", "json", "json_array", "json_array_length", "json_extract",
        "json_insert", "json_object", "json_patch", "json_quote", "json_remove", "json_replace", "json_set",
        "json_type", "json_valid", "json_group_array", "json_group_object", "json_each", "json_tree",
        "now", "sqlite_version",
        // the full-text index of the list search reads through these
        "match", "bm25", "highlight", "snippet"};
    if (!name)
        return false;
    for (const char *k : known)
        if (sqlite3_stricmp(name, k) == 0)
            return true;
    return false;
}

// What a statement may do while it is compiled for the read-only check: read, and call the
// functions above. Transactions, attached files and pragmas that set something are refused
// along with every write.
int readOnlyAuthorizer(void *, int action, const char *name, const char *argument, const char *, const char *)
{
    switch (action) {
    case SQLITE_SELECT:
    case SQLITE_READ:
    case SQLITE_RECURSIVE:
        return SQLITE_OK;
    case SQLITE_FUNCTION:
        // The function's name comes as the second text.
        return harmlessFunction(argument) ? SQLITE_OK : SQLITE_DENY;
    case SQLITE_PRAGMA: {
        // A pragma without a value only reports; of those with one, only these do.
        if (!argument)
            return SQLITE_OK;
        static const char *const reporting[] = {"table_info", "table_xinfo", "index_list", "index_info", "index_xinfo",
                                                "foreign_key_list", "foreign_key_check", "integrity_check", "quick_check"};
        for (const char *r : reporting)
            if (name && sqlite3_stricmp(name, r) == 0)
                return SQLITE_OK;
        return SQLITE_DENY;
    }
    default:
        return SQLITE_DENY;
    }
}

double fileSizeMb(const QString &file)
{
    const QFileInfo info(file);
    return info.exists() ? double(info.size()) / (1024.0 * 1024.0) : 0.0;
}
} // namespace

QString SqliteDialect::fileOf(const Database &db, const QString &name)
{
    return db.dataFolder() + u'/' + name + QStringLiteral(".sqlite");
}

void SqliteDialect::configure(QSqlDatabase &qdb, const ConnectionString &, Database &owner,
                              const QString &databaseName, bool mustExist) const
{
    if (databaseName == masterDatabase()) {
        qdb.setDatabaseName(QStringLiteral(":memory:"));
        return;
    }
    if (!isValidDatabaseName(databaseName))
        throw DbError(QStringLiteral("\"%1\" is not a valid database name.").arg(databaseName),
                      QStringLiteral("EConnectionError"));
    const QString file = fileOf(owner, databaseName);
    QString options = QStringLiteral("QSQLITE_BUSY_TIMEOUT=10000");
    if (mustExist) {
        if (!QFileInfo::exists(file))
            throw DbError(QStringLiteral("Cannot open database \"%1\": the file %2 does not exist.")
                              .arg(databaseName, file),
                          QStringLiteral("EConnectionError"));
        // Open without creating: a mistyped name must fail, not make an empty database.
        options += QStringLiteral(";QSQLITE_OPEN_URI");
        qdb.setDatabaseName(QUrl::fromLocalFile(file).toString(QUrl::FullyEncoded) + QStringLiteral("?mode=rw"));
    } else {
        qdb.setDatabaseName(file);
    }
    qdb.setConnectOptions(options);
}

void SqliteDialect::prepareConnection(Database &db) const
{
    sqlite3 *handle = handleOf(db);
    const int flags = SQLITE_UTF8 | SQLITE_DETERMINISTIC;
    // Each form of like() has a pattern cache of its own, which SQLite deletes with the function
    // (or at once when it cannot register it).
    int rc = sqlite3_create_function_v2(handle, "like", 2, flags, new LikePatterns, likeFunction, nullptr, nullptr,
                                        LikePatterns::destroy);
    if (rc == SQLITE_OK)
        rc = sqlite3_create_function_v2(handle, "like", 3, flags, new LikePatterns, likeFunction, nullptr, nullptr,
                                        LikePatterns::destroy);
    if (rc == SQLITE_OK)
        rc = sqlite3_create_function_v2(handle, "lower", 1, flags, nullptr, lowerFunction, nullptr, nullptr, nullptr);
    if (rc == SQLITE_OK)
        rc = sqlite3_create_function_v2(handle, "upper", 1, flags, nullptr, upperFunction, nullptr, nullptr, nullptr);
    if (rc == SQLITE_OK)
        rc = sqlite3_create_function_v2(handle, "now", 0, SQLITE_UTF8, nullptr, nowFunction, nullptr, nullptr, nullptr);
    if (rc == SQLITE_OK)
        rc = sqlite3_collation_needed(handle, nullptr, collationNeeded);
    // No statement may load a library into the program or learn a memory address.
    if (rc == SQLITE_OK)
        rc = sqlite3_db_config(handle, SQLITE_DBCONFIG_ENABLE_LOAD_EXTENSION, 0, nullptr);
    if (rc == SQLITE_OK)
        rc = sqlite3_db_config(handle, SQLITE_DBCONFIG_ENABLE_FTS3_TOKENIZER, 0, nullptr);
    if (rc != SQLITE_OK)
        throw DbError(QString::fromUtf8(sqlite3_errmsg(handle)), QStringLiteral("EConnectionError"));
    // Write-ahead logging: a long read (an export, a list) no longer keeps another program
    // from saving, and a save no longer waits for readers. The mode stays with the file; on a
    // medium where it cannot be set the file keeps its journal and works as before.
    // Before that, the page size for a new (empty) file: see largePageSize. A file that has
    // pages already keeps its size here.
    if (db.currentDatabase() != masterDatabase()) {
        sqlite3_exec(handle, largePageSizePragma, nullptr, nullptr, nullptr);
        sqlite3_exec(handle, "PRAGMA journal_mode=WAL", nullptr, nullptr, nullptr);
        giveBackWriteAheadLog(handle);
    }
}

void SqliteDialect::checkReadOnly(Database &db, const QString &sql) const
{
    sqlite3 *handle = handleOf(db);
    const QByteArray utf8 = sql.toUtf8();
    const char *at = utf8.constData();
    const char *end = at + utf8.size();
    QString refused;
    int statements = 0;
    sqlite3_set_authorizer(handle, readOnlyAuthorizer, nullptr);
    // Every statement of the text, as a driver that ran more than the first would.
    while (at < end && refused.isEmpty()) {
        sqlite3_stmt *statement = nullptr;
        const char *tail = nullptr;
        const int rc = sqlite3_prepare_v2(handle, at, int(end - at), &statement, &tail);
        if (rc != SQLITE_OK) {
            // A function the authorizer denies fails the compile as an error of its own, not
            // SQLITE_AUTH: whatever compiles without the authorizer was refused by it.
            const QString message = QString::fromUtf8(sqlite3_errmsg(handle));
            sqlite3_set_authorizer(handle, nullptr, nullptr);
            sqlite3_stmt *unchecked = nullptr;
            const bool compiles = sqlite3_prepare_v2(handle, at, int(end - at), &unchecked, nullptr) == SQLITE_OK;
            sqlite3_finalize(unchecked);
            sqlite3_set_authorizer(handle, readOnlyAuthorizer, nullptr);
            if (rc == SQLITE_AUTH || compiles)
                refused = failureMessage(ReadOnlyStatement::ChangesData) + QStringLiteral(" (") + message + u')';
            else
                break; // not a statement at all: running it reports the engine's own error
        } else if (statement && !sqlite3_stmt_readonly(statement)) {
            refused = failureMessage(ReadOnlyStatement::ChangesData);
        } else if (statement && ++statements > 1) {
            refused = ReadOnlyStatement::moreStatements(QString::fromUtf8(at, int(end - at)));
        }
        sqlite3_finalize(statement);
        if (!tail || tail == at)
            break;
        at = tail;
    }
    sqlite3_set_authorizer(handle, nullptr, nullptr);
    if (!refused.isEmpty())
        ReadOnlyStatement::refuse(sql, refused);
}

void SqliteDialect::createFilledDatabase(Database &db, const QString &name,
                                         const std::function<void(Database &)> &fill) const
{
    if (!isValidDatabaseName(name) || name == masterDatabase())
        throw DbError(QStringLiteral("\"%1\" is not a valid database name.").arg(name));
    const QString target = fileOf(db, name);
    if (QFileInfo::exists(target))
        throw DbError(QStringLiteral("Database \"%1\" already exists.").arg(name));
    // A folder of its own in the data folder: the same file system, so the finished file
    // moves in with one link, and a folder a killed program leaves is not a database.
    QTemporaryDir building(db.dataFolder() + u'/' + QLatin1String(creatingPrefix) + QStringLiteral("XXXXXX"));
    if (!building.isValid())
        throw DbError(QStringLiteral("Cannot create %1: %2").arg(target, building.errorString()));
    // Held while the folder is in use, so a later start can tell a killed creation's folder
    // from one that is still being built. Released before the folder goes.
    QLockFile owner(building.filePath(QLatin1String(ownerLockName)));
    if (!owner.tryLock(0))
        throw DbError(QStringLiteral("Cannot create %1: the lock file %2 cannot be made.").arg(target, owner.fileName()));
    {
        Database scratch(db.homeFolder());
        ConnectionString cs = ConnectionString::parse(db.connectionString());
        cs.setValue(QStringLiteral("Data Source"), building.path());
        cs.remove(QStringLiteral("Initial Catalog"));
        scratch.openMaintenance(cs.toString());
        createDatabase(scratch, name);
        useDatabase(scratch, name);
        Transaction transaction(scratch);
        fill(scratch);
        transaction.commit();
        scratch.close();
    }
    const QString built = building.filePath(name + QStringLiteral(".sqlite"));
#ifdef Q_OS_WIN
    // Windows' rename never replaces an existing file either.
    if (!QFile::rename(built, target) && !QFileInfo::exists(target))
        throw DbError(QStringLiteral("Cannot create %1.").arg(target));
#else
    // link() never replaces: when another program starting at the same moment was first, its
    // database stands and this one is dropped with the folder.
    if (::link(QFile::encodeName(built).constData(), QFile::encodeName(target).constData()) != 0 && errno != EEXIST)
        throw DbError(QStringLiteral("Cannot create %1: %2").arg(target, QString::fromLocal8Bit(std::strerror(errno))));
#endif
    useDatabase(db, name);
}

void SqliteDialect::removeAbandonedCreations(Database &db) const
{
    const QString data = db.dataFolder();
    if (data.isEmpty())
        return;
    const QFileInfoList folders =
        QDir(data).entryInfoList({QLatin1String(creatingPrefix) + u'*'},
                                 QDir::Dirs | QDir::Hidden | QDir::NoDotAndDotDot | QDir::NoSymLinks);
    const QDateTime now = QDateTime::currentDateTimeUtc();
    for (const QFileInfo &folder : folders) {
        // Only names this program gives: the prefix and six characters.
        if (folder.fileName().size() != qsizetype(std::strlen(creatingPrefix)) + 6)
            continue;
        const QString lockPath = folder.filePath() + u'/' + QLatin1String(ownerLockName);
        if (QFileInfo::exists(lockPath)) {
            QLockFile lock(lockPath);
            lock.setStaleLockTime(0); // stale only when its program is gone, however long it takes
            if (!lock.tryLock(0))
                continue; // a running program is still building there
            lock.unlock();
        } else if (folder.lastModified().toUTC().secsTo(now) < abandonedAfterSeconds) {
            continue;
        }
        QDir(folder.filePath()).removeRecursively();
    }
}

void SqliteDialect::applyDateSettings(Database &) const
{
    // Dates are kept in one fixed text form and read by the program itself; the engine has
    // no date order or first weekday to set.
}

QStringList SqliteDialect::databases(Database &db) const
{
    QStringList names{masterDatabase()};
    const QFileInfoList files = QDir(db.dataFolder()).entryInfoList({QStringLiteral("*.sqlite")}, QDir::Files);
    for (const QFileInfo &f : files)
        names << f.completeBaseName();
    return names;
}

void SqliteDialect::createDatabase(Database &db, const QString &name) const
{
    if (!isValidDatabaseName(name) || name == masterDatabase())
        throw DbError(QStringLiteral("\"%1\" is not a valid database name.").arg(name));
    QFile file(fileOf(db, name));
    // An empty file is an empty SQLite database; NewOnly refuses to touch an existing one.
    if (!file.open(QIODevice::WriteOnly | QIODevice::NewOnly))
        throw DbError(file.exists() ? QStringLiteral("Database \"%1\" already exists.").arg(name)
                                    : QStringLiteral("Cannot create %1: %2").arg(file.fileName(), file.errorString()));
}


void SqliteDialect::executeBatch(Database &db, const QString &script) const
{
    sqlite3 *handle = handleOf(db);
    char *message = nullptr;
    if (sqlite3_exec(handle, script.toUtf8().constData(), nullptr, nullptr, &message) != SQLITE_OK) {
        const QString text = message ? QString::fromUtf8(message) : QString::fromUtf8(sqlite3_errmsg(handle));
        sqlite3_free(message);
        throw DbError(text, QStringLiteral("ESqlError"));
    }
}

qint64 SqliteDialect::identCurrent(Database &db, const QString &table, const QString &) const
{
    if (!tableExists(db, QStringLiteral("sqlite_sequence")))
        return 0;
    SqlQuery q(db);
    q.setSql(QStringLiteral("select seq from sqlite_sequence where name=:ptable"));
    q.bindText(QStringLiteral("ptable"), table);
    q.open();
    return q.isEmpty() ? 0 : q.value(0).toLongLong();
}

qint64 SqliteDialect::insertedKey(Database &db, const QString &, const QString &) const
{
    SqlQuery q(db);
    q.setSql(QStringLiteral("select last_insert_rowid()"));
    q.open();
    return q.value(0).toLongLong();
}

void SqliteDialect::reseed(Database &db, const QString &table, const QString &, qint64 n) const
{
    // AUTOINCREMENT keys continue after sqlite_sequence.seq (or the highest key when larger).
    SqlQuery q(db);
    q.setSql(QStringLiteral("update sqlite_sequence set seq=:pseq where name=:ptable"));
    q.bindInt64(QStringLiteral("pseq"), n);
    q.bindText(QStringLiteral("ptable"), table);
    q.execute();
    if (q.rowsAffected() == 0) {
        q.setSql(QStringLiteral("insert into sqlite_sequence(name,seq) values (:ptable,:pseq)"));
        q.bindInt64(QStringLiteral("pseq"), n);
        q.bindText(QStringLiteral("ptable"), table);
        q.execute();
    }
}

void SqliteDialect::shrink(Database &db) const
{
    // Compacting rewrites the whole file, so a file made with smaller pages takes the large
    // ones now. The page size changes only outside write-ahead logging, which can be left
    // only while no other connection has the file open: otherwise the file keeps its pages.
    sqlite3 *handle = handleOf(db);
    if (pragmaValue(handle, "PRAGMA page_size").toInt() < largePageSize
        && pragmaValue(handle, "PRAGMA journal_mode") == "wal" && sqliteLeaveWalAtOnce(handle)) {
        struct BackToWal
        {
            sqlite3 *handle;
            ~BackToWal() { sqlite3_exec(handle, "PRAGMA journal_mode=WAL", nullptr, nullptr, nullptr); }
        } backToWal{handle};
        sqlite3_exec(handle, largePageSizePragma, nullptr, nullptr, nullptr);
        db.execute(QStringLiteral("VACUUM"));
        return;
    }
    db.execute(QStringLiteral("VACUUM"));
}


bool SqliteDialect::tableExists(Database &db, const QString &table) const
{
    SqlQuery q(db);
    q.setSql(QStringLiteral("select name from sqlite_master where type='table' and lower(name)=lower(:ptablename)"));
    q.bindText(QStringLiteral("ptablename"), table);
    q.open();
    return !q.isEmpty();
}

bool SqliteDialect::columnExists(Database &db, const QString &column, const QString &table) const
{
    SqlQuery q(db);
    q.setSql(QStringLiteral("select count(*) from pragma_table_info(:ptablename) where lower(name)=lower(:pname)"));
    q.bindText(QStringLiteral("ptablename"), table);
    q.bindText(QStringLiteral("pname"), column);
    q.open();
    return q.value(0).toInt() > 0;
}

QString SqliteDialect::addColumnStatement(const QString &table, const QString &column,
                                          const QString &sqlServerType) const
{
    return QStringLiteral("alter table ") + table + QStringLiteral(" add ") + column + u' ' + sqlServerType;
}

namespace {
QString defaultsTrigger(const QString &table)
{
    return table + QStringLiteral("_defaults");
}
} // namespace

QStringList SqliteDialect::columnsWithoutDefault(Database &db, const QString &table, const QStringList &columns) const
{
    SqlQuery trigger(db);
    trigger.setSql(QStringLiteral("select name from sqlite_master where type='trigger' and name=:pname"));
    trigger.bindText(QStringLiteral("pname"), defaultsTrigger(table));
    trigger.open();
    if (!trigger.isEmpty())
        return {};
    SqlQuery q(db);
    q.setSql(QStringLiteral("select name from pragma_table_info(:ptablename) where dflt_value is null"));
    q.bindText(QStringLiteral("ptablename"), table);
    q.open();
    return columnsNamedIn(q, columns);
}

void SqliteDialect::setColumnDefaults(Database &db, const QString &table,
                                      const QList<QPair<QString, QString>> &columns) const
{
    if (columns.isEmpty())
        return;
    // SQLite cannot give an existing column a default without rebuilding its table. A trigger
    // fills what an insert left empty instead: the rows, their keys and the table's
    // declaration stay exactly as they are.
    QStringList assignments;
    for (const auto &[column, literal] : columns)
        assignments << column + QStringLiteral("=coalesce(new.") + column + u',' + literal + u')';
    db.execute(QStringLiteral("create trigger ") + defaultsTrigger(table) + QStringLiteral(" after insert on ") + table
               + QStringLiteral(" for each row begin update ") + table + QStringLiteral(" set ")
               + assignments.join(u',') + QStringLiteral(" where rowid=new.rowid; end"));
}

QString SqliteDialect::versionText(Database &db) const
{
    SqlQuery q(db);
    q.setSql(QStringLiteral("select 'SQLite ' || sqlite_version()"));
    q.open();
    return q.value(0).toString();
}

QString SqliteDialect::serverInformation(Database &db) const
{
    return QSysInfo::machineHostName() + QStringLiteral(" (") + db.dataFolder() + QStringLiteral(")\r\r")
        + versionText(db);
}

QList<QPair<QString, QString>> SqliteDialect::databaseInformation(Database &db) const
{
    const QString file = fileOf(db, db.currentDatabase());
    const double rows = fileSizeMb(file);
    const double log = fileSizeMb(file + QStringLiteral("-wal")) + fileSizeMb(file + QStringLiteral("-journal"));
    const auto mb = [](double v) { return QString::number(v, 'f', 2); };
    return {{QStringLiteral("database_name"), db.currentDatabase()},
            {QStringLiteral("log_size_mb"), mb(log)},
            {QStringLiteral("row_size_mb"), mb(rows)},
            {QStringLiteral("total_size_mb"), mb(rows + log)}};
}


QString SqliteDialect::textCollation(Database &, const QLocale &locale) const
{
    // Made on demand by the connection (collationNeeded); the name is a plain identifier.
    QString name = locale.name();
    for (QChar &c : name)
        if (!(c.isLetterOrNumber() && c.unicode() < 0x80))
            c = u'_';
    return QString::fromLatin1(collationPrefix) + name;
}

QString SqliteDialect::sameValueCondition(const QString &column, StoredForm form, const QString &parameter) const
{
    // Dates are text here, written by this program with milliseconds and by other tools
    // without: the day number compares the instant, not the spelling.
    switch (form) {
    case StoredForm::Date:
        return QStringLiteral("julianday(%1) = julianday(%2)").arg(column, parameter);
    case StoredForm::NoDate:
        return QStringLiteral("coalesce(%1,'') = ''").arg(column);
    case StoredForm::Plain:
        break;
    }
    return Dialect::sameValueCondition(column, form, parameter);
}

QString SqliteDialect::columnType(ColumnType type) const
{
    switch (type) {
    case ColumnType::Key:
        return QStringLiteral("id INTEGER PRIMARY KEY AUTOINCREMENT");
    case ColumnType::Date:
        return QStringLiteral("datetime");
    case ColumnType::Number:
        return QStringLiteral("float");
    case ColumnType::ShortText:
        return QStringLiteral("nvarchar(255)");
    case ColumnType::LongText:
        return QStringLiteral("text");
    }
    return {};
}
