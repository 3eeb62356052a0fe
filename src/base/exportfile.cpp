#include "base/exportfile.h"

#include "base/filefailure.h"
#include "base/fileutils.h"

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <QSaveFile>
#include <QTemporaryDir>
#include <atomic>
#include <cerrno>
#include <cstdio>
#include <cstring>
#ifdef Q_OS_LINUX
#include <fcntl.h>
#include <stdio.h>
#endif

namespace {
std::atomic<void (*)(const QString &)> beforeReplace{nullptr};

void announceReplace(const QString &target)
{
    if (auto hook = beforeReplace.load())
        hook(target);
}

bool fail(QString *error, const QString &text)
{
    if (error)
        *error = text;
    return false;
}

// The writer's failures name their cause, not the file: the callers put it in their own words.
QString failureOf(const QFileDevice &file, int savedErrno)
{
    // Qt tells a full disk apart (ResourceError) even when errno has moved on since.
    const FileFailure cause = file.error() == QFileDevice::ResourceError ? FileFailure::DiskFull : fileFailureOf(savedErrno);
    return fileFailureCause(cause, writeErrorText(file, savedErrno));
}

// Beside the folder, hidden, and named after it so the leftovers of one folder are found.
QString copyPrefix(const QString &folder)
{
    const QFileInfo info(folder);
    return QStringLiteral(".") + info.fileName() + QStringLiteral(".kxnew-");
}

QString asidePrefix(const QString &folder)
{
    const QFileInfo info(folder);
    return QStringLiteral(".") + info.fileName() + QStringLiteral(".kxold-");
}

// Copies the folder's files (links as links) into `copy`, keeping the folders' modes.
bool copyTree(const QString &from, const QString &copy, QString *error)
{
    QDirIterator it(from, QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot,
                    QDirIterator::Subdirectories);
    const QString root = QDir(from).absolutePath() + u'/';
    while (it.hasNext()) {
        const QFileInfo info = it.nextFileInfo();
        const QString relative = info.absoluteFilePath().mid(root.size());
        const QString target = copy + u'/' + relative;
        if (info.isSymLink()) {
            if (!QFile::link(info.symLinkTarget(), target))
                return fail(error, fileFailureText(target, fileFailureOf(errno), QString()));
        } else if (info.isDir()) {
            if (!QDir().mkpath(target))
                return fail(error, fileFailureText(target, fileFailureOf(errno), QString()));
            QFile::setPermissions(target, info.permissions());
        } else if (info.isFile()) {
            QFile in(info.absoluteFilePath());
            QFile out(target);
            if (!in.open(QIODevice::ReadOnly))
                return fail(error, fileFailureText(in.fileName(), fileFailureOf(errno), in.errorString()));
            if (!out.open(QIODevice::WriteOnly | QIODevice::NewOnly))
                return fail(error, fileFailureText(target, fileFailureOf(errno), writeErrorText(out, errno)));
            while (!in.atEnd()) {
                const QByteArray block = in.read(1 << 16);
                if (block.isEmpty() && in.error() != QFileDevice::NoError)
                    return fail(error, fileFailureText(in.fileName(), fileFailureOf(errno), in.errorString()));
                if (out.write(block) != block.size())
                    return fail(error, fileFailureText(target, fileFailureOf(errno), writeErrorText(out, errno)));
            }
            if (!out.flush())
                return fail(error, fileFailureText(target, fileFailureOf(errno), writeErrorText(out, errno)));
            out.setPermissions(info.permissions());
        }
    }
    return true;
}

// Makes `copy` take the place of `folder` (which may be missing); the old folder ends up
// under the copy's name. One exchange where the system has it, else two renames that a start
// after a kill in between can undo (clearFolderReplaceLeftovers).
bool exchangeFolders(const QString &copy, const QString &folder, QString *error)
{
    const QByteArray from = QFile::encodeName(copy);
    const QByteArray to = QFile::encodeName(folder);
    if (!QFileInfo::exists(folder)) {
        if (::rename(from.constData(), to.constData()) == 0)
            return true;
        return fail(error, fileFailureText(folder, fileFailureOf(errno), QString::fromLocal8Bit(strerror(errno))));
    }
#ifdef Q_OS_LINUX
    if (::renameat2(AT_FDCWD, from.constData(), AT_FDCWD, to.constData(), RENAME_EXCHANGE) == 0)
        return true;
    if (errno != EINVAL && errno != ENOSYS)
        return fail(error, fileFailureText(folder, fileFailureOf(errno), QString::fromLocal8Bit(strerror(errno))));
#endif
    const QString parent = QFileInfo(folder).absolutePath() + u'/';
    const QString aside = parent + asidePrefix(folder) + QFileInfo(copy).fileName().section(u'-', -1);
    if (::rename(to.constData(), QFile::encodeName(aside).constData()) != 0)
        return fail(error, fileFailureText(folder, fileFailureOf(errno), QString::fromLocal8Bit(strerror(errno))));
    if (::rename(from.constData(), to.constData()) != 0) {
        const int why = errno;
        ::rename(QFile::encodeName(aside).constData(), to.constData());
        return fail(error, fileFailureText(folder, fileFailureOf(why), QString::fromLocal8Bit(strerror(why))));
    }
    // The old folder under the copy's name, where the caller removes it.
    ::rename(QFile::encodeName(aside).constData(), from.constData());
    return true;
}

// What the callers write into: passes everything on to the file and turns a short write (the
// system wrote part of a block, then the disk was full, and Qt reports no error for the part)
// into a failure, so a cut-off file never replaces the old one.
class CheckedWrites : public QIODevice
{
public:
    explicit CheckedWrites(QSaveFile &file) : m_file(file) { open(QIODevice::WriteOnly | QIODevice::Unbuffered); }
    bool failed() const { return m_failed; }
    int failedErrno() const { return m_errno; }
    bool isSequential() const override { return true; }

protected:
    qint64 readData(char *, qint64) override { return -1; }
    qint64 writeData(const char *data, qint64 length) override
    {
        errno = 0;
        const qint64 written = m_file.write(data, length);
        if (written != length) {
            m_failed = true;
            m_errno = errno ? errno : ENOSPC;
            setErrorString(m_file.errorString());
            return -1;
        }
        return written;
    }

private:
    QSaveFile &m_file;
    bool m_failed = false;
    int m_errno = 0;
};

} // namespace

