#include "base/apphome.h"
#include "base/consoleprompter.h"
#include "base/inifile.h"
#include "base/lexicon.h"
#include "db/bootstrap.h"
#include "db/database.h"
#include "db/dayscale.h"
#include "db/dialect.h"
#include "db/dberror.h"
#include "db/sqlquery.h"
#include "attachments/attachmentstore.h"
#include "contacts/contactstore.h"
#include "devices/devicecard.h"
#include "devices/devicelistexport.h"
#include "devices/devicestore.h"
#include "devices/liststatement.h"
#include "devices/valuetext.h"
#include "reports/databasefoldermirror.h"
#include "support/enginefixture.h"
#include "support/testhome.h"

#include <QBuffer>
#include <QDir>
#include <QProcess>
#include <QRandomGenerator>
#include <QtTest>

#include <csignal>
#include <cstdio>
#include <ctime>
#include <sys/resource.h>
#include <sys/time.h>

// The program killed (SIGKILL) in the middle of making a database, writing kx.ini or writing
// a CSV export leaves a usable database and no half-written file; two programs on one
// PostgreSQL database editing and deleting at once keep every identity unique. A delete of
// many contacts is all or nothing, a written-back attachment the old or the new file, and the
// next start clears away what a killed database creation left in the data folder. The killed
// program is this test binary itself, started again in a child role.
class TestCrashConsistency : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void twoProgramsStartOnANewHome();
    void killedWhileCreatingTheDatabase();
    void nextStartRemovesWhatAKilledCreationLeft();
    void killedWhileDeletingContacts_data();
    void killedWhileDeletingContacts();
    void killedWhileWritingBackAnAttachment_data();
    void killedWhileWritingBackAnAttachment();
    void killedWhileWritingSettings();
    void killedWhileExporting();
    void fullDiskKeepsTheOldFilesAndSaysSo();
    void killedWhileStoringTheSettingsFolder();
    void twoProgramsOnOneServerDatabase();

private:
    void twoProgramsOnOneServerDatabaseSteps();
};

