#include "app/backupcommand.h"
#include "app/backupservice.h"
#include "base/backupcatalogue.h"
#include "base/settingsmodel.h"
#include "db/databasebackup.h"
#include "db/enginehandle.h"
#include "db/sqlitedialect.h"
#include "db/sqlquery.h"
#include "support/devicerows.h"
#include "support/enginefixture.h"

#include <QtTest>

#include <atomic>
#include <thread>

// Backups of the database: a copy taken while another program writes is whole and holds a
// prefix of what it wrote; a restore brings it back, keeps the current database first and is
// refused while someone else has the file open; the rotation keeps exactly its promised set;
// an automatic backup that fails is reported once, at the next start.
class TestBackup : public QObject
{
    Q_OBJECT

private slots:
    void rotationOverAMonth();
    void backupWhileAnotherWrites();
    void restore();
    void restoreRefused_data();
    void restoreRefused();
    void automaticBackup();
    void postgresDump();
};

namespace {
qint64 deviceCount(Database &db)
{
    SqlQuery q(db);
    q.setSql(QStringLiteral("select count(*) from devices"));
    q.open();
    return q.value(0).toLongLong();
}

BackupCatalogue::Entry entry(const QDateTime &taken)
{
    return {taken.toString(QStringLiteral("yyyyMMdd-HHmmss")), taken, 0};
}
} // namespace

void TestBackup::rotationOverAMonth()
{
    // One backup each evening from 1 to 31 January 2026 and two on the 31st; December's last.
    QList<BackupCatalogue::Entry> all{entry(QDateTime(QDate(2025, 12, 31), QTime(18, 0)))};
    for (int day = 1; day <= 31; ++day)
        all << entry(QDateTime(QDate(2026, 1, day), QTime(18, 0)));
    all << entry(QDateTime(QDate(2026, 1, 31), QTime(9, 0)));
    const QList<BackupCatalogue::Entry> kept = BackupCatalogue::kept(all, {7, 4, 12});
    QStringList names;
    for (const BackupCatalogue::Entry &e : kept)
        names << e.path;
    // Days: 25-31 (the evening of the 31st, not its morning). ISO weeks: 31 Jan (week 5),
    // 25 Jan (week 4), 18 Jan (week 3), 11 Jan (week 2). Months: January, December.
    const QStringList expected{"20260131-180000", "20260130-180000", "20260129-180000", "20260128-180000",
                               "20260127-180000", "20260126-180000", "20260125-180000", "20260118-180000",
                               "20260111-180000", "20251231-180000"};
    QCOMPARE(names, expected);
}

void TestBackup::backupWhileAnotherWrites()
{
    EngineCase c(QStringLiteral("sqlite"));
    const QString file = SqliteDialect::fileOf(c.db, c.db.currentDatabase());
    // Another program imports: its own connection, one device per transaction, numbered on.
    std::atomic<bool> stop{false};
    std::atomic<int> written{0};
    std::thread importer([&] {
        sqlite3 *other = nullptr;
        sqlite3_open_v2(file.toUtf8().constData(), &other, SQLITE_OPEN_READWRITE, nullptr);
        sqlite3_busy_timeout(other, 10000);
        while (!stop && written < 20000) {
            if (sqlite3_exec(other, "insert into devices(devicename) values('import')", nullptr, nullptr, nullptr)
                == SQLITE_OK)
                ++written;
        }
        sqlite3_close(other);
    });
    while (written < 200)
        QThread::msleep(5);
    QStringList copies;
    for (int i = 0; i < 3; ++i) {
        const QString target = c.home.path(QStringLiteral("copies/kx1-%1.sqlite").arg(i));
        const QString problem = DatabaseBackup::write(c.db, target);
        QVERIFY2(problem.isEmpty(), qPrintable(problem));
        copies << target;
    }
    stop = true;
    importer.join();
    qint64 previous = 0;
    for (const QString &copy : copies) {
        const DatabaseBackup::Check check = DatabaseBackup::checkSqliteFile(copy);
        QVERIFY2(check.usable, qPrintable(check.problem));
        // A prefix: the keys 1..n without a gap, and never fewer than an earlier copy held.
        sqlite3 *handle = nullptr;
        QCOMPARE(sqlite3_open_v2(copy.toUtf8().constData(), &handle, SQLITE_OPEN_READONLY, nullptr), SQLITE_OK);
        sqlite3_stmt *s = nullptr;
        sqlite3_prepare_v2(handle, "select count(*), coalesce(max(devicenumber),0) from devices", -1, &s, nullptr);
        QCOMPARE(sqlite3_step(s), SQLITE_ROW);
        const qint64 count = sqlite3_column_int64(s, 0);
        QCOMPARE(sqlite3_column_int64(s, 1), count);
        sqlite3_finalize(s);
        sqlite3_close(handle);
        QVERIFY(count >= previous && count >= 200 && count <= written);
        previous = count;
    }
    // Nothing but the copies: no temporary file is left beside them.
    QCOMPARE(QDir(c.home.path(QStringLiteral("copies"))).entryList(QDir::Files | QDir::Hidden).size(), 3);
}

