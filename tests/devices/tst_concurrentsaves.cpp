#include "base/messagenumbers.h"
#include "db/changefeed.h"
#include "db/database.h"
#include "db/dayscale.h"
#include "db/dialect.h"
#include "db/rowguard.h"
#include "db/sqlquery.h"
#include "devices/devicesaveflow.h"
#include "devices/devicestore.h"
#include "support/devicerows.h"
#include "support/enginefixture.h"

#include <QSignalSpy>
#include <QtTest>
#include <memory>

namespace {
QVariant column(Database &db, qint64 number, const QString &name)
{
    SqlQuery q(db);
    q.setSql(QStringLiteral("select %1 from devices where devicenumber=:p").arg(name));
    q.bindInt64(QStringLiteral("p"), number);
    q.open();
    return q.eof() ? QVariant() : q.value(0);
}

// Two installations on one database: the test's own connection (A) and a second one (B) in
// the same program home.
struct TwoInstallations
{
    explicit TwoInstallations(const QString &engineName) : a(engineName), b(a.home.folder())
    {
        b.open(a.connectionString(QStringLiteral("kx1")));
        b.dialect().applyDateSettings(b);
    }
    DeviceRecord loaded(Database &db, qint64 number)
    {
        DeviceRecord r;
        DeviceCard::clear(r);
        if (!DeviceStore::of(db).load(number, r))
            qFatal("device %lld is missing", number);
        return r;
    }
    EngineCase a;
    Database b;
};
} // namespace