namespace {
const char roleVariable[] = "KX_CRASH_CHILD";
const char homeVariable[] = "KX_CRASH_HOME";
const char targetVariable[] = "KX_CRASH_TARGET";
const char tagVariable[] = "KX_CRASH_TAG";

const QStringList allTables{QStringLiteral("devices"), QStringLiteral("contacts"), QStringLiteral("devicesattachments"),
                            QStringLiteral("contactattachments"), QStringLiteral("users"), QStringLiteral("files")};

void say(const char *line)
{
    std::fputs(line, stdout);
    std::fputc('\n', stdout);
    std::fflush(stdout);
}

// The start-up's database steps, as the program runs them.
bool startDatabase(const AppHome &home, Database &db, Prompter &prompter, const Lexicon &lexicon)
{
    DatabaseBootstrap boot(home, db, prompter, lexicon);
    if (!boot.connect())
        return false;
    boot.applyDateSettings();
    if (!boot.ensureDatabase())
        return false;
    boot.selectDatabase();
    if (!boot.completeSchema())
        return false;
    boot.upgradeSchema();
    return true;
}

// Two settings files of some size that differ in every value.
IniFile settingsVersion(int version)
{
    IniFile ini;
    for (int i = 0; i < 4000; ++i)
        ini.writeString(QStringLiteral("section%1").arg(i % 7), QStringLiteral("key%1").arg(i),
                        QStringLiteral("value %1 of version %2").arg(i).arg(version));
    return ini;
}

QByteArray fileBytes(const QString &path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

QStringList entries(const QString &folder)
{
    return QDir(folder).entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden, QDir::Name);
}

// Two versions of a file in the settings folder, large enough that storing takes a while.
QByteArray storedContent(int version)
{
    QByteArray content;
    for (int i = 0; i < 40000; ++i)
        content += QByteArray::number(i * (version + 7) % 9973) + (version ? ";b\n" : ",a\n");
    return content;
}

const QList<CsvExport::Column> exportColumns{{QStringLiteral("devicenumber"), QStringLiteral("číslo")},
                                             {QStringLiteral("devicename"), QStringLiteral("název")},
                                             {QStringLiteral("note"), QStringLiteral("poznámka")}};

int runChild(const QByteArray &role)
{
    const AppHome home(qEnvironmentVariable(homeVariable));
    QTextStream err(stderr);
    ConsolePrompter prompter(err);
    Lexicon lexicon;
    try {
        if (role == "create") {
            Database db(home.folder());
            return startDatabase(home, db, prompter, lexicon) ? 0 : 1;
        }
        if (role == "start") {
            // A first start on a new home: the shipped files, then the database.
            QString error;
            if (!home.prepare(&error)) {
                err << error << Qt::endl;
                return 1;
            }
            Database db(home.folder());
            return startDatabase(home, db, prompter, lexicon) ? 0 : 1;
        }
        if (role == "building") {
            // A new database that never gets finished: the program is killed while filling it.
            Database db(home.folder());
            DatabaseBootstrap boot(home, db, prompter, lexicon);
            if (!boot.connect())
                return 1;
            db.dialect().createFilledDatabase(db, QStringLiteral("kx1"), [](Database &) {
                say("ready");
                for (;;)
                    QThread::sleep(1);
            });
            return 1;
        }
        if (role == "contacts") {
            // Every contact deleted in one go, slowly enough to be killed in the middle.
            Database db(home.folder());
            if (!startDatabase(home, db, prompter, lexicon))
                return 1;
            SqlQuery q(db);
            q.setSql(QStringLiteral("select contactid from contacts order by contactid"));
            q.open();
            QList<qint64> ids;
            for (bool ok = q.first(); ok; ok = q.next())
                ids << q.value(0).toLongLong();
            q.close();
            ContactStore::of(db).remove(ids, [](int i) {
                if (i == 0)
                    say("ready");
                QThread::usleep(2000);
            });
            say("deleted");
            return 0;
        }
        if (role == "writeback") {
            // One attachment written back over and over, from two files in turn.
            Database db(home.folder());
            if (!startDatabase(home, db, prompter, lexicon))
                return 1;
            const QString folder = qEnvironmentVariable(targetVariable);
            AttachmentStore &store = AttachmentStore::of(db);
            for (int i = 0;; ++i) {
                const QString file = folder + (i % 2 ? QStringLiteral("/old.bin") : QStringLiteral("/new.bin"));
                if (!store.replaceContent(AttachmentBinding::Device, 1, 1, file)) // device 1, its attachment 1
                    return 1;
                if (i == 0)
                    say("ready");
            }
        }
        if (role == "settings") {
            const IniFile versions[2] = {settingsVersion(1), settingsVersion(2)};
            const QString path = qEnvironmentVariable(targetVariable);
            for (int i = 0;; ++i) {
                if (!versions[i % 2].save(path))
                    return 1;
                if (i == 0)
                    say("ready");
            }
        }
        if (role == "export") {
            Database db(home.folder());
            if (!startDatabase(home, db, prompter, lexicon))
                return 1;
            const QString path = qEnvironmentVariable(targetVariable);
            for (int i = 0;; ++i) {
                const auto outcome = DeviceListExport::writeCsv(db, QStringLiteral("select * from devices order by devicenumber"),
                                                                exportColumns, ValueText(), path);
                if (outcome.result != DeviceListExport::Outcome::Result::Written)
                    return 1;
                if (i == 0)
                    say("ready");
            }
        }
        if (role == "store") {
            // The settings folder stored in the database over and over, a changed file each time.
            Database db(home.folder());
            if (!startDatabase(home, db, prompter, lexicon))
                return 1;
            DatabaseFolderMirror mirror(db, home);
            for (int i = 0;; ++i) {
                QFile file(home.settingsFolder() + QStringLiteral("big.txt"));
                if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate) || file.write(storedContent(i % 2)) < 0)
                    return 1;
                file.close();
                mirror.storeSettingsFolder();
                if (i == 0)
                    say("ready");
            }
        }
        if (role == "full") {
            Database db(home.folder());
            if (!startDatabase(home, db, prompter, lexicon))
                return 1;
            // From here on a disk that is full after 64 kB, for the files this process writes.
            const struct rlimit limit{64 * 1024, 64 * 1024};
            ::setrlimit(RLIMIT_FSIZE, &limit);
            std::signal(SIGXFSZ, SIG_IGN);
            const auto outcome = DeviceListExport::writeCsv(db, QStringLiteral("select * from devices order by devicenumber"),
                                                            exportColumns, ValueText(), qEnvironmentVariable(targetVariable));
            say(qPrintable(QStringLiteral("export: ") + outcome.error));
            QString error;
            settingsVersion(1).save(home.path(QStringLiteral("kx.ini")), &error);
            say(qPrintable(QStringLiteral("settings: ") + error));
            return outcome.result == DeviceListExport::Outcome::Result::Failed && !error.isEmpty() ? 0 : 1;
        }
        if (role == "work") {
            // New devices, deletes of some of them and saves of one shared device, as a person
            // at the window would make them, only faster.
            Database db(home.folder());
            if (!startDatabase(home, db, prompter, lexicon))
                return 1;
            DeviceStore &store = DeviceStore::of(db);
            const QString tag = qEnvironmentVariable(tagVariable);
            QStringList created, deleted;
            for (int i = 0; i < 40; ++i) {
                const qint64 number = store.insertNew(DayScale::placeholder(), QStringLiteral("vytvořil: ") + tag);
                created << QString::number(number);
                if (i % 3 == 2) {
                    const qint64 gone = created.at(created.size() - 2).toLongLong();
                    store.remove(gone, [](DeviceStore::DeletePart, const QString &, const QString &text) {
                        throw DbError(text);
                    });
                    deleted << QString::number(gone);
                }
                DeviceRecord shared;
                if (!store.load(1, shared))
                    return 1;
                shared.devicename = tag + QString::number(i);
                store.save(shared, QStringLiteral("upravil: ") + tag);
            }
            say(qPrintable(QStringLiteral("created ") + created.join(u' ')));
            say(qPrintable(QStringLiteral("deleted ") + deleted.join(u' ')));
            return 0;
        }
    } catch (const DbError &e) {
        err << e.message() << Qt::endl;
        return 1;
    }
    return 2;
}

