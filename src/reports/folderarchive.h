#pragma once

#include <QByteArray>
#include <QString>
#include <exception>

// A folder that cannot be packed or an archive that is refused or cannot be unpacked.
class ArchiveError : public std::exception
{
public:
    explicit ArchiveError(const QString &message, const QString &entry = QString())
        : m_message(message), m_entry(entry), m_utf8(message.toUtf8())
    {
    }
    const QString &message() const { return m_message; }
    // The entry the failure concerns, when it concerns one.
    const QString &entry() const { return m_entry; }
    const char *what() const noexcept override { return m_utf8.constData(); }

private:
    QString m_message;
    QString m_entry;
    QByteArray m_utf8;
};

// A whole folder as a standard ZIP archive (Deflate) and back. Entry names are the files'
// paths relative to the folder, with '/' between the parts.
namespace FolderArchive {

// Unpacking stops before writing anything when the files together would be larger.
constexpr qint64 defaultUnpackLimit = qint64(512) * 1024 * 1024;

// Packs every file of `folder` and its sub-folders into a new archive at `zipPath`, replacing
// a file there. Symbolic links are left out, so nothing outside the folder is packed.
// False when there is nothing to pack (no folder, or no file in it): no archive is written.
bool pack(const QString &folder, const QString &zipPath);

// Unpacks the archive held in `archive` into `folder`, creating sub-folders and replacing
// files of the same name; files of the folder that are not in the archive stay. Every entry
// is checked first: a path leading outside the folder (absolute, "..", through a symbolic
// link), a symbolic link entry or files larger than `limit` together refuse the whole archive
// before anything is written. The folder is then replaced all or nothing (the entries go into
// a copy beside it, which takes its place), so a failure at any point leaves the folder as it
// was. Returns the number of files written.
int unpack(const QByteArray &archive, const QString &folder, qint64 limit = defaultUnpackLimit);

// The entry's path below the folder with '/' between its parts, or empty when it would lead
// outside the folder (absolute path, drive letter, ".." part) or names nothing.
QString safeRelativePath(const QString &entryName);

} // namespace FolderArchive
