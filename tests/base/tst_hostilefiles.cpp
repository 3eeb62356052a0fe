/*
 * Checks that the program's file readers and writers look at what a path really is before using
 * it, and that a few neighbouring helpers keep their promises. The helper make builds one kind of
 * target per call in a temporary folder: nothing, a regular file, a FIFO, a folder, a character
 * device, a sparse file at or just over smallFileLimit, or a procfs file that states size 0. The
 * data-driven readers and writers tests then call readRegularFile, IniFile, FilterFile,
 * LanguageFile and writeFileWhole on that path. The remaining tests check the dash name for
 * standard output, XML escaping, the language file round trip, an empty --home and how
 * ConsolePrompter handles questions.
 */
#include "app/commandline.h"
#include "base/consoleprompter.h"
#include "base/exportfile.h"
#include "base/fileutils.h"
#include "base/inifile.h"
#include "base/languagefile.h"
#include "base/lexicon.h"
#include "base/messagenumbers.h"
#include "devices/filterfile.h"
#include "devices/xmlexport.h"

#include <QElapsedTimer>
#include <QtTest>

#include <fcntl.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <unistd.h>

// Files are what they claim to be: the readers take only regular files of a sane size and
// never wait on a FIFO, the writers never write into a device or a pipe, the XML export
// writes only what XML can hold, and a language file that reads can be written back.
class TestHostileFiles : public QObject
{
    Q_OBJECT

private slots:
    void readsOnlyRegularFilesOfSaneSize_data();
    void readsOnlyRegularFilesOfSaneSize();
    void readersGiveUpOnAFifoAtOnce();
    void writersRefuseWhatIsNoRegularFile_data();
    void writersRefuseWhatIsNoRegularFile();
    void dashWritesToStandardOutput();
    void xmlHoldsOnlyWhatXmlCan_data();
    void xmlHoldsOnlyWhatXmlCan();
    void languageFileRoundTrip_data();
    void languageFileRoundTrip();
    void emptyHomeIsAnError_data();
    void emptyHomeIsAnError();
    void headlessQuestionsAreNoErrorLines();
};

namespace {
// Rows of the data tables carry a Target as an int, and each test turns it back with Target(kind).
enum class Target { Missing, Regular, Fifo, Folder, Device, JustTooLarge, AtLimit, StatesNoSize };

// Makes `kind` at `path`; empty when the system does not let the test make it.
QString make(const QTemporaryDir &dir, Target kind)
{
    // Handled before the temporary folder is used, so nothing is made for this kind; without /proc
    // the empty result makes the caller skip the row.
    if (kind == Target::StatesNoSize) // a regular file whose stated size is 0, yet it holds text
        return QFileInfo::exists(QStringLiteral("/proc/self/cmdline")) ? QStringLiteral("/proc/self/cmdline") : QString();
    // Every other kind is made under the one name "target", so a test can look for this exact path
    // in an error text.
    const QString path = dir.filePath(QStringLiteral("target"));
    QFile file(path);
    switch (kind) {
    case Target::Missing:
    // This case can never be reached, since StatesNoSize returns above; for Missing nothing is
    // made and the path names an absent file.
    case Target::StatesNoSize:
        break;
    case Target::Regular:
        // A small, non-empty text with CR LF line ends, since the read test also requires that the
        // data it reads is not empty.
        file.open(QIODevice::WriteOnly);
        file.write("[setup]\r\nkey=1\r\n");
        break;
    // Opening a FIFO for reading blocks until some writer opens it, which is the wait the readers
    // must avoid.
    case Target::Fifo:
        ::mkfifo(QFile::encodeName(path).constData(), 0600);
        break;
    case Target::Folder:
        // Leaves a directory where the file would be.
        QDir().mkpath(path);
        break;
    // Making a device node usually needs privileges; when mknod fails the empty result makes the
    // row skip.
    case Target::Device:
        // A character device like /dev/null, made here so nothing outside the test is at risk.
        if (::mknod(QFile::encodeName(path).constData(), S_IFCHR | 0600, makedev(1, 3)) != 0)
            return QString();
        break;
    case Target::JustTooLarge:
    case Target::AtLimit:
        // Sparse: the size is what counts, not the disk it takes.
        file.open(QIODevice::WriteOnly);
        // On a freshly opened file, resize only extends it. With limit L, AtLimit gives exactly L
        // bytes and must be accepted, while JustTooLarge gives L + 1 and must be refused.
        file.resize(smallFileLimit + (kind == Target::JustTooLarge ? 1 : 0));
        break;
    }
    // Returned for Missing too, so callers get a path that does not exist.
    return path;
}
} // namespace