// Starts this binary in a child role.
void startChild(QProcess &child, const char *role, const QString &home, const QString &target = {},
                const QString &tag = {})
{
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QString::fromLatin1(roleVariable), QString::fromLatin1(role));
    env.insert(QString::fromLatin1(homeVariable), home);
    env.insert(QString::fromLatin1(targetVariable), target);
    env.insert(QString::fromLatin1(tagVariable), tag);
    child.setProcessEnvironment(env);
    child.start(QCoreApplication::applicationFilePath(), {});
}

// Kills the child `delay` ms after it said "ready" (or after the start when it says nothing).
void killAfter(QProcess &child, int delay, bool waitForReady)
{
    QVERIFY(child.waitForStarted());
    if (waitForReady)
        QVERIFY2(child.waitForReadyRead(20000) && child.readLine().startsWith("ready"),
                 child.readAllStandardError().constData());
    QThread::msleep(delay);
    child.kill(); // SIGKILL
    child.waitForFinished();
}
} // namespace

void TestCrashConsistency::initTestCase()
{
    QString error;
    QVERIFY2(EngineFixture::startServer(&error), qPrintable(error));
}

// Both programs started at the same moment on a home nobody has used get going; neither
// trips over the other's half-copied files or half-made database.
void TestCrashConsistency::twoProgramsStartOnANewHome()
{
    for (int round = 0; round < 3; ++round) {
        TestHome home;
        QProcess first, second;
        startChild(first, "start", home.folder());
        startChild(second, "start", home.folder());
        for (QProcess *child : {&first, &second}) {
            QVERIFY(child->waitForFinished(60000));
            QVERIFY2(child->exitStatus() == QProcess::NormalExit && child->exitCode() == 0,
                     child->readAllStandardError().constData());
        }
        const QStringList data = entries(home.path(QStringLiteral("data")));
        QVERIFY2(data.contains(QStringLiteral("kx1.sqlite")), qPrintable(data.join(u' ')));
        for (const QString &name : data)
            QVERIFY2(!name.startsWith(QLatin1String(".creating")), qPrintable(name));
        QVERIFY(QDir(home.path(QStringLiteral("setup"))).entryList({QStringLiteral("*.part")}, QDir::Files).isEmpty());
        QVERIFY(QFile::exists(home.path(QStringLiteral("setup/filtryzarcs.txt"))));
    }
}

