/*
 * Tests ProgramStartup one step at a time, calling its start-up methods directly instead of
 * running the whole program. A Fixture builds every collaborator on one throwaway home in the
 * order the AppContext needs. SpyMirror replaces the folder mirroring and records which restores
 * and stores ran and in what order, and it can be told to fail a restore. The tests cover the
 * language choice, the sweep of what killed runs and writers left, a real backup killed in a
 * forked child, the question asked when an archive cannot be unpacked, restore before reading and
 * write before storing, the self-update name check, report folders and a database that cannot be
 * made.
 */
#include "base/apphome.h"
#include "app/updatecheck.h"
#include "reports/foldermirror.h"
#include "base/inifile.h"
#include "base/languageengine.h"
#include "base/lexicon.h"
#include "app/programstartup.h"
#include "app/backupservice.h"
#include "db/databasebackup.h"
#include "base/settingsmodel.h"
#include "db/bootstrap.h"
#include "db/database.h"
#include "reports/folderarchive.h"
#include "support/fakeshell.h"
#include "support/scriptedprompter.h"
#include "support/testhome.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QtTest>

#include <csignal>
#include <sys/wait.h>
#include <unistd.h>

namespace {
// Records the mirroring calls; a restore drops a kx.ini as an archive from the database would.
class SpyMirror : public FolderMirror
{
public:
    // m_kxIni is the kx.ini path that a restore writes and a store checks.
    explicit SpyMirror(QString kxIni) : m_kxIni(std::move(kxIni)) {}
    // The call is recorded before anything else, so a refused restore still shows up in calls;
    // with refuse set it throws an ArchiveError naming kx.ini, otherwise it writes
    // newverchb=false, a value the tests can tell apart from a local file holding true.
    void restoreSettingsFolder() override
    {
        calls << QStringLiteral("restoreSettings");
        if (refuse)
            throw ArchiveError(QStringLiteral("The archive entry \"kx.ini\" is damaged."), QStringLiteral("kx.ini"));
        IniFile ini;
        ini.writeBool(QStringLiteral("setup"), QStringLiteral("newverchb"), false);
        ini.save(m_kxIni);
    }
    void restoreReportsFolder() override { calls << QStringLiteral("restoreReports"); }
    void storeSettingsFolder() override
    {
        calls << QStringLiteral("storeSettings");
        // Records whether kx.ini exists at the moment of storing, which shows whether
        // writeSettings ran before storeToDatabase.
        settingsWrittenBeforeStore = QFile::exists(m_kxIni);
    }
    void storeReportsFolder() override { calls << QStringLiteral("storeReports"); }
    QStringList calls;
    bool settingsWrittenBeforeStore = false;
    bool refuse = false;

private:
    QString m_kxIni;
};

struct Fixture
{
    // Members are built in declaration order, not in the order of this list, and every member
    // taking another by reference is declared after it: lexicon before languages, globals before
    // context, update before startup. Reordering the fields could hand a constructor an object not
    // yet built.
    Fixture() : appHome(home.folder()), languages(appHome.languageFolder(), lexicon), db(home.folder()),
                context{appHome, prompter, shell, lexicon, languages, settings, db, globals},
                boot(appHome, db, prompter, lexicon), mirror(SettingsModel::kxIniPath(appHome)),
                startup(context, boot, mirror, update)
    {
        // The home is prepared only here, after every member's constructor has already run on the
        // unprepared folder.
        appHome.prepare();
    }
    TestHome home;
    AppHome appHome;
    ScriptedPrompter prompter;
    FakeShell shell;
    Lexicon lexicon;
    LanguageEngine languages;
    SettingsModel settings;
    Database db;
    SessionState globals;
    AppContext context;
    DatabaseBootstrap boot;
    SpyMirror mirror;
    UpdateCheck update;
    ProgramStartup startup;
};
} // namespace

