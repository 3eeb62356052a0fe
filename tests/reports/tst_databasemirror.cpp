/*
 * Exercises the mirroring of the settings and reports folders through a database table named
 * files, on each engine row the fixture adds. Installation bundles one program home with its
 * connection, startup sequence and folder mirror. Its start() opens the database and restores from
 * it before loading settings, and its close() writes settings before storing to it. Two
 * installations on one database show settings and reports moving from one home to the other. The
 * other cases check that archives in the temporary folder are ignored, that refused or failed
 * archives leave existing data as it was, that a missing table raises nothing, and that older
 * kx.ini keys are carried into extra.ini.
 */
#include "app/updatecheck.h"
#include "reports/foldermirror.h"
#include "app/programstartup.h"
#include "base/appcontext.h"
#include "base/fileutils.h"
#include "base/inifile.h"
#include "base/languageengine.h"
#include "base/settingsmodel.h"
#include "db/database.h"
#include "db/dberror.h"
#include "db/sqlquery.h"
#include "db/udlfile.h"
#include "devices/filterfile.h"
#include "reports/archivestore.h"
#include "reports/databasefoldermirror.h"
#include "support/enginefixture.h"
#include "support/fakeshell.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QtTest>

#include <zip.h>

namespace {

// Creates any missing parent folders first, then returns true only if the file opened and every
// byte was written; a short write returns false.
bool writeFile(const QString &path, const QByteArray &bytes)
{
    QDir().mkpath(QFileInfo(path).absolutePath());
    QFile f(path);
    return f.open(QIODevice::WriteOnly) && f.write(bytes) == bytes.size();
}

// A missing or unreadable file yields an empty array, so a comparison against expected content
// fails instead of throwing.
QByteArray readFile(const QString &path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

// The ini section that holds the four mirroring switches and the path of the label program.
const QString setup = QStringLiteral("setup");

// One installation of the program: its own home, its own connection, the start and close
// steps that surround the mirroring.
struct Installation
{
    // Fields are constructed in declaration order, not in the order of this list. engineCase comes
    // first because every later initialiser reads its home, lexicon, prompter, boot or db. shell,
    // settings and globals are declared before context, and update before startup, which is given
    // it.
    explicit Installation(const QString &engine)
        : engineCase(engine, false)
        , languages(engineCase.appHome.languageFolder(), engineCase.lexicon)
        , context{engineCase.appHome, engineCase.prompter, shell, engineCase.lexicon, languages, settings, engineCase.db, globals}
        , mirror(engineCase.db, engineCase.appHome)
        , startup(context, engineCase.boot, mirror, update)
    {
    }

    const AppHome &home() const { return engineCase.appHome; }
    Database &db() { return engineCase.db; }

    // extra.ini as the settings page leaves it.
    bool writeExtraIni(bool toDatabase, bool fromDatabase, const QString &label = {})
    {
        // toDatabase sets both "to db" switches and fromDatabase both "from db" switches, so one
        // flag turns a direction on for the setup and reports folders together. A non-empty label
        // is written to firma/provozovnale and, with /opt/ in front, to setup/vandeloem; an empty
        // label writes neither key.
        IniFile extra;
        extra.writeBool(setup, QStringLiteral("setuptodbchb"), toDatabase);
        extra.writeBool(setup, QStringLiteral("reportstodbchb"), toDatabase);
        extra.writeBool(setup, QStringLiteral("setupfromdbchb"), fromDatabase);
        extra.writeBool(setup, QStringLiteral("reportsfromdbchb"), fromDatabase);
        if (!label.isEmpty()) {
            extra.writeString(QStringLiteral("firma"), QStringLiteral("provozovnale"), label);
            extra.writeString(setup, QStringLiteral("vandeloem"), QStringLiteral("/opt/") + label);
        }
        // Saved at the path SettingsModel derives for this home, which is where start() reads it
        // back.
        return extra.save(SettingsModel::extraIniPath(home()));
    }

    bool start()
    {
        // Folders and language come first, then the connection; a failed open returns false before
        // anything is restored. Restoring before loading means the settings loaded are the ones
        // just unpacked from the database.
        startup.prepareFoldersAndLanguage();
        if (!startup.openDatabase())
            return false;
        startup.restoreFromDatabase();
        startup.loadSettingsAndUpgrade();
        return true;
    }

    bool close()
    {
        // Settings reach disk before the store, so the settings archive holds this session's
        // changes; a failed write returns false and stores nothing.
        if (!startup.writeSettings())
            return false;
        startup.storeToDatabase();
        return true;
    }

    QString filterFile() const { return FilterFile::devicePath(home().settingsFolder(), languages.currentCode()); }

    EngineCase engineCase;
    FakeShell shell;
    LanguageEngine languages;
    SettingsModel settings;
    SessionState globals;
    AppContext context;
    DatabaseFolderMirror mirror;
    UpdateCheck update;
    ProgramStartup startup;
};

// Two installations on one database: B's connection names A's database.
void shareDatabase(Installation &a, Installation &b)
{
    if (a.engineCase.isPostgres())
        return; // both name the server's kx1
    // For SQLite, B's mssql.udl is overwritten with a connection string whose data source is A's
    // data path, so both homes open the same file.
    UdlFile::WriteUdlFile(b.home().path(QStringLiteral("mssql.udl")),
                          QStringLiteral("Provider=SQLite;Data Source=") + a.home().path(QStringLiteral("data")));
}

// A count of 1 after two stores shows that the second store replaced the row instead of adding
// one.
int rowsNamed(Database &db, const QString &name)
{
    SqlQuery q(db);
    q.setSql(QStringLiteral("select count(*) from files where filename=:pfilename"));
    q.bindText(QStringLiteral(":pfilename"), name);
    q.open();
    return q.value(0).toInt();
}

// Packs a folder holding one entry and returns the zip's bytes. The return expression reads the
// file before the temporary folder is removed on leaving scope.
QByteArray oneFileArchive(const QByteArray &name, const QByteArray &data)
{
    QTemporaryDir work;
    const QString folder = work.filePath(QStringLiteral("f"));
    writeFile(folder + u'/' + QString::fromUtf8(name), data);
    const QString zip = work.filePath(QStringLiteral("a.zip"));
    FolderArchive::pack(folder, zip);
    return readFile(zip);
}

} // namespace

class TestDatabaseMirror : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase()
    {
        QString error;
        // The server must be running before any Installation is built; on failure the fixture's
        // error text is the message.
        QVERIFY2(EngineFixture::startServer(&error), qPrintable(error));
        // The shared temporary folder of this test alone, so a planted archive harms nobody
        // (set after the server started: it runs as another user).
        QVERIFY(m_temp.isValid());
        qputenv("TMPDIR", QFile::encodeName(m_temp.path()));
    }

