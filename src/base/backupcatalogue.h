#pragma once

#include <QDateTime>
#include <QList>
#include <QString>
#include <QStringList>

// The backups of one database in one folder: how a new one is named, which are there, and
// which of them a rotation keeps. A backup's name carries the moment it was taken
// ("kx1-20261213-174500.sqlite"), so the list needs nothing but the folder.
class BackupCatalogue
{
public:
    struct Entry
    {
        QString path;
        QDateTime taken; // local wall-clock time, as named
        qint64 size = 0;
    };

    // How many are kept: the newest backup of each of the last `daily` days that have one,
    // of each of the last `weekly` ISO weeks and of each of the last `monthly` months.
    struct Rotation
    {
        int daily = 7;
        int weekly = 4;
        int monthly = 12;
    };

    // `suffix`: the file type without its dot ("sqlite", "dump").
    BackupCatalogue(const QString &folder, const QString &database, const QString &suffix);

    QString folder() const { return m_folder; }
    // The name of a backup taken at `now` (a second later when that name is taken).
    QString newPath(const QDateTime &now) const;
    // The backups in the folder, newest first; other files are not counted.
    QList<Entry> entries() const;
    // Whether a backup was taken on the day of `now`.
    bool takenOn(const QDate &day) const;

    // The entries (newest first) that `rotation` keeps.
    static QList<Entry> kept(const QList<Entry> &entries, const Rotation &rotation);
    // Deletes the backups the rotation does not keep; gives the paths deleted.
    QStringList prune(const Rotation &rotation) const;

private:
    QString m_folder;
    QString m_database;
    QString m_suffix;
};
