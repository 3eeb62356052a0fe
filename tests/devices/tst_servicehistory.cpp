/*
 * Tests the service history of devices: records come from rescheduling a device from the list,
 * from a card save that moves the next date forward, and from the form on the card's third page.
 * They are read back newest first through ServiceHistoryStore, added to the XML export only when
 * asked for, and their table is created by the schema upgrade. Each test builds a CardFixture on
 * one engine whose prompter holds a script of expected messages and answers, so every question or
 * error an operation raises must match the script.
 */
#include "db/bootstrap.h"
#include "devices/devicecard.h"
#include "devices/deviceoperations.h"
#include "devices/devicestore.h"
#include "devices/servicehistorystore.h"
#include "devices/devicelistexport.h"
#include "devices/liststatement.h"
#include "devices/ui/datepicker.h"
#include "devices/ui/devicecardwindow.h"
#include "devices/ui/servicehistorytab.h"
#include "devices/valuetext.h"
#include "tst_devicecardfixture.h"

#include <QDateEdit>
#include <QFile>
#include <QHeaderView>
#include <QLineEdit>
#include <QPushButton>
#include <QTabWidget>
#include <QTableWidget>

class TestServiceHistory : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase()
    {
        // Every QLocale constructed by default after this is Czech, so the whole run formats the
        // same way whatever the machine's settings are.
        QLocale::setDefault(QLocale(QLocale::Czech, QLocale::CzechRepublic));
        QString error;
        // A failure in initTestCase stops every test, including the sqlite rows, because the
        // postgresql rows need the server.
        QVERIFY2(EngineFixture::startServer(&error), qPrintable(error));
    }

    // Rescheduling from the list always records the service, with the date it set.
    void rescheduleRecords_data() { EngineFixture::addEngineColumn(); EngineFixture::addEngineRows(); }
    void rescheduleRecords()
    {
        QFETCH(QString, engine);
        CardFixture f(engine);
        DeviceOperations ops(f.ctx);
        // A fixed clock makes the recorded done time exact: 2026-05-10 14:30:05.
        ops.setClock([] { return at(2026, 5, 10, 14, 30, 5); });
        // The new next date comes from the old one plus the interval, not from the clock:
        // 2026-03-01 + 30 days = 2026-03-31, although the clock says May.
        const qint64 number = f.addDevice({{QStringLiteral("nextdate"), at(2026, 3, 1)},
                                           {QStringLiteral("intervaldays"), 30},
                                           {QStringLiteral("technician"), QStringLiteral("Říha")}});
        // Answering No to the confirmation makes reschedule return false and leaves no record.
        f.engine.prompter.expectMessage(Prompter::Answer::No);
        QVERIFY(!ops.reschedule(number));
        QVERIFY(ServiceHistoryStore::of(f.engine.db).history(number).isEmpty());

        f.engine.prompter.expectMessage(Prompter::Answer::Yes);
        QVERIFY(ops.reschedule(number));
        const QList<ServiceRecord> records = ServiceHistoryStore::of(f.engine.db).history(number);
        QCOMPARE(records.size(), 1);
        QCOMPARE(records[0].device, number);
        QCOMPARE(records[0].done, at(2026, 5, 10, 14, 30, 5));
        QCOMPARE(records[0].nextdate, at(2026, 3, 31));
        QCOMPARE(records[0].technician, QStringLiteral("Říha"));
        QCOMPARE(records[0].recordedBy, QStringLiteral("tester"));
    }

    // A failed reschedule leaves neither the date nor a record behind.
    void failedRescheduleRecordsNothing()
    {
        CardFixture f(QStringLiteral("sqlite"));
        DeviceOperations ops(f.ctx);
        const qint64 number = f.addDevice({{QStringLiteral("nextdate"), at(2026, 3, 1)}, {QStringLiteral("intervaldays"), 30}});
        // The trigger aborts every insert into servicehistory, so the record cannot be stored.
        f.engine.db.execute(QStringLiteral("create trigger refuse before insert on servicehistory begin select raise(abort,'read only'); end"));
        f.engine.prompter.expectMessage(Prompter::Answer::Yes);
        // After the Yes, two more messages with no answer given must appear, raised by the failed
        // write.
        f.engine.prompter.expectMessage();
        f.engine.prompter.expectMessage();
        QVERIFY(ops.reschedule(number));
        // The next date is still 2026-03-01: the date and the record are written together or not
        // at all.
        QCOMPARE(f.column(number, QStringLiteral("nextdate")).toDateTime(), at(2026, 3, 1));
        QVERIFY(ServiceHistoryStore::of(f.engine.db).history(number).isEmpty());
    }

    // A card save records a service only when it moves a real next date to a later one.
    void saveRecordsOnlyForwardMoves_data()
    {
        QTest::addColumn<QString>("engine");
        QTest::addColumn<QDateTime>("before");
        QTest::addColumn<QDateTime>("after");
        QTest::addColumn<bool>("recorded");
        // Every case runs on both engines; the engine name prefixes the row name so the rows stay
        // unique.
        for (const QString &engine : {QStringLiteral("sqlite"), QStringLiteral("postgresql")}) {
            const QByteArray e = engine.toLatin1() + ": ";
            QTest::newRow(e + "forward") << engine << at(2026, 3, 1) << at(2027, 3, 1) << true;
            QTest::newRow(e + "same date") << engine << at(2026, 3, 1) << at(2026, 3, 1) << false;
            QTest::newRow(e + "backward") << engine << at(2026, 3, 1) << at(2026, 2, 1) << false;
            // DayScale::placeholder stands for no real date, so setting a first date or removing
            // one is not a forward move and records nothing.
            QTest::newRow(e + "first date set") << engine << DayScale::placeholder() << at(2026, 3, 1) << false;
            QTest::newRow(e + "date removed") << engine << at(2026, 3, 1) << DayScale::placeholder() << false;
        }
    }
    void saveRecordsOnlyForwardMoves()
    {
        QFETCH(QString, engine);
        QFETCH(QDateTime, before);
        QFETCH(QDateTime, after);
        QFETCH(bool, recorded);
        CardFixture f(engine);
        const qint64 number = f.addDevice({{QStringLiteral("nextdate"), before}, {QStringLiteral("technician"), QStringLiteral("Novák")}});
        DeviceStore &store = DeviceStore::of(f.engine.db);
        DeviceRecord r;
        QVERIFY(store.load(number, r));
        r.dates[DeviceRecord::Next] = after;
        // The two strings are the change note and the user; the user becomes the record's
        // recordedBy.
        store.save(r, QStringLiteral("změnil: tester"), QStringLiteral("tester"));
        QCOMPARE(f.column(number, QStringLiteral("nextdate")).toDateTime().date(), after.date());
        const QList<ServiceRecord> records = ServiceHistoryStore::of(f.engine.db).history(number);
        QCOMPARE(records.size(), recorded ? 1 : 0);
        if (recorded) {
            QCOMPARE(records[0].nextdate, after);
            QCOMPARE(records[0].technician, QStringLiteral("Novák"));
            QCOMPARE(records[0].recordedBy, QStringLiteral("tester"));
        }
    }

    // Newest first, per device, and the rows a printed template gets.
    void historyNewestFirst()
    {
        CardFixture f(QStringLiteral("sqlite"));
        ServiceHistoryStore &history = ServiceHistoryStore::of(f.engine.db);
        // The spy counts historyChanged, which must fire once for each add.
        QSignalSpy changed(&history, &ServiceHistoryStore::historyChanged);
        // The leading 0 is not kept as the id: the store assigns one, which is why later ids in
        // upgradeAddsTable grow.
        history.add({0, 1, at(2025, 1, 5), QStringLiteral("A"), QStringLiteral("první"), at(2026, 1, 5), QStringLiteral("u")});
        // An invalid next date must come back invalid, and a note with a semicolon and quotes must
        // come back unchanged.
        history.add({0, 1, at(2026, 1, 6), QStringLiteral("B"), QStringLiteral("druhá; \"pozn\""), QDateTime(), QStringLiteral("u")});
        history.add({0, 2, at(2026, 2, 1), QStringLiteral("C"), QString(), at(2027, 2, 1), QStringLiteral("u")});
        QCOMPARE(changed.size(), 3);
        // Only device 1's records, newest first: B, done 2026-01-06, comes before A, done
        // 2025-01-05.
        const QList<QVariantMap> rows = history.historyRows(1);
        QCOMPARE(rows.size(), 2);
        QCOMPARE(rows[0].value(QStringLiteral("technician")).toString(), QStringLiteral("B"));
        QCOMPARE(rows[0].value(QStringLiteral("note")).toString(), QStringLiteral("druhá; \"pozn\""));
        QVERIFY(!rows[0].value(QStringLiteral("nextdate")).toDateTime().isValid());
        QCOMPARE(rows[1].value(QStringLiteral("donedate")).toDateTime(), at(2025, 1, 5));
        // QVariantMap keeps its keys sorted, so the expected list is alphabetical rather than in
        // table order.
        QCOMPARE(rows[1].keys(), (QStringList{"devicenumber", "donedate", "id", "nextdate", "note", "recordedby", "technician"}));
    }

    // The card's third page lists the device's records newest first and adds one from its form.
    void cardPageAddsRecord()
    {
        CardFixture f(QStringLiteral("sqlite"));
        const qint64 number = f.addDevice({{QStringLiteral("nextdate"), at(2026, 3, 1)}});
        ServiceHistoryStore::of(f.engine.db).add({0, number, at(2025, 3, 1), QStringLiteral("Starý"), QString(), at(2026, 3, 1), QStringLiteral("u")});
        DeviceCardWindow card(f.ctx);
        QVERIFY(card.openDevice(number, 0xffffff));
        auto *tabs = card.findChild<QTabWidget *>(QStringLiteral("pagecontrol"));
        auto *page = card.findChild<ServiceHistoryTab *>(QStringLiteral("servicehistoryts"));
        QVERIFY(tabs && page);
        // The history page must be the third tab, at index 2.
        QCOMPARE(tabs->indexOf(page), 2);
        tabs->setCurrentWidget(page);
        QCOMPARE(page->table()->rowCount(), 1);

        auto *done = page->findChild<QDateEdit *>(QStringLiteral("servicedonedate"));
        auto *technician = page->findChild<QLineEdit *>(QStringLiteral("servicetechnician"));
        auto *note = page->findChild<QLineEdit *>(QStringLiteral("servicenote"));
        auto *add = page->findChild<QPushButton *>(QStringLiteral("serviceadd"));
        QVERIFY(done && technician && note && add);
        // Each input must carry an accessible name.
        for (QWidget *w : {static_cast<QWidget *>(done), static_cast<QWidget *>(technician), static_cast<QWidget *>(note)})
            QVERIFY(!w->accessibleName().isEmpty());
        // No next date is set on the form, so the stored record has an invalid next date.
        done->setDate(QDate(2026, 4, 2));
        QTest::keyClicks(technician, QStringLiteral("Novy"));
        QTest::keyClicks(note, QStringLiteral("filtr 2"));
        QTest::mouseClick(add, Qt::LeftButton);
        QCOMPARE(page->table()->rowCount(), 2);
        // The new record is in row 0 because the table lists newest first; column 1 holds the
        // technician and column 2 the note.
        QCOMPARE(page->table()->item(0, 1)->text(), QStringLiteral("Novy"));
        QCOMPARE(page->table()->item(0, 2)->text(), QStringLiteral("filtr 2"));
        QCOMPARE(page->table()->item(1, 1)->text(), QStringLiteral("Starý"));
        const ServiceRecord stored = ServiceHistoryStore::of(f.engine.db).history(number).first();
        QCOMPARE(stored.done, at(2026, 4, 2));
        QCOMPARE(stored.recordedBy, QStringLiteral("tester"));
        QVERIFY(!stored.nextdate.isValid());
        // Adding from the page raises no message at all.
        QVERIFY(f.engine.prompter.shown().isEmpty());
        // Rejecting the card raises one question, answered No here, so the script is used up.
        f.engine.prompter.expectMessage(Prompter::Answer::No);
        card.reject();
    }

    // A record with a next date moves the device's next date with it, in one transaction: the
    // card shows the new date and its own save afterwards keeps it without a question. When the
    // record cannot be stored, the date stays.
    void cardPageMovesNextDate_data()
    {
        QTest::addColumn<bool>("refused");
        QTest::newRow("stored") << false;
        QTest::newRow("record refused") << true;
    }
    void cardPageMovesNextDate()
    {
        QFETCH(bool, refused);
        CardFixture f(QStringLiteral("sqlite"));
        const qint64 number = f.addDevice({{QStringLiteral("nextdate"), at(2026, 3, 1)}});
        if (refused)
            f.engine.db.execute(QStringLiteral("create trigger refuse before insert on servicehistory begin select raise(abort,'read only'); end"));
        DeviceCardWindow card(f.ctx);
        QVERIFY(card.openDevice(number, 0xffffff));
        // A wide window gives the columns room, so the section sizes compared below depend on the
        // layout rules rather than on a cramped width.
        card.resize(900, card.height());
        auto *tabs = card.findChild<QTabWidget *>(QStringLiteral("pagecontrol"));
        auto *page = card.findChild<ServiceHistoryTab *>(QStringLiteral("servicehistoryts"));
        tabs->setCurrentWidget(page);
        QTest::keyClicks(page->findChild<QLineEdit *>(QStringLiteral("servicetechnician")), QStringLiteral("Novak Jaroslav"));
        QTest::keyClicks(page->findChild<QLineEdit *>(QStringLiteral("servicenote")), QStringLiteral("vymena filtru"));
        // A next date on the form moves the device's next date to 2026-09-01 in the same
        // transaction as the record.
        page->findChild<QDateEdit *>(QStringLiteral("servicenextdate"))->setDate(QDate(2026, 9, 1));
        if (refused)
            f.engine.prompter.expectMessage();
        QTest::mouseClick(page->findChild<QPushButton *>(QStringLiteral("serviceadd")), Qt::LeftButton);
        auto *picker = card.findChild<DatePicker *>(DeviceCard::pickerName(DeviceRecord::Next));
        QVERIFY(picker);
        // Stored case: 2026-09-01 in both the database and the card's picker; refused case: the
        // old 2026-03-01 in both.
        const QDateTime expected = refused ? at(2026, 3, 1) : at(2026, 9, 1);
        QCOMPARE(f.column(number, QStringLiteral("nextdate")).toDateTime(), expected);
        QCOMPARE(picker->value().date(), expected.date());
        QCOMPARE(ServiceHistoryStore::of(f.engine.db).history(number).size(), refused ? 0 : 1);
        if (refused) {
            QVERIFY(f.engine.prompter.scriptDone());
        } else {
            // The note has the room, the recorder's name only what it needs.
            QHeaderView *header = page->table()->horizontalHeader();
            QVERIFY(header->sectionSize(2) > header->sectionSize(4));
            QVERIFY(header->sectionSize(2) > header->sectionSize(1));
        }
        // Saving the card afterwards must raise no question and must keep the same date, because
        // the picker already shows what is stored.
        QVERIFY(card.saveDevice());
        QVERIFY(f.engine.prompter.scriptDone());
        QCOMPARE(f.column(number, QStringLiteral("nextdate")).toDateTime(), expected);
    }

    // The XML export keeps its bytes unless the history is asked for.
    void xmlExportHistoryOnlyOnRequest()
    {
        CardFixture f(QStringLiteral("sqlite"));
        const qint64 number = f.addDevice({{QStringLiteral("devicename"), QStringLiteral("Váha")}});
        // An ampersand and angle brackets check that the history is escaped in the XML.
        ServiceHistoryStore::of(f.engine.db).add({0, number, at(2026, 1, 2), QStringLiteral("R&D"), QStringLiteral("<ok>"), QDateTime(), QStringLiteral("u")});
        const ListStatement statement(QStringLiteral("select * from devices"));
        const QString plain = f.engine.home.folder() + QStringLiteral("/plain.xml");
        const QString full = f.engine.home.folder() + QStringLiteral("/full.xml");
        const ValueText text;
        QCOMPARE(DeviceListExport::writeXml(f.engine.db, statement, text, plain).result, DeviceListExport::Outcome::Result::Written);
        // The trailing true asks for the history; the plain call above leaves it out.
        QCOMPARE(DeviceListExport::writeXml(f.engine.db, statement, text, full, 0, nullptr, true).result,
                 DeviceListExport::Outcome::Result::Written);
        QFile a(plain), b(full);
        QVERIFY(a.open(QIODevice::ReadOnly) && b.open(QIODevice::ReadOnly));
        const QByteArray before = a.readAll(), after = b.readAll();
        QVERIFY(!before.contains("servicehistory"));
        // The history block uses CRLF line ends, writes an empty element for the invalid next
        // date, and escapes & as &amp; and <ok> as &lt;ok&gt;.
        const QByteArray added = "<servicehistory>\r\n<service>\r\n<donedate>" + text.format(at(2026, 1, 2)).toUtf8()
                                 + "</donedate>\r\n<technician>R&amp;D</technician>\r\n<note>&lt;ok&gt;</note>\r\n<nextdate></nextdate>\r\n"
                                 "<recordedby>u</recordedby>\r\n</service>\r\n</servicehistory>\r\n";
        // The block sits right before the device's closing tag.
        QVERIFY(after.contains(added + "</device>"));
        // Taking the block out gives back the plain file byte for byte, so asking for the history
        // changes nothing else.
        QCOMPARE(QByteArray(after).replace(added, ""), before);
    }

    // An older database without the table gets it at start, on every engine.
    void upgradeAddsTable_data() { EngineFixture::addEngineColumn(); EngineFixture::addEngineRows(); }
    void upgradeAddsTable()
    {
        QFETCH(QString, engine);
        CardFixture f(engine);
        // Dropping the table makes the database look like one from before the history existed.
        f.engine.db.execute(QStringLiteral("drop table servicehistory"));
        f.engine.boot.upgradeSchema();
        ServiceHistoryStore &history = ServiceHistoryStore::of(f.engine.db);
        const qint64 first = history.add({0, 7, at(2026, 1, 1), QString(), QString(), at(2027, 1, 1), QString()});
        // A second add returns a larger id than the first.
        QVERIFY(history.add({0, 7, at(2026, 6, 1), QString(), QString(), at(2027, 6, 1), QString()}) > first);
        QCOMPARE(history.history(7).size(), 2);
        // A second upgrade must keep the existing rows instead of recreating the table.
        f.engine.boot.upgradeSchema(); // a second start leaves it as it is
        QCOMPARE(history.history(7).size(), 2);
    }
};

// QTEST_MAIN rather than the GUI-less variant, because the tests create card windows and widgets.
QTEST_MAIN(TestServiceHistory)
#include "tst_servicehistory.moc"
