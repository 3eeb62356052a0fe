/*
 * Runs the plan, meter, service and due commands against a fresh home and checks what they print
 * and return. Each test builds its own Home, which prepares the application folder and seeds
 * device 20 with no next date and device 12 due in five days. Home::run sends a command name to
 * its command function and captures both streams, and forklift adds the readings and oil plan that
 * most tests start from. The refusal test compares the full plan list before and after each
 * refused command to show that nothing changed.
 */
#include "app/duecommand.h"
#include "app/headlesssession.h"
#include "app/plancommand.h"
#include "base/apphome.h"
#include "plans/planstore.h"
#include "support/testhome.h"

#include <QFile>
#include <QtTest>

// kx plan, kx meter and kx service end to end on an embedded database: what they change is
// what kx due then lists, and every refusal ends non-zero with a message and changes nothing.
class TestPlanCommand : public QObject
{
    Q_OBJECT

    struct Home
    {
        // app is built from temp.folder() in the initializer list; this works because temp is
        // declared before app, and members are constructed in declaration order.
        Home() : app(temp.folder())
        {
            app.prepare();
            QString text;
            QTextStream err(&text);
            HeadlessSession session(app, err);
            // Every test depends on the seeded rows, so a missing database stops the run with the
            // collected error text instead of failing later in an unclear way.
            if (!session.openDatabase(false))
                qFatal("no database: %s", qPrintable(text));
            session.db.execute(QStringLiteral("insert into devices(devicenumber,devicename) values(20,'Vozík')"));
            // Device 12 gets a next date five days ahead and no plans, so the due list must keep
            // showing it unchanged.
            session.db.execute(QStringLiteral("insert into devices(devicenumber,devicename,nextdate) "
                                              "values(12,'Váha','%1 00:00:00.000')")
                                   .arg(day(5)));
        }
        // Runs kx COMMAND ARGUMENTS...: the exit code, with what it printed.
        int run(const QString &command, const QStringList &arguments, QString *out = nullptr, QString *err = nullptr)
        {
            // Each command writes to its own in-memory string through a QTextStream, which
            // buffers; the flushes below push that text into o and e before they are copied out.
            QString o, e;
            QTextStream os(&o), es(&e);
            int code = 0;
            // Any name other than plan, meter or service goes to the due command.
            if (command == QLatin1String("plan"))
                code = runPlanCommand(app, arguments, os, es);
            else if (command == QLatin1String("meter"))
                code = runMeterCommand(app, arguments, os, es);
            else if (command == QLatin1String("service"))
                code = runServiceCommand(app, arguments, os, es);
            else
                code = runDueCommand(app, arguments, os, es);
            os.flush();
            es.flush();
            // A null out or err pointer simply discards that stream's text.
            if (out)
                *out = o;
            if (err)
                *err = e;
            return code;
        }
        // A forklift read 10 days ago and today at 10 h a day, with an oil plan every 250 h.
        void forklift()
        {
            // 1000 h ten days ago and 1100 h today give 10 h a day; the second reading reuses the
            // unit set by the first. The plan counts 250 h from 1000, so 1250 is 150 h away and
            // should be reached in 15 days, well before its 12-month calendar limit.
            QCOMPARE(run("meter", {"add", "20", "motohodiny", "1000", "--date", day(-10), "--unit", "h"}), 0);
            QCOMPARE(run("meter", {"add", "20", "motohodiny", "1100", "--date", day(0)}), 0);
            QCOMPARE(run("plan", {"add", "20", "--name", "olej 250 h", "--every", "12m", "--meter", "motohodiny",
                                  "--every-units", "250", "--last-done", day(-10), "--last-reading", "1000"}),
                     0);
        }
        TestHome temp;
        AppHome app;
    };
    // ISO dates are used for command arguments and plan list output, and dotted dates are how the
    // due list prints them.
    static QString day(int fromToday) { return QDate::currentDate().addDays(fromToday).toString(Qt::ISODate); }
    static QString dotted(int fromToday)
    {
        return QDate::currentDate().addDays(fromToday).toString(QStringLiteral("dd.MM.yyyy"));
    }

private slots:
    // The projected date is the device's next date: kx plan list and kx due agree on it.
    void headlessCommandsAgreeWithDue()
    {
        Home h;
        h.forklift();
        QString out;
        QCOMPARE(h.run("plan", {"list", "20"}, &out), 0);
        QVERIFY2(out.startsWith(QStringLiteral("20\tolej 250 h\t12m\t250 motohodiny\t%1\t1000\t%2\todhad\tok")
                                    .arg(day(-10), day(15))),
                 qPrintable(out));
        // With a 30-day window, due lists device 20 at today plus 15 days and device 12 at its
        // stored five days.
        QCOMPARE(h.run("due", {"--days", "30"}, &out), 0);
        QVERIFY2(out.contains(QStringLiteral("20\t%1\t15\tVozík\t\t\tolej 250 h, odhad ").arg(dotted(15))),
                 qPrintable(out));
        QVERIFY(out.contains(QStringLiteral("12\t%1\t5\tVáha").arg(dotted(5)))); // no plans: as it was

        // Done today at 1100 h: the plan counts from there, due in 25 days.
        QCOMPARE(h.run("service", {"record", "20", "--plan", "olej 250 h", "--reading", "1100", "--technician", "Říha"},
                       &out),
                 0);
        QVERIFY2(out.contains(QStringLiteral("olej 250 h, odhad")), qPrintable(out));
        // Servicing at 1100 h moves the target to 1350 h, which is 250 h away at 10 h a day, so
        // the new due date is 25 days from today.
        QCOMPARE(h.run("due", {"--days", "30"}, &out), 0);
        QVERIFY2(out.contains(QStringLiteral("20\t%1\t25\t").arg(dotted(25))), qPrintable(out));
        const QString ics = h.temp.path(QStringLiteral("servis.ics"));
        QCOMPARE(h.run("due", {"--days", "30", "--format", "ics", "--output", ics}), 0);
        QFile calendar(ics);
        QVERIFY(calendar.open(QIODevice::ReadOnly));
        // The calendar file folds long lines by inserting CRLF followed by a space; removing that
        // sequence joins them again so the summary can be searched whole. The comma in the summary
        // is escaped as \, as iCalendar text requires.
        const QString events = QString::fromUtf8(calendar.readAll()).remove(QStringLiteral("\r\n ")); // unfolded
        QVERIFY2(events.contains(QStringLiteral("DTSTART;VALUE=DATE:%1").arg(QDate::currentDate().addDays(25).toString(QStringLiteral("yyyyMMdd")))),
                 qPrintable(events));
        QVERIFY2(events.contains(QStringLiteral("Vozík (20): olej 250 h\\, odhad")), qPrintable(events));

        // Imported readings move it too.
        const QString file = h.temp.path(QStringLiteral("odecty.csv"));
        QFile f(file);
        QVERIFY(f.open(QIODevice::WriteOnly));
        f.write(QStringLiteral("zařízení;měřidlo;stav;datum\n20;motohodiny;1400;%1\n").arg(day(1)).toUtf8());
        f.close();
        QCOMPARE(h.run("meter", {"import", file, "--map", "device=0", "meter=1", "value=2", "date=3", "--from-line", "2"},
                       &out),
                 0);
        QCOMPARE(h.run("plan", {"list"}, &out), 0);
        QVERIFY2(out.contains(QStringLiteral("\t%1\t\tdue").arg(day(1))), qPrintable(out));
    }

