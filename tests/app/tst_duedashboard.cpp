#include "app/ui/devicelistactions.h"
#include "app/ui/mainwindow.h"
#include "app/ui/programblock.h"
#include "db/database.h"
#include "devices/devicelistmodel.h"
#include "devices/devicestore.h"
#include "devices/ui/devicegrid.h"
#include "devices/ui/duedashboard.h"
#include "support/runningprogram.h"
#include "support/fakeshell.h"
#include "support/scriptedprompter.h"
#include "support/testhome.h"

#include <QAbstractBarSeries>
#include <QAction>
#include <QBarSet>
#include <QChart>
#include <QChartView>
#include <QMap>
#include <QTabWidget>
#include <QtTest>

// The page beside the list: devices per week against a hand-built set, a click on a bar
// filters the list, and a change of a device redraws it.
class TestDueDashboard : public QObject
{
    Q_OBJECT

    using Running = RunningProgram;

    static void addDevice(Database &db, int number, const QDate &next, bool active = true)
    {
        db.execute(QStringLiteral("insert into devices(devicenumber,devicename,active,nextdate) values(%1,'d%1',%2,'%3')")
                       .arg(number)
                       .arg(active ? 1 : 0)
                       .arg(next.toString(QStringLiteral("yyyy-MM-dd")) + QStringLiteral(" 00:00:00.000")));
    }

private slots:
    void countsClickAndRefresh()
    {
        TestHome home;
        Running r(home);
        QVERIFY(r.started);
        Database &db = r.program.context().db;
        const QDate today = QDate::currentDate();
        addDevice(db, 1, today.addDays(-30)); // overdue
        addDevice(db, 2, today.addDays(-1));  // overdue
        addDevice(db, 3, today);              // week 1
        addDevice(db, 4, today.addDays(6));   // week 1
        addDevice(db, 5, today.addDays(7));   // week 2
        addDevice(db, 6, today.addDays(83));  // week 12
        addDevice(db, 7, today.addDays(84));  // beyond
        addDevice(db, 8, today.addDays(2), false); // inactive

        auto *dashboard = r.window().findChild<DueDashboard *>(QStringLiteral("duedashboard"));
        QVERIFY(dashboard);
        QCOMPARE(r.window().pageControl()->indexOf(dashboard), 1);
        dashboard->refresh();
        QCOMPARE(dashboard->counts().overdue, 2);
        QList<int> expected(DueDashboard::weekCount, 0);
        expected[0] = 2;
        expected[1] = 1;
        expected[11] = 1;
        QCOMPARE(dashboard->counts().weeks, expected);

        // A click on the bar of week 1 shows its two devices in the list.
        r.window().pageControl()->setCurrentWidget(dashboard);
        r.window().show();
        QVERIFY(QTest::qWaitForWindowExposed(&r.window()));
        QChartView *view = dashboard->chartView();
        QChart *chart = view->chart();
        auto *series = qobject_cast<QAbstractBarSeries *>(chart->series().first());
        QVERIFY(series);
        const QPointF scene = chart->mapToPosition(QPointF(1, 1), series);
        QTest::mouseClick(view->viewport(), Qt::LeftButton, {}, view->mapFromScene(scene));
        QCOMPARE(r.window().pageControl()->currentWidget(), r.window().devicePage());
        DeviceGrid *grid = r.program.deviceList()->grid();
        QTRY_COMPARE(grid->model()->rowCount(), 2);

        // A device saved elsewhere moves into week 2: the page draws again by itself, once it
        // is in view again (a hidden page does not count); in view, at once.
        addDevice(db, 9, today.addDays(8));
        DeviceStore::of(db).announceChanged({9});
        QCOMPARE(dashboard->counts().weeks[1], 1);
        r.window().pageControl()->setCurrentWidget(dashboard);
        QCOMPARE(dashboard->counts().weeks[1], 2);
        addDevice(db, 10, today.addDays(-3));
        DeviceStore::of(db).announceChanged({10});
        QCOMPARE(dashboard->counts().overdue, 3);
    }