// Killed at many points of the first start: whatever is left, the next start gives the whole
// database, and nothing half made lies in the data folder.
void TestCrashConsistency::killedWhileCreatingTheDatabase()
{
    for (int delay : {0, 30, 60, 90, 120, 160, 200, 260, 330, 420}) {
        EngineCase c(QStringLiteral("sqlite"), false);
        QProcess child;
        startChild(child, "create", c.home.folder());
        killAfter(child, delay, false);
        const QString file = c.appHome.path(QStringLiteral("data/kx1.sqlite"));
        if (QFile::exists(file)) {
            // Made whole before the kill: it is complete as it stands.
            QVERIFY(c.boot.connect());
            c.db.dialect().useDatabase(c.db, QStringLiteral("kx1"));
            QVERIFY2(c.boot.isComplete(), qPrintable(QStringLiteral("after %1 ms").arg(delay)));
            c.db.close();
        }
        QVERIFY(c.bootstrap());
        // A building folder the killed program had locked is gone (one killed in the instant
        // between making the folder and locking it is left to the age rule).
        const QString data = c.appHome.path(QStringLiteral("data"));
        for (const QString &name : entries(data))
            QVERIFY2(!name.startsWith(QLatin1String(".creating"))
                         || !QFileInfo(data + u'/' + name).isDir() || QDir(data + u'/' + name).isEmpty(),
                     qPrintable(QStringLiteral("after %1 ms: %2").arg(delay).arg(name)));
        for (const QString &table : allTables)
            QVERIFY(c.db.dialect().tableExists(c.db, table));
        SqlQuery users(c.db);
        users.setSql(QStringLiteral("select count(*) from users"));
        users.open();
        QCOMPARE(users.value(0).toInt(), 2);
    }
}

// A creation killed while it fills the database leaves its building folder; the next start
// removes it and makes the database, but keeps the folder of a creation that is still going
// on and anything that is not a building folder of ours.
void TestCrashConsistency::nextStartRemovesWhatAKilledCreationLeft()
{
    EngineCase c(QStringLiteral("sqlite"), false);
    c.writeUdl();
    const QString data = c.appHome.path(QStringLiteral("data"));
    auto building = [&] {
        QStringList names;
        for (const QString &name : entries(data))
            if (name.startsWith(QLatin1String(".creating-")))
                names << name;
        return names;
    };

    QProcess killed;
    startChild(killed, "building", c.home.folder());
    killAfter(killed, 0, true);
    const QStringList left = building();
    QCOMPARE(left.size(), 1);
    QVERIFY(!QFile::exists(data + QStringLiteral("/kx1.sqlite")));

    QProcess running;
    startChild(running, "building", c.home.folder());
    QVERIFY(running.waitForStarted());
    QVERIFY2(running.waitForReadyRead(20000) && running.readLine().startsWith("ready"),
             running.readAllStandardError().constData());
    QStringList live = building();
    live.removeAll(left.first());
    QCOMPARE(live.size(), 1);

    // Folders without a lock: an old one is a leftover, a new one may be just starting; a
    // name of another shape is not ours at all.
    for (const char *name : {".creating-old001", ".creating-new001", ".creating-notours", "notes"})
        QVERIFY(QDir(data).mkdir(QString::fromLatin1(name)));
    const QByteArray old = QFile::encodeName(data + QStringLiteral("/.creating-old001"));
    const struct timeval twoHoursAgo[2] = {{::time(nullptr) - 7200, 0}, {::time(nullptr) - 7200, 0}};
    QCOMPARE(::utimes(old.constData(), twoHoursAgo), 0);

    QVERIFY(c.bootstrap());
    QVERIFY(c.boot.isComplete());
    const QStringList after = entries(data);
    QVERIFY2(!after.contains(left.first()), qPrintable(after.join(u' ')));
    QVERIFY(!after.contains(QStringLiteral(".creating-old001")));
    for (const QString &kept : {live.first(), QStringLiteral(".creating-new001"), QStringLiteral(".creating-notours"),
                                QStringLiteral("notes"), QStringLiteral("kx1.sqlite")})
        QVERIFY2(after.contains(kept), qPrintable(kept + QStringLiteral(" in ") + after.join(u' ')));

    running.kill();
    running.waitForFinished();
}

