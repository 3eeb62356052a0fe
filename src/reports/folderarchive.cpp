/*
 * Packs a folder into a zip archive with libzip, and unpacks an in-memory zip archive into a
 * folder. Unpacking works in three stages: every entry is checked first (links, names leading out,
 * stated sizes, file/folder clashes), then each file is read into a private staging folder while
 * the bytes are counted, and then replaceFolderWhole installs the staged files into a copy that
 * takes the folder's place. Every failure is thrown as ArchiveError, which names the entry where
 * one is known. The helpers in the anonymous namespace serve only pack and unpack.
 */
#include "reports/folderarchive.h"

#include "base/exportfile.h"
#include "base/filefailure.h"
#include "base/privatetemp.h"

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <QList>
#include <QSet>
#include <QTemporaryDir>

#include <zip.h>

#include <cerrno>
#include <memory>

namespace FolderArchive {

namespace {

// Each read from an entry takes at most this many bytes, so memory use does not grow with the size
// of an entry.
constexpr qint64 blockSize = 64 * 1024;
// The Unix file-type bits of a mode, and the type value of a symbolic link, both in octal.
constexpr quint32 unixTypeMask = 0170000;
constexpr quint32 unixSymlink = 0120000;

// Turns an error code from zip_open into text through a temporary zip_error_t, which is released
// before returning.
QString zipErrorText(int code)
{
    zip_error_t error;
    zip_error_init_with_code(&error, code);
    const QString text = QString::fromUtf8(zip_error_strerror(&error));
    zip_error_fini(&error);
    return text;
}

QString archiveErrorText(zip_t *zip)
{
    return QString::fromUtf8(zip_strerror(zip));
}

// zip_discard drops any pending changes without writing them, so an archive abandoned by a throw
// leaves nothing half written.
struct ZipCloser
{
    void operator()(zip_t *zip) const { zip_discard(zip); }
};
using ZipHandle = std::unique_ptr<zip_t, ZipCloser>;

struct EntryCloser
{
    void operator()(zip_file_t *file) const { zip_fclose(file); }
};
using EntryHandle = std::unique_ptr<zip_file_t, EntryCloser>;

// One file entry, checked and unpacked to the staging folder.
struct Entry
{
    // Position of the entry in the archive; this also names its staged file.
    zip_uint64_t index;
    // The cleaned path from safeRelativePath, relative to the folder.
    QString relative;
    // Path of the unpacked copy; it stays empty until writeStaged fills it.
    QString staged;
};

// The trailing slash keeps a prefix test from matching "/a/bc" against the root "/a/b".
QString withSlash(QString path)
{
    if (!path.endsWith(u'/'))
        path += u'/';
    return path;
}

bool isInside(const QString &path, const QString &root)
{
    return path == root || path.startsWith(withSlash(root));
}

// The nearest part of `target`'s path that exists, resolved through links, must lie inside
// the folder, and the target itself must not be a link: an entry never writes through a link
// out of the folder.
void checkLocalPath(const QString &root, const QString &relative, const QString &name)
{
    // canonicalFilePath is empty when root does not exist, and that case is refused below.
    const QString canonicalRoot = QFileInfo(root).canonicalFilePath();
    const QString target = withSlash(root) + relative;
    if (QFileInfo(target).isSymLink())
        throw ArchiveError(QStringLiteral("The archive entry \"%1\" would replace a symbolic link.").arg(name), name);
    QString existing = QFileInfo(target).absolutePath();
    // Walks up until a part exists, but never above root. For example, with root /r, the entry
    // a/b/c.txt and only /r/a present, the walk goes /r/a/b, then /r/a.
    while (!QFileInfo::exists(existing) && existing.size() > root.size())
        existing = QFileInfo(existing).absolutePath();
    if (canonicalRoot.isEmpty() || !isInside(QFileInfo(existing).canonicalFilePath(), canonicalRoot))
        throw ArchiveError(QStringLiteral("The archive entry \"%1\" leads outside the folder.").arg(name), name);
    // Found now rather than half-way through writing the files.
    const bool folderEntry = name.endsWith(u'/') || name.endsWith(u'\\');
    // A file standing on the path would block making the folders, and a file entry must not land
    // on an existing folder.
    if (!QFileInfo(existing).isDir() || (!folderEntry && QFileInfo(target).isDir()))
        throw ArchiveError(QStringLiteral("The archive entry \"%1\" does not fit the files in the folder (a file where a "
                                          "folder is, or a folder where a file is).")
                               .arg(name));
}

// `total` is shared across all entries, so `limit` bounds the whole archive and not just one
// entry.
void writeStaged(zip_t *zip, Entry &entry, const QString &stagingFolder, qint64 limit, qint64 &total)
{
    EntryHandle file(zip_fopen_index(zip, entry.index, 0));
    if (!file)
        throw ArchiveError(QStringLiteral("The archive entry \"%1\" cannot be read: %2")
                               .arg(entry.relative, archiveErrorText(zip)), entry.relative);
    // Naming the staged file by the entry's index means two entries can never clash in the staging
    // folder.
    entry.staged = stagingFolder + QString::number(entry.index);
    QFile out(entry.staged);
    if (!out.open(QIODevice::WriteOnly))
        throw ArchiveError(QStringLiteral("Cannot unpack the archive: %1").arg(out.errorString()));
    QByteArray block(blockSize, Qt::Uninitialized);
    for (;;) {
        const zip_int64_t read = zip_fread(file.get(), block.data(), zip_uint64_t(block.size()));
        if (read < 0)
            throw ArchiveError(QStringLiteral("The archive entry \"%1\" is damaged: %2")
                                   .arg(entry.relative, QString::fromUtf8(zip_file_strerror(file.get()))),
                                   entry.relative);
        if (read == 0)
            break;
        // The sizes the archive states are not trusted: what comes out is counted.
        total += read;
        // The limit is checked before the block is written, so the staged data never goes past it.
        if (total > limit)
            throw ArchiveError(QStringLiteral("The archive unpacks to more than %1 bytes and was refused.").arg(limit));
        if (out.write(block.constData(), read) != read)
            throw ArchiveError(fileFailureText(entry.staged, fileFailureOf(errno), out.errorString()), entry.relative);
    }
    if (!out.flush())
        throw ArchiveError(fileFailureText(entry.staged, fileFailureOf(errno), out.errorString()), entry.relative);
}

// Puts the staged entry into the folder's copy; false with `error` set on a failure.
bool install(const Entry &entry, const QString &folder, QString *error)
{
    // Missing parent folders are made in the copy first, because entries for folders are skipped
    // at unpacking.
    const QString target = withSlash(folder) + entry.relative;
    if (!QDir().mkpath(QFileInfo(target).absolutePath())) {
        *error = fileFailureText(QFileInfo(target).absolutePath(), fileFailureOf(errno), QString());
        return false;
    }
    return copyFileWhole(entry.staged, target, error);
}

} // namespace

// Returns an empty string for names that are absolute, that start with a drive letter or that
// contain "..". Empty and "." parts are dropped. For example, "a\./b//c" gives "a/b/c", while
// "../x" and "C:x" give an empty string.
QString safeRelativePath(const QString &entryName)
{
    QString name = entryName;
    name.replace(u'\\', u'/');
    if (name.startsWith(u'/') || (name.size() >= 2 && name.at(1) == u':'))
        return {};
    QStringList parts;
    for (const QString &part : name.split(u'/', Qt::SkipEmptyParts)) {
        if (part == QLatin1String(".."))
            return {};
        if (part != QLatin1String("."))
            parts << part;
    }
    // "./C:/x" is a drive letter too once the "." is gone.
    const QString relative = parts.join(u'/');
    if (relative.size() >= 2 && relative.at(1) == u':')
        return {};
    return relative;
}

bool pack(const QString &folder, const QString &zipPath)
{
    // The cleaned root ends in a slash, so mid(root.size()) leaves exactly the relative path.
    const QString root = withSlash(QDir::cleanPath(folder));
    QStringList files;
    QDirIterator it(root, QDir::Files | QDir::Hidden | QDir::NoDotAndDotDot, QDirIterator::Subdirectories);
    while (it.hasNext()) {
        const QFileInfo info = it.nextFileInfo();
        // Links to files are left out, so the archive holds only regular files.
        if (!info.isSymLink())
            files << info.filePath().mid(root.size());
    }
    // A link to a folder is not followed either: QDirIterator lists it as a link, not a folder.
    files.sort();
    // Any old archive is removed first. A folder with no files then gives false and leaves no
    // archive behind.
    QFile::remove(zipPath);
    if (files.isEmpty())
        return false;

    int code = 0;
    ZipHandle zip(zip_open(QFile::encodeName(zipPath).constData(), ZIP_CREATE | ZIP_TRUNCATE, &code));
    if (!zip)
        throw ArchiveError(QStringLiteral("Cannot create the archive \"%1\": %2").arg(zipPath, zipErrorText(code)));
    for (const QString &relative : files) {
        zip_source_t *source = zip_source_file(zip.get(), QFile::encodeName(root + relative).constData(), 0, 0);
        if (!source)
            throw ArchiveError(QStringLiteral("Cannot pack \"%1\": %2").arg(relative, archiveErrorText(zip.get())));
        const zip_int64_t index = zip_file_add(zip.get(), relative.toUtf8().constData(), source, ZIP_FL_ENC_UTF_8);
        // A failed zip_file_add leaves the source with the caller, so it is freed here. After a
        // successful add, the archive owns it.
        if (index < 0) {
            zip_source_free(source);
            throw ArchiveError(QStringLiteral("Cannot pack \"%1\": %2").arg(relative, archiveErrorText(zip.get())));
        }
        if (zip_set_file_compression(zip.get(), zip_uint64_t(index), ZIP_CM_DEFLATE, 0) != 0)
            throw ArchiveError(QStringLiteral("Cannot pack \"%1\": %2").arg(relative, archiveErrorText(zip.get())));
    }
    // The files are read and compressed here.
    if (zip_close(zip.get()) != 0) {
        // The reason is read before the file is removed, while the handle still holds the error.
        const QString reason = archiveErrorText(zip.get());
        QFile::remove(zipPath);
        throw ArchiveError(QStringLiteral("Cannot write the archive \"%1\": %2").arg(zipPath, reason));
    }
    // A successful zip_close has already freed the archive, so the handle must not discard it
    // again.
    zip.release();
    return QFileInfo::exists(zipPath);
}

int unpack(const QByteArray &archive, const QString &folder, qint64 limit)
{
    zip_error_t error;
    zip_error_init(&error);
    // The buffer is not copied (the free flag is 0). `archive` outlives the zip handle, because
    // both live in this call.
    zip_source_t *source = zip_source_buffer_create(archive.constData(), zip_uint64_t(archive.size()), 0, &error);
    if (!source) {
        const QString reason = QString::fromUtf8(zip_error_strerror(&error));
        zip_error_fini(&error);
        throw ArchiveError(QStringLiteral("Cannot read the archive: %1").arg(reason));
    }
    // ZIP_CHECKCONS makes the open check that the archive's directories agree, so some damage is
    // caught before any entry is read.
    ZipHandle zip(zip_open_from_source(source, ZIP_RDONLY | ZIP_CHECKCONS, &error));
    if (!zip) {
        // When the open fails the source still belongs to the caller, so it is freed here.
        zip_source_free(source);
        const QString reason = QString::fromUtf8(zip_error_strerror(&error));
        zip_error_fini(&error);
        throw ArchiveError(QStringLiteral("The archive is damaged: %1").arg(reason));
    }
    zip_error_fini(&error);

    const QString root = QDir::cleanPath(QDir(folder).absolutePath());
    if (!QDir().mkpath(root))
        throw ArchiveError(QStringLiteral("Cannot create the folder \"%1\".").arg(root));

    // Every entry is checked before anything is written.
    QList<Entry> entries;
    qint64 stated = 0;
    const zip_int64_t count = zip_get_num_entries(zip.get(), 0);
    for (zip_int64_t i = 0; i < count; ++i) {
        const auto index = zip_uint64_t(i);
        zip_stat_t stat;
        zip_stat_init(&stat);
        if (zip_stat_index(zip.get(), index, 0, &stat) != 0 || !(stat.valid & ZIP_STAT_NAME))
            throw ArchiveError(QStringLiteral("The archive is damaged: %1").arg(archiveErrorText(zip.get())));
        const QString name = QString::fromUtf8(stat.name);
        zip_uint8_t system = 0;
        zip_uint32_t attributes = 0;
        // On a Unix system the mode sits in the upper 16 bits of the external attributes. An entry
        // whose type is a link is refused.
        if (zip_file_get_external_attributes(zip.get(), index, 0, &system, &attributes) == 0 && system == ZIP_OPSYS_UNIX
            && ((attributes >> 16) & unixTypeMask) == unixSymlink)
            throw ArchiveError(QStringLiteral("The archive entry \"%1\" is a symbolic link and was refused.").arg(name), name);
        const QString relative = safeRelativePath(name);
        if (relative.isEmpty()) {
            // A name such as "./" cleans to nothing but only names the folder itself. "/" and
            // names containing ".." are still refused.
            if (name.endsWith(u'/') && !name.startsWith(u'/') && !name.contains(QLatin1String("..")))
                continue; // the folder itself
            throw ArchiveError(QStringLiteral("The archive entry \"%1\" leads outside the folder and was refused.").arg(name), name);
        }
        checkLocalPath(root, relative, name);
        if (name.endsWith(u'/') || name.endsWith(u'\\'))
            continue; // folders are made for the files in them
        // The stated sizes only give an early refusal; writeStaged counts the real bytes. The
        // unsigned test catches a size too large to fit in qint64.
        if (stat.valid & ZIP_STAT_SIZE) {
            stated += qint64(stat.size);
            if (stat.size > zip_uint64_t(limit) || stated > limit)
                throw ArchiveError(QStringLiteral("The archive unpacks to more than %1 bytes and was refused.").arg(limit));
        }
        // Only files are listed, so the count returned at the end leaves out folders.
        entries.append({index, relative, {}});
    }

    // A name that is a file in one entry and a folder in another cannot be unpacked whole.
    QSet<QString> filePaths;
    for (const Entry &entry : entries)
        filePaths.insert(entry.relative);
    for (const Entry &entry : entries) {
        // Each prefix ending before a slash is tested. For example, "a/b/c" tests "a" and then
        // "a/b".
        for (qsizetype slash = entry.relative.indexOf(u'/'); slash > 0; slash = entry.relative.indexOf(u'/', slash + 1)) {
            if (filePaths.contains(entry.relative.left(slash)))
                throw ArchiveError(QStringLiteral("The archive entry \"%1\" lies below \"%2\", which the archive holds as a "
                                                  "file; it was refused.")
                                       .arg(entry.relative, entry.relative.left(slash)));
        }
    }

    // Unpacked into a private folder first, so a damaged or oversized entry stops before any
    // file of the folder is touched.
    QTemporaryDir staging(PrivateTemp::folder() + QStringLiteral("unpack-XXXXXX"));
    if (!staging.isValid())
        throw ArchiveError(QStringLiteral("Cannot unpack the archive: %1").arg(staging.errorString()));
    const QString stagingFolder = withSlash(staging.path());
    qint64 total = 0;
    // All entries are staged before the folder is touched, so a damaged entry or one past the
    // limit throws while the folder is still unchanged.
    for (Entry &entry : entries)
        writeStaged(zip.get(), entry, stagingFolder, limit, total);

    // The folder is changed all or nothing: the entries go into a copy of it, which then takes
    // its place. A full disk or a killed program leaves the folder as it was.
    QString failedEntry;
    QString failure;
    // The callback receives the path of the copy. It records the entry that failed so the thrown
    // error can name it.
    const bool replaced = replaceFolderWhole(root, [&](const QString &copy, QString *why) {
        for (const Entry &entry : entries) {
            if (!install(entry, copy, why)) {
                failedEntry = entry.relative;
                return false;
            }
        }
        return true;
    }, &failure);
    if (!replaced)
        throw ArchiveError(failure, failedEntry);
    return int(entries.size());
}

} // namespace FolderArchive
