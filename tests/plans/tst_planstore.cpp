#include "db/dayscale.h"
#include "db/sqlquery.h"
#include "devices/devicestore.h"
#include "devices/servicehistorystore.h"
#include "plans/planstore.h"
#include "support/devicerows.h"
#include "support/enginefixture.h"

#include <QSignalSpy>
#include <QtTest>

using namespace PlanSchedule;

// The plan store on every engine: the device's next date follows its plans in the same
// transaction as the change, refusals change nothing, devices without plans keep their date.
class TestPlanStore : public QObject
{
    Q_OBJECT

    static QDate nextDate(Database &db, qint64 device)
    {
        SqlQuery q(db);
        q.setSql(QStringLiteral("select nextdate from devices where devicenumber=:pdevicenumber"));
        q.bindInt64(QStringLiteral("pdevicenumber"), device);
        q.open();
        const QDateTime d = q.value(0).toDateTime();
        return d == DayScale::placeholder() ? QDate() : d.date();
    }
    static PlanRecord plan(qint64 device, const QString &name, Interval every, const QString &meter = {},
                           double units = 0, QDate lastDone = QDate(2026, 1, 1))
    {
        PlanRecord p;
        p.device = device;
        p.name = name;
        p.rule.every = every;
        p.meterName = meter;
        p.rule.everyUnits = units;
        p.rule.byMeter = units > 0;
        p.rule.lastDone = lastDone;
        return p;
    }

private slots:
    void initTestCase()
    {
        QString error;
        QVERIFY2(EngineFixture::startServer(&error), qPrintable(error));
    }

    void nextDateFollowsPlans_data() { EngineFixture::addEngineColumn(); EngineFixture::addEngineRows(); }
    void nextDateFollowsPlans()
    {
        QFETCH(QString, engine);
        EngineCase e(engine);
        Database &db = e.db;
        PlanStore &store = PlanStore::of(db);
        const qint64 forklift = insertDeviceRow(db, {{QStringLiteral("devicename"), QStringLiteral("vozík")}});
        const qint64 plain = insertDeviceRow(
            db, {{QStringLiteral("nextdate"), DayScale::wallClock(QDate(2026, 6, 1))}});
        QSignalSpy announced(&DeviceStore::of(db), &DeviceStore::devicesChanged);

        store.addReading({forklift, QStringLiteral("motohodiny"), {QDate(2026, 1, 1), 1000}, QStringLiteral("h"), {}});
        store.addReading({forklift, QStringLiteral("Motohodiny"), {QDate(2026, 1, 11), 1100}, {}, {}});
        QCOMPARE(store.meters(forklift).size(), 1);
        QCOMPARE(store.meters(forklift).front().unit, QStringLiteral("h"));

        store.addPlan(plan(forklift, QStringLiteral("brzdy"), {3, Interval::Months}));
        QCOMPARE(nextDate(db, forklift), QDate(2026, 4, 1));
        PlanRecord oil = plan(forklift, QStringLiteral("olej 250 h"), {12, Interval::Months},
                              QStringLiteral("motohodiny"), 250);
        oil.rule.lastReading = 1000;
        oil.checklist = {{ChecklistItem::Check, QStringLiteral("únik oleje"), {}, {}},
                         {ChecklistItem::Number, QStringLiteral("tlak"), 2.0, 3.0}};
        store.addPlan(oil);
        QCOMPARE(nextDate(db, forklift), QDate(2026, 1, 26)); // the meter, projected at 10 h a day
        QVERIFY(announced.last().at(0).value<QList<qint64>>().contains(forklift));
        QCOMPARE(PlanStore::dueSummary(store.states(forklift, QDate(2026, 1, 12)), e.lexicon),
                 QStringLiteral("olej 250 h, odhad 26. 1. 2026"));

        // A failed item with the plan set to stay due: recorded, flagged, not moved on.
        ServiceEntry service{forklift, {QStringLiteral("olej 250 h")}, QDate(2026, 1, 20), QStringLiteral("Říha"),
                             QStringLiteral("výměna"), 1190.0, {}, QStringLiteral("tester")};
        service.results.insert(QStringLiteral("olej 250 h"),
                               {{ChecklistResult::Pass, {}, {}}, {ChecklistResult::Value, 3.4, {}}});
        db.execute(QStringLiteral("update serviceplans set keepdueonfail=1"));
        store.recordService(service);
        QCOMPARE(nextDate(db, forklift), QDate(2026, 1, 26));
        QVERIFY(store.plans(forklift).at(1).flagged);

        // Passed: the plan counts from 21 January and 1200 h, still 10 h a day.
        service.date = QDate(2026, 1, 21);
        service.reading = 1200.0;
        service.results.insert(QStringLiteral("olej 250 h"),
                               {{ChecklistResult::Pass, {}, {}}, {ChecklistResult::Value, 2.5, {}}});
        const qint64 history = store.recordService(service);
        const PlanRecord moved = store.plans(forklift).at(1);
        QCOMPARE(moved.rule.lastDone, QDate(2026, 1, 21));
        QCOMPARE(moved.rule.lastReading.value_or(0), 1200.0);
        QVERIFY(!moved.flagged);
        QCOMPARE(nextDate(db, forklift), QDate(2026, 2, 15));
        const QList<ServiceRecord> records = ServiceHistoryStore::of(db).history(forklift);
        QCOMPARE(records.size(), 2);
        QCOMPARE(records.front().id, history);
        QCOMPARE(records.front().note, QStringLiteral("olej 250 h: výměna"));
        QCOMPARE(records.front().nextdate.date(), QDate(2026, 2, 15));
        SqlQuery results(db);
        results.setSql(QStringLiteral("select caption,outcome,numbervalue from checklistresults "
                                      "where historyid=:phistoryid order by itemno"));
        results.bindInt64(QStringLiteral("phistoryid"), history);
        results.open();
        QCOMPARE(results.value(1).toString(), QStringLiteral("pass"));
        results.next();
        QCOMPARE(results.value(0).toString(), QStringLiteral("tlak"));
        QCOMPARE(results.value(2).toDouble(), 2.5);

        // The device without plans keeps the date it was given.
        QCOMPARE(nextDate(db, plain), QDate(2026, 6, 1));
        QCOMPARE(store.recompute({plain}), QList<qint64>());
        QCOMPARE(nextDate(db, plain), QDate(2026, 6, 1));
    }