void TestCrashConsistency::killedWhileDeletingContacts_data()
{
    EngineFixture::addEngineColumn();
    EngineFixture::addEngineRows();
}

// The address book deletes many contacts in one transaction: killed in the middle, every
// contact is still there with its attachment and its devices; nothing is half deleted.
void TestCrashConsistency::killedWhileDeletingContacts()
{
    QFETCH(QString, engine);
    EngineCase c(engine);
    const int contacts = 300;
    {
        Transaction transaction(c.db);
        SqlQuery q(c.db);
        for (int i = 1; i <= contacts; ++i) {
            q.setSql(QStringLiteral("insert into contacts(firm) values(:pfirm)"));
            q.bindText(QStringLiteral("pfirm"), QStringLiteral("firma %1").arg(i));
            q.execute();
        }
        c.db.execute(QStringLiteral("insert into contactattachments(contactid, filename) select contactid, 'smlouva.pdf' "
                                    "from contacts"));
        c.db.execute(QStringLiteral("insert into devices(devicename, owner, ownerid) select 'stroj', firm, contactid "
                                    "from contacts"));
        transaction.commit();
    }
    auto count = [&](const char *sql) {
        SqlQuery q(c.db);
        q.setSql(QString::fromLatin1(sql));
        q.open();
        return q.value(0).toInt();
    };
    c.db.close();
    for (int round = 0; round < 3; ++round) {
        QProcess child;
        startChild(child, "contacts", c.home.folder());
        killAfter(child, int(QRandomGenerator::global()->bounded(300)), true);
        QVERIFY(!child.readAllStandardOutput().contains("deleted"));
        QVERIFY(c.bootstrap());
        QCOMPARE(count("select count(*) from contacts"), contacts);
        QCOMPARE(count("select count(*) from contactattachments"), contacts);
        QCOMPARE(count("select count(*) from devices where ownerid > 0"), contacts);
        if (!c.isPostgres()) {
            SqlQuery check(c.db);
            check.setSql(QStringLiteral("pragma integrity_check"));
            check.open();
            QCOMPARE(check.value(0).toString(), QStringLiteral("ok"));
        }
        c.db.close();
    }
    // Left alone, the same delete takes everything.
    QProcess child;
    startChild(child, "contacts", c.home.folder());
    QVERIFY(child.waitForFinished(120000));
    QVERIFY2(child.exitCode() == 0, child.readAllStandardError().constData());
    QVERIFY(c.bootstrap());
    QCOMPARE(count("select count(*) from contacts"), 0);
    QCOMPARE(count("select count(*) from contactattachments"), 0);
    QCOMPARE(count("select count(*) from devices where ownerid > 0"), 0);
    QCOMPARE(count("select count(*) from devices"), contacts);
}

void TestCrashConsistency::killedWhileWritingBackAnAttachment_data()
{
    EngineFixture::addEngineColumn();
    EngineFixture::addEngineRows();
}

// An attachment written back from a file is the old content or the new one after a kill,
// never a part of either or a mix.
void TestCrashConsistency::killedWhileWritingBackAnAttachment()
{
    QFETCH(QString, engine);
    EngineCase c(engine);
    QTemporaryDir files;
    QByteArray oldBytes, newBytes;
    for (int i = 0; i < 6 * 1024 * 1024 / 8; ++i) {
        oldBytes += QByteArray::number(i % 9973).rightJustified(8, 'a');
        newBytes += QByteArray::number(i % 7919).rightJustified(8, 'b');
    }
    for (const auto &[name, bytes] : {std::pair{"/old.bin", oldBytes}, std::pair{"/new.bin", newBytes}}) {
        QFile f(files.path() + QLatin1String(name));
        QVERIFY(f.open(QIODevice::WriteOnly) && f.write(bytes) == bytes.size());
    }
    const qint64 device = DeviceStore::of(c.db).insertNew(DayScale::placeholder(), QStringLiteral("vytvořil: test"));
    QCOMPARE(device, 1); // the writer names its owner
    QCOMPARE(AttachmentStore::of(c.db).add(AttachmentBinding::Device, device, files.path() + QStringLiteral("/old.bin")), 1);
    c.db.close();
    for (int round = 0; round < 5; ++round) {
        QProcess child;
        startChild(child, "writeback", c.home.folder(), files.path());
        killAfter(child, int(QRandomGenerator::global()->bounded(150)), true);
        QVERIFY(c.bootstrap());
        QBuffer stored;
        stored.open(QIODevice::WriteOnly);
        QVERIFY(AttachmentStore::of(c.db).writeContent(AttachmentBinding::Device, device, 1, stored));
        QVERIFY2(stored.data() == oldBytes || stored.data() == newBytes,
                 qPrintable(QStringLiteral("round %1: %2 bytes").arg(round).arg(stored.data().size())));
        QCOMPARE(AttachmentStore::of(c.db).list(AttachmentBinding::Device, device).size(), 1);
        c.db.close();
    }
}

