/*
 * Tests FolderArchive's pack and unpack against real zip files read with libzip. snapshot records
 * every file below a folder with its bytes, so a test can compare a whole tree before and after an
 * unpack. The cases check that packing stores relative Deflate entries without following links,
 * that unpacking overwrites named files and keeps the rest, and that packing nothing writes no
 * archive and removes an older one. They also check that each refused archive leaves every file as
 * it was, and that bytes which are not a zip throw.
 */
#include "reports/folderarchive.h"
#include "support/ziparchives.h"

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QMap>
#include <QTemporaryDir>
#include <QtTest>

#include <zip.h>

namespace {

bool writeFile(const QString &path, const QByteArray &bytes)
{
    QDir().mkpath(QFileInfo(path).absolutePath());
    QFile f(path);
    return f.open(QIODevice::WriteOnly) && f.write(bytes) == bytes.size();
}

QByteArray readFile(const QString &path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

// Every file below `folder` by relative path, with its content.
QMap<QString, QByteArray> snapshot(const QString &folder)
{
    QMap<QString, QByteArray> files;
    // Hidden and system files are included so that nothing unpacked under an unusual name slips
    // past the comparison; keys are relative to folder.
    QDirIterator it(folder, QDir::Files | QDir::Hidden | QDir::System, QDirIterator::Subdirectories);
    while (it.hasNext()) {
        const QString path = it.next();
        files.insert(QDir(folder).relativeFilePath(path), readFile(path));
    }
    return files;
}

} // namespace

class TestFolderArchive : public QObject
{
    Q_OBJECT
private slots:
    void packsRelativePathsAndUnpacksBesideLocalFiles()
    {
        QTemporaryDir work;
        const QString source = work.filePath(QStringLiteral("source"));
        // A long entry ending in a marker, so a truncated unpack shows in the comparison.
        const QByteArray template1 = QByteArray(20000, 'x') + "end";
        QVERIFY(writeFile(source + QStringLiteral("/cs/servis.fr3"), template1));
        QVERIFY(writeFile(source + QStringLiteral("/cs/reviews/reviews.txt"), "revize;r.fr3\n"));
        QVERIFY(writeFile(source + QStringLiteral("/kx.ini"), "[setup]\nnewverchb=0\n"));
        // A link inside the source to its own parent; following it would pull the whole work
        // folder into the archive.
        QVERIFY(QFile::link(work.path(), source + QStringLiteral("/outside")));

        const QString zipPath = work.filePath(QStringLiteral("reports.zip"));
        QVERIFY(FolderArchive::pack(source, zipPath));

        // A standard archive: relative names, Deflate, and the link is not followed.
        int code = 0;
        zip_t *zip = zip_open(QFile::encodeName(zipPath).constData(), ZIP_RDONLY, &code);
        QVERIFY(zip);
        QStringList names;
        for (zip_int64_t i = 0; i < zip_get_num_entries(zip, 0); ++i) {
            zip_stat_t stat;
            QCOMPARE(zip_stat_index(zip, zip_uint64_t(i), 0, &stat), 0);
            names << QString::fromUtf8(stat.name);
            QCOMPARE(int(stat.comp_method), int(ZIP_CM_DEFLATE));
        }
        zip_discard(zip);
        names.sort();
        QCOMPARE(names, (QStringList{QStringLiteral("cs/reviews/reviews.txt"), QStringLiteral("cs/servis.fr3"),
                                     QStringLiteral("kx.ini")}));

        const QString target = work.filePath(QStringLiteral("target"));
        QVERIFY(writeFile(target + QStringLiteral("/cs/servis.fr3"), "older"));
        QVERIFY(writeFile(target + QStringLiteral("/cs/jen-zde.fr3"), "local only"));
        // unpack returns the number of files written, here the three entries; jen-zde.fr3 stays
        // beside them, making four files.
        QCOMPARE(FolderArchive::unpack(readFile(zipPath), target), 3);
        const auto files = snapshot(target);
        QCOMPARE(files.value(QStringLiteral("cs/servis.fr3")), template1);
        QCOMPARE(files.value(QStringLiteral("cs/reviews/reviews.txt")), QByteArray("revize;r.fr3\n"));
        QCOMPARE(files.value(QStringLiteral("cs/jen-zde.fr3")), QByteArray("local only"));
        QCOMPARE(files.size(), 4);
    }

    void nothingToPackWritesNoArchive()
    {
        QTemporaryDir work;
        const QString zipPath = work.filePath(QStringLiteral("setup.zip"));
        QVERIFY(writeFile(zipPath, "an older archive"));
        // Both a missing folder and one holding only empty subfolders count as nothing to pack;
        // pack returns false, and the older archive at zipPath is gone afterwards.
        QVERIFY(!FolderArchive::pack(work.filePath(QStringLiteral("missing")), zipPath));
        QVERIFY(QDir().mkpath(work.filePath(QStringLiteral("empty/sub"))));
        QVERIFY(!FolderArchive::pack(work.filePath(QStringLiteral("empty")), zipPath));
        QVERIFY(!QFile::exists(zipPath));
    }