class TestProgramStartup : public QObject
{
    Q_OBJECT
private slots:
    // A damaged language file is said once at start, with the file and the line, and the
    // program speaks Czech.
    void damagedLanguageFileIsReportedOnce()
    {
        Fixture f;
        QFile damaged(f.appHome.languageFolder() + QStringLiteral("en.lng"));
        QVERIFY(damaged.open(QIODevice::WriteOnly | QIODevice::Truncate));
        damaged.write("LANGUAGE_FILE\n[language]\nname=English\ncode=en\n[messages]\n0=bad \\q escape\n[end]\n");
        damaged.close();
        IniFile extra;
        extra.writeString(QStringLiteral("setup"), QStringLiteral("currentlanguage"), QStringLiteral("English"));
        QVERIFY(extra.save(SettingsModel::extraIniPath(f.appHome)));
        // Only one message is scripted, so a second report of the same file would be an unexpected
        // message.
        f.prompter.expectMessage();
        f.startup.prepareFoldersAndLanguage();
        // The broken English file is not used, so the program falls back to Czech although English
        // was chosen in the extra ini.
        QCOMPARE(f.languages.currentName(), QStringLiteral("Czech"));
        const auto shown = f.prompter.messages();
        QCOMPARE(shown.size(), 1);
        QCOMPARE(shown.first().kind, Prompter::Kind::Warning);
        QVERIFY2(shown.first().text.contains(QLatin1String("en.lng: line 6")), qPrintable(shown.first().text));
        // The warning text begins with lexicon entry 300, followed by the file name and line.
        QVERIFY(shown.first().text.startsWith(f.lexicon(300)));
    }

