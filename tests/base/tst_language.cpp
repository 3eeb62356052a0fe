/*
 * Tests the translation layer: LanguageFile turns a text format (signature line, [language],
 * [messages], [captions] and [end] sections, backslash escapes) into name, code, message and
 * caption maps and back. LanguageEngine reads a folder of .lng files, always offers the built-in
 * Czech design language, and on setCurrent fills the Lexicon, caption lookups and Qt's own texts,
 * falling back to Czech when a file fails. selectStartupLanguage applies the startup rule from the
 * stored setting and the system locale, while createLanguage and saveLanguage write files under
 * the engine's rules. The shipped English resource and a freshly prepared AppHome are checked for
 * completeness.
 */
#include "base/apphome.h"
#include "base/languageengine.h"
#include "base/languagefile.h"
#include "base/lexicon.h"
#include "base/startuplanguage.h"
#include "support/testhome.h"

#include <QFile>
#include <QSignalSpy>
#include <QtTest>

namespace {
// The smallest complete file. The damaged-file rows each break it by replacing one piece.
const QByteArray validGerman = "LANGUAGE_FILE\n[language]\nname=Deutsch\ncode=de\n"
                               "[messages]\n0=Fehler\n[captions]\nTForm1.koneca.text=&Beenden\n"
                               "[end]\n";

// Makes the parent folders first. On failure, QVERIFY returns from this helper only, so the
// calling test goes on.
void writeBytes(const QString &path, const QByteArray &bytes)
{
    QDir().mkpath(QFileInfo(path).absolutePath());
    QFile f(path);
    QVERIFY(f.open(QIODevice::WriteOnly));
    f.write(bytes);
}

// A small valid language: message 0 and one caption translated.
void writeLanguage(const QString &path, const QString &name, const QString &code,
                   const QString &error)
{
    // Writes through LanguageFile::write, so the file is exactly what the writer produces; the
    // caption holds the name, so each language's caption differs.
    LanguageFile file;
    file.name = name;
    file.code = code;
    file.messages.insert(0, error);
    file.captions.insert(QStringLiteral("TForm1.koneca.text"), name + QStringLiteral(" exit"));
    QString why;
    QVERIFY2(file.write(path, &why), qPrintable(why));
}

// Reads the English file from the Qt resource; empty when the resource cannot be opened.
QByteArray englishFile()
{
    QFile f(QStringLiteral(":/shipped/setup/lng/en.lng"));
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}
} // namespace

class TestLanguage : public QObject
{
    Q_OBJECT
private slots:
    // --- the file format ---

    void roundTripKeepsTexts_data()
    {
        // Texts that test the escaping: blanks at the edges that a trimming reader would lose,
        // line breaks, backslashes, things that look like escapes or like syntax (=, #, [end]), a
        // control character and the empty text.
        QTest::addColumn<QString>("text");
        QTest::newRow("plain") << QStringLiteral("chyba");
        QTest::newRow("trailing blank") << QStringLiteral("příští servis za ");
        QTest::newRow("leading and trailing blanks") << QStringLiteral("  two blanks  ");
        QTest::newRow("only a blank") << QStringLiteral(" ");
        QTest::newRow("line breaks") << QStringLiteral("first\nsecond\r\nthird\n");
        QTest::newRow("tab and backslash") << QStringLiteral("C:\\temp\\new\tx\\");
        QTest::newRow("escape lookalikes") << QStringLiteral("\\n is not \\s a break");
        QTest::newRow("equals and hash") << QStringLiteral("# a=b [end]");
        QTest::newRow("control character") << QStringLiteral("bell\x07!");
        QTest::newRow("empty") << QString();
    }
    void roundTripKeepsTexts()
    {
        QFETCH(QString, text);
        TestHome home;
        LanguageFile file;
        file.name = QStringLiteral("Test");
        file.code = QStringLiteral("TT");
        // The same text goes in as a message and as a caption, so both maps go through the
        // escaping.
        file.messages.insert(32, text);
        file.captions.insert(QStringLiteral("TForm1.novezarizenia.text"), text);
        const QString path = home.path(QStringLiteral("setup/lng/tt.lng"));
        QString error;
        QVERIFY2(file.write(path, &error), qPrintable(error));

        LanguageFile back;
        QVERIFY2(LanguageFile::read(path, &back, &error), qPrintable(error));
        QCOMPARE(back.name, QStringLiteral("Test"));
        // The code is written as "TT" and read back in lower case.
        QCOMPARE(back.code, QStringLiteral("tt"));
        QCOMPARE(back.messages.value(32), text);
        QCOMPARE(back.captions.value(QStringLiteral("TForm1.novezarizenia.text")), text);
        // One entry per line, whatever the text holds.
        QCOMPARE(file.toBytes().count('\n'), back.toBytes().count('\n'));
    }

