#include "db/databasebackup.h"

#include "base/jobprogress.h"
#include "db/connectionstring.h"
#include "db/database.h"
#include "db/enginehandle.h"
#include "db/sqlitedialect.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QProcessEnvironment>
#include <QRandomGenerator>
#include <QStandardPaths>

#include <QUrl>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <memory>

namespace {

struct SqliteClose
{
    void operator()(sqlite3 *handle) const { sqlite3_close_v2(handle); }
};
using SqliteHandle = std::unique_ptr<sqlite3, SqliteClose>;

constexpr int busyMilliseconds = 10000;

QString errorOf(sqlite3 *handle)
{
    return QString::fromUtf8(sqlite3_errmsg(handle));
}

// Opens a file with the engine; the reason in `problem` when it cannot.
SqliteHandle openFile(const QString &file, int flags, QString *problem)
{
    sqlite3 *raw = nullptr;
    const int rc = sqlite3_open_v2(QFile::encodeName(file).constData(), &raw, flags, nullptr);
    SqliteHandle handle(raw);
    if (rc != SQLITE_OK) {
        *problem = raw ? errorOf(raw) : QString::fromUtf8(sqlite3_errstr(rc));
        return {};
    }
    sqlite3_busy_timeout(raw, busyMilliseconds);
    sqlite3_extended_result_codes(raw, 1);
    return handle;
}

// The first column of the first row, as text; `ok` false when the statement fails.
QString firstValue(sqlite3 *handle, const char *sql, bool *ok)
{
    sqlite3_stmt *statement = nullptr;
    *ok = sqlite3_prepare_v2(handle, sql, -1, &statement, nullptr) == SQLITE_OK;
    QString value;
    if (*ok) {
        const int rc = sqlite3_step(statement);
        *ok = rc == SQLITE_ROW || rc == SQLITE_DONE;
        if (rc == SQLITE_ROW)
            value = QString::fromUtf8(reinterpret_cast<const char *>(sqlite3_column_text(statement, 0)));
    }
    sqlite3_finalize(statement);
    return value;
}

// "ok" from integrity_check, else what it found (the first lines).
QString integrityProblem(sqlite3 *handle)
{
    bool ok = false;
    const QString result = firstValue(handle, "PRAGMA integrity_check(20)", &ok);
    if (!ok)
        return errorOf(handle);
    return result == QLatin1String("ok") ? QString() : result;
}

// A name beside `target` that nothing else uses, starting with a dot so that no listing of
// backups takes it for one.
QString temporaryBeside(const QString &target)
{
    const QFileInfo info(target);
    return info.absoluteDir().filePath(QStringLiteral(".%1.%2.part")
                                           .arg(info.fileName())
                                           .arg(QRandomGenerator::global()->generate64(), 0, 36));
}

// Puts the finished file in place of `target` in one step.
QString moveIntoPlace(const QString &temporary, const QString &target)
{
    if (std::rename(QFile::encodeName(temporary).constData(), QFile::encodeName(target).constData()) != 0) {
        const QString reason = QString::fromLocal8Bit(std::strerror(errno));
        QFile::remove(temporary);
        return QStringLiteral("Cannot rename %1 to %2: %3").arg(temporary, target, reason);
    }
    return QString();
}

QString writeSqlite(Database &db, const QString &target, JobProgress *progress)
{
    const QString source = SqliteDialect::fileOf(db, db.currentDatabase());
    QString problem;
    // A connection of its own: the program's connection goes on working meanwhile.
    SqliteHandle from = openFile(source, SQLITE_OPEN_READWRITE, &problem);
    if (!from)
        return problem;
    const QString temporary = temporaryBeside(target);
    // Both handles are the copy's own, so it runs beside the caller's connection.
    runBeside(progress, [&] {
        SqliteHandle to = openFile(temporary, SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE, &problem);
        if (!to)
            return;
        // All pages in one step: one read transaction, so the copy is one moment of the
        // database however much others write meanwhile (they write on beside the reader).
        sqlite3_backup *backup = sqlite3_backup_init(to.get(), "main", from.get(), "main");
        if (!backup)
            problem = errorOf(to.get());
        else {
            int rc;
            while ((rc = sqlite3_backup_step(backup, -1)) == SQLITE_BUSY || rc == SQLITE_LOCKED)
                sqlite3_sleep(50);
            if (sqlite3_backup_finish(backup) != SQLITE_OK || rc != SQLITE_DONE)
                problem = errorOf(to.get());
        }
        // One self-contained file, whatever journal the live database keeps.
        if (problem.isEmpty())
            sqlite3_exec(to.get(), "PRAGMA journal_mode=DELETE", nullptr, nullptr, nullptr);
        if (problem.isEmpty())
            problem = integrityProblem(to.get());
    });
    if (!problem.isEmpty() || (progress && progress->cancelRequested())) {
        QFile::remove(temporary);
        return problem;
    }
    return moveIntoPlace(temporary, target);
}

QString writePostgres(Database &db, const QString &target, JobProgress *progress)
{
    const QString program = DatabaseBackup::pgDumpProgram();
    if (program.isEmpty())
        return QStringLiteral("pg_dump is not installed; install the package %1.")
            .arg(DatabaseBackup::postgresClientPackage());
    const ConnectionString cs = ConnectionString::parse(db.connectionString());
    const QString temporary = temporaryBeside(target);
    QStringList arguments{QStringLiteral("--format=custom"), QStringLiteral("--no-password"),
                          QStringLiteral("--file=") + temporary};
    const QString host = cs.value(QStringLiteral("Data Source"));
    arguments << QStringLiteral("--host=") + (host.isEmpty() ? QStringLiteral("localhost") : host);
    if (!cs.value(QStringLiteral("Port")).isEmpty())
        arguments << QStringLiteral("--port=") + cs.value(QStringLiteral("Port"));
    if (!cs.value(QStringLiteral("User ID")).isEmpty())
        arguments << QStringLiteral("--username=") + cs.value(QStringLiteral("User ID"));
    // The name as an argument of its own after "--": never read as an option.
    arguments << QStringLiteral("--") << db.currentDatabase();
    QProcess dump;
    dump.setProgram(program);
    dump.setArguments(arguments);
    dump.start();
    // Watched while it runs: a cancel ends the dump, and its half file goes.
    const bool started = dump.waitForStarted(-1);
    while (started && dump.state() != QProcess::NotRunning && !dump.waitForFinished(40)) {
        if (progress) {
            progress->advance(progress->done());
            if (progress->cancelRequested()) {
                dump.kill();
                dump.waitForFinished(-1);
                QFile::remove(temporary);
                return QString();
            }
        }
    }
    if (!started || dump.exitStatus() != QProcess::NormalExit || dump.exitCode() != 0) {
        QFile::remove(temporary);
        const QString said = QString::fromLocal8Bit(dump.readAllStandardError()).trimmed();
        return said.isEmpty() ? dump.errorString() : said;
    }
    // The archive must read back whole before it counts as a backup.
    const QString restoreProgram = QFileInfo(program).absoluteDir().filePath(QStringLiteral("pg_restore"));
    QProcess list;
    list.start(QFileInfo::exists(restoreProgram) ? restoreProgram : QStringLiteral("pg_restore"),
               {QStringLiteral("--list"), QStringLiteral("--"), temporary});
    if (!list.waitForFinished(-1) || list.exitStatus() != QProcess::NormalExit || list.exitCode() != 0) {
        QFile::remove(temporary);
        return QStringLiteral("The dump does not read back: ")
            + QString::fromLocal8Bit(list.readAllStandardError()).trimmed();
    }
    return moveIntoPlace(temporary, target);
}

} // namespace