    void refusedArchivesLeaveTheFolderUnchanged_data()
    {
        // Each row gives the entry names, whether the second entry is a symbolic link, and the
        // second entry's size.
        QTest::addColumn<QList<QByteArray>>("names");
        QTest::addColumn<bool>("symlink");
        QTest::addColumn<int>("size");
        // Every archive starts with a harmless entry, which must not be written either;
        // "@" stands for the absolute path of a folder outside.
        QTest::newRow("parent") << QList<QByteArray>{"a.txt", "../evil.txt"} << false << 10;
        QTest::newRow("parent deeper") << QList<QByteArray>{"a.txt", "cs/../../evil.txt"} << false << 10;
        QTest::newRow("parent backslash") << QList<QByteArray>{"a.txt", "cs\\..\\..\\evil.txt"} << false << 10;
        QTest::newRow("absolute") << QList<QByteArray>{"a.txt", "@/evil.txt"} << false << 10;
        QTest::newRow("drive") << QList<QByteArray>{"a.txt", "C:/evil.txt"} << false << 10;
        QTest::newRow("drive after a dot") << QList<QByteArray>{"a.txt", ".\\C:\\evil.txt"} << false << 10;
        QTest::newRow("symbolic link") << QList<QByteArray>{"a.txt", "link"} << true << 10;
        // out is the link the test creates inside the target, pointing at the outside folder.
        QTest::newRow("through a local link") << QList<QByteArray>{"a.txt", "out/evil.txt"} << false << 10;
        // 300000 bytes is over the 100000 limit passed to unpack below.
        QTest::newRow("too large") << QList<QByteArray>{"a.txt", "big.bin"} << false << 300000;
        // Found before anything is written, not when the first file is already replaced.
        QTest::newRow("below a local file") << QList<QByteArray>{"a.txt", "a.txt/evil.txt"} << false << 10;
        QTest::newRow("below a file of the archive") << QList<QByteArray>{"new", "new/evil.txt"} << false << 10;
    }
    void refusedArchivesLeaveTheFolderUnchanged()
    {
        QFETCH(QList<QByteArray>, names);
        QFETCH(bool, symlink);
        QFETCH(int, size);
        QTemporaryDir work;
        const QString folder = work.filePath(QStringLiteral("reports/inner"));
        const QString outside = work.filePath(QStringLiteral("outside"));
        QVERIFY(writeFile(folder + QStringLiteral("/a.txt"), "kept"));
        QVERIFY(QDir().mkpath(outside));
        QVERIFY(QFile::link(outside, folder + QStringLiteral("/out")));
        const auto before = snapshot(work.path());

        // The second entry is the one to be refused; for a link entry, its data is the outside
        // path as the link target.
        QByteArray hostile = names.at(1);
        hostile.replace("@", outside.toUtf8());
        QList<ZipArchives::Entry> entries{{names.at(0), "replaced"}, {hostile, QByteArray(size, '\0'), symlink}};
        if (symlink)
            entries[1].data = outside.toUtf8();
        const QByteArray archive = ZipArchives::bytes(entries);
        // Building the archive in memory must not touch the work folder, so the baseline still
        // holds.
        QVERIFY(!archive.isEmpty());
        const auto withoutArchive = snapshot(work.path());
        QCOMPARE(withoutArchive, before);

        // Refused for the hostile entry (or the size), not for something else.
        QString reason;
        try {
            // On refusal the message must name the hostile entry, or for the oversized row the
            // limit, which shows the refusal came from the expected check.
            FolderArchive::unpack(archive, folder, 100000);
        } catch (const ArchiveError &e) {
            reason = e.message();
        }
        QVERIFY2(reason.contains(QString::fromUtf8(hostile)) || (size > 100000 && reason.contains(QLatin1String("100000"))),
                 qPrintable(reason));
        // The whole tree, with a.txt still "kept", is unchanged, so the harmless first entry was
        // not written either.
        QCOMPARE(snapshot(work.path()), before);
    }

    void damagedArchiveIsAnError()
    {
        QTemporaryDir work;
        // Bytes that are not a zip throw ArchiveError instead of returning a count of zero.
        QVERIFY_THROWS_EXCEPTION(ArchiveError, FolderArchive::unpack("not a zip file", work.path()));
    }
};

QTEST_GUILESS_MAIN(TestFolderArchive)
#include "tst_folderarchive.moc"
