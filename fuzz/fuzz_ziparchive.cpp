// Folder archives (ZIP) read back from the database: any bytes unpack or are refused with a
// reason. Nothing is ever written outside the folder, no link is made, a refused archive
// writes nothing, the staging files are gone afterwards, and an unpacked archive leaves
// exactly its entries' contents (the last entry of a name wins) within the size limit.
#include "fuzzsupport.h"
#include "reports/folderarchive.h"

#include <QDirIterator>
#include <QHash>
#include <zip.h>

#include <cstdlib>

namespace {

constexpr qint64 limit = 64 * 1024;

struct Scratch
{
    QString root;
    QString folder;  // unpacked into
    QString outside; // beside it: must stay empty
    QString temp;    // the staging folders go here
    Scratch()
    {
        const QString base = QFileInfo(QStringLiteral("/dev/shm")).isWritable() ? QStringLiteral("/dev/shm")
                                                                                 : QDir::tempPath();
        root = base + QStringLiteral("/kxfuzz-zip-%1").arg(::getpid());
        folder = root + QStringLiteral("/folder");
        outside = root + QStringLiteral("/outside");
        temp = root + QStringLiteral("/temp");
        QDir(root).removeRecursively();
        FUZZ_REQUIRE(QDir().mkpath(folder) && QDir().mkpath(outside) && QDir().mkpath(temp));
        ::setenv("TMPDIR", QFile::encodeName(temp).constData(), 1);
    }
};

// Every file below `folder` by its relative path; links are reported as such.
QHash<QString, QByteArray> filesIn(const QString &folder, bool *link)
{
    QHash<QString, QByteArray> files;
    QDirIterator it(folder, QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot,
                    QDirIterator::Subdirectories);
    while (it.hasNext()) {
        const QFileInfo info = it.nextFileInfo();
        if (info.isSymLink())
            *link = true;
        else if (info.isFile()) {
            QFile f(info.filePath());
            FUZZ_REQUIRE(f.open(QIODevice::ReadOnly));
            files.insert(info.filePath().mid(folder.size() + 1), f.readAll());
        }
    }
    return files;
}

bool isEmptyFolder(const QString &path)
{
    return QDir(path).isEmpty(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot);
}

// The entries' contents as the archive holds them, by their path in the folder.
QHash<QString, QByteArray> expectedFiles(const QByteArray &archive)
{
    QHash<QString, QByteArray> files;
    zip_error_t error;
    zip_error_init(&error);
    zip_source_t *source = zip_source_buffer_create(archive.constData(), zip_uint64_t(archive.size()), 0, &error);
    FUZZ_REQUIRE(source);
    zip_t *zip = zip_open_from_source(source, ZIP_RDONLY | ZIP_CHECKCONS, &error);
    FUZZ_REQUIRE(zip);
    const zip_int64_t count = zip_get_num_entries(zip, 0);
    for (zip_int64_t i = 0; i < count; ++i) {
        const QString name = QString::fromUtf8(zip_get_name(zip, zip_uint64_t(i), 0));
        if (name.endsWith(u'/') || name.endsWith(u'\\'))
            continue;
        zip_file_t *file = zip_fopen_index(zip, zip_uint64_t(i), 0);
        FUZZ_REQUIRE(file);
        QByteArray content;
        char block[4096];
        zip_int64_t read;
        while ((read = zip_fread(file, block, sizeof block)) > 0)
            content.append(block, read);
        FUZZ_REQUIRE(read == 0);
        zip_fclose(file);
        files.insert(FolderArchive::safeRelativePath(name), content);
    }
    zip_discard(zip);
    zip_error_fini(&error);
    return files;
}

void checkRelative(const QString &name)
{
    const QString relative = FolderArchive::safeRelativePath(name);
    FUZZ_REQUIRE(!relative.startsWith(u'/') && !relative.contains(u'\\') && !relative.endsWith(u'/'));
    FUZZ_REQUIRE(!(relative.size() >= 2 && relative.at(1) == u':'));
    for (const QString &part : relative.split(u'/'))
        FUZZ_REQUIRE(relative.isEmpty() || (!part.isEmpty() && part != QLatin1String("..") && part != QLatin1String(".")));
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    static const Scratch scratch;
    const QByteArray archive = bytes(data, size);
    checkRelative(QString::fromUtf8(archive.left(300)));

    int written = -1;
    try {
        written = FolderArchive::unpack(archive, scratch.folder, limit);
    } catch (const ArchiveError &e) {
        FUZZ_REQUIRE(!e.message().isEmpty());
    }
    bool link = false;
    const QHash<QString, QByteArray> files = filesIn(scratch.folder, &link);
    FUZZ_REQUIRE(!link);
    FUZZ_REQUIRE(isEmptyFolder(scratch.outside));
    FUZZ_REQUIRE(isEmptyFolder(scratch.temp));
    const QStringList top = QDir(scratch.root).entryList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot);
    FUZZ_REQUIRE(top == (QStringList{QStringLiteral("folder"), QStringLiteral("outside"), QStringLiteral("temp")}));
    if (written < 0) {
        FUZZ_REQUIRE(files.isEmpty()); // a refused archive writes nothing
    } else {
        const QHash<QString, QByteArray> expected = expectedFiles(archive);
        FUZZ_REQUIRE(files == expected);
        FUZZ_REQUIRE(written >= files.size());
        qint64 total = 0;
        for (const QByteArray &content : files)
            total += content.size();
        FUZZ_REQUIRE(total <= limit);
        for (const QString &name : files.keys())
            checkRelative(name);
    }
    QDir(scratch.folder).removeRecursively();
    FUZZ_REQUIRE(QDir().mkpath(scratch.folder));
    return 0;
}