    // Each test with an _data twin runs once for each engine row the fixture adds, and fetches it
    // as engine.
    void settingsAndReportsTravelBetweenInstallations_data() { EngineFixture::addEngineColumn(); EngineFixture::addEngineRows(); }
    void settingsAndReportsTravelBetweenInstallations()
    {
        QFETCH(QString, engine);
        Installation a(engine);
        Installation b(engine);
        shareDatabase(a, b);
        // A only stores and B only restores, and each has its own label, so a label leaking across
        // would fail the checks below.
        QVERIFY(a.writeExtraIni(true, false, QStringLiteral("Brno")));
        QVERIFY(b.writeExtraIni(false, true, QStringLiteral("Ostrava")));

        QVERIFY(a.start());
        // A colour set in A's settings after start must reach B through the stored settings
        // archive; it is read back as an unsigned value.
        a.settings.setColour(QStringLiteral("barvy"), QStringLiteral("znuladnus"), 0x123456);
        // The filter line ends in CRLF and holds a non-ASCII letter, so the byte-exact comparison
        // on B shows the content arrives unchanged.
        QVERIFY(writeFile(a.filterFile(), "jen aktivní;select * from devices where active=1;default\r\n"));
        QVERIFY(writeFile(a.home().reportsFolder() + QStringLiteral("cs/servis.fr3"), "<report from A/>"));
        QVERIFY(a.close());
        // Storing again replaces the row.
        QVERIFY(a.close());
        QCOMPARE(rowsNamed(a.db(), QStringLiteral("setup.zip")), 1);
        QCOMPARE(rowsNamed(a.db(), QStringLiteral("reports.zip")), 1);

        // B holds an older servis.fr3 and a file A never had. After the restore the first holds
        // A's content and the second is still there, so the restore unpacks over the folder
        // without clearing it.
        QVERIFY(writeFile(b.home().reportsFolder() + QStringLiteral("cs/servis.fr3"), "<older/>"));
        QVERIFY(writeFile(b.home().reportsFolder() + QStringLiteral("cs/jen-ostrava.fr3"), "<local/>"));
        QVERIFY(b.start());
        QCOMPARE(b.settings.colourValue(QStringLiteral("barvy"), QStringLiteral("znuladnus")), 0x123456u);
        QCOMPARE(readFile(b.filterFile()), QByteArray("jen aktivní;select * from devices where active=1;default\r\n"));
        QCOMPARE(readFile(b.home().reportsFolder() + QStringLiteral("cs/servis.fr3")), QByteArray("<report from A/>"));
        QCOMPARE(readFile(b.home().reportsFolder() + QStringLiteral("cs/jen-ostrava.fr3")), QByteArray("<local/>"));
        // Each branch keeps its own label: it is not in the shared settings.
        QCOMPARE(b.settings.textValue(QStringLiteral("firma"), QStringLiteral("provozovnale")), QStringLiteral("Ostrava"));
        QCOMPARE(a.settings.textValue(QStringLiteral("firma"), QStringLiteral("provozovnale")), QStringLiteral("Brno"));
        // So does the path of this machine's label program.
        QCOMPARE(b.settings.textValue(setup, QStringLiteral("vandeloem")), QStringLiteral("/opt/Ostrava"));
    }

