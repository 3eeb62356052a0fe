/*
 * Checks that each file writer, and the folder restore, leaves the previous file or folder whole
 * when the process dies just before the new content would take its place. Each case first writes a
 * known old target, then runs one writer in a forked child whose before-replace hook sends the
 * child SIGKILL. The parent waits, confirms the child died by that signal, and compares the target
 * with the old bytes. initTestCase prepares one database with a device and a stored attachment for
 * the writers that read from it. The folder cases also check that the next run clears or puts back
 * what a killed run left beside the folder.
 */
#include "attachments/attachmentstore.h"
#include "base/exportfile.h"
#include "base/fileutils.h"
#include "base/gridlayout.h"
#include "base/inifile.h"
#include "base/languagefile.h"
#include "devices/devicelistexport.h"
#include "devices/labelfile.h"
#include "devices/valuetext.h"
#include "reports/documentexport.h"
#include "reports/folderarchive.h"
#include "reports/ui/pageexport.h"
#include "support/enginefixture.h"
#include "support/ziparchives.h"

#include <QApplication>
#include <QDir>
#include <QTemporaryDir>
#include <QtTest>

#include <csignal>
#include <sys/wait.h>
#include <unistd.h>

// Every writer of the program is stopped by kill -9 after its new file is written and before
// it takes the old one's place: the old file (or folder) must be there, whole.
class TestFileWriters : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase();
    void killedBeforeTheRenameKeepsTheOldFile_data();
    void killedBeforeTheRenameKeepsTheOldFile();
    void killedFolderRestoreKeepsTheOldFolder();
    void folderCaughtBetweenTheRenamesIsPutBack();

private:
    // Built once in initTestCase and shared by every case; writer lambdas reach it by reference
    // and call bootstrap before they use the database.
    std::unique_ptr<EngineCase> m_engine;
    // Identifier the attachment store returned for the stored file; initTestCase requires it to be
    // positive before any save-as case runs.
    qint64 m_attachment = 0;
};

