#pragma once

#include <QString>

class Database;
class JobProgress;

// Consistent copies of the connection's database, and the way back from one. A copy is made
// while other installations keep working, checked before it is kept, and written under a
// temporary name beside the target that is renamed only when the copy is whole: a failed or
// killed backup leaves no file that looks like a backup.
namespace DatabaseBackup {

// What a backup file holds, as far as a restore needs to know.
struct Check
{
    bool usable = false;
    QString problem;   // why not, when not usable
    qint64 devices = -1;
};

// The embedded engine's file: opened read-only, integrity_check, the devices table counted.
Check checkSqliteFile(const QString &file);
// Only the count of its devices, for a list of backups (-1 when it cannot be read).
qint64 countSqliteDevices(const QString &file);

// The copy of the connection's database into `target`. SQLite: the engine's online backup
// in one read (never a copy of the live file), checked with integrity_check. PostgreSQL:
// pg_dump's custom format, read back by pg_restore --list. Empty on success, else the reason.
// The copy runs beside the caller, who sees it through `progress` meanwhile; a cancel leaves
// no file (empty, and progress->cancelRequested() then says why there is none).
QString write(Database &db, const QString &target, JobProgress *progress = nullptr);

// The name of the Debian package that gives pg_dump and pg_restore.
QString postgresClientPackage();
// pg_dump's path, empty when it is not installed.
QString pgDumpProgram();

enum class Restore {
    Restored,
    Unusable, // the file is no backup of this engine's database (`problem` says why)
    InUse,    // another program has the database open: nothing changed
    Failed,   // the engine refused (`problem`): nothing changed
};
// Replaces the connection's database with the contents of `file`, all at once: the engine
// writes it in one transaction, so a failure leaves the database as it was. SQLite only;
// refused while another connection has the file open.
Restore restore(Database &db, const QString &file, QString *problem);

} // namespace DatabaseBackup
