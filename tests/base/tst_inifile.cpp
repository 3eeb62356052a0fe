/*
 * Tests IniFile as an in-memory text and as a file on disk. fromText fills an IniFile through
 * setText, so most tests never touch the disk; the save and load tests use TestHome for a
 * throwaway folder, with readBytes and writeBytes for the raw bytes. The tests cover
 * case-insensitive section and key names, strict integer and boolean parsing with defaults, and
 * rewrites that change only the touched line while keeping comments, blank lines and line ends.
 * They also cover saving as UTF-8 with a byte order mark, decoding by mode, a missing file giving
 * defaults, and a failed save leaving the existing files unchanged.
 */
#include "base/inifile.h"
#include "support/testhome.h"

#include <QDir>
#include <QFile>
#include <QStringEncoder>
#include <QtTest>

namespace {

// Returns an empty array when the file cannot be opened, so the failure shows up as a mismatch in
// QCOMPARE.
QByteArray readBytes(const QString &path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

// True only if the file opens and every byte is written.
bool writeBytes(const QString &path, const QByteArray &bytes)
{
    QFile f(path);
    return f.open(QIODevice::WriteOnly) && f.write(bytes) == bytes.size();
}

// Parses the text in memory only; the IniFile has no path until save is called.
IniFile fromText(const QString &text)
{
    IniFile ini;
    ini.setText(text);
    return ini;
}

} // namespace

class TestIniFile : public QObject
{
    Q_OBJECT
private slots:
    // Three spellings of the same section and key, all of which must find the one stored entry.
    void namesIgnoreCase_data()
    {
        QTest::addColumn<QString>("section");
        QTest::addColumn<QString>("key");
        QTest::newRow("as written") << "Setup" << "NewVerChb";
        QTest::newRow("lower") << "setup" << "newverchb";
        QTest::newRow("upper") << "SETUP" << "NEWVERCHB";
    }
    void namesIgnoreCase()
    {
        QFETCH(QString, section);
        QFETCH(QString, key);
        IniFile ini = fromText(QStringLiteral("[Setup]\nNewVerChb=0\n"));
        // Because the default is true, getting false shows that the stored 0 was found under this
        // spelling.
        QCOMPARE(ini.readBool(section, key, true), false);
        // Writing under another spelling changes the one key, in its first spelling.
        ini.writeBool(section, key, true);
        QCOMPARE(ini.text(), QStringLiteral("[Setup]\nNewVerChb=1\n"));
    }

    // readInt and readColour read the same text. Decimal or 0x hex, with blanks trimmed, is taken
    // as 32 bits; anything else, or more than 32 bits, gives the default 77. For example, 0XFF80FF
    // is 255·65536 + 128·256 + 255 = 16744703.
    void readsIntegers_data()
    {
        QTest::addColumn<QString>("value");
        QTest::addColumn<int>("asInt");
        QTest::addColumn<quint32>("asColour");
        const int d = 77; // the default given to every read
        QTest::newRow("hex colour") << "0x0000FF" << 255 << 255u;
        QTest::newRow("hex upper prefix") << "0XFF80FF" << 16744703 << 16744703u;
        QTest::newRow("decimal") << "5855743" << 5855743 << 5855743u;
        QTest::newRow("blanks around") << "  42 " << 42 << 42u;
        // The 32 bits of -1 are all ones, so as a colour it reads 0xFFFFFFFF; 4294967295 and
        // 0xFFFFFFFF read as -1 for the same reason.
        QTest::newRow("negative") << "-1" << -1 << 0xFFFFFFFFu;
        QTest::newRow("hex all bits") << "0xFFFFFFFF" << -1 << 0xFFFFFFFFu;
        QTest::newRow("unsigned decimal") << "4294967295" << -1 << 0xFFFFFFFFu;
        // 2^32 does not wrap to 0; a value past 32 bits is refused as a whole.
        QTest::newRow("too large") << "4294967296" << d << quint32(d);
        QTest::newRow("hex too large") << "0x100000000" << d << quint32(d);
        QTest::newRow("empty") << "" << d << quint32(d);
        QTest::newRow("text") << "red" << d << quint32(d);
        // The whole value must be a number: a trailing unit, a lone prefix, a sign after the
        // prefix or a fraction each give the default.
        QTest::newRow("trailing junk") << "12px" << d << quint32(d);
        QTest::newRow("bare prefix") << "0x" << d << quint32(d);
        QTest::newRow("signed hex") << "0x-1" << d << quint32(d);
        QTest::newRow("fraction") << "365.5" << d << quint32(d);
    }
    void readsIntegers()
    {
        QFETCH(QString, value);
        QFETCH(int, asInt);
        QFETCH(quint32, asColour);
        const IniFile ini = fromText(QStringLiteral("[barvy]\nk=") + value + u'\n');
        QCOMPARE(ini.readInt(QStringLiteral("barvy"), QStringLiteral("k"), 77), asInt);
        QCOMPARE(ini.readColour(QStringLiteral("barvy"), QStringLiteral("k"), 77), asColour);
    }