// read says whether readRegularFile succeeds, and missing says whether it flags the file as
// absent. Only the Missing row sets that flag; FIFO, folder and device are refused without it.
void TestHostileFiles::readsOnlyRegularFilesOfSaneSize_data()
{
    QTest::addColumn<int>("kind");
    QTest::addColumn<bool>("read");
    QTest::addColumn<bool>("missing");
    QTest::newRow("regular") << int(Target::Regular) << true << false;
    QTest::newRow("at the limit") << int(Target::AtLimit) << true << false;
    QTest::newRow("one byte over") << int(Target::JustTooLarge) << false << false;
    // procfs states size 0 for this file, yet it holds text, so the reader must read to the end
    // instead of trusting the stated size.
    QTest::newRow("states no size") << int(Target::StatesNoSize) << true << false;
    QTest::newRow("missing") << int(Target::Missing) << false << true;
    QTest::newRow("fifo") << int(Target::Fifo) << false << false;
    QTest::newRow("folder") << int(Target::Folder) << false << false;
    QTest::newRow("device") << int(Target::Device) << false << false;
}

void TestHostileFiles::readsOnlyRegularFilesOfSaneSize()
{
    QFETCH(int, kind);
    QFETCH(bool, read);
    QFETCH(bool, missing);
    QTemporaryDir dir;
    const QString path = make(dir, Target(kind));
    if (path.isEmpty())
        QSKIP("the system does not let the test make this file");
    QByteArray data;
    QString error;
    // Starts as the opposite of the expected value, so the comparison below proves that the reader
    // really set the flag.
    bool wasMissing = !missing;
    // The limit passed here is the one make used for the sparse rows, so they land exactly on or
    // one byte past it.
    QCOMPARE(readRegularFile(path, &data, &error, smallFileLimit, &wasMissing), read);
    QCOMPARE(wasMissing, missing);
    if (read) {
        // Every byte, whatever size the file stated.
        QFile again(path);
        // A second, independent read with readAll gives the full contents to compare against.
        QVERIFY(again.open(QIODevice::ReadOnly));
        const QByteArray whole = again.readAll();
        QCOMPARE(data, whole);
        QVERIFY(!data.isEmpty());
    }
    // A refused read leaves no partial data, and its error text names the path.
    if (!read) {
        QVERIFY(data.isEmpty());
        QVERIFY2(error.contains(path), qPrintable(error)); // says which file
    }
}

// A FIFO in the place of a settings, filter, language or data-link file: each reader returns
// at once instead of waiting for a writer that never comes.
void TestHostileFiles::readersGiveUpOnAFifoAtOnce()
{
    QTemporaryDir dir;
    const QString fifo = make(dir, Target::Fifo);
    // One timer covers all three readers, so the two-second bound holds for them together.
    QElapsedTimer timer;
    timer.start();
    IniFile ini;
    QString error;
    QVERIFY(!ini.load(fifo, IniFile::Encoding::Utf8, &error));
    QVERIFY(error.contains(QLatin1String("not a regular file")));
    // FilterFile does not report errors; a FIFO must simply yield no entries, without blocking.
    QVERIFY(FilterFile(fifo).entries().isEmpty());
    LanguageFile language;
    QVERIFY(!LanguageFile::read(fifo, &language, &error));
    QVERIFY(timer.elapsed() < 2000);
    // A missing settings file is still an empty one.
    QVERIFY(ini.load(dir.filePath(QStringLiteral("none.ini"))));
}

// Both a path that does not yet exist and an existing regular file may be written; the other kinds
// must be refused.
void TestHostileFiles::writersRefuseWhatIsNoRegularFile_data()
{
    QTest::addColumn<int>("kind");
    QTest::addColumn<bool>("written");
    QTest::newRow("new") << int(Target::Missing) << true;
    QTest::newRow("regular") << int(Target::Regular) << true;
    QTest::newRow("fifo") << int(Target::Fifo) << false;
    QTest::newRow("folder") << int(Target::Folder) << false;
    QTest::newRow("device") << int(Target::Device) << false;
}

