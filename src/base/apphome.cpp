#include "base/apphome.h"
#include "base/lexicon.h"
#include "base/messagenumbers.h"

#include <QCoreApplication>
#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <QSaveFile>
#include <QStandardPaths>
#include <QTemporaryFile>

#ifdef Q_OS_UNIX
#include <cerrno>
#include <unistd.h>
#endif

namespace {
const QString builtInShipped = QStringLiteral(":/shipped/");

QString withSlash(QString folder)
{
    folder = QDir::cleanPath(QDir(folder).absolutePath());
    return folder.endsWith(u'/') ? folder : folder + u'/';
}

bool isWritableFolder(const QString &folder)
{
    const QFileInfo info(folder);
    return info.isDir() && info.isWritable();
}
} // namespace

AppHome::AppHome(const QString &folder)
    : m_folder(withSlash(folder))
{
}

QString AppHome::resolve(const QString &homeOption, const QString &executableFolder)
{
    if (!homeOption.isEmpty())
        return withSlash(homeOption);
    const QString fromEnvironment = qEnvironmentVariable("KX_HOME");
    if (!fromEnvironment.isEmpty())
        return withSlash(fromEnvironment);
    if (!executableFolder.isEmpty() && isWritableFolder(executableFolder)
        && installedFilesBeside(executableFolder).isEmpty())
        return withSlash(executableFolder);
    QString perUser = QStandardPaths::writableLocation(QStandardPaths::GenericDataLocation);
    if (perUser.isEmpty())
        perUser = QDir::homePath() + QStringLiteral("/.local/share");
    return withSlash(perUser + QStringLiteral("/tarnvik"));
}

QString AppHome::installedFilesBeside(const QString &executableFolder)
{
    if (executableFolder.isEmpty())
        return QString();
    const QString shared = QDir(executableFolder).absoluteFilePath(QStringLiteral("../share/tarnvik"));
    return QFileInfo(shared).isDir() ? withSlash(shared) : QString();
}

void AppHome::setShippedFolder(const QString &folder)
{
    m_shippedFolder = folder.isEmpty() ? QString() : withSlash(folder);
}

QString AppHome::shippedFolder() const
{
    if (!m_shippedFolder.isEmpty())
        return m_shippedFolder;
    if (QCoreApplication::instance()) {
        const QString installed = installedFilesBeside(QCoreApplication::applicationDirPath());
        if (!installed.isEmpty())
            return installed;
    }
    return builtInShipped;
}

bool AppHome::isInstalled() const
{
    return QFileInfo::exists(path(installedMarkName()));
}

bool AppHome::isWritable() const
{
    return isWritableFolder(m_folder);
}

namespace {
// Copies a shipped file under a name of its own beside the target, then links it into place:
// two programs starting on a new home at once each copy, the first link wins and the second
// finds the file there; neither ever sees a half-copied file or removes the other's copy.
bool installOne(const QString &source, const QString &target)
{
    QFile in(source);
    if (!in.open(QIODevice::ReadOnly))
        return false;
    QTemporaryFile part(target + QStringLiteral(".XXXXXX.part"));
    if (!part.open() || part.write(in.readAll()) < 0 || !part.flush())
        return false;
    part.setPermissions(QFile::ReadOwner | QFile::WriteOwner | QFile::ReadGroup | QFile::ReadOther);
#ifdef Q_OS_UNIX
    if (::link(QFile::encodeName(part.fileName()).constData(), QFile::encodeName(target).constData()) == 0)
        return true;
    return errno == EEXIST;
#else
    part.setAutoRemove(false);
    part.close();
    if (QFile::rename(part.fileName(), target))
        return true;
    QFile::remove(part.fileName());
    return QFileInfo::exists(target);
#endif
}
} // namespace

bool AppHome::prepare(QString *error) const
{
    // Settings, the database and exports are all written here: say so now rather than fail
    // on the first of them. A folder that cannot be made because the one above it is read-only
    // is the same problem to the person who has to fix it.
    const QString notWritable = Lexicon()(Message::HomeNotWritable) + u' ' + QDir::toNativeSeparators(m_folder);
    if (!QDir().mkpath(m_folder)) {
        if (error)
            *error = notWritable;
        return false;
    }
    if (!isWritable()) {
        if (error)
            *error = notWritable;
        return false;
    }
    if (isInstalled())
        return true;
    const QString shippedRoot = shippedFolder();
    QDirIterator it(shippedRoot, QDir::Files, QDirIterator::Subdirectories);
    while (it.hasNext()) {
        const QString source = it.next();
        const QString target = m_folder + QDir(shippedRoot).relativeFilePath(source);
        if (QFileInfo::exists(target))
            continue;
        QDir().mkpath(QFileInfo(target).absolutePath());
        if (!installOne(source, target)) {
            if (error)
                *error = QStringLiteral("Cannot write %1").arg(target);
            return false;
        }
    }
    QSaveFile mark(path(installedMarkName()));
    if (!mark.open(QIODevice::WriteOnly)
        || mark.write("The files shipped with the program were copied into this folder.\n") < 0 || !mark.commit()) {
        if (error)
            *error = QStringLiteral("Cannot write %1").arg(mark.fileName());
        return false;
    }
    return true;
}