namespace {
// The 20 bytes every target starts with; after a kill the target must still equal them exactly, so
// a partly replaced file fails the comparison.
const QByteArray oldContent = "the old file, whole\n";

// Returns an empty array when the file cannot be opened, so a missing target never compares equal
// to the non-empty oldContent.
QByteArray fileBytes(const QString &path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

// True only when the open succeeds and write reports every byte, e.g. 20 for oldContent; a short
// write counts as failure.
bool writeBytes(const QString &path, const QByteArray &bytes)
{
    QFile f(path);
    return f.open(QIODevice::WriteOnly | QIODevice::Truncate) && f.write(bytes) == bytes.size();
}

// One page with a single text primitive holding non-ASCII characters, so each document writer has
// real content to encode before it reaches the hook.
PageModel smallReport()
{
    PageModel model;
    model.title = QStringLiteral("soupis.fr3");
    ReportPage page;
    PagePrimitive text;
    text.rect = QRectF(10, 10, 100, 8);
    text.text = QStringLiteral("Čerpadlo č. 1");
    text.lines = QStringList{text.text};
    text.lineHeight = 5;
    page.items << text;
    model.pages << page;
    return model;
}

// Runs `write` in a child process that is killed (SIGKILL) where the writer is about to put
// its file in place. True when the child died there; `said` tells otherwise.
bool killedBeforeReplacing(const std::function<bool()> &write, QString *said)
{
    // Flushes stdio buffers before fork; otherwise output still pending in the parent would be
    // written twice, once by each process.
    std::fflush(nullptr);
    const pid_t child = ::fork();
    if (child == 0) {
        // The hook is set only in the child, and SIGKILL cannot be caught, so nothing after the
        // hook runs there: no rename and no cleanup.
        setBeforeReplaceHook([](const QString &) { ::raise(SIGKILL); });
        // Exit codes tell the parent how the writer ended without reaching the hook: 2 it returned
        // true, 3 it returned false, 4 it threw. _exit skips the atexit handlers and static
        // destructors the child inherited.
        bool written = false;
        try {
            written = write();
        } catch (...) {
            ::_exit(4);
        }
        ::_exit(written ? 2 : 3);
    }
    // Blocks until the child ends; only a death by SIGKILL counts as reaching the replace point.
    int status = 0;
    ::waitpid(child, &status, 0);
    if (WIFSIGNALED(status) && WTERMSIG(status) == SIGKILL)
        return true;
    *said = QStringLiteral("the writer ended by itself (%1) instead of reaching the rename")
                .arg(WIFEXITED(status) ? WEXITSTATUS(status) : -1);
    // The message carries the exit code, or -1 when the child died from a signal other than
    // SIGKILL.
    return false;
}
} // namespace

void TestFileWriters::initTestCase()
{
    // Adds one device row; the attachment and the label writer below refer to device number 1.
    m_engine = std::make_unique<EngineCase>(QStringLiteral("sqlite"));
    m_engine->db.execute(QStringLiteral("insert into devices(devicename, note) values('Čerpadlo', 'poznámka')"));
    // The temporary folder and its file are removed when this function returns, so later save-as
    // cases rely only on what add stored.
    QTemporaryDir dir;
    const QString file = dir.filePath(QStringLiteral("návod.txt"));
    QVERIFY(writeBytes(file, "stored attachment"));
    m_attachment = AttachmentStore::of(m_engine->db).add(AttachmentBinding::Device, 1, file);
    QVERIFY(m_attachment > 0);
    // The children open their own connection.
    m_engine->db.close();
}

// Every row name must be a key of the writers map in the test, because std::map::at throws on an
// unknown key.
void TestFileWriters::killedBeforeTheRenameKeepsTheOldFile_data()
{
    QTest::addColumn<QString>("writer");
    for (const char *writer : {"settings", "language file", "grid layout", "label file", "csv export", "xml export",
                               "docx", "xlsx", "html", "rtf", "odt", "pdf", "attachment save-as", "program backup",
                               "file copy"})
        QTest::newRow(writer) << QString::fromLatin1(writer);
}

void TestFileWriters::killedBeforeTheRenameKeepsTheOldFile()
{
    QFETCH(QString, writer);
    QTemporaryDir dir;
    const QString target = dir.filePath(QStringLiteral("target"));
    QVERIFY(writeBytes(target, oldContent));
    // The 100000-byte source is read only by the two copy writers; all other writers build their
    // content themselves.
    const QString source = dir.filePath(QStringLiteral("source"));
    QVERIFY(writeBytes(source, QByteArray(100000, 'n')));
    // Copied to locals so the lambdas can capture them by reference; they stay alive until the
    // child calls the chosen lambda.
    EngineCase &engine = *m_engine;
    const qint64 attachment = m_attachment;
    // Each callable runs only inside the child and returns true when its writer reports success;
    // the database writers call bootstrap first because initTestCase closed the connection.
    const std::map<QString, std::function<bool()>> writers{
        {QStringLiteral("settings"), [&] {
             IniFile ini;
             ini.writeString(QStringLiteral("setup"), QStringLiteral("key"), QStringLiteral("new"));
             return ini.save(target);
         }},
        {QStringLiteral("language file"), [&] {
             LanguageFile language;
             language.name = QStringLiteral("English");
             language.code = QStringLiteral("en");
             language.messages.insert(0, QStringLiteral("error"));
             return language.write(target);
         }},
        {QStringLiteral("grid layout"), [&] {
             GridLayout layout;
             layout.columns << GridLayout::Column{QStringLiteral("devicename"), 120, true};
             return GridLayoutStore(target, QStringLiteral("TForm1"), QStringLiteral("kxgrid")).save(layout);
         }},
        {QStringLiteral("label file"), [&] {
             LabelFile labels(QStringLiteral("Firma"));
             labels.addDevice({1, QStringLiteral("Čerpadlo")});
             return labels.write(target);
         }},
        {QStringLiteral("csv export"), [&] {
             return engine.bootstrap()
                 && DeviceListExport::writeCsv(engine.db, "select * from devices",
                                               {{QStringLiteral("devicename"), QStringLiteral("název")}}, ValueText(), target)
                        .result == DeviceListExport::Outcome::Result::Written;
         }},
        {QStringLiteral("xml export"), [&] {
             return engine.bootstrap()
                 && DeviceListExport::writeXml(engine.db, "select * from devices", ValueText(), target).result
                 == DeviceListExport::Outcome::Result::Written;
         }},
        {QStringLiteral("docx"), [&] { return DocumentExport::writeDocx(smallReport(), target, nullptr); }},
        {QStringLiteral("xlsx"), [&] { return DocumentExport::writeXlsx(smallReport(), target, nullptr); }},
        {QStringLiteral("html"), [&] { return DocumentExport::writeHtml(smallReport(), target, nullptr); }},
        {QStringLiteral("rtf"), [&] { return DocumentExport::writeRtf(smallReport(), target, nullptr); }},
        {QStringLiteral("odt"), [&] { return PageExport::writeOdt(smallReport(), target, nullptr); }},
        {QStringLiteral("pdf"), [&] { return PageExport::writePdf(smallReport(), target, nullptr); }},
        {QStringLiteral("attachment save-as"), [&] {
             // saveContentAs sets this flag, but the case ignores it; it only needs the call to
             // reach the replace hook.
             bool gone = false;
             return engine.bootstrap()
                 && AttachmentStore::of(engine.db).saveContentAs(AttachmentBinding::Device, 1, attachment, target, nullptr,
                                                                 &gone);
         }},
        {QStringLiteral("program backup"), [&] { return CopyFileBlocks(source, target); }},
        {QStringLiteral("file copy"), [&] { return copyFileWhole(source, target); }},
    };
    QString said;
    // On failure the message says whether the writer returned, threw or died by another signal
    // before the hook.
    QVERIFY2(killedBeforeReplacing(writers.at(writer), &said), qPrintable(said));
    QCOMPARE(fileBytes(target), oldContent);
}

// Killed after the archive's files went into the copy beside the folder: the folder is the old
// one, and the next restore first clears what the killed one left beside it.
void TestFileWriters::killedFolderRestoreKeepsTheOldFolder()
{
    QTemporaryDir dir;
    const QString folder = dir.filePath(QStringLiteral("setup"));
    QVERIFY(QDir().mkpath(folder));
    QVERIFY(writeBytes(folder + QStringLiteral("/kx.ini"), oldContent));
    // Two entries, one inside a subfolder, so a finished restore would add a folder that the old
    // one lacks.
    const QByteArray archive = ZipArchives::bytes({{"kx.ini", "new settings"}, {"filtry/cs.txt", "new filter"}});
    QString said;
    // unpack returns the number of entries written; the kill is expected before it returns at all.
    QVERIFY2(killedBeforeReplacing([&] { return FolderArchive::unpack(archive, folder) > 0; }, &said), qPrintable(said));
    // Only the old file is left; the subfolder from the archive never appears in the real folder.
    QCOMPARE(QDir(folder).entryList(QDir::AllEntries | QDir::NoDotAndDotDot), QStringList{QStringLiteral("kx.ini")});
    QCOMPARE(fileBytes(folder + QStringLiteral("/kx.ini")), oldContent);

    // The hook was never set in this process, so unpack runs to the end and returns 2, one for
    // each archive entry.
    QCOMPARE(FolderArchive::unpack(archive, folder), 2);
    QCOMPARE(fileBytes(folder + QStringLiteral("/kx.ini")), QByteArray("new settings"));
    QCOMPARE(fileBytes(folder + QStringLiteral("/filtry/cs.txt")), QByteArray("new filter"));
    // Hidden entries are listed too, so any dot-named work folder left beside setup would show up;
    // only setup may remain.
    QCOMPARE(QDir(dir.path()).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot),
             QStringList{QStringLiteral("setup")});
}