QString standardOutputName()
{
    return QStringLiteral("-");
}

void setBeforeReplaceHook(void (*hook)(const QString &target))
{
    beforeReplace = hook;
}

bool writeFileWholeUnlessDeclined(const QString &path, const std::function<bool(QIODevice &)> &write,
                                  QString *error, bool *declined)
{
    if (declined)
        *declined = false;
    if (path == standardOutputName()) {
        QFile out;
        if (!out.open(stdout, QIODevice::WriteOnly))
            return fail(error, out.errorString());
        if (!write(out)) {
            if (declined)
                *declined = true;
            return fail(error, QString());
        }
        if (!out.flush() || out.error() != QFileDevice::NoError)
            return fail(error, failureOf(out, errno));
        return true;
    }
    // A device or a pipe under the name would be written into (or replaced by a plain file)
    // instead of getting the file the user asked for.
    const QString refused = notAWritableFileReason(path);
    if (!refused.isEmpty())
        return fail(error, refused);
    QSaveFile file(path);
    if (!file.open(QIODevice::WriteOnly))
        return fail(error, failureOf(file, errno));
    // On an exception QSaveFile's destructor discards the temporary file. An exception that
    // comes from a failed write (a full disk under a PDF or an attachment's bytes) is that
    // write's failure, said with its cause; any other passes through.
    CheckedWrites checked(file);
    bool wrote = false;
    try {
        wrote = write(checked);
    } catch (...) {
        if (file.error() == QFileDevice::NoError && !checked.failed())
            throw;
        const int why = checked.failed() ? checked.failedErrno() : errno;
        const QString text = failureOf(file, why);
        file.cancelWriting();
        return fail(error, text);
    }
    if (checked.failed()) {
        const QString text = failureOf(file, checked.failedErrno());
        file.cancelWriting();
        return fail(error, text);
    }
    if (!wrote) {
        file.cancelWriting();
        if (declined)
            *declined = true;
        return fail(error, QString());
    }
    // A write that failed on the way (a full disk) must not let the first part of the file
    // replace the old one: QSaveFile alone does not always notice.
    if (file.error() != QFileDevice::NoError || !file.flush()) {
        const int why = errno;
        const QString text = failureOf(file, why);
        file.cancelWriting();
        return fail(error, text);
    }
    announceReplace(path);
    // commit() syncs the temporary file to the disk before renaming it over the target.
    if (!file.commit())
        return fail(error, failureOf(file, errno));
    return true;
}