    // A value that reads as an integer is true unless it is 0, so 2, -1 and 0x10 (16) are all
    // true. A word, an empty value, a missing key or a missing section gives the default.
    void readsBooleans_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<bool>("whenDefaultFalse");
        QTest::addColumn<bool>("whenDefaultTrue");
        QTest::newRow("one") << "[s]\nb=1" << true << true;
        QTest::newRow("zero") << "[s]\nb=0" << false << false;
        QTest::newRow("any non-zero") << "[s]\nb=2" << true << true;
        QTest::newRow("negative") << "[s]\nb=-1" << true << true;
        QTest::newRow("hex") << "[s]\nb=0x10" << true << true;
        QTest::newRow("word is no number") << "[s]\nb=true" << false << true;
        QTest::newRow("empty value") << "[s]\nb=" << false << true;
        QTest::newRow("missing key") << "[s]\nc=1" << false << true;
        // The section s exists but is empty; a key of the same name under another section does not
        // count.
        QTest::newRow("key in another section") << "[t]\nb=1\n[s]" << false << true;
        QTest::newRow("missing section") << "" << false << true;
    }
    void readsBooleans()
    {
        QFETCH(QString, text);
        QFETCH(bool, whenDefaultFalse);
        QFETCH(bool, whenDefaultTrue);
        const IniFile ini = fromText(text);
        QCOMPARE(ini.readBool(QStringLiteral("s"), QStringLiteral("b"), false), whenDefaultFalse);
        QCOMPARE(ini.readBool(QStringLiteral("s"), QStringLiteral("b"), true), whenDefaultTrue);
    }

    // Only the touched lines may change. The changed bool is rewritten in place, and a new key in
    // an existing section (found under another spelling) goes after that section's last key,
    // before its blank line. A new section is appended after a blank line. Each of CR and LF in a
    // value becomes a blank, so a value cannot break its line.
    void rewriteKeepsEverythingItDoesNotTouch()
    {
        IniFile ini = fromText(QStringLiteral("; written by hand\r\n"
                                              "[setup]\r\n"
                                              "newverchb=1\r\n"
                                              "mykey = keep me\r\n"
                                              "\r\n"
                                              "# heads the next section\r\n"
                                              "[mine]\r\n"
                                              "x=0x10\r\n"));
        ini.writeBool(QStringLiteral("setup"), QStringLiteral("newverchb"), false);
        ini.writeInt(QStringLiteral("SETUP"), QStringLiteral("zdnu0spine"), -3);
        ini.writeString(QStringLiteral("firma"), QStringLiteral("nazevfirmyle"), QStringLiteral("Žlutý kůň\r\ns.r.o."));
        QCOMPARE(ini.text(), QStringLiteral("; written by hand\r\n"
                                            "[setup]\r\n"
                                            "newverchb=0\r\n"
                                            "mykey = keep me\r\n"
                                            "zdnu0spine=-3\r\n"
                                            "\r\n"
                                            "# heads the next section\r\n"
                                            "[mine]\r\n"
                                            "x=0x10\r\n"
                                            "\r\n"
                                            "[firma]\r\n"
                                            "nazevfirmyle=Žlutý kůň  s.r.o.\r\n"));
        // The line was kept byte for byte, blanks around '=' included, yet reading trims them off.
        QCOMPARE(ini.readString(QStringLiteral("setup"), QStringLiteral("mykey")), QStringLiteral("keep me"));
    }