    void plantedArchiveInTheTemporaryFolderIsNeverUnpacked_data() { EngineFixture::addEngineColumn(); EngineFixture::addEngineRows(); }
    void plantedArchiveInTheTemporaryFolderIsNeverUnpacked()
    {
        QFETCH(QString, engine);
        Installation b(engine);
        // B only restores and its database holds no archives. Archives named like the stored ones
        // are written to the temporary folder, and start must unpack neither of them into either
        // folder.
        QVERIFY(b.writeExtraIni(false, true));
        for (const char *name : {"reports.zip", "setup.zip"})
            QVERIFY(writeFile(TempFolder() + QString::fromLatin1(name), oneFileArchive("planted.txt", "planted")));
        QVERIFY(b.start());
        QVERIFY(!QFile::exists(b.home().reportsFolder() + QStringLiteral("planted.txt")));
        QVERIFY(!QFile::exists(b.home().settingsFolder() + QStringLiteral("planted.txt")));
    }

    void refusedArchiveReachesTheCallerAndChangesNothing_data() { EngineFixture::addEngineColumn(); EngineFixture::addEngineRows(); }
    void refusedArchiveReachesTheCallerAndChangesNothing()
    {
        QFETCH(QString, engine);
        Installation b(engine);
        QVERIFY(b.engineCase.bootstrap());
        QVERIFY(writeFile(b.home().reportsFolder() + QStringLiteral("servis.fr3"), "<kept/>"));
        // The only entry, 4096 bytes, is over the 1000-byte limit set next, so restoring must
        // refuse the archive.
        ArchiveStore(b.db()).replace(QStringLiteral("reports.zip"), QStringLiteral("reports\\"),
                                     oneFileArchive("servis.fr3", QByteArray(4096, 'x')));
        b.mirror.setUnpackLimit(1000);
        // The ArchiveError reaches the caller of restoreReportsFolder, and the local servis.fr3
        // still holds its old content.
        QVERIFY_THROWS_EXCEPTION(ArchiveError, b.mirror.restoreReportsFolder());
        QCOMPARE(readFile(b.home().reportsFolder() + QStringLiteral("servis.fr3")), QByteArray("<kept/>"));
    }