void TestHostileFiles::writersRefuseWhatIsNoRegularFile()
{
    QFETCH(int, kind);
    QFETCH(bool, written);
    QTemporaryDir dir;
    const QString path = make(dir, Target(kind));
    if (path.isEmpty())
        QSKIP("the system does not let the test make this file");
    QString error;
    bool called = false;
    // writeFileWhole hands the open device to the callback. called shows whether it got that far,
    // and must match written, so a refusal happens before anything is opened for writing.
    QCOMPARE(writeFileWhole(path, [&](QIODevice &out) { called = true; out.write("rows"); }, &error), written);
    QCOMPARE(called, written);
    if (written) {
        QFile f(path);
        QVERIFY(f.open(QIODevice::ReadOnly));
        QCOMPARE(f.readAll(), QByteArray("rows"));
    } else {
        // The error holds the design-language text of Message::NotRegularFile.
        QVERIFY2(error.contains(Lexicon::designText(Message::NotRegularFile)), qPrintable(error));
        // Still what it was: a pipe stays a pipe, a folder a folder.
        QVERIFY(!QFileInfo(path).isFile());
    }
    // IniFile::save has to follow the same rule. On the accepted rows it overwrites the "rows"
    // just written; on the others it must fail.
    IniFile ini;
    ini.writeString(QStringLiteral("setup"), QStringLiteral("k"), QStringLiteral("v"));
    QCOMPARE(ini.save(path), written);
}

