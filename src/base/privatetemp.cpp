/*
 * Makes and tidies a per-user, per-process temporary folder. On Unix userFolder() makes
 * <temp>/tarnvik-<uid> with mode 0700 or, when it exists, checks that it is a real folder of this
 * user and strips group and other access; elsewhere it only makes <temp>/tarnvik. folder() adds a
 * subfolder named after the process id, clearLeftovers() deletes sibling folders whose numeric
 * names belong to no running process, and removeOwn() deletes this process's own folder. One mutex
 * serialises the three within the process.
 */
#include "base/privatetemp.h"

#include "base/filefailure.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QMutex>
#include <cerrno>
#include <cstring>
#ifdef Q_OS_UNIX
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>
#endif

namespace {
QMutex guard;

bool fail(QString *error, const QString &text)
{
    if (error)
        *error = text;
    return false;
}

// The user's folder below the system's temporary folder, made or checked: a folder (not a
// link) of this user with no access for others.
bool userFolder(QString *path, QString *error)
{
    QString base = QDir::tempPath();
#ifdef Q_OS_UNIX
    *path = base + QStringLiteral("/tarnvik-") + QString::number(::getuid());
    const QByteArray name = QFile::encodeName(*path);
    // EEXIST is accepted because the existing entry is checked next.
    if (::mkdir(name.constData(), 0700) != 0 && errno != EEXIST)
        return fail(error, fileFailureText(*path, fileFailureOf(errno), QString::fromLocal8Bit(std::strerror(errno))));
    struct stat info;
    // lstat reports a link itself rather than its target, so a link fails the folder test below.
    if (::lstat(name.constData(), &info) != 0)
        return fail(error, fileFailureText(*path, fileFailureOf(errno), QString::fromLocal8Bit(std::strerror(errno))));
    if (!S_ISDIR(info.st_mode) || info.st_uid != ::getuid())
        return fail(error, fileFailureText(*path, FileFailure::Permission, QStringLiteral("owned by another user")));
    if ((info.st_mode & 0077) != 0 && ::chmod(name.constData(), 0700) != 0)
        return fail(error, fileFailureText(*path, fileFailureOf(errno), QString::fromLocal8Bit(std::strerror(errno))));
    return true;
#else
    *path = base + QStringLiteral("/tarnvik");
    return QDir().mkpath(*path) || fail(error, fileFailureText(*path, FileFailure::Other, QString()));
#endif
}

bool processRuns(qint64 pid)
{
#ifdef Q_OS_UNIX
    // Signal 0 only probes; EPERM means the process exists under another user, so it counts as
    // running. Elsewhere every process counts as running, so nothing is removed.
    return pid > 0 && (::kill(pid_t(pid), 0) == 0 || errno == EPERM);
#else
    Q_UNUSED(pid);
    return true;
#endif
}
} // namespace

namespace PrivateTemp {

QString folder(QString *error)
{
    QMutexLocker lock(&guard);
    QString user;
    if (!userFolder(&user, error))
        return {};
    const QString own = user + u'/' + QString::number(QCoreApplication::applicationPid());
    if (!QDir().mkpath(own)) {
        fail(error, fileFailureText(own, fileFailureOf(errno), QString()));
        return {};
    }
    QFile::setPermissions(own, QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
    return own + u'/';
}

void clearLeftovers()
{
    QMutexLocker lock(&guard);
    QString user;
    if (!userFolder(&user, nullptr))
        return;
    const QDir dir(user);
    for (const QString &name : dir.entryList(QDir::Dirs | QDir::NoDotAndDotDot | QDir::Hidden)) {
        bool isNumber = false;
        const qint64 pid = name.toLongLong(&isNumber);
        // Names that are not numbers, and this process's own folder, are left alone.
        if (isNumber && pid != QCoreApplication::applicationPid() && !processRuns(pid))
            QDir(dir.filePath(name)).removeRecursively();
    }
}

void removeOwn()
{
    QMutexLocker lock(&guard);
    QString user;
    if (!userFolder(&user, nullptr))
        return;
    QDir(user + u'/' + QString::number(QCoreApplication::applicationPid())).removeRecursively();
}

} // namespace PrivateTemp
