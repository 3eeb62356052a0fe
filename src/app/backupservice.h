#pragma once

#include "base/backupcatalogue.h"
#include "db/databasebackup.h"

#include <QDateTime>
#include <QString>

class JobProgress;
class AppHome;
class Database;
class SettingsModel;

// The backups of the program's database: `kx backup`, the automatic one after the main
// window has closed, and the restore with a copy of the current database kept first. The
// folder and the rotation come from extra.ini's [backup] section.
class BackupService
{
public:
    BackupService(const AppHome &home, const SettingsModel &settings, Database &db);

    // The connection's backups in the folder the settings name, else <home>/backups/.
    BackupCatalogue catalogue() const;
    static QString folder(const AppHome &home, const SettingsModel &settings);
    BackupCatalogue::Rotation rotation() const;

    // The backups a restore can choose from, newest first, with their devices (-1 where the
    // count cannot be read, and for a server's dumps).
    struct Listed
    {
        BackupCatalogue::Entry entry;
        qint64 devices = -1;
    };
    QList<Listed> listing() const;

    // A backup into `output`, or a new name in the catalogue when empty. Empty on success
    // (the file in `written`), else the reason.
    // A cancel through `progress` leaves no file and `written` empty.
    QString backupNow(const QString &output, const QDateTime &now, QString *written = nullptr,
                      JobProgress *progress = nullptr);

    // Whether the automatic backup runs at this close: switched on, the embedded engine, and
    // none yet today when once a day is asked for.
    bool automaticDue(const QDateTime &now) const;
    // Takes it and prunes the folder to the rotation. A failure is recorded for the next
    // start (failureRecordPath) and returned; empty on success.
    QString runAutomatic(const QDateTime &now);
    // What the last automatic backup's failure recorded, removing the record: the next start
    // says it once. Empty when there was none.
    static QString takeFailure(const AppHome &home);
    static QString failureRecordPath(const AppHome &home);

    // Checks the file, keeps the current database as a backup of its own (its path in
    // `safetyCopy`), then puts the file's contents in place and makes the search index
    // current again. Nothing changes unless the result is Restored.
    DatabaseBackup::Restore restore(const QString &file, const QDateTime &now, QString *problem,
                                    QString *safetyCopy = nullptr);

private:
    const AppHome &m_home;
    const SettingsModel &m_settings;
    Database &m_db;
};