    // Every refusal names what was wrong and leaves the tables and the next date as they were.
    void refusalsChangeNothing_data()
    {
        QTest::addColumn<QString>("engine");
        QTest::addColumn<QString>("request");
        QTest::addColumn<int>("message");
        for (const QString &engine : {QStringLiteral("sqlite"), QStringLiteral("postgresql")}) {
            const QByteArray e = engine.toLatin1() + ": ";
            QTest::newRow(e + "reading goes backwards") << engine << "backwards" << int(PlanMessage::ReadingGoesBackwards);
            QTest::newRow(e + "no such device") << engine << "device" << 340;
            QTest::newRow(e + "no such plan") << engine << "plan" << int(PlanMessage::NoSuchPlan);
            QTest::newRow(e + "no such meter") << engine << "meter" << int(PlanMessage::NoSuchMeter);
            QTest::newRow(e + "plan twice") << engine << "twice" << int(PlanMessage::PlanExists);
            QTest::newRow(e + "service reading backwards") << engine << "service" << int(PlanMessage::ReadingGoesBackwards);
            QTest::newRow(e + "import stops on a bad line") << engine << "import" << int(PlanMessage::ReadingGoesBackwards);
        }
    }
    void refusalsChangeNothing()
    {
        QFETCH(QString, engine);
        QFETCH(QString, request);
        QFETCH(int, message);
        EngineCase e(engine);
        Database &db = e.db;
        PlanStore &store = PlanStore::of(db);
        const qint64 device = insertDeviceRow(db);
        store.addReading({device, QStringLiteral("zdvihy"), {QDate(2026, 1, 1), 500}, QStringLiteral("ks"), {}});
        store.addPlan(plan(device, QStringLiteral("revize"), {1, Interval::Years}, QStringLiteral("zdvihy"), 1000));
        const auto count = [&](const char *table) {
            SqlQuery q(db);
            q.setSql(QStringLiteral("select count(*) from ") + QLatin1String(table));
            q.open();
            return q.value(0).toInt();
        };
        const QList<int> before = {count("meterreadings"), count("serviceplans"), count("servicehistory"),
                                   count("servicemeters")};
        const QDate date = nextDate(db, device);
        try {
            if (request == QLatin1String("backwards"))
                store.addReading({device, QStringLiteral("zdvihy"), {QDate(2026, 2, 1), 499}, {}, {}});
            else if (request == QLatin1String("device"))
                store.addReading({device + 1, QStringLiteral("zdvihy"), {QDate(2026, 2, 1), 600}, {}, {}});
            else if (request == QLatin1String("plan"))
                store.recordService({device, {QStringLiteral("olej")}, QDate(2026, 2, 1), {}, {}, {}, {}, {}});
            else if (request == QLatin1String("meter"))
                store.addPlan(plan(device, QStringLiteral("jiný"), {}, QStringLiteral("kilometry"), 10));
            else if (request == QLatin1String("twice"))
                store.addPlan(plan(device, QStringLiteral("Revize"), {2, Interval::Years}));
            else if (request == QLatin1String("service"))
                store.recordService({device, {QStringLiteral("revize")}, QDate(2026, 2, 1), {}, {}, 10.0, {}, {}});
            else if (request == QLatin1String("import")) {
                int failedAt = -1;
                try {
                    store.importReadings({{device, QStringLiteral("zdvihy"), {QDate(2026, 2, 1), 600}, {}, {}},
                                          {device, QStringLiteral("nový"), {QDate(2026, 2, 1), 1}, {}, {}},
                                          {device, QStringLiteral("zdvihy"), {QDate(2026, 3, 1), 550}, {}, {}}},
                                         &failedAt);
                } catch (const PlanRefusal &) {
                    QCOMPARE(failedAt, 2);
                    throw;
                }
            }
            QFAIL("not refused");
        } catch (const PlanRefusal &refusal) {
            QCOMPARE(refusal.message, message);
            QVERIFY(!refusal.text(e.lexicon).isEmpty());
        }
        QCOMPARE((QList<int>{count("meterreadings"), count("serviceplans"), count("servicehistory"),
                             count("servicemeters")}),
                 before);
        QCOMPARE(nextDate(db, device), date);
        QVERIFY(!db.inTransaction());
    }
};

QTEST_GUILESS_MAIN(TestPlanStore)
#include "tst_planstore.moc"