    void readerToleratesEditors()
    {
        // A byte order mark, CR LF line ends, comments, blanks around '=', an unknown section.
        const QByteArray bytes = "\xEF\xBB\xBFLANGUAGE_FILE\r\n# comment\r\n[language]\r\n"
                                 "name = Deutsch \r\ncode=DE\r\nflag=de.png\r\n[future]\r\nx=y\r\n"
                                 "[messages]\r\n  40 = nächster Service in\\s \r\n"
                                 "[end]\r\n\r\n# done\r\n";
        // The mark, CR LF line ends, comment lines and blanks around '=' are all tolerated; the
        // unknown flag key and the unknown [future] section are skipped. A blank written as the
        // escape \s survives, while the plain blank after it is trimmed.
        LanguageFile file;
        QString error;
        QVERIFY2(LanguageFile::parse(bytes, &file, &error), qPrintable(error));
        QCOMPARE(file.name, QStringLiteral("Deutsch"));
        QCOMPARE(file.code, QStringLiteral("de"));
        QCOMPARE(file.messages.value(40), QStringLiteral("nächster Service in "));
        // A single message shows that x=y under [future] was not taken as a message.
        QCOMPARE(file.messages.size(), 1);
    }

    void damagedFilesAreRefused_data()
    {
        QTest::addColumn<QByteArray>("bytes");
        QTest::newRow("empty") << QByteArray();
        QTest::newRow("bad signature") << QByteArray(validGerman).replace("LANGUAGE_FILE", "LANG");
        QTest::newRow("signature not first") << "\n" + validGerman;
        // The length is given explicitly because the bytes contain NULs, which would end a plain C
        // string.
        QTest::newRow("binary junk") << QByteArray("\x00\x01\xff\xfe\x89PNG\r\n\x1a\n\x00\x00", 14);
        QTest::newRow("junk after signature")
            << QByteArray("LANGUAGE_FILE\n[language]\nname=A\x00\x01\x02\ncode=aa\n[end]\n", 40);
        // A lone byte E9 followed by an ASCII letter is not valid UTF-8.
        QTest::newRow("not UTF-8") << QByteArray(validGerman).replace("Fehler", "F\xe9hler");
        QTest::newRow("cut in signature") << validGerman.left(6);
        QTest::newRow("cut after header") << validGerman.left(validGerman.indexOf("[messages]"));
        QTest::newRow("cut in a text") << validGerman.left(validGerman.indexOf("Fehler") + 3);
        QTest::newRow("no name") << QByteArray(validGerman).replace("name=Deutsch", "name=");
        QTest::newRow("bad code") << QByteArray(validGerman).replace("code=de", "code=deu");
        QTest::newRow("line without equals") << QByteArray(validGerman).replace("0=Fehler", "Fehler");
        QTest::newRow("message key not a number")
            << QByteArray(validGerman).replace("0=Fehler", "zero=Fehler");
        // In the file this is C:\data, and \d is no escape the reader knows.
        QTest::newRow("unknown escape") << QByteArray(validGerman).replace("Fehler", "C:\\data");
        QTest::newRow("dangling backslash") << QByteArray(validGerman).replace("Fehler", "F\\");
        QTest::newRow("short unicode escape") << QByteArray(validGerman).replace("Fehler", "\\u12");
        QTest::newRow("entry before any section")
            << QByteArray(validGerman).replace("[language]\n", "");
        // Nothing but blanks and comments may follow [end].
        QTest::newRow("text after end") << validGerman + "1=Information\n";
    }
    void damagedFilesAreRefused()
    {
        QFETCH(QByteArray, bytes);
        LanguageFile file;
        // Set beforehand, so that it staying "untouched" proves a refused parse leaves the target
        // object as it was.
        file.name = QStringLiteral("untouched");
        QString error;
        QVERIFY(!LanguageFile::parse(bytes, &file, &error));
        QVERIFY(!error.isEmpty());
        QCOMPARE(file.name, QStringLiteral("untouched"));
    }