    void failedInsertKeepsTheStoredArchive_data() { EngineFixture::addEngineColumn(); EngineFixture::addEngineRows(); }
    void failedInsertKeepsTheStoredArchive()
    {
        QFETCH(QString, engine);
        Installation a(engine);
        QVERIFY(a.engineCase.bootstrap());
        ArchiveStore store(a.db());
        // The first store succeeds and leaves a row holding "first".
        store.replace(QStringLiteral("setup.zip"), QStringLiteral("setup\\"), "first");
        // A trigger that aborts every insert into files makes the second replace fail. PostgreSQL
        // needs a trigger function, while SQLite raises from the trigger body.
        if (a.engineCase.isPostgres()) {
            a.db().execute(QStringLiteral("create function refuse() returns trigger as $$ begin raise exception 'disk full'; end $$ language plpgsql"));
            a.db().execute(QStringLiteral("create trigger refuseinsert before insert on files for each row execute function refuse()"));
        } else {
            a.db().execute(QStringLiteral("create trigger refuseinsert before insert on files begin select raise(abort, 'disk full'); end"));
        }
        QVERIFY_THROWS_EXCEPTION(DbError, store.replace(QStringLiteral("setup.zip"), QStringLiteral("setup\\"), "second"));
        // Reading back still gives "first": the failed replace did not leave the name without its
        // old archive.
        QCOMPARE(store.read(QStringLiteral("setup.zip")).value_or(QByteArray()), QByteArray("first"));
    }

    void missingTableIsNoError_data() { EngineFixture::addEngineColumn(); EngineFixture::addEngineRows(); }
    void missingTableIsNoError()
    {
        QFETCH(QString, engine);
        Installation a(engine);
        QVERIFY(a.engineCase.bootstrap());
        // With the files table dropped, both store and restore return without throwing and leave
        // the local file as it was.
        a.db().execute(QStringLiteral("drop table files"));
        QVERIFY(writeFile(a.home().reportsFolder() + QStringLiteral("servis.fr3"), "<kept/>"));
        a.mirror.storeReportsFolder();
        a.mirror.restoreReportsFolder();
        QCOMPARE(readFile(a.home().reportsFolder() + QStringLiteral("servis.fr3")), QByteArray("<kept/>"));
    }

    void keysOfAnOlderKxIniAreTakenOver_data()
    {
        // Both rows name a key kept per machine, written here into an older kx.ini only.
        QTest::addColumn<QString>("section");
        QTest::addColumn<QString>("key");
        QTest::newRow("branch label") << "firma" << "provozovnale";
        QTest::newRow("label program") << "setup" << "vandeloem";
    }
    void keysOfAnOlderKxIniAreTakenOver()
    {
        QFETCH(QString, section);
        QFETCH(QString, key);
        // Runs on SQLite alone; only the two ini files are checked.
        Installation a(QStringLiteral("sqlite"));
        IniFile kx;
        kx.writeString(section, key, QStringLiteral("Brno"));
        QVERIFY(kx.save(SettingsModel::kxIniPath(a.home())));
        // start takes the value over from kx.ini into the settings, and close writes it out to
        // extra.ini.
        QVERIFY(a.start());
        QCOMPARE(a.settings.textValue(section, key), QStringLiteral("Brno"));
        QVERIFY(a.close());
        IniFile extra;
        QVERIFY(extra.load(SettingsModel::extraIniPath(a.home()), IniFile::Encoding::BomElseSystem));
        QCOMPARE(extra.readString(section, key), QStringLiteral("Brno"));
        // From now on extra.ini decides, also against a kx.ini that says otherwise.
        kx.writeString(section, key, QStringLiteral("Ostrava"));
        QVERIFY(kx.save(SettingsModel::kxIniPath(a.home())));
        // extra.ini is loaded before kx.ini and the value stays Brno, so kx.ini's Ostrava does not
        // override a key extra.ini holds.
        a.settings.loadExtraIni(SettingsModel::extraIniPath(a.home()));
        a.settings.loadKxIni(SettingsModel::kxIniPath(a.home()));
        QCOMPARE(a.settings.textValue(section, key), QStringLiteral("Brno"));
    }

private:
    // Lives as long as the test object, so the folder TMPDIR names exists through every test and
    // is removed at exit.
    QTemporaryDir m_temp;
};

// Runs without a GUI: no test here opens a window.
QTEST_GUILESS_MAIN(TestDatabaseMirror)
#include "tst_databasemirror.moc"