    // Each bar holds exactly the devices its click lists, in the colours the list paints them:
    // a decommissioned device stays out of both, one that leaves service later is painted as the
    // list paints it, and a week whose devices differ in colour shows each colour.
    void barsAsTheListPaintsThem()
    {
        TestHome home;
        Running r(home);
        QVERIFY(r.started);
        Database &db = r.program.context().db;
        const QDate today = QDate::currentDate();
        addDevice(db, 1, today.addDays(-30));
        addDevice(db, 2, today.addDays(-2));
        addDevice(db, 3, today.addDays(-5)); // decommissioned last month: in no bar
        addDevice(db, 4, today.addDays(-4)); // decommissioned next month
        addDevice(db, 5, today);
        addDevice(db, 6, today.addDays(3));
        addDevice(db, 7, today.addDays(7));
        addDevice(db, 8, today.addDays(13));
        addDevice(db, 9, today.addDays(2), false);
        const auto decommission = [&db](int number, const QDate &day) {
            db.execute(QStringLiteral("update devices set decommission='%1 00:00:00.000' where devicenumber=%2")
                           .arg(day.toString(QStringLiteral("yyyy-MM-dd")))
                           .arg(number));
        };
        decommission(3, today.addMonths(-1));
        decommission(4, today.addMonths(1));

        auto *dashboard = r.window().findChild<DueDashboard *>(QStringLiteral("duedashboard"));
        r.window().show();
        r.window().pageControl()->setCurrentWidget(dashboard);
        QCOMPARE(dashboard->counts().overdue, 3);
        auto *grid = r.program.deviceList()->grid();
        auto *list = qobject_cast<DeviceListModel *>(grid->model());
        QVERIFY(list);
        for (int bar = 0; bar <= 2; ++bar) {
            r.window().pageControl()->setCurrentWidget(dashboard);
            auto *series = qobject_cast<QAbstractBarSeries *>(dashboard->chartView()->chart()->series().first());
            QMap<QRgb, int> drawn;
            for (QBarSet *set : series->barSets())
                if (set->at(bar) > 0)
                    drawn[set->color().rgb()] += int(set->at(bar));
            dashboard->chooseBar(bar);
            QCOMPARE(r.window().pageControl()->currentWidget(), r.window().devicePage());
            QMap<QRgb, int> listed;
            QList<qint64> numbers;
            for (int row = 0; row < list->rowCount(); ++row) {
                const quint32 bgr = list->rowColour(row);
                listed[QColor(int(bgr & 0xff), int((bgr >> 8) & 0xff), int((bgr >> 16) & 0xff)).rgb()] += 1;
                numbers << list->deviceNumber(row);
            }
            QCOMPARE(drawn, listed);
            std::sort(numbers.begin(), numbers.end());
            if (bar == 0)
                QCOMPARE(numbers, (QList<qint64>{1, 2, 4}));
            else
                QCOMPARE(listed.size(), 2); // two colours in each of the two weeks
        }
        QVERIFY(r.prompter.unexpected().isEmpty());
    }

    // "nová prázdná databáze" from the menu: the page shows the new database at once, not
    // the devices of the one the program left.
    void followsTheProgramIntoAnotherDatabase()
    {
        TestHome home;
        Running r(home);
        QVERIFY(r.started);
        Database &db = r.program.context().db;
        addDevice(db, 1, QDate::currentDate().addDays(-3));
        auto *dashboard = r.window().findChild<DueDashboard *>(QStringLiteral("duedashboard"));
        QVERIFY(dashboard);
        // The person looks at the dashboard while switching.
        r.window().pageControl()->setCurrentWidget(dashboard);
        QCOMPARE(dashboard->counts().overdue, 1);
        auto overdueBar = [dashboard] {
            auto *series = qobject_cast<QAbstractBarSeries *>(dashboard->chartView()->chart()->series().first());
            if (!series)
                return -1.0;
            double sum = 0;
            for (const QBarSet *set : series->barSets())
                sum += set->at(0);
            return sum;
        };
        QCOMPARE(overdueBar(), 1.0);

        r.prompter.expectInput(QStringLiteral("jinadb"));
        r.prompter.expectMessage();
        r.window().action(QStringLiteral("novaprazdnadba"))->trigger();
        QTRY_COMPARE(db.currentDatabase(), QStringLiteral("jinadb"));
        QTRY_COMPARE(dashboard->counts().overdue, 0);
        QCOMPARE(dashboard->counts().weeks, QList<int>(DueDashboard::weekCount, 0));
        QCOMPARE(overdueBar(), 0.0);
    }
};

QTEST_MAIN(TestDueDashboard)
#include "tst_duedashboard.moc"