namespace DatabaseBackup {

namespace {
// Read-only and immutable: looking into a backup never changes it, nor leaves files beside it.
SqliteHandle openBackup(const QString &file, QString *problem)
{
    const QFileInfo info(file);
    if (!info.isFile()) {
        *problem = QStringLiteral("%1 is not a file.").arg(file);
        return {};
    }
    const QString uri = QStringLiteral("file:") + QString::fromLatin1(QUrl::toPercentEncoding(info.absoluteFilePath(), "/"))
        + QStringLiteral("?mode=ro&immutable=1");
    return openFile(uri, SQLITE_OPEN_READONLY | SQLITE_OPEN_URI, problem);
}
} // namespace

qint64 countSqliteDevices(const QString &file)
{
    QString problem;
    SqliteHandle handle = openBackup(file, &problem);
    if (!handle)
        return -1;
    bool ok = false;
    const QString devices = firstValue(handle.get(), "select count(*) from devices", &ok);
    return ok ? devices.toLongLong() : -1;
}

Check checkSqliteFile(const QString &file)
{
    Check check;
    SqliteHandle handle = openBackup(file, &check.problem);
    if (!handle)
        return check;
    check.problem = integrityProblem(handle.get());
    if (!check.problem.isEmpty())
        return check;
    bool ok = false;
    const QString devices = firstValue(handle.get(), "select count(*) from devices", &ok);
    if (!ok) {
        check.problem = errorOf(handle.get());
        return check;
    }
    check.devices = devices.toLongLong();
    check.usable = true;
    return check;
}

QString write(Database &db, const QString &target, JobProgress *progress)
{
    if (!QDir().mkpath(QFileInfo(target).absolutePath()))
        return QStringLiteral("Cannot create the folder %1.").arg(QFileInfo(target).absolutePath());
    switch (db.engine()) {
    case ConnectionString::Engine::SQLite:
        return writeSqlite(db, target, progress);
    case ConnectionString::Engine::PostgreSQL:
        return writePostgres(db, target, progress);
    default:
        return QStringLiteral("Backups of this engine are made with the server's own tools.");
    }
}

QString postgresClientPackage()
{
    return QStringLiteral("postgresql-client");
}

QString pgDumpProgram()
{
    return QStandardPaths::findExecutable(QStringLiteral("pg_dump"));
}

Restore restore(Database &db, const QString &file, QString *problem)
{
    if (db.engine() != ConnectionString::Engine::SQLite) {
        *problem = QStringLiteral("Only the embedded database is restored here; a server's dump goes back with pg_restore.");
        return Restore::Failed;
    }
    const Check check = checkSqliteFile(file);
    if (!check.usable) {
        *problem = check.problem;
        return Restore::Unusable;
    }
    sqlite3 *handle = sqliteHandleOf(db);
    if (!handle) {
        *problem = QStringLiteral("The SQLite connection is not open.");
        return Restore::Failed;
    }
    // Out of write-ahead logging only while no other program has the file open; back into it
    // whatever happens next.
    if (!sqliteLeaveWalAtOnce(handle))
        return Restore::InUse;
    struct BackToWal
    {
        sqlite3 *handle;
        ~BackToWal() { sqlite3_exec(handle, "PRAGMA journal_mode=WAL", nullptr, nullptr, nullptr); }
    } backToWal{handle};
    SqliteHandle from = openFile(file, SQLITE_OPEN_READONLY, problem);
    if (!from)
        return Restore::Failed;
    sqlite3_backup *backup = sqlite3_backup_init(handle, "main", from.get(), "main");
    if (!backup) {
        *problem = errorOf(handle);
        return Restore::Failed;
    }
    const int rc = sqlite3_backup_step(backup, -1);
    sqlite3_backup_finish(backup);
    if (rc != SQLITE_DONE) {
        *problem = errorOf(handle);
        return rc == SQLITE_BUSY || rc == SQLITE_LOCKED ? Restore::InUse : Restore::Failed;
    }
    return Restore::Restored;
}

} // namespace DatabaseBackup