    void unreadableFileGivesError()
    {
        TestHome home;
        LanguageFile file;
        QString error;
        QVERIFY(!LanguageFile::read(home.path(QStringLiteral("missing.lng")), &file, &error));
        QVERIFY(!error.isEmpty());
        // Reading a folder must fail too.
        QVERIFY(!LanguageFile::read(home.folder(), &file, &error)); // a folder, not a file
    }

    // Each row holds something the reader would refuse: an empty name or a name with a line break,
    // a code that is not two letters, or a caption key holding '=' or looking like a section line.
    void writerRefusesWhatCannotBeRead_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<QString>("code");
        QTest::addColumn<QString>("captionKey");
        const QString key = QStringLiteral("TForm1.koneca.text");
        QTest::newRow("empty name") << QString() << QStringLiteral("de") << key;
        QTest::newRow("name with line break") << QStringLiteral("De\nutsch") << QStringLiteral("de") << key;
        QTest::newRow("three-letter code") << QStringLiteral("Deutsch") << QStringLiteral("deu") << key;
        QTest::newRow("digit code") << QStringLiteral("Deutsch") << QStringLiteral("d1") << key;
        QTest::newRow("key with equals") << QStringLiteral("Deutsch") << QStringLiteral("de")
                                         << QStringLiteral("a=b");
        QTest::newRow("key like a section") << QStringLiteral("Deutsch") << QStringLiteral("de")
                                            << QStringLiteral("[end]");
    }
    void writerRefusesWhatCannotBeRead()
    {
        QFETCH(QString, name);
        QFETCH(QString, code);
        QFETCH(QString, captionKey);
        TestHome home;
        const QString path = home.path(QStringLiteral("de.lng"));
        // A valid file is there first, so the test can show that a refused write leaves it
        // unchanged.
        writeBytes(path, validGerman);
        LanguageFile file;
        file.name = name;
        file.code = code;
        file.captions.insert(captionKey, QStringLiteral("x"));
        QString error;
        QVERIFY(!file.write(path, &error));
        QVERIFY(!error.isEmpty());
        QFile f(path); // the old file stays whole
        QVERIFY(f.open(QIODevice::ReadOnly));
        QCOMPARE(f.readAll(), validGerman);
    }

    // --- the engine ---

    void findsLanguagesByNameAndCode()
    {
        // The folder holds two valid languages (the English one under a file name that is not its
        // code), a cut-off file, a file claiming the name and code of the built-in Czech, and
        // valid content under a .txt name.
        TestHome home;
        const QString folder = home.path(QStringLiteral("setup/lng/"));
        writeLanguage(folder + QStringLiteral("de.lng"), QStringLiteral("Deutsch"),
                      QStringLiteral("de"), QStringLiteral("Fehler"));
        writeLanguage(folder + QStringLiteral("english.lng"), QStringLiteral("English"),
                      QStringLiteral("en"), QStringLiteral("error"));
        writeBytes(folder + QStringLiteral("broken.lng"), "LANGUAGE_FILE\n[language]\nname=Broken");
        writeLanguage(folder + QStringLiteral("cs.lng"), QStringLiteral("Czech"),
                      QStringLiteral("cs"), QStringLiteral("overlay"));
        writeBytes(folder + QStringLiteral("readme.txt"), validGerman);

        Lexicon lexicon;
        LanguageEngine engine(folder, lexicon);
        QStringList names;
        for (const auto &language : engine.languages())
            names << language.name;
        QCOMPARE(names, (QStringList{"Czech", "Deutsch", "English"}));
        // The readme counts neither as a language nor as a problem; the cut-off file and the Czech
        // claimant each count as one problem.
        QCOMPARE(engine.problems().size(), 2); // the broken file and the one claiming Czech

        QCOMPARE(engine.fileOf(QStringLiteral("English")), folder + QStringLiteral("english.lng"));
        QCOMPARE(engine.fileOf(QStringLiteral("ENGLISH")), folder + QStringLiteral("english.lng"));
        // A language is found by its name in any case or by its code, so "En" finds English by the
        // code en.
        QCOMPARE(engine.fileOf(QStringLiteral("En")), folder + QStringLiteral("english.lng"));
        QCOMPARE(engine.fileOf(QStringLiteral("de")), folder + QStringLiteral("de.lng"));
        QVERIFY(engine.fileOf(QStringLiteral("Broken")).isEmpty());
        QVERIFY(engine.fileOf(QStringLiteral("fr")).isEmpty());
        QVERIFY(engine.fileOf(QString()).isEmpty());
        LanguageEngine::Language czech;
        QVERIFY(engine.find(QStringLiteral("CS"), &czech));
        QCOMPARE(czech.name, QStringLiteral("Czech"));
        // The built-in Czech is listed with no file path.
        QVERIFY(czech.filePath.isEmpty());
    }

    void currentLanguageTranslatesMessagesAndCaptions()
    {
        TestHome home;
        const QString folder = home.path(QStringLiteral("setup/lng/"));
        // Message 1 is present but empty, message 2 is left out, and 999 is a stray number.
        writeBytes(folder + QStringLiteral("de.lng"),
                   "LANGUAGE_FILE\n[language]\nname=Deutsch\ncode=de\n[messages]\n0=Fehler\n"
                   "1=\n999=stray\n[captions]\nTForm1.koneca.text=&Beenden\n[end]\n");
        Lexicon lexicon;
        LanguageEngine engine(folder, lexicon);
        QSignalSpy changed(&engine, &LanguageEngine::currentLanguageChanged);
        const QString key = QStringLiteral("TForm1.koneca.text");

        QVERIFY(engine.setCurrent(QStringLiteral("deutsch")));
        QCOMPARE(changed.size(), 1);
        QCOMPARE(engine.currentName(), QStringLiteral("Deutsch"));
        QCOMPARE(engine.currentCode(), QStringLiteral("de"));
        QCOMPARE(lexicon.text(0), QStringLiteral("Fehler"));
        // An empty or a missing message falls back to the Czech design text instead of showing
        // nothing.
        QCOMPARE(lexicon.text(1), QStringLiteral("informace")); // emptied: the Czech text
        QCOMPARE(lexicon.text(2), QStringLiteral("varování"));  // missing: the Czech text
        QCOMPARE(engine.caption(key, QStringLiteral("&konec")), QStringLiteral("&Beenden"));
        // A caption key that the file does not translate gives back the default passed in.
        QCOMPARE(engine.caption(QStringLiteral("TForm1.x.text"), QStringLiteral("x")),
                 QStringLiteral("x"));

        // The file goes away while the program runs: Czech, and a reason.
        QVERIFY(QFile::remove(folder + QStringLiteral("de.lng")));
        // When the file has gone, setCurrent fails, switches to Czech, emits the change signal
        // again and records a reason.
        QVERIFY(!engine.setCurrent(QStringLiteral("de")));
        QCOMPARE(changed.size(), 2);
        QCOMPARE(engine.currentName(), QStringLiteral("Czech"));
        QCOMPARE(engine.currentCode(), QStringLiteral("cs"));
        QVERIFY(engine.isDesignCurrent());
        QVERIFY(!engine.lastError().isEmpty());
        QCOMPARE(lexicon.text(0), QStringLiteral("chyba"));
        QCOMPARE(engine.caption(key, QStringLiteral("&konec")), QStringLiteral("&konec"));

        // An unknown name fails and leaves Czech in place.
        QVERIFY(!engine.setCurrent(QStringLiteral("Klingon")));
        QCOMPARE(engine.currentName(), QStringLiteral("Czech"));
    }

    // Qt's own texts (message box buttons, file dialogs) speak the language in use.
    void toolkitTextsFollowTheLanguage()
    {
        // QCoreApplication::translate in the QPlatformTheme context gives the text that Qt's own
        // buttons show, so it shows which Qt translation is installed. Czech is chosen once by
        // name and once by code.
        TestHome home;
        const QString folder = home.path(QStringLiteral("setup/lng/"));
        writeLanguage(folder + QStringLiteral("en.lng"), QStringLiteral("English"), QStringLiteral("en"), QStringLiteral("error"));
        Lexicon lexicon;
        LanguageEngine engine(folder, lexicon);
        const auto cancel = [] { return QCoreApplication::translate("QPlatformTheme", "Cancel"); };
        QVERIFY(engine.setCurrent(QStringLiteral("Czech")));
        QCOMPARE(cancel(), QStringLiteral("Zrušit"));
        QVERIFY(engine.setCurrent(QStringLiteral("English")));
        QCOMPARE(cancel(), QStringLiteral("Cancel"));
        QVERIFY(engine.setCurrent(QStringLiteral("cs")));
        QCOMPARE(cancel(), QStringLiteral("Zrušit"));
    }

    // The expected outcomes in order: an empty setting follows the language part of the locale
    // when a file for it exists, and Czech otherwise. A Czech or empty locale stays Czech. A named
    // setting, in any case, wins over the locale. A named language that is missing, unknown or
    // damaged falls back to Czech.
    void startupRule_data()
    {
        QTest::addColumn<QByteArray>("englishFile"); // content of setup/lng/en.lng, empty: none
        QTest::addColumn<QString>("setting");
        QTest::addColumn<QString>("systemCode");
        QTest::addColumn<QString>("expected");
        const QByteArray english = englishFile();
        const QByteArray none;
        const QString cz = QStringLiteral("Czech");
        const QString en = QStringLiteral("English");
        QTest::newRow("empty setting, Czech system, no files") << none << QString() << "cs" << cz;
        QTest::newRow("empty setting, locale with file") << english << QString() << "en" << en;
        QTest::newRow("empty setting, full locale name") << english << QString() << "en_GB" << en;
        QTest::newRow("empty setting, locale without file") << english << QString() << "de" << cz;
        QTest::newRow("empty setting, Czech system, file present") << english << QString() << "cs" << cz;
        QTest::newRow("empty setting, no locale") << english << QString() << QString() << cz;
        QTest::newRow("named language with file") << english << en << "cs" << en;
        QTest::newRow("named in other case") << english << "english" << "de" << en;
        QTest::newRow("Czech named, other locale") << english << cz << "en" << cz;
        QTest::newRow("named language, file removed") << none << en << "en" << cz;
        QTest::newRow("named unknown language") << english << "Deutsch" << "de" << cz;
        QTest::newRow("bad signature") << QByteArray(english).replace("LANGUAGE_FILE", "LANGUAGE")
                                       << en << "en" << cz;
        // 4096 bytes that do not start with the signature.
        QTest::newRow("binary junk") << QByteArray(4096, '\xff') << en << "en" << cz;
        // Half of the real file: the signature is there, but [end] is not.
        QTest::newRow("truncated") << english.left(english.size() / 2) << en << "en" << cz;
        QTest::newRow("truncated, locale") << english.left(english.size() / 2) << QString() << "en"
                                           << cz;
    }
    void startupRule()
    {
        QFETCH(QByteArray, englishFile);
        QFETCH(QString, setting);
        QFETCH(QString, systemCode);
        QFETCH(QString, expected);
        TestHome home;
        const QString folder = home.path(QStringLiteral("setup/lng/"));
        if (!englishFile.isEmpty())
            writeBytes(folder + QStringLiteral("en.lng"), englishFile);

        Lexicon lexicon;
        LanguageEngine engine(folder, lexicon);
        // The returned name is the one to store back in the settings, and it must match the
        // language that is now current.
        const QString writeBack = selectStartupLanguage(engine, setting, systemCode);
        QCOMPARE(writeBack, expected);
        QCOMPARE(engine.currentName(), expected);
        // Message 0 shows that the texts themselves were loaded, not just the name.
        QCOMPARE(lexicon.text(0), expected == QStringLiteral("English") ? QStringLiteral("error")
                                                                         : QStringLiteral("chyba"));
    }

    void createdLanguageStartsFromCzech()
    {
        TestHome home;
        const QString folder = home.path(QStringLiteral("setup/lng/"));
        Lexicon lexicon;
        LanguageEngine engine(folder, lexicon);
        // Registered before createLanguage, so the new file takes this caption with its Czech
        // text.
        engine.registerCaption(QStringLiteral("TForm1.koneca.text"), QStringLiteral("&konec"));

        QString error;
        // The name is trimmed to "Slovenčina", and the code SK gives the file sk.lng.
        QVERIFY2(engine.createLanguage(QStringLiteral(" Slovenčina "), QStringLiteral("SK"), &error),
                 qPrintable(error));
        const QString path = engine.fileOf(QStringLiteral("sk"));
        QCOMPARE(path, folder + QStringLiteral("sk.lng"));
        LanguageFile file;
        QVERIFY(LanguageFile::read(path, &file, &error));
        QCOMPARE(file.name, QStringLiteral("Slovenčina"));
        // The new file holds every message number from 0 to Lexicon::count − 1, each with its
        // design text.
        QCOMPARE(file.messages.size(), Lexicon::count);
        for (int n = 0; n < Lexicon::count; ++n)
            QCOMPARE(file.messages.value(n), Lexicon::designText(n));
        QCOMPARE(file.captions.value(QStringLiteral("TForm1.koneca.text")), QStringLiteral("&konec"));

        // Taken names and codes, the design language and bad codes are refused.
        for (const auto &[name, code] : {std::pair{"slovenčina", "xx"}, {"Other", "sk"},
                                         {"Czech", "xx"}, {"Other", "cs"}, {"Other", "s"}}) {
            // Refused in turn: a name already taken (in another case), a code already taken, the
            // design name, the design code and a one-letter code.
            QVERIFY(!engine.createLanguage(QString::fromUtf8(name), QString::fromUtf8(code), &error));
            QVERIFY(!error.isEmpty());
        }
        // A damaged xx.lng is no language the engine lists, yet creating the code xx must still be
        // refused rather than overwrite it.
        writeBytes(folder + QStringLiteral("xx.lng"), "damaged");
        QVERIFY(!engine.createLanguage(QStringLiteral("Other"), QStringLiteral("xx"), &error));
        QFile damaged(folder + QStringLiteral("xx.lng")); // never overwritten
        QVERIFY(damaged.open(QIODevice::ReadOnly));
        QCOMPARE(damaged.readAll(), QByteArray("damaged"));
    }

    void savedEditsTakeEffect()
    {
        TestHome home;
        const QString folder = home.path(QStringLiteral("setup/lng/"));
        writeLanguage(folder + QStringLiteral("de.lng"), QStringLiteral("Deutsch"),
                      QStringLiteral("de"), QStringLiteral("Fehler"));
        Lexicon lexicon;
        LanguageEngine engine(folder, lexicon);
        QVERIFY(engine.setCurrent(QStringLiteral("de")));

        LanguageFile edited;
        QString error;
        QVERIFY(LanguageFile::read(engine.fileOf(QStringLiteral("de")), &edited, &error));
        edited.messages[40] = QStringLiteral("nächster Service in ");
        // After saving, the current language is reloaded, so the edited message 40 shows through
        // the lexicon at once while message 0 is unchanged.
        QVERIFY2(engine.saveLanguage(engine.fileOf(QStringLiteral("de")), edited, &error),
                 qPrintable(error));
        QCOMPARE(lexicon.text(40), QStringLiteral("nächster Service in "));
        QCOMPARE(lexicon.text(0), QStringLiteral("Fehler"));

        // Only files of the language folder, and never the design language.
        QVERIFY(!engine.saveLanguage(home.path(QStringLiteral("elsewhere.lng")), edited, &error));
        QVERIFY(!engine.saveLanguage(folder + QStringLiteral("de.txt"), edited, &error));
        QVERIFY(!QFileInfo::exists(home.path(QStringLiteral("elsewhere.lng"))));
        edited.name = QStringLiteral("Czech");
        QVERIFY(!engine.saveLanguage(folder + QStringLiteral("de.lng"), edited, &error));
        QCOMPARE(engine.currentName(), QStringLiteral("Deutsch"));
    }

    // --- the shipped English file ---

    void shippedEnglishIsComplete()
    {
        // The English resource itself, parsed directly from its bytes.
        LanguageFile file;
        QString error;
        QVERIFY2(LanguageFile::parse(englishFile(), &file, &error), qPrintable(error));
        QCOMPARE(file.name, QStringLiteral("English"));
        QCOMPARE(file.code, QStringLiteral("en"));
        // The map is ordered, so the last key being Lexicon::count − 1 means no message past the
        // lexicon's range.
        QCOMPARE(file.messages.lastKey(), Lexicon::count - 1);
        for (int n = 0; n < Lexicon::count; ++n) {
            const QString text = file.messages.value(n);
            // numbers without a design text are unused or reserved for texts still to come
            const bool unused = Lexicon::designText(n).isEmpty();
            QVERIFY2(file.messages.contains(n), qPrintable(QString::number(n)));
            // A message is empty exactly where the design text is empty.
            QVERIFY2(text.isEmpty() == unused, qPrintable(QString::number(n)));
            // Only messages 32 and 40 may have blanks at their edges, and both must end in a
            // blank.
            QVERIFY2(text == text.trimmed() || n == 32 || n == 40, qPrintable(QString::number(n)));
        }
        QVERIFY(file.messages.value(32).endsWith(u' '));
        QVERIFY(file.messages.value(40).endsWith(u' '));
        QCOMPARE(file.messages.value(102), QStringLiteral("Tarnvik"));
        QCOMPARE(file.messages.value(146), QStringLiteral("database"));
        // Every caption carries its access key; column headers, list items and placeholders are
        // no captions and have none.
        for (auto it = file.captions.cbegin(); it != file.captions.cend(); ++it) {
            // Keys for column headers, list items and placeholders are skipped; every other
            // caption must contain '&'.
            if (it.key().endsWith(QLatin1String(".headers")) || it.key().endsWith(QLatin1String(".items"))
                || it.key().endsWith(QLatin1String(".placeholder")))
                continue;
            QVERIFY2(it.value().contains(u'&'), qPrintable(it.key()));
        }
    }

    void newProgramHomeSpeaksEnglishOnEnglishSystems()
    {
        TestHome home;
        // prepare sets up an empty home folder; after it the language folder must hold an English
        // file that the engine reads without problems.
        const AppHome appHome(home.folder());
        QVERIFY(appHome.prepare());
        Lexicon lexicon;
        LanguageEngine engine(appHome.languageFolder(), lexicon);
        QVERIFY(engine.problems().isEmpty());
        // An English locale with an empty setting starts in English; message 40 and a caption then
        // come from the shipped file.
        QCOMPARE(selectStartupLanguage(engine, QString(), QStringLiteral("en_US")),
                 QStringLiteral("English"));
        QCOMPARE(lexicon.text(40), QStringLiteral("next service in "));
        QCOMPARE(engine.caption(QStringLiteral("TForm1.novezarizenia.text"),
                                QStringLiteral("&nové zařízení")),
                 QStringLiteral("&new device"));
    }
};

// Makes a main() that runs the tests without a GUI application object.
QTEST_GUILESS_MAIN(TestLanguage)
#include "tst_language.moc"