class ConcurrentSavesTest : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase()
    {
        QString error;
        QVERIFY2(EngineFixture::startServer(&error), qPrintable(error));
    }

    // A and B both have device open. Changes to different fields are merged; a change of a
    // field the other changed meanwhile is a conflict naming it; a deleted row is said so.
    void savesMergeOrConflict_data() { EngineFixture::addEngineColumn(); EngineFixture::addEngineRows(); }
    void savesMergeOrConflict()
    {
        QFETCH(QString, engine);
        TwoInstallations t(engine);
        const qint64 n = insertDeviceRow(t.a.db, {{QStringLiteral("note"), QStringLiteral("first")},
                                                   {QStringLiteral("location"), QStringLiteral("hall")},
                                                   {QStringLiteral("internallog"), QStringLiteral("vytvořil: X")}});
        DeviceRecord ra = t.loaded(t.a.db, n);
        DeviceRecord rb = t.loaded(t.b, n);

        ra.note = QStringLiteral("from A");
        QCOMPARE(DeviceStore::of(t.a.db).save(ra, QStringLiteral("upravil: A")).outcome, RowGuard::Outcome::Saved);
        rb.location = QStringLiteral("store room");
        QCOMPARE(DeviceStore::of(t.b).save(rb, QStringLiteral("upravil: B")).outcome, RowGuard::Outcome::Saved);
        QCOMPARE(column(t.a.db, n, QStringLiteral("note")).toString(), QStringLiteral("from A"));
        QCOMPARE(column(t.a.db, n, QStringLiteral("location")).toString(), QStringLiteral("store room"));
        // Neither log line is lost.
        QCOMPARE(column(t.a.db, n, QStringLiteral("internallog")).toString(),
                 QStringLiteral("vytvořil: X\r\nupravil: A\r\nupravil: B"));

        // B never saw A's note: changing it too is a conflict, and nothing is written.
        rb.note = QStringLiteral("from B");
        const RowGuard::Result conflict = DeviceStore::of(t.b).save(rb, QStringLiteral("upravil: B2"));
        QCOMPARE(conflict.outcome, RowGuard::Outcome::Conflict);
        QCOMPARE(conflict.conflicts.size(), 1);
        QCOMPARE(conflict.conflicts[0].column, QStringLiteral("note"));
        QCOMPARE(conflict.conflicts[0].theirs.toString(), QStringLiteral("from A"));
        QCOMPARE(conflict.conflicts[0].mine.toString(), QStringLiteral("from B"));
        QCOMPARE(column(t.a.db, n, QStringLiteral("note")).toString(), QStringLiteral("from A"));
        QVERIFY(!t.b.inTransaction());

        // A deletes it; B's save says so and writes nothing.
        DeviceStore::of(t.a.db).remove(n, {});
        QCOMPARE(DeviceStore::of(t.b).save(rb, QStringLiteral("upravil: B3")).outcome, RowGuard::Outcome::Deleted);
        SqlQuery count(t.a.db);
        count.setSql(QStringLiteral("select count(*) from devices"));
        count.open();
        QCOMPARE(count.value(0).toInt(), 0);
    }

    // PostgreSQL keeps no NUL character in text: the save is refused by the field's caption
    // before anything is written, the other changes of the same save included. SQLite keeps it.
    void unstorableTextIsNamed_data() { EngineFixture::addEngineColumn(); EngineFixture::addEngineRows(); }
    void unstorableTextIsNamed()
    {
        QFETCH(QString, engine);
        EngineCase c(engine);
        const qint64 n = insertDeviceRow(c.db, {{QStringLiteral("devicename"), QStringLiteral("Čerpadlo")},
                                                 {QStringLiteral("note"), QStringLiteral("stará")}});
        DeviceRecord r;
        DeviceCard::clear(r);
        QVERIFY(DeviceStore::of(c.db).load(n, r));
        r.devicename = QStringLiteral("Kompresor");
        r.note = QStringLiteral("nová") + QChar(u'\0') + QStringLiteral("poznámka");
        DeviceSaveFlow flow(DeviceStore::of(c.db), c.prompter, c.lexicon);
        flow.setFieldCaption([](const QString &name) { return name == QLatin1String("note") ? QStringLiteral("poznámka") : name; });
        if (!c.isPostgres()) {
            QCOMPARE(int(flow.save(r, QStringLiteral("upravil: A"), QStringLiteral("A"), QString())), int(DeviceSaveFlow::Outcome::Saved));
            QCOMPARE(column(c.db, n, QStringLiteral("note")).toString(), r.note);
            return;
        }
        c.prompter.expectMessage();
        QCOMPARE(int(flow.save(r, QStringLiteral("upravil: A"), QStringLiteral("A"), QString())), int(DeviceSaveFlow::Outcome::Failed));
        QVERIFY(c.prompter.scriptDone());
        QCOMPARE(c.prompter.shown().last().kind, Prompter::Kind::Error);
        QCOMPARE(c.prompter.shown().last().text,
                 QStringLiteral("Pole „poznámka“ obsahuje znak NUL (kód 0), který databázový server neumí uložit. "
                                "Nic nebylo uloženo; odstraňte znak a uložte znovu."));
        QCOMPARE(column(c.db, n, QStringLiteral("devicename")).toString(), QStringLiteral("Čerpadlo"));
        QCOMPARE(column(c.db, n, QStringLiteral("note")).toString(), QStringLiteral("stará"));
        QVERIFY(!c.db.inTransaction());
    }

    // The card's answers to the question, each doing what it says.
    void answersDoWhatTheySay_data()
    {
        QTest::addColumn<QString>("engine");
        QTest::addColumn<QVariant>("choice"); // the button pressed; invalid: the box closed
        QTest::addColumn<int>("outcome");
        QTest::addColumn<QString>("stored");  // the note in the database afterwards
        QTest::addColumn<QString>("shown");   // the note in the record afterwards
        for (const char *engine : {"sqlite", "postgresql"}) {
            const QString e = QString::fromLatin1(engine);
            QTest::addRow("%s keep mine", engine) << e << QVariant(0) << int(DeviceSaveFlow::Outcome::Saved) << "from B" << "from B";
            QTest::addRow("%s take theirs", engine) << e << QVariant(1) << int(DeviceSaveFlow::Outcome::Reloaded) << "from A" << "from A";
            QTest::addRow("%s back", engine) << e << QVariant(2) << int(DeviceSaveFlow::Outcome::Back) << "from A" << "from B";
            QTest::addRow("%s closed", engine) << e << QVariant() << int(DeviceSaveFlow::Outcome::Back) << "from A" << "from B";
        }
    }
    void answersDoWhatTheySay()
    {
        QFETCH(QString, engine);
        QFETCH(QVariant, choice);
        QFETCH(int, outcome);
        QFETCH(QString, stored);
        QFETCH(QString, shown);
        TwoInstallations t(engine);
        const qint64 n = insertDeviceRow(t.a.db, {{QStringLiteral("note"), QStringLiteral("first")},
                                                   {QStringLiteral("workroom"), QStringLiteral("W1")}});
        DeviceRecord ra = t.loaded(t.a.db, n);
        DeviceRecord rb = t.loaded(t.b, n);
        ra.note = QStringLiteral("from A");
        ra.workroom = QStringLiteral("W2");
        DeviceStore::of(t.a.db).save(ra, QStringLiteral("upravil: A"));

        rb.note = QStringLiteral("from B");
        rb.technician = QStringLiteral("Novák");
        ScriptedPrompter &prompter = t.a.prompter;
        prompter.expectChoice(choice);
        DeviceSaveFlow flow(DeviceStore::of(t.b), prompter, t.a.lexicon);
        QCOMPARE(int(flow.save(rb, QStringLiteral("upravil: B"), QStringLiteral("B"), QStringLiteral("vytvořil: B"))), outcome);
        QCOMPARE(column(t.a.db, n, QStringLiteral("note")).toString(), stored);
        QCOMPARE(rb.note, shown);
        // What only A changed stands whatever the answer; what only B changed goes in with B's save.
        QCOMPARE(column(t.a.db, n, QStringLiteral("workroom")).toString(), QStringLiteral("W2"));
        QCOMPARE(column(t.a.db, n, QStringLiteral("technician")).toString(),
                 outcome == int(DeviceSaveFlow::Outcome::Saved) ? QStringLiteral("Novák") : QString());

        const auto asked = prompter.shown().last();
        QCOMPARE(asked.call, ScriptedPrompter::Call::Choice);
        QVERIFY(asked.text.startsWith(t.a.lexicon.text(Message::ChangedElsewhere)));
        QVERIFY2(asked.text.endsWith(QStringLiteral("\nnote: from A / from B")), qPrintable(asked.text));
        QCOMPARE(asked.buttons, QStringList({t.a.lexicon.text(Message::KeepMine), t.a.lexicon.text(Message::TakeTheirs),
                                             t.a.lexicon.text(Message::Back)}));
    }

    // A device deleted elsewhere: saved as a new device with the card's values, or let go.
    void deletedDevice_data()
    {
        QTest::addColumn<QString>("engine");
        QTest::addColumn<int>("choice");
        QTest::addColumn<int>("outcome");
        QTest::addColumn<int>("devices");
        for (const char *engine : {"sqlite", "postgresql"}) {
            const QString e = QString::fromLatin1(engine);
            QTest::addRow("%s save as new", engine) << e << 0 << int(DeviceSaveFlow::Outcome::Saved) << 1;
            QTest::addRow("%s discard", engine) << e << 1 << int(DeviceSaveFlow::Outcome::Discarded) << 0;
            QTest::addRow("%s back", engine) << e << 2 << int(DeviceSaveFlow::Outcome::Back) << 0;
        }
    }
    void deletedDevice()
    {
        QFETCH(QString, engine);
        QFETCH(int, choice);
        QFETCH(int, outcome);
        QFETCH(int, devices);
        TwoInstallations t(engine);
        const qint64 n = insertDeviceRow(t.a.db, {{QStringLiteral("devicename"), QStringLiteral("scale")}});
        DeviceRecord rb = t.loaded(t.b, n);
        DeviceStore::of(t.a.db).remove(n, {});
        rb.serialnumber = QStringLiteral("SN-1");
        t.a.prompter.expectChoice(choice);
        DeviceSaveFlow flow(DeviceStore::of(t.b), t.a.prompter, t.a.lexicon);
        QCOMPARE(int(flow.save(rb, QStringLiteral("upravil: B"), QStringLiteral("B"), QStringLiteral("vytvořil: B"))), outcome);
        QCOMPARE(t.a.prompter.shown().last().text, t.a.lexicon.text(Message::DeletedElsewhere));
        SqlQuery q(t.a.db);
        q.setSql(QStringLiteral("select devicenumber, devicename, serialnumber from devices"));
        q.open();
        int rows = 0;
        for (bool row = !q.eof(); row; row = q.next()) {
            ++rows;
            QCOMPARE(q.value(1).toString(), QStringLiteral("scale"));
            QCOMPARE(q.value(2).toString(), QStringLiteral("SN-1"));
            QCOMPARE(rb.number, q.value(0).toString());
        }
        QCOMPARE(rows, devices);
    }

    // Values as other programs store them (dates without milliseconds or as a bare day, NULL
    // texts, a flag of 2) compare as what they mean: an untouched field never conflicts,
    // and a save over them goes through at once.
    void storedFormsCompareByMeaning_data() { EngineFixture::addEngineColumn(); EngineFixture::addEngineRows(); }
    void storedFormsCompareByMeaning()
    {
        QFETCH(QString, engine);
        TwoInstallations t(engine);
        const qint64 n = insertDeviceRow(t.a.db, {{QStringLiteral("note"), QVariant()},
                                                   {QStringLiteral("devicename"), QVariant()}});
        SqlQuery q(t.a.db);
        if (t.a.isPostgres()) {
            q.setSql(QStringLiteral("update devices set nextdate='2026-03-01', surveydate='2026-02-01 10:30:00', active=2 "
                                    "where devicenumber=:p"));
        } else {
            q.setSql(QStringLiteral("update devices set nextdate='2026-03-01', surveydate='2026-02-01T10:30:00', active=2 "
                                    "where devicenumber=:p"));
        }
        q.bindInt64(QStringLiteral("p"), n);
        q.execute();
        DeviceRecord rb = t.loaded(t.b, n);
        // The same values once more, through the guard alone: every one compares equal.
        RowGuard guard(t.b, QStringLiteral("devices"), QStringLiteral("devicenumber"),
                       {{QStringLiteral("note"), SqlQuery::Kind::Text},
                        {QStringLiteral("nextdate"), SqlQuery::Kind::DateTime},
                        {QStringLiteral("surveydate"), SqlQuery::Kind::DateTime},
                        {QStringLiteral("active"), SqlQuery::Kind::Bool}});
        const QVariantMap row = *guard.read(n);
        QVariantMap values = row;
        values.insert(QStringLiteral("note"), QStringLiteral("x"));
        values.insert(QStringLiteral("nextdate"), QDateTime(QDate(2026, 4, 1), QTime(0, 0)));
        values.insert(QStringLiteral("surveydate"), QDateTime(QDate(2026, 5, 1), QTime(0, 0)));
        values.insert(QStringLiteral("active"), false);
        QCOMPARE(guard.save(n, row, values).outcome, RowGuard::Outcome::Saved);
        QCOMPARE(column(t.a.db, n, QStringLiteral("active")).toBool(), false);
        QCOMPARE(column(t.a.db, n, QStringLiteral("nextdate")).toDateTime(), QDateTime(QDate(2026, 4, 1), QTime(0, 0)));

        // And the card's own save of a record loaded before that goes through on the fields it changed.
        rb.invnumber = QStringLiteral("INV-7");
        QCOMPARE(DeviceStore::of(t.b).save(rb, QStringLiteral("upravil: B")).outcome, RowGuard::Outcome::Saved);
        QCOMPARE(column(t.a.db, n, QStringLiteral("invnumber")).toString(), QStringLiteral("INV-7"));
        QCOMPARE(column(t.a.db, n, QStringLiteral("note")).toString(), QStringLiteral("x"));
    }

    // Others' commits reach a listening connection: on PostgreSQL as a notification naming the
    // table, on SQLite by the engine's data version; its own commits do not come back.
    void othersCommitsAreHeard_data() { EngineFixture::addEngineColumn(); EngineFixture::addEngineRows(); }
    void othersCommitsAreHeard()
    {
        QFETCH(QString, engine);
        TwoInstallations t(engine);
        ChangeFeed &feed = ChangeFeed::of(t.a.db);
        feed.setPollInterval(100);
        feed.start();
        QSignalSpy heard(&feed, &ChangeFeed::changedElsewhere);
        feed.pollNow(); // the version the next poll compares with
        DeviceStore::of(t.a.db).insertNew(DayScale::placeholder(), QStringLiteral("vytvořil: A"));
        QTest::qWait(1500);
        QCOMPARE(heard.size(), 0);

        // A storm of commits elsewhere arrives as one report.
        for (int i = 0; i < 5; ++i)
            DeviceStore::of(t.b).insertNew(DayScale::placeholder(), QStringLiteral("vytvořil: B"));
        QTRY_COMPARE_WITH_TIMEOUT(heard.size(), 1, 5000);
        QTest::qWait(1500);
        QCOMPARE(heard.size(), 1);
        const QStringList topics = heard.first().first().toStringList();
        QVERIFY(topics.isEmpty() || topics == QStringList{ChangeFeed::devices});
    }
};

QTEST_GUILESS_MAIN(ConcurrentSavesTest)
#include "tst_concurrentsaves.moc"