// kx.ini is always one whole version, never a mix or a cut-off file.
void TestCrashConsistency::killedWhileWritingSettings()
{
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("kx.ini"));
    const QByteArray one = "\xEF\xBB\xBF" + settingsVersion(1).text().toUtf8();
    const QByteArray two = "\xEF\xBB\xBF" + settingsVersion(2).text().toUtf8();
    for (int round = 0; round < 12; ++round) {
        QProcess child;
        startChild(child, "settings", dir.path(), path);
        killAfter(child, int(QRandomGenerator::global()->bounded(40)), true);
        const QByteArray now = fileBytes(path);
        QVERIFY2(now == one || now == two, qPrintable(QStringLiteral("round %1: %2 bytes").arg(round).arg(now.size())));
        // Killed in the instant between naming the finished file and moving it over the old
        // one, the system's save leaves that finished copy beside it: whole, never a part.
        for (const QString &name : entries(dir.path())) {
            const QByteArray left = fileBytes(dir.filePath(name));
            QVERIFY2(left == one || left == two, qPrintable(name));
            if (name != QLatin1String("kx.ini"))
                QFile::remove(dir.filePath(name));
        }
    }
}

// The export's target is the complete file of an earlier run or nothing; never a part.
void TestCrashConsistency::killedWhileExporting()
{
    EngineCase c(QStringLiteral("sqlite"));
    c.db.execute(QStringLiteral("with recursive n(i) as (select 1 union all select i+1 from n where i<30000) "
                                "insert into devices(devicename, note) select 'zařízení ' || i, 'poznámka' from n"));
    QTemporaryDir out;
    const QString path = out.filePath(QStringLiteral("devices.csv"));
    QVERIFY(DeviceListExport::writeCsv(c.db, QStringLiteral("select * from devices order by devicenumber"), exportColumns,
                                       ValueText(), path)
                .result == DeviceListExport::Outcome::Result::Written);
    const QByteArray whole = fileBytes(path);
    QVERIFY(whole.size() > 500000);
    c.db.close();
    for (int round = 0; round < 8; ++round) {
        QProcess child;
        startChild(child, "export", c.home.folder(), path);
        killAfter(child, int(QRandomGenerator::global()->bounded(100)), true);
        QCOMPARE(fileBytes(path).size(), whole.size());
        QCOMPARE(fileBytes(path), whole);
        QCOMPARE(entries(out.path()), QStringList{QStringLiteral("devices.csv")});
    }
}

// The stored settings folder is always one whole version of it, never a part.
void TestCrashConsistency::killedWhileStoringTheSettingsFolder()
{
    EngineCase c(QStringLiteral("sqlite"));
    c.db.close();
    for (int round = 0; round < 6; ++round) {
        QProcess child;
        startChild(child, "store", c.home.folder());
        killAfter(child, int(QRandomGenerator::global()->bounded(60)), true);
        QVERIFY(c.bootstrap());
        QTemporaryDir restored;
        DatabaseFolderMirror(c.db, c.appHome).restore(QStringLiteral("setup.zip"), restored.path() + u'/');
        const QByteArray content = fileBytes(restored.filePath(QStringLiteral("big.txt")));
        QVERIFY2(content == storedContent(0) || content == storedContent(1),
                 qPrintable(QStringLiteral("round %1: %2 bytes").arg(round).arg(content.size())));
        c.db.close();
    }
}