    // Rewriting a rewritten file changes nothing, whatever its line ends mix.
    void mixedLineEndsAreStableAcrossRewrites_data()
    {
        // A line ending CR CR LF is kept as it is, in an LF file and in a CR LF file alike, while
        // a single CR LF line in an LF file is written with LF.
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("written");
        QTest::newRow("LF, a line ending CR CR LF") << "[setup]\na=1\r\r\nb=2\n" << "[setup]\na=1\r\r\nb=2\n";
        QTest::newRow("CR LF, a line ending CR CR LF") << "[setup]\r\na=1\r\r\nb=2\r\n" << "[setup]\r\na=1\r\r\nb=2\r\n";
        QTest::newRow("LF, a line ending CR LF") << "[setup]\na=1\r\nb=2\n" << "[setup]\na=1\nb=2\n";
    }
    void mixedLineEndsAreStableAcrossRewrites()
    {
        QFETCH(QString, text);
        const IniFile once = fromText(text);
        // Compared against the "written" column of the current row.
        QTEST(once.text(), "written");
        // A second rewrite must give exactly the first result, and in every row the value of a
        // reads as 1 with no stray CR.
        QCOMPARE(fromText(once.text()).text(), once.text());
        QCOMPARE(once.readString(QStringLiteral("setup"), QStringLiteral("a")), QStringLiteral("1"));
    }

    void savesUtf8WithBomKeepingLineEnds_data()
    {
        QTest::addColumn<QString>("lineEnd");
        QTest::newRow("CR LF") << "\r\n";
        QTest::newRow("LF") << "\n";
    }
    void savesUtf8WithBomKeepingLineEnds()
    {
        QFETCH(QString, lineEnd);
        TestHome home;
        // The folders in this path do not exist yet.
        const QString path = home.path(QStringLiteral("setup/deeper/kx.ini")); // folders made on save
        IniFile ini = fromText(QStringLiteral("[setup]") + lineEnd + QStringLiteral("a=1") + lineEnd);
        ini.writeString(QStringLiteral("setup"), QStringLiteral("vandeloem"), QStringLiteral("/opt/štítky"));
        QString error;
        QVERIFY2(ini.save(path, &error), qPrintable(error));
        // Expected on disk: the byte order mark, then the text in UTF-8, with the new key appended
        // using the same line end as the lines before it.
        const QByteArray expected = "\xEF\xBB\xBF[setup]" + lineEnd.toLatin1() + "a=1" + lineEnd.toLatin1()
                                    + "vandeloem=/opt/\xC5\xA1t\xC3\xAD" "tky" + lineEnd.toLatin1();
        QCOMPARE(readBytes(path), expected);

        IniFile again;
        QVERIFY(again.load(path, IniFile::Encoding::Utf8));
        QCOMPARE(again.readString(QStringLiteral("setup"), QStringLiteral("vandeloem")), QStringLiteral("/opt/štítky"));
        // The mark is not left in the text read back.
        QVERIFY(!again.readString(QStringLiteral("setup"), QStringLiteral("a")).startsWith(QChar(0xFEFF)));
        QCOMPARE(again.text(), ini.text()); // a second rewrite adds no second mark
    }