    // A plan from a template or by hand, counting again from the done date or from its due date.
    void planAddChoices_data()
    {
        QTest::addColumn<QStringList>("arguments");
        QTest::addColumn<QString>("doneOn"); // a service recorded that day, or none
        QTest::addColumn<QString>("listed"); // the start of its plan list line
        QTest::addColumn<int>("items");
        // From 2026-01-10, one year is 2027-01-10 and six months is 2026-07-10; items is the
        // checklist size the plan must have after being copied from the template.
        QTest::newRow("template")
            << QStringList{"add", "12", "--template", "Kalibrace váhy", "--last-done", "2026-01-10"} << QString()
            << "12\tkalibrace váhy\t1y\t-\t2026-01-10\t-\t2027-01-10\t" << 8;
        QTest::newRow("template, own name, interval and item")
            << QStringList{"add", "12", "--template", "roční revize elektro", "--name", "revize 6m", "--every", "6m",
                           "--last-done", "2026-01-10", "--check", "štítek"}
            << QString() << "12\trevize 6m\t6m\t-\t2026-01-10\t-\t2026-07-10\t" << 7;
        QTest::newRow("from the done date")
            << QStringList{"add", "12", "--name", "revize", "--every", "1m", "--last-done", "2026-01-31"}
            << "2026-03-05" << "12\trevize\t1m\t-\t2026-03-05\t-\t2026-04-05\t" << 0;
        // Due on 2026-01-31 plus one month lands on 2026-02-28, the end of February. If done on
        // 2026-03-05, counting from the done date gives 2026-04-05, while --from-due-date counts
        // from 2026-02-28 and gives 2026-03-28.
        QTest::newRow("from the due date")
            << QStringList{"add", "12", "--name", "revize", "--every", "1m", "--last-done", "2026-01-31",
                           "--from-due-date"}
            << "2026-03-05" << "12\trevize\t1m\t-\t2026-02-28\t-\t2026-03-28\t" << 0;
    }
    void planAddChoices()
    {
        QFETCH(QStringList, arguments);
        QFETCH(QString, doneOn);
        QFETCH(QString, listed);
        QFETCH(int, items);
        Home h;
        QString out, err;
        QCOMPARE(h.run("plan", arguments, &out, &err), 0);
        // Only the hand-made rows, whose plan is named revize, record a service; the template rows
        // leave doneOn empty.
        if (!doneOn.isEmpty())
            QCOMPARE(h.run("service", {"record", "12", "--plan", "revize", "--date", doneOn}, &out, &err), 0);
        QCOMPARE(h.run("plan", {"list", "12"}, &out), 0);
        QVERIFY2(out.startsWith(listed), qPrintable(out));
        QString text;
        QTextStream es(&text);
        // The database is opened directly so the test can check the stored checklist and template
        // count, which plan list does not print.
        HeadlessSession session(h.app, es);
        QVERIFY(session.openDatabase(false));
        QCOMPARE(PlanStore::of(session.db).plans(12).front().checklist.size(), items);
        QCOMPARE(PlanStore::of(session.db).templates().size(), 2); // copying leaves the templates as they were
    }