void TestBackup::restore()
{
    EngineCase c(QStringLiteral("sqlite"));
    insertDeviceRow(c.db, {{"devicename", "první"}});
    insertDeviceRow(c.db, {{"devicename", "druhé"}});
    SettingsModel settings;
    BackupService service(c.appHome, settings, c.db);
    const QDateTime monday(QDate(2026, 3, 2), QTime(17, 0));
    QString backup;
    QVERIFY(service.backupNow(QString(), monday, &backup).isEmpty());
    QVERIFY(backup.startsWith(c.home.path(QStringLiteral("backups/kx1-20260302-170000"))));

    // A wrong bulk change, then the way back.
    c.db.execute(QStringLiteral("delete from devices"));
    insertDeviceRow(c.db, {{"devicename", "omylem"}});
    QString problem;
    QString kept;
    QCOMPARE(service.restore(backup, monday.addSecs(3600), &problem, &kept), DatabaseBackup::Restore::Restored);
    QCOMPARE(deviceCount(c.db), 2);
    // The state before the restore is a backup of its own, listed with its one device.
    const QList<BackupService::Listed> listed = service.listing();
    QCOMPARE(listed.size(), 2);
    QCOMPARE(listed.first().entry.path, kept);
    QCOMPARE(listed.first().devices, 1);
    QCOMPARE(listed.last().devices, 2);
    // The connection goes on writing, in write-ahead logging again.
    insertDeviceRow(c.db, {{"devicename", "třetí"}});
    SqlQuery mode(c.db);
    mode.setSql(QStringLiteral("PRAGMA journal_mode"));
    mode.open();
    QCOMPARE(mode.value(0).toString(), QStringLiteral("wal"));

    // The same through the command, from another program home process's point of view.
    c.db.close();
    QString outText, errText;
    QTextStream out(&outText), err(&errText);
    QCOMPARE(runRestoreCommand(c.appHome, {backup}, out, err), 0);
    QVERIFY2(c.bootstrap(), qPrintable(errText));
    QCOMPARE(deviceCount(c.db), 2);
}

void TestBackup::restoreRefused_data()
{
    QTest::addColumn<QString>("what");
    QTest::newRow("another program has the file open") << "open";
    QTest::newRow("not a database") << "garbage";
    QTest::newRow("a database file cut short") << "truncated";
}

void TestBackup::restoreRefused()
{
    QFETCH(QString, what);
    EngineCase c(QStringLiteral("sqlite"));
    insertDeviceRow(c.db, {{"devicename", "zůstává"}});
    SettingsModel settings;
    BackupService service(c.appHome, settings, c.db);
    QString backup;
    QVERIFY(service.backupNow(QString(), QDateTime(QDate(2026, 3, 2), QTime(8, 0)), &backup).isEmpty());
    insertDeviceRow(c.db, {{"devicename", "také zůstává"}});

    sqlite3 *other = nullptr;
    DatabaseBackup::Restore expected = DatabaseBackup::Restore::Unusable;
    QString file = backup;
    if (what == QLatin1String("open")) {
        const QString live = SqliteDialect::fileOf(c.db, c.db.currentDatabase());
        QCOMPARE(sqlite3_open_v2(live.toUtf8().constData(), &other, SQLITE_OPEN_READWRITE, nullptr), SQLITE_OK);
        sqlite3_exec(other, "select count(*) from devices", nullptr, nullptr, nullptr);
        expected = DatabaseBackup::Restore::InUse;
    } else {
        file = c.home.path(QStringLiteral("broken.sqlite"));
        QFile source(backup);
        QVERIFY(source.open(QIODevice::ReadOnly));
        QByteArray bytes = what == QLatin1String("garbage") ? QByteArray(8192, 'x') : source.readAll();
        if (what == QLatin1String("truncated"))
            bytes.truncate(bytes.size() / 2);
        QFile target(file);
        QVERIFY(target.open(QIODevice::WriteOnly));
        target.write(bytes);
    }
    QString problem;
    QCOMPARE(service.restore(file, QDateTime(QDate(2026, 3, 2), QTime(9, 0)), &problem), expected);
    if (other)
        sqlite3_close(other);
    // Nothing changed, and the connection still writes.
    QCOMPARE(deviceCount(c.db), 2);
    insertDeviceRow(c.db, {{"devicename", "dál"}});
    QCOMPARE(deviceCount(c.db), 3);
}

