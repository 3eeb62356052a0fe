#include "base/fileutils.h"

#include "base/exportfile.h"
#include "base/filefailure.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <cerrno>
#include <cstring>
#ifdef Q_OS_UNIX
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#endif

namespace {
constexpr qint64 copyBlockSize = 8194;

bool fail(QString *error, const QString &text)
{
    if (error)
        *error = text;
    return false;
}
} // namespace

bool CopyFileBlocks(const QString &source, const QString &destination, QString *error,
                    const CopyBlockObserver &observer)
{
    QFile in(source);
    if (!in.open(QIODevice::ReadOnly))
        return fail(error, fileFailureText(source, fileFailureOf(errno), in.errorString()));
    const qint64 size = in.size();
    const bool existed = QFileInfo::exists(destination);
    QString readFailure;
    QString writeFailure;
    bool unreadable = false;
    const bool written = writeFileWholeUnlessDeclined(destination, [&](QIODevice &out) {
        QByteArray block(int(copyBlockSize), Qt::Uninitialized);
        qint64 copied = 0;
        while (copied < size) {
            const qint64 wanted = qMin(copyBlockSize, size - copied);
            const qint64 got = in.read(block.data(), wanted);
            if (got <= 0) {
                // A read error, or the source shrank while being copied.
                readFailure = source + QStringLiteral(": ")
                    + (got < 0 ? in.errorString() : QStringLiteral("the file ended before its size was read"));
                return false;
            }
            if (out.write(block.constData(), got) != got)
                return true; // the writer reports the failing write
            copied += got;
            if (observer)
                observer(got);
            if (QCoreApplication::instance())
                QCoreApplication::processEvents();
        }
        return true;
    }, &writeFailure, &unreadable);
    if (unreadable)
        return fail(error, readFailure);
    if (!written)
        return fail(error, writeFailure.startsWith(destination) ? writeFailure : destination + QStringLiteral(": ") + writeFailure);
    // A copy of a program must start like the program: a new file gets the source's
    // permissions (made anew it would get only the default ones, without the executable bit);
    // a replaced one keeps its own.
    if (!existed)
        QFile::setPermissions(destination, in.permissions());
    return true;
}

namespace {
// Opens `path` into `file` when it is a regular file, without waiting on it: opening a FIFO
// for reading otherwise waits for a writer, and reading a device never ends.
bool openRegular(const QString &path, QFile &file, QString *error, bool *missing)
{
    if (missing)
        *missing = false;
    const QString shown = QDir::toNativeSeparators(path);
#ifdef Q_OS_UNIX
    // Opened without waiting, then asked what it is: opening a FIFO for reading otherwise
    // waits for a writer, and reading a device never ends.
    const int fd = ::open(QFile::encodeName(path).constData(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0) {
        const int why = errno;
        if (missing)
            *missing = why == ENOENT;
        return fail(error, shown + QStringLiteral(": ") + QString::fromLocal8Bit(std::strerror(why)));
    }
    struct stat info;
    if (::fstat(fd, &info) != 0 || !S_ISREG(info.st_mode)) {
        ::close(fd);
        return fail(error, QStringLiteral("%1 is not a regular file; it is not read.").arg(shown));
    }
    // A regular file never blocks: reads wait as usual from here on.
    const int flags = ::fcntl(fd, F_GETFL);
    if (flags == -1 || ::fcntl(fd, F_SETFL, flags & ~O_NONBLOCK) == -1) {
        const int why = errno;
        ::close(fd);
        return fail(error, shown + QStringLiteral(": ") + QString::fromLocal8Bit(std::strerror(why)));
    }
    // Unbuffered: the bytes go straight into the caller's buffer, not through a second one.
    if (!file.open(fd, QIODevice::ReadOnly | QIODevice::Unbuffered, QFileDevice::AutoCloseHandle)) {
        ::close(fd);
        return fail(error, shown + QStringLiteral(": ") + file.errorString());
    }
#else
    const QFileInfo info(path);
    if (!info.exists()) {
        if (missing)
            *missing = true;
        return fail(error, shown + QStringLiteral(": the file does not exist"));
    }
    if (!info.isFile())
        return fail(error, QStringLiteral("%1 is not a regular file; it is not read.").arg(shown));
    file.setFileName(path);
    if (!file.open(QIODevice::ReadOnly))
        return fail(error, shown + QStringLiteral(": ") + file.errorString());
#endif
    return true;
}

QString tooLarge(const QString &path, qint64 limit)
{
    return QStringLiteral("%1 is larger than %2 kB; it is not read.").arg(QDir::toNativeSeparators(path)).arg(limit / 1024);
}
} // namespace

bool openRegularFile(const QString &path, QFile &file, qint64 *size, QString *error, qint64 limit)
{
    if (!openRegular(path, file, error, nullptr))
        return false;
    *size = file.size();
    if (*size > limit) {
        file.close();
        return fail(error, tooLarge(path, limit));
    }
    return true;
}

bool readRegularFile(const QString &path, QByteArray *data, QString *error, qint64 limit, bool *missing)
{
    const QString shown = QDir::toNativeSeparators(path);
    QFile file;
    if (!openRegular(path, file, error, missing))
        return false;
    const qint64 stated = file.size();
    if (stated > limit)
        return fail(error, tooLarge(path, limit));
    // What the file says it holds and one byte more, not a buffer of the whole limit for
    // every small file. A file that grows while it is read (or states no size, as those
    // under /proc) is read on, at most one byte past the limit.
    QByteArray bytes = file.read(stated + 1);
    if (bytes.size() > stated && file.error() == QFileDevice::NoError)
        bytes += file.read(limit + 1 - bytes.size());
    if (file.error() != QFileDevice::NoError)
        return fail(error, shown + QStringLiteral(": ") + file.errorString());
    if (bytes.size() > limit)
        return fail(error, tooLarge(path, limit));
    *data = std::move(bytes);
    return true;
}

QString notAWritableFileReason(const QString &path)
{
    const QFileInfo info(path);
    if (!info.exists() || info.isFile())
        return QString();
    return fileFailureText(path, FileFailure::NotRegularFile, QString());
}

QString writeErrorText(const QFileDevice &file, int savedErrno)
{
    const QString said = file.errorString();
    if (savedErrno != 0 && (said.isEmpty() || said == QLatin1String("Unknown error")))
        return QString::fromLocal8Bit(std::strerror(savedErrno));
    return said;
}

QString TempFolder()
{
    QString folder = QDir::tempPath();
    if (!folder.endsWith(u'/'))
        folder += u'/';
    return folder;
}
