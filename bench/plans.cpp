// bench_plans HOME DEVICES READINGS: on a fresh embedded database in HOME, DEVICES devices of
// which READINGS / 2 carry a meter and a 250-unit plan on it; then READINGS readings (two per
// such device) imported in one go, which moves the next date of every device they touch, timed
// beside a plain SQL update of the same devices' nextdate. Prints both in seconds.
#include "base/apphome.h"
#include "base/consoleprompter.h"
#include "base/lexicon.h"
#include "db/bootstrap.h"
#include "db/database.h"
#include "db/dayscale.h"
#include "db/sqlquery.h"
#include "plans/planstore.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <cstdio>

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    const QStringList args = app.arguments();
    if (args.size() != 4) {
        std::fprintf(stderr, "usage: bench_plans HOME DEVICES READINGS\n");
        return 2;
    }
    const qint64 devices = args[2].toLongLong();
    const qint64 readings = args[3].toLongLong();
    const qint64 planned = std::min(devices, readings / 2);
    AppHome home(args[1]);
    home.prepare();
    Lexicon lexicon;
    QTextStream err(stderr);
    ConsolePrompter prompter(err);
    Database db(home.folder());
    DatabaseBootstrap boot(home, db, prompter, lexicon);
    if (!boot.connect())
        return 1;
    boot.applyDateSettings();
    if (!boot.ensureDatabase())
        return 1;
    boot.selectDatabase();
    boot.upgradeSchema();

    QElapsedTimer timer;
    timer.start();
    const QDate start(2026, 1, 1);
    {
        Transaction fill(db);
        SqlQuery q(db);
        q.setSql(QStringLiteral("insert into devices(devicenumber,devicename,nextdate) values(:pn,:pname,:pnext)"));
        for (qint64 n = 1; n <= devices; ++n) {
            q.bindInt64(QStringLiteral("pn"), n);
            q.bindText(QStringLiteral("pname"), QStringLiteral("zařízení %1").arg(n));
            q.bindDateTime(QStringLiteral("pnext"), DayScale::wallClock(start.addDays(n % 400)));
            q.executeAgain();
        }
        SqlQuery meter(db);
        meter.setSql(QStringLiteral("insert into servicemeters(id,devicenumber,metername,unit) values(:pid,:pdevice,'motohodiny','h')"));
        SqlQuery reading(db);
        reading.setSql(QStringLiteral("insert into meterreadings(meterid,readingdate,reading,replaced) values(:pid,:pdate,0,0)"));
        SqlQuery plan(db);
        plan.setSql(QStringLiteral(
            "insert into serviceplans(devicenumber,planname,everycount,everyunit,meterid,everyunits,leaddays,leadunits,"
            "lastdone,lastreading,fromduedate,keepdueonfail,flagged) values(:pdevice,'olej',12,'m',:pid,250,0,0,:pdone,0,0,0,0)"));
        for (qint64 n = 1; n <= planned; ++n) {
            meter.bindInt64(QStringLiteral("pid"), n);
            meter.bindInt64(QStringLiteral("pdevice"), n);
            meter.executeAgain();
            reading.bindInt64(QStringLiteral("pid"), n);
            reading.bindDateTime(QStringLiteral("pdate"), DayScale::wallClock(start));
            reading.executeAgain();
            plan.bindInt64(QStringLiteral("pdevice"), n);
            plan.bindInt64(QStringLiteral("pid"), n);
            plan.bindDateTime(QStringLiteral("pdone"), DayScale::wallClock(start));
            plan.executeAgain();
        }
        fill.commit();
    }
    std::printf("filled %lld devices, %lld with a plan: %.1f s\n", devices, planned, timer.elapsed() / 1000.0);

    QList<ReadingEntry> entries;
    entries.reserve(readings);
    for (qint64 i = 0; i < readings; ++i) {
        const qint64 device = i % planned + 1;
        const int round = int(i / planned) + 1;
        entries.append({device, QStringLiteral("motohodiny"), {start.addDays(10 * round), 10.0 * round * (device % 17 + 1)}, {}, {}});
    }
    timer.restart();
    PlanStore::of(db).importReadings(entries);
    const double imported = timer.elapsed() / 1000.0;

    timer.restart();
    {
        Transaction plain(db);
        SqlQuery q(db);
        q.setSql(QStringLiteral("update devices set nextdate=:pnext where devicenumber=:pn"));
        for (qint64 n = 1; n <= planned; ++n) {
            q.bindDateTime(QStringLiteral("pnext"), DayScale::wallClock(start.addDays(n % 300)));
            q.bindInt64(QStringLiteral("pn"), n);
            q.executeAgain();
        }
        plain.commit();
    }
    const double anchor = timer.elapsed() / 1000.0;
    std::printf("import of %lld readings with next dates moved: %.2f s; plain update of %lld next dates: %.2f s\n",
                readings, imported, planned, anchor);
    return 0;
}