void TestBackup::automaticBackup()
{
    EngineCase c(QStringLiteral("sqlite"));
    insertDeviceRow(c.db, {{"devicename", "denně"}});
    SettingsModel settings;
    BackupService service(c.appHome, settings, c.db);
    const QDateTime evening(QDate(2026, 3, 2), QTime(18, 0));
    QVERIFY(service.automaticDue(evening));
    QVERIFY(service.runAutomatic(evening).isEmpty());
    // Once a day unless told otherwise.
    QVERIFY(!service.automaticDue(evening.addSecs(3600)));
    QVERIFY(service.automaticDue(evening.addDays(1)));
    settings.setBool(QStringLiteral("backup"), QStringLiteral("oncedaily"), false);
    QVERIFY(service.automaticDue(evening.addSecs(3600)));
    settings.setBool(QStringLiteral("backup"), QStringLiteral("automatic"), false);
    QVERIFY(!service.automaticDue(evening.addDays(1)));
    settings.setBool(QStringLiteral("backup"), QStringLiteral("automatic"), true);

    // A folder that cannot be made (a file stands in its place): reported at the next start,
    // once.
    QFile blocker(c.home.path(QStringLiteral("share")));
    QVERIFY(blocker.open(QIODevice::WriteOnly));
    blocker.close();
    settings.setText(QStringLiteral("backup"), QStringLiteral("folder"), c.home.path(QStringLiteral("share/kx")));
    QVERIFY(!service.runAutomatic(evening.addDays(1)).isEmpty());
    const QString failure = BackupService::takeFailure(c.appHome);
    QVERIFY2(failure.contains(QStringLiteral("share/kx")), qPrintable(failure));
    QVERIFY(BackupService::takeFailure(c.appHome).isEmpty());
    // The next good one keeps the rotation: one daily copy a day, the oldest pruned.
    settings.setText(QStringLiteral("backup"), QStringLiteral("folder"), QString());
    settings.setInt(QStringLiteral("backup"), QStringLiteral("daily"), 2);
    settings.setInt(QStringLiteral("backup"), QStringLiteral("weekly"), 1);
    settings.setInt(QStringLiteral("backup"), QStringLiteral("monthly"), 1);
    for (int day = 1; day <= 3; ++day)
        QVERIFY(service.runAutomatic(evening.addDays(day)).isEmpty());
    QCOMPARE(service.catalogue().entries().size(), 2);
}

void TestBackup::postgresDump()
{
    QString error;
    QVERIFY2(EngineFixture::startServer(&error), qPrintable(error));
    EngineCase c(QStringLiteral("postgresql"));
    insertDeviceRow(c.db, {{"devicename", "na serveru"}});
    const QString target = c.home.path(QStringLiteral("kx1.dump"));
    const QString problem = DatabaseBackup::write(c.db, target);
    if (DatabaseBackup::pgDumpProgram().isEmpty()) {
        // Without the client tools: the message names the package, and no file appears.
        QVERIFY2(problem.contains(DatabaseBackup::postgresClientPackage()), qPrintable(problem));
        QVERIFY(!QFileInfo::exists(target));
        return;
    }
    QVERIFY2(problem.isEmpty(), qPrintable(problem));
    QVERIFY(QFileInfo(target).size() > 0);
    QCOMPARE(QDir(c.home.folder()).entryList({QStringLiteral(".*.part")}, QDir::Files | QDir::Hidden).size(), 0);
}

QTEST_GUILESS_MAIN(TestBackup)
#include "tst_backup.moc"
