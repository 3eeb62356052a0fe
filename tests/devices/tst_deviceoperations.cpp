/*
 * Drives DeviceOperations through a CardFixture per test: creating devices, deleting them after
 * confirmation, rescheduling the next service date and exporting labels to a CSV for an external
 * program. The fixture's prompter is given its answers beforehand through expectMessage and
 * records each message shown, so every test checks both the database afterwards and the exact run
 * of questions and errors. Failures are forced from outside: a DeviceStore subclass whose reseed
 * throws, a dropped table, or a trigger that aborts updates. Times come from a fixed clock set on
 * the operations object.
 */
#include "db/dberror.h"
#include "devices/deviceoperations.h"
#include "devices/devicestore.h"
#include "tst_devicecardfixture.h"

#include <QDir>
#include <QFile>

namespace {
// Fails the reseed, a step outside the two deletes.
class FailingReseed : public DeviceStore
{
public:
    using DeviceStore::DeviceStore;

protected:
    // The second DbError argument is the kind that is put before the message, as in "ESqlError
    // nastala chyba: reseed refused".
    void reseedAfterDelete() override { throw DbError(QStringLiteral("reseed refused"), QStringLiteral("ESqlError")); }
};
} // namespace

class TestDeviceOperations : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase()
    {
        QLocale::setDefault(QLocale(QLocale::Czech, QLocale::CzechRepublic));
        QString error;
        // A failed server start stops the whole case with the error text.
        QVERIFY2(EngineFixture::startServer(&error), qPrintable(error));
    }

    // Runs once per engine from the fixture's rows; most later tests use sqlite only.
    void newDeviceInsertsPlaceholderRow_data() { EngineFixture::addEngineColumn(); EngineFixture::addEngineRows(); }
    void newDeviceInsertsPlaceholderRow()
    {
        QFETCH(QString, engine);
        CardFixture f(engine);
        DeviceOperations ops(f.ctx);
        // A fixed clock, so the log line's timestamp is known.
        ops.setClock([] { return at(2026, 3, 1, 10, 11, 12); });
        const qint64 older = f.addDevice();
        const auto created = ops.insertNewDevice();
        // A new device takes the number after the existing one.
        QCOMPARE(created.number, older + 1);
        QCOMPARE(created.logLine, QStringLiteral("vytvořil: 01.03.2026 10:11:12 tester"));
        // Every date column of the new row holds the placeholder, not the current time.
        for (const char *d : {"evidencedate", "saledate", "setupdate", "warrantydate", "decommission", "nextdate",
                              "defaultdate", "surveydate", "revisiondate"})
            QCOMPARE(f.column(created.number, QLatin1String(d)).toDateTime(), DayScale::placeholder());
        QCOMPARE(f.column(created.number, QStringLiteral("tariff")).toDouble(), 0.0);
        QCOMPARE(f.column(created.number, QStringLiteral("internallog")).toString(), created.logLine);
        // Creating a device asks nothing.
        QVERIFY(f.engine.prompter.shown().isEmpty());
    }

    void deleteOnlyDeviceReseeds_data() { EngineFixture::addEngineColumn(); EngineFixture::addEngineRows(); }
    void deleteOnlyDeviceReseeds()
    {
        QFETCH(QString, engine);
        CardFixture f(engine);
        DeviceOperations ops(f.ctx);
        const qint64 number = ops.insertNewDevice().number;
        SqlQuery att(f.engine.db);
        // An attachment row tied to the device, to show that the delete removes attachments too.
        att.setSql(QStringLiteral("insert into devicesattachments(devicenumber,filename) values (:pd,'a.txt')"));
        att.bindInt64(QStringLiteral("pd"), number);
        att.execute();

        // The Yes answer is queued before deleteDevice asks its careful question.
        f.engine.prompter.expectMessage(Prompter::Answer::Yes);
        QVERIFY(ops.deleteDevice(number));
        const auto asked = f.engine.prompter.shown().first();
        QCOMPARE(asked.kind, Prompter::Kind::CarefulQuestion);
        QCOMPARE(asked.caption, QStringLiteral("otázka"));
        QCOMPARE(asked.text, QStringLiteral("Opravdu úplně vymazat z databáze zařízení číslo: %1 ? Tato operace je nevratná.").arg(number));
        QCOMPARE(f.deviceCount(), 0);
        SqlQuery left(f.engine.db);
        left.setSql(QStringLiteral("select count(*) from devicesattachments"));
        left.open();
        QCOMPARE(left.value(0).toInt(), 0);
        // With the table empty, numbering starts again at 1.
        QCOMPARE(ops.insertNewDevice().number, 1);
    }

    void deleteKeepsNumberingAndNoKeepsRow()
    {
        CardFixture f(QStringLiteral("sqlite"));
        DeviceOperations ops(f.ctx);
        for (int i = 0; i < 3; ++i)
            ops.insertNewDevice();
        // Refusing the question leaves all three rows, and deleteDevice returns false.
        f.engine.prompter.expectMessage(Prompter::Answer::No);
        QVERIFY(!ops.deleteDevice(2));
        QCOMPARE(f.deviceCount(), 3);
        QVERIFY(!ops.deleteDevice(0)); // no current device: nothing asked
        f.engine.prompter.expectMessage(Prompter::Answer::Yes);
        QVERIFY(ops.deleteDevice(2));
        // The freed number 2 is not reused; the next device gets 4.
        QCOMPARE(ops.insertNewDevice().number, 4);
    }

    void deleteRollsBackWhenReseedFails()
    {
        CardFixture f(QStringLiteral("sqlite"));
        FailingReseed store(f.ctx.db);
        // DeviceOperations runs its delete through the failing store passed here.
        DeviceOperations ops(f.ctx, store);
        const qint64 number = ops.insertNewDevice().number;
        f.engine.prompter.expectMessage(Prompter::Answer::Yes);
        // Two more queued answers, for the plain error text and the final error that follow the
        // failure.
        f.engine.prompter.expectMessage();
        f.engine.prompter.expectMessage();
        // deleteDevice still returns true once the user confirmed, although the work was undone;
        // the failure shows only in the messages.
        QVERIFY(ops.deleteDevice(number));
        const auto shown = f.engine.prompter.shown();
        QCOMPARE(shown.size(), 3);
        QCOMPARE(shown[1].kind, Prompter::Kind::Plain);
        QCOMPARE(shown[1].text, QStringLiteral("ESqlError nastala chyba: reseed refused"));
        QCOMPARE(shown[2].kind, Prompter::Kind::Error);
        QCOMPARE(shown[2].caption, QStringLiteral("chyba"));
        QCOMPARE(shown[2].text, QStringLiteral("Operaci nelze dokončit."));
        QCOMPARE(f.deviceCount(), 1); // the delete was rolled back
        // No transaction is left open after the rollback.
        QVERIFY(!f.engine.db.inTransaction());
    }

    void deleteShowsStatementErrorAndGoesOn()
    {
        CardFixture f(QStringLiteral("sqlite"));
        DeviceOperations ops(f.ctx);
        const qint64 number = ops.insertNewDevice().number;
        // Without the attachments table that delete fails, while the device delete still goes on.
        f.engine.db.execute(QStringLiteral("drop table devicesattachments"));
        f.engine.prompter.expectMessage(Prompter::Answer::Yes);
        f.engine.prompter.expectMessage();
        QVERIFY(ops.deleteDevice(number));
        const auto shown = f.engine.prompter.shown();
        QCOMPARE(shown.size(), 2);
        QCOMPARE(shown[1].kind, Prompter::Kind::Error);
        QCOMPARE(shown[1].caption, QStringLiteral("chyba při odstraňování přílohy, ESqlError"));
        QCOMPARE(f.deviceCount(), 0); // the device itself is gone, the commit happened
    }

    void reschedule_data()
    {
        QTest::addColumn<QDateTime>("next");
        QTest::addColumn<int>("interval");
        QTest::addColumn<QDateTime>("expected");
        QTest::addColumn<QString>("shownDay");
        // Must equal the clock set in reschedule, since the rows without a real date expect now
        // plus the interval.
        const QDateTime now = at(2026, 5, 10, 14, 30, 5);
        // 2026-03-01 plus 30 days is 2026-03-31, still at midnight as the next date had no time.
        QTest::newRow("interval 30") << at(2026, 3, 1) << 30 << at(2026, 3, 31) << "31.03.2026";
        // Interval 0 falls back to 365 days; 2026 is no leap year, so the date lands on
        // 2027-03-01.
        QTest::newRow("default 365") << at(2026, 3, 1) << 0 << at(2027, 3, 1) << "01.03.2027";
        // Without a real next date the new one counts from now: 10 May 14:30:05 plus 7 days is 17
        // May at the same time.
        QTest::newRow("no next date") << DayScale::placeholder() << 7 << now.addDays(7) << "17.05.2026";
        // A day number as small as 10 counts as no date too, so it takes the same path as the
        // placeholder.
        QTest::newRow("day ten is not a date") << DayScale::fromDayNumber(10.0) << 7 << now.addDays(7) << "17.05.2026";
    }
    void reschedule()
    {
        QFETCH(QDateTime, next);
        QFETCH(int, interval);
        QFETCH(QDateTime, expected);
        QFETCH(QString, shownDay);
        CardFixture f(QStringLiteral("sqlite"));
        DeviceOperations ops(f.ctx);
        ops.setClock([] { return at(2026, 5, 10, 14, 30, 5); });
        const qint64 number = f.addDevice({{QStringLiteral("nextdate"), next}, {QStringLiteral("intervaldays"), interval}});

        // A No leaves the date untouched and returns false.
        f.engine.prompter.expectMessage(Prompter::Answer::No);
        QVERIFY(!ops.reschedule(number));
        QCOMPARE(f.column(number, QStringLiteral("nextdate")).toDateTime(), next);

        f.engine.prompter.expectMessage(Prompter::Answer::Yes);
        QVERIFY(ops.reschedule(number));
        // The Yes question is the last one shown and names the new day in Czech day format.
        const auto asked = f.engine.prompter.shown().last();
        QCOMPARE(asked.kind, Prompter::Kind::Question);
        QCOMPARE(asked.text, QStringLiteral("Nastavit příští datum servisu na: %1 ?").arg(shownDay));
        QCOMPARE(f.column(number, QStringLiteral("nextdate")).toDateTime(), expected);
    }

    void rescheduleFailureShowsMessages()
    {
        CardFixture f(QStringLiteral("sqlite"));
        DeviceOperations ops(f.ctx);
        const qint64 number = f.addDevice({{QStringLiteral("nextdate"), at(2026, 3, 1)}, {QStringLiteral("intervaldays"), 30}});
        // The trigger aborts every update of devices with "read only", so the reschedule's write
        // fails.
        f.engine.db.execute(QStringLiteral("create trigger refuse before update on devices begin select raise(abort,'read only'); end"));
        f.engine.prompter.expectMessage(Prompter::Answer::Yes);
        f.engine.prompter.expectMessage();
        f.engine.prompter.expectMessage();
        // Returns true again after the confirmation; the failure shows as a plain error text plus
        // the final error, and the date keeps its old value.
        QVERIFY(ops.reschedule(number));
        const auto shown = f.engine.prompter.shown();
        QCOMPARE(shown.size(), 3);
        QVERIFY(shown[1].text.startsWith(QStringLiteral("ESqlError nastala chyba ")));
        QVERIFY(shown[1].text.contains(QStringLiteral("read only")));
        QCOMPARE(shown[2].text, QStringLiteral("Operaci nelze dokončit."));
        QCOMPARE(f.column(number, QStringLiteral("nextdate")).toDateTime(), at(2026, 3, 1));
    }

    void labelsForTwoDevices()
    {
        CardFixture f(QStringLiteral("sqlite"));
        // The folder name has a blank in it, to check how the CSV path is quoted for the label
        // program.
        const QString folder = f.engine.home.path(QStringLiteral("label program"));
        QVERIFY(QDir().mkpath(folder));
        // Empty files with both names are enough for the label program to be found; the one
        // started is vandel2.
        for (const char *name : {"vandel2", "vandeloem"}) {
            QFile program(folder + u'/' + QLatin1String(name));
            QVERIFY(program.open(QIODevice::WriteOnly));
        }
        // The setup key vandeloem holds the folder where the program is looked for and where the
        // CSV is written.
        f.settings.setText(QStringLiteral("setup"), QStringLiteral("vandeloem"), folder);
        f.settings.setText(QStringLiteral("firma"), QStringLiteral("nazevfirmyle"), QStringLiteral("Firma s.r.o."));
        const qint64 a = f.addDevice({{QStringLiteral("devicename"), QStringLiteral("vrtačka")},
                                      {QStringLiteral("note"), QStringLiteral("první\r\ndruhá")}});
        const qint64 b = f.addDevice({{QStringLiteral("devicename"), QStringLiteral("pila")}});

        DeviceOperations ops(f.ctx);
        // Devices are written in the order given, b first, not in number order.
        QVERIFY(ops.printLabels({b, a}));
        QFile csv(folder + QStringLiteral("/kx.csv"));
        QVERIFY(csv.open(QIODevice::ReadOnly));
        const QByteArray bytes = csv.readAll();
        // The CSV begins with a UTF-8 byte order mark and uses CRLF line ends; the three mark
        // bytes are cut off before splitting.
        QVERIFY(bytes.startsWith("\xEF\xBB\xBF"));
        QVERIFY(bytes.endsWith("\r\n"));
        const QStringList lines = QString::fromUtf8(bytes.mid(3)).split(QStringLiteral("\r\n"), Qt::SkipEmptyParts);
        // One header line kx, then one line per device.
        QCOMPARE(lines.size(), 3);
        QCOMPARE(lines[0], QStringLiteral("kx"));
        QVERIFY(lines[1].startsWith(QString::number(b) + QStringLiteral(";True;pila;")));
        // Line breaks inside the note are removed, joining its two lines.
        QVERIFY(lines[2].contains(QStringLiteral(";prvnídruhá;")));
        // The company name from the firma settings ends each device line.
        QVERIFY(lines[2].endsWith(QStringLiteral(";Firma s.r.o.;")));
        QVERIFY(lines[2].contains(QStringLiteral(";31.12.1899 9:17:23;")));

        // Exactly one program start, through the shell, with the CSV path as its parameter.
        QCOMPARE(f.shell.started().size(), 1);
        const auto started = f.shell.started().first();
        QCOMPARE(started.how, QStringLiteral("openWithShell"));
        QCOMPARE(started.file, QDir::toNativeSeparators(folder + QStringLiteral("/vandel2")));
        // One argument although the folder has a blank in it.
        QCOMPARE(QProcess::splitCommand(started.parameters), QStringList{QDir::toNativeSeparators(folder + QStringLiteral("/kx.csv"))});
    }

    void labelsWithoutProgram()
    {
        CardFixture f(QStringLiteral("sqlite"));
        const QString folder = f.engine.home.path(QStringLiteral("empty"));
        QVERIFY(QDir().mkpath(folder));
        f.settings.setText(QStringLiteral("setup"), QStringLiteral("vandeloem"), folder);
        // One queued answer for the error about the missing program.
        f.engine.prompter.expectMessage();
        DeviceOperations ops(f.ctx);
        // printLabels returns false and neither writes the CSV nor starts anything.
        QVERIFY(!ops.printLabels({f.addDevice()}));
        const auto shown = f.engine.prompter.shown();
        QCOMPARE(shown.size(), 1);
        QCOMPARE(shown[0].kind, Prompter::Kind::Error);
        QCOMPARE(shown[0].text, QStringLiteral("Program pro tvorbu štítků nebyl nalezen v umístění: ") + folder);
        QVERIFY(!QFile::exists(folder + QStringLiteral("/kx.csv")));
        QVERIFY(f.shell.started().isEmpty());
    }
};

QTEST_GUILESS_MAIN(TestDeviceOperations)
#include "tst_deviceoperations.moc"