    // Utf8 mode reads UTF-8 with or without the mark. BomElseSystem picks UTF-8, UTF-16 LE or
    // UTF-16 BE by the mark, and without a mark uses the system code page.
    void decodesByMode_data()
    {
        QTest::addColumn<QByteArray>("bytes"); // the whole file
        QTest::addColumn<int>("mode");
        QTest::addColumn<QString>("expected");
        const auto utf8 = int(IniFile::Encoding::Utf8);
        const auto bom = int(IniFile::Encoding::BomElseSystem);
        const auto body = [](const QString &value) {
            return QStringLiteral("[setup]\r\ncurrentlanguage=") + value + QStringLiteral("\r\n");
        };
        const QString czech = QStringLiteral("Příliš žluťoučký kůň");
        const QByteArray mark("\xEF\xBB\xBF");

        QTest::newRow("utf-8 with mark") << mark + body(czech).toUtf8() << utf8 << czech;
        QTest::newRow("utf-8 without mark") << body(czech).toUtf8() << utf8 << czech;
        QTest::newRow("mark: utf-8") << mark + body(czech).toUtf8() << bom << czech;
        // WriteBom makes the encoder put the UTF-16 mark in front of the encoded text.
        QStringEncoder le(QStringConverter::Utf16LE, QStringEncoder::Flag::WriteBom);
        QTest::newRow("mark: utf-16 le") << QByteArray(le(body(czech))) << bom << czech;
        QStringEncoder be(QStringConverter::Utf16BE, QStringEncoder::Flag::WriteBom);
        QTest::newRow("mark: utf-16 be") << QByteArray(be(body(czech))) << bom << czech;

        // No mark: the system's own code page. Take a text that code page can hold.
        QStringEncoder probe(QStringConverter::System);
        (void)probe(czech);
        const QString systemText = probe.hasError() ? QStringLiteral("café") : czech;
        // A fresh encoder, so the probe's state does not carry into the bytes of the row.
        QStringEncoder system(QStringConverter::System);
        QTest::newRow("no mark: system code page") << QByteArray(system(body(systemText))) << bom << systemText;
        // Byte E9 is é in Latin-1 and in the Central European code page alike. Where the
        // system's code page is UTF-8 it is no valid text, and is taken byte for byte.
        QTest::newRow("no mark: 8-bit byte") << QByteArray("[setup]\r\ncurrentlanguage=caf\xE9\r\n") << bom
                                             << QStringLiteral("café");
    }
    void decodesByMode()
    {
        QFETCH(QByteArray, bytes);
        QFETCH(int, mode);
        QFETCH(QString, expected);
        TestHome home;
        const QString path = home.path(QStringLiteral("extra.ini"));
        // The raw bytes are written as they are, so load alone has to decide how to decode them.
        QVERIFY(writeBytes(path, bytes));
        IniFile ini;
        QVERIFY(ini.load(path, IniFile::Encoding(mode)));
        QCOMPARE(ini.readString(QStringLiteral("setup"), QStringLiteral("currentlanguage")), expected);
    }

    void missingFileGivesDefaults()
    {
        TestHome home;
        IniFile ini;
        QString error;
        // A missing file counts as a successful load of an empty file, with no error text.
        QVERIFY(ini.load(home.path(QStringLiteral("none.ini")), IniFile::Encoding::Utf8, &error));
        QVERIFY(error.isEmpty());
        QCOMPARE(ini.readString(QStringLiteral("s"), QStringLiteral("k"), QStringLiteral("d")), QStringLiteral("d"));
        QCOMPARE(ini.readColour(QStringLiteral("s"), QStringLiteral("k"), 255), 255u);
        QVERIFY(!ini.hasSection(QStringLiteral("s")));
    }

    // In each row something already stands where the save needs to go: the target path is a folder
    // holding a file, or the folder for the target is a plain file.
    void failedSaveLeavesWhatWasThere_data()
    {
        QTest::addColumn<QString>("target");
        QTest::addColumn<QString>("inTheWay"); // what already exists and must stay whole
        QTest::newRow("target is a folder") << "kx.ini" << "kx.ini/old.txt";
        QTest::newRow("folder is a file") << "setup/kx.ini" << "setup";
    }
    void failedSaveLeavesWhatWasThere()
    {
        QFETCH(QString, target);
        QFETCH(QString, inTheWay);
        TestHome home;
        // Makes the parent folder of the thing in the way; for "setup" that is the home folder
        // itself.
        QVERIFY(QDir().mkpath(QFileInfo(home.path(inTheWay)).absolutePath()));
        const QByteArray old = "[setup]\r\nnewverchb=1\r\n";
        QVERIFY(writeBytes(home.path(inTheWay), old));
        // Lists the entries of the home folder before the save, so anything a failed save leaves
        // behind would show up when the list is taken again.
        const QStringList before = QDir(home.folder()).entryList(QDir::AllEntries | QDir::NoDotAndDotDot);

        IniFile ini = fromText(QStringLiteral("[setup]\nnewverchb=0\n"));
        QString error;
        // The save must fail with an error text and leave the existing bytes as they were.
        QVERIFY(!ini.save(home.path(target), &error));
        QVERIFY(!error.isEmpty());
        QCOMPARE(readBytes(home.path(inTheWay)), old);
        QCOMPARE(QDir(home.folder()).entryList(QDir::AllEntries | QDir::NoDotAndDotDot), before); // no leftovers
    }
};

QTEST_GUILESS_MAIN(TestIniFile)
#include "tst_inifile.moc"