bool writeFileWhole(const QString &path, const std::function<void(QIODevice &)> &write, QString *error)
{
    return writeFileWholeUnlessDeclined(path, [&write](QIODevice &out) {
        write(out);
        return true;
    }, error, nullptr);
}

bool copyFileWhole(const QString &source, const QString &target, QString *error)
{
    QFile in(source);
    if (!in.open(QIODevice::ReadOnly))
        return fail(error, fileFailureText(source, fileFailureOf(errno), in.errorString()));
    QString readFailure;
    QString writeFailure;
    bool unreadable = false;
    const bool written = writeFileWholeUnlessDeclined(target, [&](QIODevice &out) {
        while (!in.atEnd()) {
            const QByteArray block = in.read(1 << 16);
            if (block.isEmpty() && in.error() != QFileDevice::NoError) {
                readFailure = fileFailureText(source, fileFailureOf(errno), in.errorString());
                return false;
            }
            if (out.write(block) != block.size())
                break; // the writer reports the failing write
        }
        return true;
    }, &writeFailure, &unreadable);
    if (unreadable)
        return fail(error, readFailure);
    if (!written)
        return fail(error, writeFailure.startsWith(QDir::toNativeSeparators(target))
                               ? writeFailure
                               : QDir::toNativeSeparators(target) + QStringLiteral(": ") + writeFailure);
    return true;
}

void clearFolderReplaceLeftovers(const QString &named)
{
    // "setup/" and "setup" name the same folder.
    const QString folder = QDir::cleanPath(QDir(named).absolutePath());
    const QFileInfo info(folder);
    QDir parent = info.absoluteDir();
    const QStringList asides = parent.entryList({asidePrefix(folder) + u'*'}, QDir::Dirs | QDir::Hidden | QDir::NoDotAndDotDot);
    // Caught between the two renames: the folder is missing and its old self lies aside.
    if (!QFileInfo::exists(info.absoluteFilePath()) && !asides.isEmpty())
        parent.rename(asides.first(), info.fileName());
    for (const QString &name : parent.entryList({asidePrefix(folder) + u'*', copyPrefix(folder) + u'*'},
                                                QDir::Dirs | QDir::Hidden | QDir::NoDotAndDotDot))
        QDir(parent.filePath(name)).removeRecursively();
}

bool replaceFolderWhole(const QString &folder, const std::function<bool(const QString &copy, QString *error)> &change,
                        QString *error)
{
    const QString target = QDir::cleanPath(QDir(folder).absolutePath());
    const QFileInfo info(target);
    if (!QDir().mkpath(info.absolutePath()))
        return fail(error, fileFailureText(info.absolutePath(), fileFailureOf(errno), QString()));
    clearFolderReplaceLeftovers(target);
    if (info.exists() && (!info.isDir() || info.isSymLink()))
        return fail(error, fileFailureText(target, FileFailure::NotRegularFile, QString()));
    QTemporaryDir copy(info.absolutePath() + u'/' + copyPrefix(target) + QStringLiteral("XXXXXX"));
    if (!copy.isValid())
        return fail(error, fileFailureText(info.absolutePath(), fileFailureOf(errno), copy.errorString()));
    if (info.exists()) {
        QFile::setPermissions(copy.path(), info.permissions());
        if (!copyTree(target, copy.path(), error))
            return false;
    } else {
        QFile::setPermissions(copy.path(), QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner
                                               | QFileDevice::ReadGroup | QFileDevice::ExeGroup
                                               | QFileDevice::ReadOther | QFileDevice::ExeOther);
    }
    if (!change(copy.path(), error))
        return false;
    announceReplace(target);
    // The copy, now holding the old folder, goes when `copy` ends.
    return exchangeFolders(copy.path(), target, error);
}
