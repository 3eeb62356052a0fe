/*
 * Maps system error numbers to a few causes and each cause to a message-table number, then builds
 * failure texts in the person's language. The words come from the lexicon registered through
 * useFailureLexicon, read atomically so any thread can use it; without one, the design texts are
 * used. fileFailureCause, fileFailureText and failureMessage all look texts up the same way.
 */
#include "base/filefailure.h"

#include "base/lexicon.h"
#include "base/messagenumbers.h"

#include <QDir>
#include <atomic>
#include <cerrno>

namespace {
// Not owned: the pointer is stored as given and never freed here.
std::atomic<const Lexicon *> failureLexicon{nullptr};
} // namespace

FileFailure fileFailureOf(int errnoValue)
{
    // Quota errors count as a full disk; ENXIO and ESPIPE, which a device or pipe gives, count as
    // not a regular file.
    switch (errnoValue) {
    case 0:
        return FileFailure::None;
    case ENOSPC:
    case EDQUOT:
        return FileFailure::DiskFull;
    case EACCES:
    case EPERM:
    case EROFS:
        return FileFailure::Permission;
    case ENOENT:
    case ENOTDIR:
        return FileFailure::Missing;
    case EISDIR:
    case ENXIO:
    case ESPIPE:
        return FileFailure::NotRegularFile;
    default:
        return FileFailure::Other;
    }
}

int fileFailureMessage(FileFailure cause)
{
    switch (cause) {
    case FileFailure::DiskFull:
        return Message::DiskFull;
    case FileFailure::Permission:
        return Message::PermissionDenied;
    case FileFailure::Missing:
        return Message::FileMissing;
    case FileFailure::NotRegularFile:
        return Message::NotRegularFile;
    case FileFailure::None:
    case FileFailure::Other:
        break;
    }
    return -1;
}

void useFailureLexicon(const Lexicon *lexicon)
{
    failureLexicon = lexicon;
}

QString fileFailureCause(FileFailure cause, const QString &systemText)
{
    const int number = fileFailureMessage(cause);
    // None and Other have no words of their own, so the system text comes back unchanged, even
    // when empty.
    if (number < 0)
        return systemText;
    const Lexicon *lexicon = failureLexicon.load();
    const QString said = lexicon ? lexicon->text(number) : Lexicon::designText(number);
    if (systemText.isEmpty())
        return said;
    // For example DiskFull with "No space left on device" gives "<disk full text> (No space left
    // on device)".
    return said + QStringLiteral(" (") + systemText + u')';
}

QString fileFailureText(const QString &path, FileFailure cause, const QString &systemText)
{
    return QDir::toNativeSeparators(path) + QStringLiteral(": ") + fileFailureCause(cause, systemText);
}

QString failureMessage(int number)
{
    const Lexicon *lexicon = failureLexicon.load();
    return lexicon ? lexicon->text(number) : Lexicon::designText(number);
}
