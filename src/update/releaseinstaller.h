#pragma once

#include <QList>
#include <QString>
#include <QTemporaryDir>

// A private staging folder inside the program's folder (same file system, so a rename is
// atomic; readable by its owner only) where a release is downloaded and checked before
// anything in the program's folder changes. Removed with everything in it when this object
// ends.
class ReleaseInstaller
{
public:
    explicit ReleaseInstaller(const QString &programFolder);

    // Removes the staging folders an update that was killed or crashed left in the program's
    // folder; called at start, before any update can run.
    static void clearLeftovers(const QString &programFolder);

    bool isValid() const { return m_dir.isValid(); }
    QString error() const { return m_dir.errorString(); }
    // Where the staged copy of `name` goes.
    QString stagedPath(const QString &name) const;

    struct Move
    {
        QString staged;     // name in the staging folder
        QString target;     // name in the program's folder
        bool executable;    // gets the executable bits
    };
    // Puts the staged files in place, each by renaming it over its target; a target that
    // exists is first moved aside. When one step fails, every file already moved is put
    // back as it was, and false comes back with `error` set.
    bool install(const QList<Move> &moves, QString *error);

private:
    QString m_folder;
    QTemporaryDir m_dir;
};