// On a file system without an atomic exchange the folder is moved aside and the copy moved in:
// a kill between the two leaves no folder, and the next start puts the old one back.
void TestFileWriters::folderCaughtBetweenTheRenamesIsPutBack()
{
    QTemporaryDir dir;
    const QString folder = dir.filePath(QStringLiteral("reports"));
    // Lays out by hand what a kill between the two renames leaves: no reports folder, the old tree
    // in a hidden old-named folder, and an empty new-named folder with the same suffix.
    QVERIFY(QDir().mkpath(dir.filePath(QStringLiteral(".reports.kxold-AbC123/cs"))));
    QVERIFY(writeBytes(dir.filePath(QStringLiteral(".reports.kxold-AbC123/cs/servis.fr3")), oldContent));
    QVERIFY(QDir().mkpath(dir.filePath(QStringLiteral(".reports.kxnew-AbC123"))));
    // Called with the path of the folder that is missing; it must move the old tree back and
    // remove both hidden folders.
    clearFolderReplaceLeftovers(folder);
    QCOMPARE(fileBytes(folder + QStringLiteral("/cs/servis.fr3")), oldContent);
    QCOMPARE(QDir(dir.path()).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot),
             QStringList{QStringLiteral("reports")});
}

// Supplies main and the application object the test class runs under.
QTEST_MAIN(TestFileWriters)
#include "tst_filewriters.moc"