    void refusals_data()
    {
        QTest::addColumn<QString>("command");
        QTest::addColumn<QStringList>("arguments");
        QTest::addColumn<int>("code");
        // Exit code 1 means the data refused the change (unknown names, or a reading below the
        // last one of 1100 h); 2 means the arguments themselves are malformed.
        QTest::newRow("reading goes backwards") << "meter" << QStringList{"add", "20", "motohodiny", "1099"} << 1;
        QTest::newRow("no such device") << "meter" << QStringList{"add", "99", "motohodiny", "5"} << 1;
        QTest::newRow("no such plan") << "service" << QStringList{"record", "20", "--plan", "brzdy"} << 1;
        QTest::newRow("no such meter") << "plan"
                                       << QStringList{"add", "20", "--name", "x", "--meter", "km", "--every-units", "5"}
                                       << 1;
        QTest::newRow("import, line goes backwards") << "import" << QStringList{} << 1;
        QTest::newRow("not a number") << "meter" << QStringList{"add", "20", "motohodiny", "mnoho"} << 2;
        QTest::newRow("bad interval") << "plan" << QStringList{"add", "20", "--name", "x", "--every", "12h"} << 2;
        QTest::newRow("no interval") << "plan" << QStringList{"add", "20", "--name", "x"} << 2;
        QTest::newRow("no such template") << "plan" << QStringList{"add", "20", "--template", "neznámá"} << 1;
        QTest::newRow("meter without units") << "plan" << QStringList{"add", "20", "--name", "x", "--meter", "m"} << 2;
        QTest::newRow("bad date") << "meter" << QStringList{"add", "20", "m", "5", "--date", "1.2.2026"} << 2;
        QTest::newRow("no plan named") << "service" << QStringList{"record", "20"} << 2;
        QTest::newRow("unknown subcommand") << "plan" << QStringList{"remove", "20"} << 2;
    }
    void refusals()
    {
        QFETCH(QString, command);
        QFETCH(QStringList, arguments);
        QFETCH(int, code);
        Home h;
        h.forklift();
        QString before, after, err;
        // The whole plan list is captured before and after the command, so any change a refusal
        // leaves behind shows up as a difference.
        QCOMPARE(h.run("plan", {"list"}, &before), 0);
        // import is not a real command name. It writes a headerless file whose second reading,
        // 1150, is below the first, 1200, and then runs it as meter import; an unchanged list
        // means not even the first line was kept.
        if (command == QLatin1String("import")) {
            const QString file = h.temp.path(QStringLiteral("odecty.csv"));
            QFile f(file);
            QVERIFY(f.open(QIODevice::WriteOnly));
            f.write(QStringLiteral("20;motohodiny;1200;%1\n20;motohodiny;1150;%2\n").arg(day(1), day(2)).toUtf8());
            f.close();
            command = QStringLiteral("meter");
            arguments = QStringList{"import", file, "--map", "device=0", "meter=1", "value=2", "date=3"};
        }
        QCOMPARE(h.run(command, arguments, nullptr, &err), code);
        QVERIFY(!err.trimmed().isEmpty());
        QCOMPARE(h.run("plan", {"list"}, &after), 0);
        QCOMPARE(after, before);
    }
};

// None of these commands opens a window, so no GUI application object is needed.
QTEST_GUILESS_MAIN(TestPlanCommand)
#include "tst_plancommand.moc"
