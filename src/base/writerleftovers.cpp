#include "base/writerleftovers.h"

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>

namespace WriterLeftovers {

bool isLeftoverName(const QString &folder, const QString &fileName)
{
    // A backup's file with the engine's journal files that go with it while it is written.
    static const QRegularExpression backup(QStringLiteral("^\\.(.+)\\.[0-9a-z]{1,13}\\.part(-journal|-wal|-shm)?$"));
    static const QRegularExpression shipped(QStringLiteral("^(.+)\\.[A-Za-z]{6}\\.part$"));
    static const QRegularExpression saved(QStringLiteral("^(.+)\\.([A-Za-z]{6})$"));
    if (backup.match(fileName).hasMatch() || shipped.match(fileName).hasMatch())
        return true;
    const QRegularExpressionMatch m = saved.match(fileName);
    if (!m.hasMatch())
        return false;
    // The random letters mix cases the way no word does ("backup", "BACKUP", "Backup"): a
    // person's "kx.ini.backup" beside kx.ini is theirs.
    const QString letters = m.captured(2);
    const bool allLower = letters == letters.toLower();
    const bool allUpper = letters == letters.toUpper();
    const bool capitalised = letters.at(0).isUpper() && letters.mid(1) == letters.mid(1).toLower();
    if (allLower || allUpper || capitalised)
        return false;
    // The file it was to replace is there, or (a first write) its name has an extension of
    // its own ("kx.ini", "seznam.csv").
    const QString target = m.captured(1);
    if (QFileInfo(QDir(folder).filePath(target)).isFile())
        return true;
    const qsizetype dot = target.lastIndexOf(u'.');
    const qsizetype extension = dot > 0 ? target.size() - dot - 1 : 0;
    return extension >= 1 && extension <= 5;
}

QStringList sweep(const QString &folder, bool deep, const QDateTime &unchangedSince)
{
    QStringList removed;
    if (folder.isEmpty() || !QFileInfo(folder).isDir())
        return removed;
    QDirIterator it(folder, QDir::Files | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot,
                    deep ? QDirIterator::Subdirectories : QDirIterator::NoIteratorFlags);
    while (it.hasNext()) {
        const QFileInfo info = it.nextFileInfo();
        // A link is never the writer's (and the walk does not follow linked folders).
        if (info.isSymLink() || !info.isFile())
            continue;
        if (!isLeftoverName(info.absolutePath(), info.fileName()))
            continue;
        if (info.lastModified() > unchangedSince)
            continue;
        if (QFile::remove(info.absoluteFilePath()))
            removed << info.absoluteFilePath();
    }
    return removed;
}

} // namespace WriterLeftovers