    // What a killed run left goes at the next start: an update's staging folder beside the
    // program, a half-made folder restore beside the settings folder; the rest stays.
    void startClearsWhatAKilledRunLeft()
    {
        Fixture f;
        QTemporaryDir programFolder;
        // Beside the program goes an update staging folder and beside the settings folder a
        // half-made restore, both with content inside, so the clearing has to remove whole
        // folders.
        const QString program = programFolder.filePath(QStringLiteral("kx"));
        for (const QString &made : {programFolder.filePath(QStringLiteral(".kxupdate-Ab12Cd/.old")),
                                    f.appHome.folder() + QStringLiteral(".setup.kxnew-Ab12Cd/filtry")})
            QVERIFY(QDir().mkpath(made));
        QFile keep(programFolder.filePath(QStringLiteral("kx")));
        QVERIFY(keep.open(QIODevice::WriteOnly));
        keep.close();
        // The home's listing before clearing, hidden entries included; afterwards it must be the
        // same minus only the restore leftover.
        const QStringList home = QDir(f.appHome.folder()).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot);
        f.startup.clearLeftovers(program);
        // Only the program file itself remains beside the program.
        QCOMPARE(QDir(programFolder.path()).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot),
                 QStringList{QStringLiteral("kx")});
        QStringList expected = home;
        expected.removeAll(QStringLiteral(".setup.kxnew-Ab12Cd"));
        QCOMPARE(QDir(f.appHome.folder()).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot), expected);
    }

    // What a write stopped before its rename left (the writer's temporary names) is gone after
    // the next start, in the program's own folders and in the backups' folder once it has lain
    // there a while; a write still under way, a person's files and other folders keep theirs.
    void startSweepsWhatKilledWritersLeft_data()
    {
        QTest::addColumn<QString>("where");  // under the home; "elsewhere": a person's export folder
        QTest::addColumn<QString>("name");
        QTest::addColumn<QString>("beside"); // a file there before, or empty
        QTest::addColumn<bool>("fresh");     // changed a moment ago
        QTest::addColumn<bool>("gone");
        // Rows that must go carry a writer's random tail after a known file name; rows that stay
        // use a plain word, a capitalised word, a word in capitals, a name with no extension and
        // nothing beside it, or lie outside the home. Any row marked fresh stays as well.
        QTest::newRow("settings file") << "setup/" << "kx.ini.qWeRtY" << "kx.ini" << false << true;
        QTest::newRow("first report template") << "reports/cs/" << "servis.fr3.xYzAbC" << "" << false << true;
        QTest::newRow("program home") << "" << "grids.ini.KlmNop" << "" << false << true;
        QTest::newRow("data folder") << "data/" << "kx1.sqlite.QwErTy" << "kx1.sqlite" << false << true;
        QTest::newRow("shipped copy") << "setup/lng/" << "en.lng.AbcDef.part" << "" << false << true;
        QTest::newRow("backup") << "backups/" << ".kx1-20261201-180000.sqlite.1ab2c3d4e.part" << "" << false << true;
        QTest::newRow("backup's journal") << "backups/" << ".kx1-20261201-180000.sqlite.1ab2c3d4e.part-journal" << ""
                                          << false << true;
        // share/ counts as a backup folder only because this row also saves it as the chosen
        // backup folder in the extra ini.
        QTest::newRow("chosen backup folder") << "share/" << ".kx1-20261201-180000.sqlite.zz9.part" << "" << false << true;
        QTest::newRow("still being written") << "setup/" << "kx.ini.qWeRtY" << "kx.ini" << true << false;
        QTest::newRow("backup still being written") << "backups/" << ".kx1-20261201-180000.sqlite.1ab.part" << ""
                                                     << true << false;
        QTest::newRow("a person's copy") << "setup/" << "kx.ini.backup" << "kx.ini" << false << false;
        QTest::newRow("a capitalised word") << "reports/" << "faktura.fr3.Kopie" << "" << false << false;
        QTest::newRow("a word in capitals") << "reports/" << "faktura.fr3.ZALOHA" << "" << false << false;
        QTest::newRow("no extension, nothing beside") << "reports/" << "servis.AbCdEf" << "" << false << false;
        QTest::newRow("a person's file") << "reports/" << "poznámky.txt" << "" << false << false;
        QTest::newRow("export folder") << "elsewhere" << "seznam.csv.xYzAbC" << "seznam.csv" << false << false;
    }
    void startSweepsWhatKilledWritersLeft()
    {
        QFETCH(QString, where);
        QFETCH(QString, name);
        QFETCH(QString, beside);
        QFETCH(bool, fresh);
        QFETCH(bool, gone);
        Fixture f;
        QTemporaryDir elsewhere;
        IniFile extra;
        extra.writeString(QStringLiteral("backup"), QStringLiteral("folder"), f.appHome.path(QStringLiteral("share")));
        if (where.startsWith(QLatin1String("share")))
            QVERIFY(extra.save(SettingsModel::extraIniPath(f.appHome)));
        // elsewhere maps to a temporary folder outside the home, which the sweep must leave alone.
        const QString folder = where == QLatin1String("elsewhere") ? elsewhere.path() + u'/' : f.appHome.path(where);
        QVERIFY(QDir().mkpath(folder));
        // make writes a few bytes and, when old, sets the modification time an hour back so the
        // file counts as having lain there a while; it returns false on any failed step, so the
        // QVERIFY reports the setup rather than the sweep.
        const auto make = [](const QString &path, bool old) {
            QFile file(path);
            if (!file.open(QIODevice::WriteOnly) || file.write("partly written") < 0 || !file.flush())
                return false;
            return !old || file.setFileTime(QDateTime::currentDateTime().addSecs(-3600), QFileDevice::FileModificationTime);
        };
        // The file beside, when given, is made fresh and must survive in every row.
        if (!beside.isEmpty())
            QVERIFY(make(folder + beside, false));
        QVERIFY(make(folder + name, !fresh));
        // An empty program path leaves no program folder to sweep, only the home and the backup
        // folders.
        f.startup.clearLeftovers(QString());
        QCOMPARE(QFileInfo::exists(folder + name), !gone);
        if (!beside.isEmpty())
            QVERIFY(QFileInfo::exists(folder + beside));
    }

    // A backup killed (SIGKILL) while it writes leaves its temporary file beside the backups;
    // the next start after a while removes it, and every backup made whole stays.
    void killedBackupIsGoneAfterTheNextStart()
    {
        Fixture f;
        f.startup.prepareFoldersAndLanguage();
        QVERIFY(f.startup.openDatabase());
        // 40000 rows each carrying a 300-character note make a backup take long enough that its
        // temporary file can be seen before it is finished.
        f.db.execute(QStringLiteral("with recursive n(i) as (select 1 union all select i+1 from n where i<40000) "
                                    "insert into devices(devicename, note) select 'zařízení ' || i, printf('%.300c', 'x') from n"));
        // One backup made whole before, which the start must leave alone.
        QVERIFY(BackupService(f.appHome, f.settings, f.db).backupNow(QString(), QDateTime(QDate(2025, 12, 31), QTime(18, 0))).isEmpty());
        f.db.close();
        const QString backups = f.appHome.path(QStringLiteral("backups"));
        // parts lists the hidden temporary files a backup writes, its journal (.part-journal)
        // included.
        const auto parts = [&] {
            return QDir(backups).entryList({QStringLiteral(".*.part*")}, QDir::Files | QDir::Hidden);
        };
        // Up to 20 rounds, stopping once a killed child has left a temporary file behind; in a
        // round a child may finish a backup just before the kill.
        for (int round = 0; round < 20 && parts().isEmpty(); ++round) {
            // Flushes the stdio buffers so the forked child does not write the parent's buffered
            // output a second time.
            std::fflush(nullptr);
            const pid_t child = ::fork();
            if (child == 0) {
                // The child opens its own connection because the parent closed the database; _exit
                // ends it without running the parent's exit handlers.
                if (!f.startup.openDatabase())
                    ::_exit(3);
                BackupService service(f.appHome, f.settings, f.db);
                // Backups on successive days in an endless loop, so one is always being written
                // when the kill arrives.
                const QDateTime first(QDate(2026, 1, 1), QTime(18, 0));
                for (int i = 0;; ++i)
                    service.backupNow(QString(), first.addDays(i));
            }
            // Killed as soon as a backup is being written.
            QElapsedTimer waited;
            // Polls every 200 microseconds, for at most 20 seconds, until a temporary file
            // appears.
            waited.start();
            while (parts().isEmpty() && waited.elapsed() < 20000)
                QThread::usleep(200);
            ::kill(child, SIGKILL);
            int status = 0;
            ::waitpid(child, &status, 0);
            // The child must have died from the signal; exit code 3 would mean it could not open
            // the database.
            QVERIFY(WIFSIGNALED(status));
        }
        const QStringList left = parts();
        QVERIFY(!left.isEmpty());
        // The leftovers are aged an hour, so the sweep treats them as abandoned rather than as a
        // write still under way.
        for (const QString &part : left) {
            QFile file(QDir(backups).filePath(part));
            QVERIFY(file.open(QIODevice::ReadWrite));
            QVERIFY(file.setFileTime(QDateTime::currentDateTime().addSecs(-3600), QFileDevice::FileModificationTime));
        }
        f.startup.clearLeftovers(QString());
        QVERIFY(parts().isEmpty());
        // Every file still in the backups folder must be a complete backup holding all 40000
        // devices; the whole listing is printed on failure.
        const QStringList whole = QDir(backups).entryList(QDir::Files | QDir::Hidden);
        QVERIFY(!whole.isEmpty());
        for (const QString &name : whole)
            QVERIFY2(DatabaseBackup::countSqliteDevices(QDir(backups).filePath(name)) == 40000, qPrintable(whole.join(u' ')));
    }

    // A stored archive that cannot be unpacked is a question: yes starts without it, no ends
    // the start before kx.ini is read.
    void archiveThatCannotBeUnpackedIsAQuestion_data()
    {
        QTest::addColumn<bool>("goOn");
        QTest::newRow("start without it") << true;
        QTest::newRow("quit") << false;
    }
    void archiveThatCannotBeUnpackedIsAQuestion()
    {
        QFETCH(bool, goOn);
        Fixture f;
        // The settings restore throws; both restore switches are on, so a reports restore would
        // follow if the start goes on.
        f.mirror.refuse = true;
        IniFile extra;
        extra.writeBool(QStringLiteral("setup"), QStringLiteral("setupfromdbchb"), true);
        extra.writeBool(QStringLiteral("setup"), QStringLiteral("reportsfromdbchb"), true);
        QVERIFY(extra.save(SettingsModel::extraIniPath(f.appHome)));
        f.startup.prepareFoldersAndLanguage();
        // The single scripted answer decides what restoreFromDatabase returns.
        f.prompter.expectMessage(goOn ? Prompter::Answer::Yes : Prompter::Answer::No);
        QCOMPARE(f.startup.restoreFromDatabase(), goOn);
        // scriptDone confirms every scripted answer was used, so the question was really asked.
        QVERIFY(f.prompter.scriptDone());
        const auto asked = f.prompter.messages().at(0);
        QCOMPARE(asked.kind, Prompter::Kind::CarefulQuestion);
        // Lexicon 272 with the archive name, 273 with the entry name, the exception text, a blank
        // line, then 274.
        QCOMPARE(asked.text, f.lexicon(272) + QStringLiteral(" setup.zip\n") + f.lexicon(273)
                                 + QStringLiteral(" kx.ini\nThe archive entry \"kx.ini\" is damaged.\n\n") + f.lexicon(274));
        // The reports archive is still restored after the person chose to go on.
        QCOMPARE(f.mirror.calls, goOn ? QStringList({QStringLiteral("restoreSettings"), QStringLiteral("restoreReports")})
                                      : QStringList{QStringLiteral("restoreSettings")});
    }

    void restoresBeforeReadingAndStoresAfterWriting()
    {
        Fixture f;
        IniFile extra;
        extra.writeBool(QStringLiteral("setup"), QStringLiteral("setupfromdbchb"), true);
        extra.writeBool(QStringLiteral("setup"), QStringLiteral("setuptodbchb"), true);
        extra.writeBool(QStringLiteral("setup"), QStringLiteral("reportstodbchb"), true);
        // Settings are restored from the database, settings and reports are stored to it, and
        // reports are not restored, so one restore and two stores are expected.
        extra.writeString(QStringLiteral("setup"), QStringLiteral("currentlanguage"), QStringLiteral("English"));
        QVERIFY(extra.save(SettingsModel::extraIniPath(f.appHome)));
        IniFile local;
        local.writeBool(QStringLiteral("setup"), QStringLiteral("newverchb"), true);
        // The local kx.ini holds newverchb=true; the spy's restore overwrites it with false.
        QVERIFY(local.save(SettingsModel::kxIniPath(f.appHome)));

        f.startup.prepareFoldersAndLanguage();
        QCOMPARE(f.languages.currentName(), QStringLiteral("English"));
        // The settings folder is kept with a trailing slash.
        QCOMPARE(f.globals.settingsFolder, f.appHome.path(QStringLiteral("setup/")));
        QVERIFY(f.startup.openDatabase());
        QCOMPARE(f.startup.databaseName(), QStringLiteral("kx1"));
        f.startup.restoreFromDatabase();
        f.startup.loadSettingsAndUpgrade();
        // The archive's settings win over the local file that existed before the start.
        QVERIFY(!f.settings.boolValue(QStringLiteral("setup"), QStringLiteral("newverchb")));
        QCOMPARE(f.mirror.calls, QStringList{QStringLiteral("restoreSettings")});

        // kx.ini is removed before writing so that settingsWrittenBeforeStore proves writeSettings
        // recreated it before the store ran.
        QFile::remove(SettingsModel::kxIniPath(f.appHome));
        QVERIFY(f.startup.writeSettings());
        f.startup.storeToDatabase();
        QCOMPARE(f.mirror.calls, (QStringList{QStringLiteral("restoreSettings"), QStringLiteral("storeSettings"),
                                              QStringLiteral("storeReports")}));
        QVERIFY(f.mirror.settingsWrittenBeforeStore);
        IniFile written;
        written.load(SettingsModel::extraIniPath(f.appHome), IniFile::Encoding::BomElseSystem);
        // The extra ini keeps the chosen language after writeSettings.
        QCOMPARE(written.readString(QStringLiteral("setup"), QStringLiteral("currentlanguage")), QStringLiteral("English"));
    }

    void selfUpdateCopyIsKnownByItsExactName_data()
    {
        QTest::addColumn<QString>("file");
        QTest::addColumn<bool>("selfUpdate");
#ifdef Q_OS_WIN
        // The copy's file name carries .exe on Windows, so every row follows the platform's name.
        const QString kxa = QStringLiteral("kxa.exe");
#else
        const QString kxa = QStringLiteral("kxa");
#endif
        // Only the exact, case-sensitive file name counts: a longer name, any change of case or a
        // folder of that name does not.
        QTest::newRow("exact") << QStringLiteral("/opt/tarnvik/") + kxa << true;
        QTest::newRow("the program") << QStringLiteral("/opt/tarnvik/kx") << false;
        QTest::newRow("longer") << QStringLiteral("/opt/tarnvik/") + kxa + u'2' << false;
        QTest::newRow("capitals") << QStringLiteral("/opt/tarnvik/") + kxa.toUpper() << false;
        QTest::newRow("one capital") << QStringLiteral("/opt/tarnvik/K") + kxa.mid(1) << false;
        QTest::newRow("folder named so") << QStringLiteral("/opt/") + kxa + QStringLiteral("/kx") << false;
    }
    void selfUpdateCopyIsKnownByItsExactName()
    {
        QFETCH(QString, file);
        QFETCH(bool, selfUpdate);
        QCOMPARE(ProgramStartup::isSelfUpdateCopy(file), selfUpdate);
    }

    void reportFoldersAreMadeForTheLanguage()
    {
        Fixture f;
        f.startup.prepareFoldersAndLanguage();
        const QString reviews = f.appHome.path(QStringLiteral("reports/%1/reviews/reviews.txt").arg(f.languages.currentCode()));
        QFile::remove(reviews); // a new home has the shipped list
        // With reviews.txt absent the call returns an empty string and still makes its folder;
        // once an empty reviews.txt exists, the same call returns that path.
        QVERIFY(f.startup.prepareReportFolders().isEmpty());
        QVERIFY(QFileInfo(reviews).dir().exists());
        QFile file(reviews);
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.close();
        QCOMPARE(f.startup.prepareReportFolders(), reviews);
    }

    void missingDatabaseThatCannotBeMadeShowsMessage48()
    {
        Fixture f;
        f.startup.prepareFoldersAndLanguage();
        // Without the SQL script a missing database cannot be created.
        QFile::remove(f.appHome.path(QStringLiteral("sql/sqlite/kx.sql")));
        // Two messages are scripted, and the last one shown must be design text 48.
        f.prompter.expectMessage(); // 73
        f.prompter.expectMessage(); // 48
        QVERIFY(!f.startup.openDatabase());
        QCOMPARE(f.prompter.messages().last().text, Lexicon::designText(48));
    }
};

QTEST_GUILESS_MAIN(TestProgramStartup)
#include "tst_programstartup.moc"