void TestHostileFiles::dashWritesToStandardOutput()
{
    QTemporaryDir dir;
    const QString captured = dir.filePath(QStringLiteral("stdout"));
    // Flushes first, so output already buffered for the real stdout does not end up in the
    // captured file.
    std::fflush(stdout);
    // Keeps a copy of descriptor 1 so the real standard output can be put back after the capture.
    const int saved = ::dup(1);
    const int fd = ::open(QFile::encodeName(captured).constData(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    ::dup2(fd, 1);
    ::close(fd);
    // The dash name, which must go to descriptor 1 and not to a file; the last check confirms that
    // no file called "-" was made.
    const bool ok = writeFileWhole(standardOutputName(), [](QIODevice &out) { out.write("a;b\r\n"); });
    // Flushes again before putting the real descriptor back, so every written byte reaches the
    // captured file.
    std::fflush(stdout);
    ::dup2(saved, 1);
    ::close(saved);
    // Checked only after stdout is restored, so a failure message goes to the real output.
    QVERIFY(ok);
    QFile f(captured);
    QVERIFY(f.open(QIODevice::ReadOnly));
    QCOMPARE(f.readAll(), QByteArray("a;b\r\n"));
    QVERIFY(!QFile::exists(QStringLiteral("-")));
}

// Characters that XML 1.0 cannot hold (controls, NUL, U+FFFE and U+FFFF, lone surrogates) each
// become U+FFFD. Tab, CR, LF and a valid surrogate pair stay as they are, and &, < and > become
// entities.
void TestHostileFiles::xmlHoldsOnlyWhatXmlCan_data()
{
    QTest::addColumn<QString>("value");
    QTest::addColumn<QString>("written");
    const QString fffd(QChar(0xFFFD));
    // The literal is split after each hex escape because C++ hex escapes are greedy: "\x01b" would
    // be read as one escape.
    QTest::newRow("control characters") << QStringLiteral("a\x01" "b\x1F" "c") << QStringLiteral("a\uFFFDb\uFFFDc");
    QTest::newRow("nul") << QString(QChar(0)) << fffd;
    QTest::newRow("tab and line breaks stay") << QStringLiteral("a\tb\r\nc") << QStringLiteral("a\tb\r\nc");
    QTest::newRow("non-characters") << QString(QChar(0xFFFE)) + QChar(0xFFFF) << fffd + fffd;
    QTest::newRow("lone surrogates") << QString(QChar(0xD800)) + QLatin1Char('x') + QChar(0xDC00)
                                     << QStringLiteral("\uFFFDx\uFFFD");
    QTest::newRow("pair stays") << QStringLiteral("\U0001F600") << QStringLiteral("\U0001F600");
    // A control character right after the escaped markup is still replaced.
    QTest::newRow("markup") << QStringLiteral("a&b<c>\x02") << QStringLiteral("a&amp;b&lt;c&gt;") + fffd;
    QTest::newRow("czech") << QStringLiteral("příliš žluťoučký") << QStringLiteral("příliš žluťoučký");
}

void TestHostileFiles::xmlHoldsOnlyWhatXmlCan()
{
    QFETCH(QString, value);
    QFETCH(QString, written);
    QCOMPARE(XmlExport::escaped(value), written);
    // And a parser takes it.
    QXmlStreamReader reader(QStringLiteral("<a>") + XmlExport::escaped(value) + QStringLiteral("</a>"));
    // Parsing to the end makes the reader report any character or entity that it refuses.
    while (!reader.atEnd())
        reader.readNext();
    QVERIFY2(!reader.hasError(), qPrintable(reader.errorString()));
}

void TestHostileFiles::languageFileRoundTrip_data()
{
    QTest::addColumn<QByteArray>("file");
    QTest::addColumn<bool>("reads");
    // Builds a minimal file in which only the name and message 0 change from row to row.
    const auto file = [](const char *name, const char *message) {
        return QByteArray("LANGUAGE_FILE\n[language]\nname=") + name + "\ncode=en\n[messages]\n0=" + message
            + "\n[end]\n";
    };
    QTest::newRow("plain") << file("English", "error") << true;
    // The doubled backslash puts the two characters backslash and n into the file. The reader
    // decodes that as a line break, which a name may not hold.
    QTest::newRow("line break in the name") << file("Eng\\nlish", "error") << false;
    QTest::newRow("tab in the name") << file("Eng\\tlish", "error") << false;
    // A lone surrogate is accepted in a message text, so the writer has to write it back in a form
    // the reader accepts again.
    QTest::newRow("lone surrogate") << file("English", "a\\uD800b") << true;
    QTest::newRow("surrogate pair") << file("English", "\\uD83D\\uDE00") << true;
    QTest::newRow("control character") << file("English", "a\\u0001b") << true;
    QTest::newRow("sign is no hex digit") << file("English", "\\u+123") << false;
    QTest::newRow("blank is no hex digit") << file("English", "\\u 123") << false;
    QTest::newRow("three digits") << file("English", "\\u123") << false;
    QTest::newRow("upper-case digits") << file("English", "\\u00C1") << true;
}

// Whatever the reader accepts the writer writes, and reading that gives the same language.
void TestHostileFiles::languageFileRoundTrip()
{
    QFETCH(QByteArray, file);
    QFETCH(bool, reads);
    LanguageFile first;
    QString error;
    // Rows that the reader refuses stop here; the round trip applies only to what it accepts.
    QCOMPARE(LanguageFile::parse(file, &first, &error), reads);
    if (!reads)
        return;
    // An accepted file must also come without any problem note.
    QVERIFY2(first.problem().isEmpty(), qPrintable(first.problem()));
    LanguageFile second;
    // The bytes the writer produces must parse again, and they must give the same name, messages
    // and captions.
    QVERIFY2(LanguageFile::parse(first.toBytes(), &second, &error), qPrintable(error));
    QCOMPARE(second.name, first.name);
    QCOMPARE(second.messages, first.messages);
    QCOMPARE(second.captions, first.captions);
}

// The empty value is given both as a separate empty word after --home and as --home= with nothing
// after the equals sign.
void TestHostileFiles::emptyHomeIsAnError_data()
{
    QTest::addColumn<QStringList>("words");
    QTest::newRow("separate") << QStringList{QStringLiteral("kx"), QStringLiteral("--home"), QString(), QStringLiteral("check")};
    QTest::newRow("joined") << QStringList{QStringLiteral("kx"), QStringLiteral("--home="), QStringLiteral("check")};
}

void TestHostileFiles::emptyHomeIsAnError()
{
    QFETCH(QStringList, words);
    const CommandLine line = CommandLine::parse(words);
    // The parser keeps going but records an error that names the option.
    QVERIFY(!line.error.isEmpty());
    QVERIFY(line.error.contains(QLatin1String("--home")));
}

// A window question has nobody to answer it in a headless command: it is answered No and not
// printed as if it were an error.
void TestHostileFiles::headlessQuestionsAreNoErrorLines()
{
    // The prompter writes into a string; QTextStream buffers, so each check flushes first.
    QString text;
    QTextStream err(&text);
    ConsolePrompter prompter(err);
    // Both kinds of question are answered No without printing anything.
    QCOMPARE(prompter.message(Prompter::Kind::Question, QStringLiteral("chyba"), QStringLiteral("má se použít ?")),
             Prompter::Answer::No);
    QCOMPARE(prompter.message(Prompter::Kind::CarefulQuestion, QStringLiteral("otázka"), QStringLiteral("smazat ?")),
             Prompter::Answer::No);
    err.flush();
    QCOMPARE(text, QString());
    // An error is printed as title, colon, blank, text and a line break.
    prompter.message(Prompter::Kind::Error, QStringLiteral("chyba"), QStringLiteral("Schéma neexistuje."));
    err.flush();
    QCOMPARE(text, QStringLiteral("chyba: Schéma neexistuje.\n"));
}

// Makes a main() that runs the tests without a GUI application object.
QTEST_GUILESS_MAIN(TestHostileFiles)
#include "tst_hostilefiles.moc"