// The disk fills up while an export and a settings file are written: both old files stay as
// they were, nothing is left beside them, and the reason is the system's own words.
void TestCrashConsistency::fullDiskKeepsTheOldFilesAndSaysSo()
{
    EngineCase c(QStringLiteral("sqlite"));
    c.db.execute(QStringLiteral("with recursive n(i) as (select 1 union all select i+1 from n where i<5000) "
                                "insert into devices(devicename) select 'zařízení ' || i from n"));
    c.db.close();
    QTemporaryDir out;
    const QString target = out.filePath(QStringLiteral("devices.csv"));
    QFile old(target);
    QVERIFY(old.open(QIODevice::WriteOnly));
    old.write("old export\r\n");
    old.close();
    QVERIFY(settingsVersion(2).save(c.appHome.path(QStringLiteral("kx.ini"))));
    const QByteArray oldSettings = fileBytes(c.appHome.path(QStringLiteral("kx.ini")));

    QProcess child;
    startChild(child, "full", c.home.folder(), target);
    QVERIFY(child.waitForFinished(60000));
    const QString said = QString::fromUtf8(child.readAllStandardOutput());
    QVERIFY2(child.exitCode() == 0, qPrintable(said + QString::fromUtf8(child.readAllStandardError())));
    QVERIFY2(said.contains(QLatin1String("export: File too large")), qPrintable(said));
    QVERIFY2(said.contains(QLatin1String("kx.ini: File too large")), qPrintable(said));
    QCOMPARE(fileBytes(target), QByteArray("old export\r\n"));
    QCOMPARE(entries(out.path()), QStringList{QStringLiteral("devices.csv")});
    QCOMPARE(fileBytes(c.appHome.path(QStringLiteral("kx.ini"))), oldSettings);
}

// Two programs add, delete and save devices on one database at the same time: every new
// device got a number of its own, every device not deleted is there, and the shared device
// holds what one of them saved last.
void TestCrashConsistency::twoProgramsOnOneServerDatabase()
{
    try {
        twoProgramsOnOneServerDatabaseSteps();
    } catch (const DbError &e) {
        QFAIL(qPrintable(e.message()));
    }
}

void TestCrashConsistency::twoProgramsOnOneServerDatabaseSteps()
{
    EngineCase c(QStringLiteral("postgresql"));
    DeviceStore &store = DeviceStore::of(c.db);
    QCOMPARE(store.insertNew(DayScale::placeholder(), QStringLiteral("vytvořil: test")), 1);
    QProcess first, second;
    startChild(first, "work", c.home.folder(), {}, QStringLiteral("a"));
    startChild(second, "work", c.home.folder(), {}, QStringLiteral("b"));
    QSet<qint64> created, deleted;
    int reported = 0;
    for (QProcess *child : {&first, &second}) {
        QVERIFY(child->waitForFinished(120000));
        QVERIFY2(child->exitCode() == 0, child->readAllStandardError().constData());
        for (const QByteArray &line : child->readAllStandardOutput().split('\n')) {
            const QList<QByteArray> words = line.trimmed().split(' ');
            QSet<qint64> *into = words.first() == "created" ? &created : words.first() == "deleted" ? &deleted : nullptr;
            if (!into)
                continue;
            for (qsizetype i = 1; i < words.size(); ++i) {
                into->insert(words.at(i).toLongLong());
                reported += into == &created ? 1 : 0;
            }
        }
    }
    QCOMPARE(reported, 80);
    QCOMPARE(created.size(), 80); // no number given twice
    QVERIFY(!created.contains(1));
    SqlQuery q(c.db);
    q.setSql(QStringLiteral("select devicenumber from devices"));
    q.open();
    QSet<qint64> present;
    for (bool ok = q.first(); ok; ok = q.next())
        present.insert(q.value(0).toLongLong());
    QCOMPARE(present, (created - deleted) + QSet<qint64>{1});
    DeviceRecord shared;
    QVERIFY(store.load(1, shared));
    QVERIFY2(shared.devicename == QLatin1String("a39") || shared.devicename == QLatin1String("b39"),
             qPrintable(shared.devicename));
}

int main(int argc, char *argv[])
{
    QCoreApplication app(argc, argv);
    const QByteArray role = qgetenv(roleVariable);
    if (!role.isEmpty())
        return runChild(role);
    TestCrashConsistency test;
    QTEST_SET_MAIN_SOURCE_PATH
    return QTest::qExec(&test, argc, argv);
}

#include "tst_crashconsistency.moc"
