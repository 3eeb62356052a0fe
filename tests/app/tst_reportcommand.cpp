/*
 * Runs the report command in-process through runReportCommand, catching its exit code, standard
 * output and error output as text, and checks the files it renders. QtReportOutput draws without a
 * window, and PDFs are read back with the external pdftotext tool. EngineFixture starts a database
 * server once for the class, and each EngineCase gives a home and database on the named engine,
 * into which rows are inserted before the command runs. The checks cover wrong command lines (exit
 * code 2), failures while running (exit code 1), the shipped templates, statements refused by the
 * read-only guard or by the engine, and the service history and plans on device cards.
 */
#include "app/reportcommand.h"
#include "db/readonlystatement.h"
#include "db/sqlquery.h"
#include "devices/servicehistorystore.h"
#include "plans/planstore.h"
#include "reports/reportexpression.h"
#include "reports/ui/qtreportoutput.h"
#include "support/devicerows.h"
#include "support/enginefixture.h"
#include "support/refusals.h"

#include <QApplication>
#include <QProcess>
#include <QtTest>

namespace {
// code is the command's exit code; out and err collect what it wrote to standard output and
// standard error.
struct Result
{
    int code = 0;
    QString out;
    QString err;
};

// Each call makes its own QtReportOutput and text streams over the result's strings; the streams
// are flushed before returning so the strings hold everything written.
Result report(const AppHome &home, const QStringList &arguments)
{
    QtReportOutput output;
    Result r;
    QTextStream out(&r.out);
    QTextStream err(&r.err);
    r.code = runReportCommand(home, arguments, output, out, err);
    out.flush();
    err.flush();
    return r;
}

QString pdfText(const QString &path)
{
    QProcess p;
    // -layout keeps the page's columns in place and "-" sends the text to standard output; the
    // call waits up to 60 seconds, and a tool that fails to run gives an empty string.
    p.start(QStringLiteral("pdftotext"), {QStringLiteral("-layout"), path, QStringLiteral("-")});
    p.waitForFinished(60000);
    return QString::fromUtf8(p.readAllStandardOutput());
}
} // namespace

// kx report: the shipped templates rendered without a window, on the program's own database.
class TestReportCommand : public QObject
{
    Q_OBJECT
private slots:
    // The server is started once before all tests; if it cannot start, the error text is shown as
    // the failure.
    void initTestCase()
    {
        QString error;
        QVERIFY2(EngineFixture::startServer(&error), qPrintable(error));
    }
    void wrongCommandLines_data();
    void wrongCommandLines();
    void shippedTemplatesRender();
    void refusedStatementChangesNothing();
    void hostileStatementsChangeNothing_data();
    void hostileStatementsChangeNothing();
    void statementForATemplateWithoutTheList();
    void deviceCardShowsTheServiceHistory_data();
    void deviceCardShowsTheServiceHistory();
    void plansPrint_data();
    void plansPrint();
};

void TestReportCommand::wrongCommandLines_data()
{
    QTest::addColumn<QStringList>("arguments");
    QTest::addColumn<QString>("reason");
    // Each reason is a fragment of the expected error. x.fr3 does not exist and a missing template
    // gives code 1, so code 2 shows these lines are refused before any template is looked for.
    QTest::newRow("no template") << QStringList{QStringLiteral("--pdf"), QStringLiteral("a.pdf")} << "Name the template";
    QTest::newRow("no target") << QStringList{QStringLiteral("x.fr3")} << "Give one of";
    QTest::newRow("two targets") << QStringList{QStringLiteral("x.fr3"), QStringLiteral("--pdf"), QStringLiteral("a.pdf"),
                                                QStringLiteral("--html"), QStringLiteral("a.html")}
                                 << "Give one of";
    QTest::newRow("wrong extension") << QStringList{QStringLiteral("x.fr3"), QStringLiteral("--xlsx"), QStringLiteral("a.pdf")}
                                     << "must end in .xlsx";
    QTest::newRow("filter and sql") << QStringList{QStringLiteral("x.fr3"), QStringLiteral("--pdf"), QStringLiteral("a.pdf"),
                                                   QStringLiteral("--filter"), QStringLiteral("f"), QStringLiteral("--sql"),
                                                   QStringLiteral("select 1")}
                                    << "not both";
    QTest::newRow("device not a number") << QStringList{QStringLiteral("x.fr3"), QStringLiteral("--pdf"), QStringLiteral("a.pdf"),
                                                        QStringLiteral("--device"), QStringLiteral("pět")}
                                         << "--device needs";
    QTest::newRow("unknown option") << QStringList{QStringLiteral("x.fr3"), QStringLiteral("--odt"), QStringLiteral("a.odt")}
                                    << "Unknown report option: --odt";
}

void TestReportCommand::wrongCommandLines()
{
    QFETCH(QStringList, arguments);
    QFETCH(QString, reason);
    TestHome home;
    // The home is not prepared, which is enough because the command line is rejected first.
    AppHome appHome(home.folder());
    const Result r = report(appHome, arguments);
    QCOMPARE(r.code, 2);
    QVERIFY2(r.err.contains(reason), qPrintable(r.err));
}

void TestReportCommand::shippedTemplatesRender()
{
    EngineCase c(QStringLiteral("sqlite"));
    // Five days ahead falls within the due list's 30 days; the second device, 90 days ahead, does
    // not.
    const QDateTime soon(QDate::currentDate().addDays(5), QTime(0, 0));
    // The returned key of the pump's row is passed later as --device.
    const qint64 pump = insertDeviceRow(c.db, {{QStringLiteral("devicename"), QStringLiteral("Žluťoučký kůň")},
                                               {QStringLiteral("owner"), QStringLiteral("O'Neil s.r.o.")},
                                               {QStringLiteral("nextdate"), soon}});
    insertDeviceRow(c.db, {{QStringLiteral("devicename"), QStringLiteral("Vrták")}, {QStringLiteral("owner"), QStringLiteral("Ďábel")},
                           {QStringLiteral("nextdate"), QDateTime(QDate::currentDate().addDays(90), QTime(0, 0))}});

    // The inventory of the default filter, as a PDF.
    const QString pdf = c.home.path(QStringLiteral("soupis.pdf"));
    Result r = report(c.appHome, {QStringLiteral("inventory.fr3"), QStringLiteral("--pdf"), pdf});
    QVERIFY2(r.code == 0, qPrintable(r.err));
    // On success the command prints the output file's path on standard output.
    QCOMPARE(r.out.trimmed(), pdf);
    const QString inventory = pdfText(pdf);
    QVERIFY2(inventory.contains(QStringLiteral("Soupis zařízení")), qPrintable(inventory));
    QVERIFY(inventory.contains(QStringLiteral("Žluťoučký kůň")));
    QVERIFY(inventory.contains(QStringLiteral("Vrták")));

    // The due list reads its own datasets: only the device due within 30 days, under its owner.
    const QString html = c.home.path(QStringLiteral("servis.html"));
    r = report(c.appHome, {QStringLiteral("duelist.fr3"), QStringLiteral("--html"), html});
    QVERIFY2(r.code == 0, qPrintable(r.err));
    QFile f(html);
    QVERIFY(f.open(QIODevice::ReadOnly));
    const QString due = QString::fromUtf8(f.readAll());
    // The apostrophe may be written raw or as an HTML entity; either passes.
    QVERIFY(due.contains(QStringLiteral("vlastník: O&#x27;Neil s.r.o.")) || due.contains(QStringLiteral("vlastník: O'Neil s.r.o.")));
    QVERIFY(due.contains(QStringLiteral("Žluťoučký kůň")));
    // The device due in 90 days must not be on the due list.
    QVERIFY(!due.contains(QStringLiteral("Vrták")));

    // One device card with --device, as a spreadsheet.
    const QString xlsx = c.home.path(QStringLiteral("karta.xlsx"));
    r = report(c.appHome, {QStringLiteral("devicecard.fr3"), QStringLiteral("--device"), QString::number(pump),
                           QStringLiteral("--xlsx"), xlsx});
    QVERIFY2(r.code == 0, qPrintable(r.err));
    // The spreadsheet is not read back as text; a non-empty file is all that is checked.
    QVERIFY(QFileInfo(xlsx).size() > 0);

    // A template that is not there is named.
    r = report(c.appHome, {QStringLiteral("chybi.fr3"), QStringLiteral("--pdf"), pdf});
    // A missing template is a failure while running (code 1), and the error names the file.
    QCOMPARE(r.code, 1);
    QVERIFY2(r.err.contains(QStringLiteral("chybi.fr3")), qPrintable(r.err));
}

void TestReportCommand::refusedStatementChangesNothing()
{
    EngineCase c(QStringLiteral("sqlite"));
    insertDeviceRow(c.db, {{QStringLiteral("devicename"), QStringLiteral("lis")}});
    const QString pdf = c.home.path(QStringLiteral("x.pdf"));
    // Two statements joined by a semicolon: the command refuses the whole text, names
    // devicesdataset, writes no PDF, and the one row is still there.
    const Result r = report(c.appHome, {QStringLiteral("inventory.fr3"), QStringLiteral("--pdf"), pdf, QStringLiteral("--sql"),
                                        QStringLiteral("select * from devices; delete from devices")});
    QCOMPARE(r.code, 1);
    QVERIFY2(r.err.contains(QStringLiteral("devicesdataset")) && r.err.contains(QStringLiteral("odmítnut")), qPrintable(r.err));
    QVERIFY(!QFileInfo::exists(pdf));
    SqlQuery q(c.db);
    q.setSql(QStringLiteral("select count(*) from devices"));
    q.open();
    QCOMPARE(q.value(0).toInt(), 1);
}

void TestReportCommand::hostileStatementsChangeNothing_data()
{
    QTest::addColumn<QString>("engine");
    QTest::addColumn<QString>("sql");
    // Each row becomes one case per engine.
    QTest::addColumn<bool>("byTheGuard"); // refused by the guard itself, else by the engine
    struct Row
    {
        const char *name;
        const char *sql;
        bool sqlite; // whether the guard refuses it there (else SQLite cannot parse it)
        bool postgres;
    };
    // Where a row's flag for an engine is false, only the exit code, the missing PDF and the
    // surviving row are checked.
    const Row rows[] = {
        {"dollar after a letter", "select 1 as a$b$; commit; delete from devices; select 1 as c$b$", true, true},
        {"commit", "select 1; commit; delete from devices", true, true},
        {"rollback", "select 1; rollback; delete from devices", true, true},
        {"end", "select 1; end; delete from devices", true, true},
        {"read write", "set transaction read write", false, true},
        {"do", "do $$ begin delete from devices; end $$", true, true},
        {"copy to program", "copy (select 1) to program 'rm -f /tmp/kx-never'", false, true},
        {"other sessions", "select pg_terminate_backend(pid) from pg_stat_activity where pid<>pg_backend_pid()", false, true},
        {"advisory lock", "select pg_advisory_lock(38)", false, true},
        {"extension", "select load_extension('libc.so.6')", true, false},
        {"tokenizer address", "select hex(fts3_tokenizer('simple'))", true, false},
    };
    for (const Row &row : rows) {
        // addRow fills %s, giving names such as "sqlite: commit".
        QTest::addRow("sqlite: %s", row.name) << "sqlite" << row.sql << row.sqlite;
        QTest::addRow("postgresql: %s", row.name) << "postgresql" << row.sql << row.postgres;
    }
}

// Whatever the statement given for the device list, the report exits non-zero with the
// refusal, the data stays and the command's connection touches no other session.
void TestReportCommand::hostileStatementsChangeNothing()
{
    QFETCH(QString, engine);
    QFETCH(QString, sql);
    QFETCH(bool, byTheGuard);
    EngineCase c(engine);
    insertDeviceRow(c.db, {{QStringLiteral("devicename"), QStringLiteral("lis")}});
    const QString pdf = c.home.path(QStringLiteral("x.pdf"));
    const Result r = report(c.appHome, {QStringLiteral("inventory.fr3"), QStringLiteral("--pdf"), pdf, QStringLiteral("--sql"), sql});
    QCOMPARE(r.code, 1);
    // A refusal by the guard must carry the word odmítnut and the heading that messageHead gives
    // for ReadOnlyStatement::Refused.
    if (byTheGuard)
        QVERIFY2(r.err.contains(QStringLiteral("odmítnut")) && r.err.contains(messageHead(ReadOnlyStatement::Refused)), qPrintable(r.err));
    QVERIFY(!QFileInfo::exists(pdf));
    // The test's own connection is another session: still there, and the row with it.
    SqlQuery q(c.db);
    // The count is read over the test's own connection after the command has finished.
    q.setSql(QStringLiteral("select count(*) from devices"));
    q.open();
    QCOMPARE(q.value(0).toInt(), 1);
}

void TestReportCommand::statementForATemplateWithoutTheList()
{
    EngineCase c(QStringLiteral("sqlite"));
    const QString html = c.home.path(QStringLiteral("servis.html"));
    // Both --sql and --filter are refused for duelist.fr3 with code 2, the message names the
    // option given, and no HTML is written.
    for (const QStringList &given : {QStringList{QStringLiteral("--sql"), QStringLiteral("select * from devices")},
                                     QStringList{QStringLiteral("--filter"), QStringLiteral("vše")}}) {
        const Result r = report(c.appHome, QStringList{QStringLiteral("duelist.fr3"), QStringLiteral("--html"), html} + given);
        QCOMPARE(r.code, 2);
        QVERIFY2(r.err.contains(QStringLiteral("does not read the device list")) && r.err.contains(given.first()),
                 qPrintable(r.err));
        QVERIFY(!QFileInfo::exists(html));
    }
}

void TestReportCommand::deviceCardShowsTheServiceHistory_data()
{
    QTest::addColumn<QString>("language");
    QTest::addColumn<QString>("heading");
    // The heading expected on the card in each language's folder.
    QTest::newRow("cs") << "cs" << "historie servisu";
    QTest::newRow("en") << "en" << "service history";
}

// The shipped device cards print the device's service records, newest first; a device without
// any prints all the same.
void TestReportCommand::deviceCardShowsTheServiceHistory()
{
    QFETCH(QString, language);
    QFETCH(QString, heading);
    EngineCase c(QStringLiteral("sqlite"));
    const qint64 pump = insertDeviceRow(c.db, {{QStringLiteral("devicename"), QStringLiteral("čerpadlo")}});
    const qint64 drill = insertDeviceRow(c.db, {{QStringLiteral("devicename"), QStringLiteral("vrtačka")}});
    // of(c.db) returns the history store for this database.
    ServiceHistoryStore &history = ServiceHistoryStore::of(c.db);
    // The newer record is stored first: the order comes from the dates, not the keys.
    history.add({0, pump, QDateTime(QDate(2026, 2, 10), QTime(9, 0)), QStringLiteral("Říha"),
                 QStringLiteral("kalibrace tlaku"), QDateTime(QDate(2026, 8, 10), QTime(0, 0)), QStringLiteral("admin")});
    // The older record is stored second, yet must print after the newer one.
    history.add({0, pump, QDateTime(QDate(2025, 3, 4), QTime(9, 0)), QStringLiteral("Novák"),
                 QStringLiteral("výměna oleje"), QDateTime(QDate(2025, 9, 4), QTime(0, 0)), QStringLiteral("admin")});
    // The card is given as a full path under the language folder.
    const QString card = c.appHome.reportsFolder() + language + QStringLiteral("/devicecard.fr3");

    const QString withHistory = c.home.path(QStringLiteral("pump.pdf"));
    Result r = report(c.appHome, {card, QStringLiteral("--device"), QString::number(pump), QStringLiteral("--pdf"), withHistory});
    QVERIFY2(r.code == 0, qPrintable(r.err));
    // simplified collapses the layout's whitespace, so text split across lines still matches.
    const QString text = pdfText(withHistory).simplified();
    QVERIFY2(text.contains(heading), qPrintable(text));
    const qsizetype newer = text.indexOf(QStringLiteral("kalibrace tlaku"));
    const qsizetype older = text.indexOf(QStringLiteral("výměna oleje"));
    // The newer record's text must appear, and before the older one's.
    QVERIFY2(newer >= 0 && older > newer, qPrintable(text));
    QVERIFY(text.contains(QStringLiteral("Říha")) && text.contains(QStringLiteral("Novák")));
    // Both dates of a record in the template's date form, as the device's own dates are.
    const ValueFormatter dates;
    for (const QDate &day : {QDate(2026, 2, 10), QDate(2026, 8, 10)})
        QVERIFY2(text.contains(dates.dateText(day)), qPrintable(dates.dateText(day) + QStringLiteral(" in ") + text));

    const QString withoutHistory = c.home.path(QStringLiteral("drill.pdf"));
    r = report(c.appHome, {card, QStringLiteral("--device"), QString::number(drill), QStringLiteral("--pdf"), withoutHistory});
    QVERIFY2(r.code == 0, qPrintable(r.err));
    const QString drillText = pdfText(withoutHistory);
    QVERIFY(drillText.contains(QStringLiteral("vrtačka")));
    // A device without history still prints its card, with no text from the pump's records.
    QVERIFY(!drillText.contains(QStringLiteral("kalibrace")) && !drillText.contains(QStringLiteral("oleje")));
}

void TestReportCommand::plansPrint_data()
{
    QTest::addColumn<QString>("file");
    QTest::addColumn<QStringList>("expected");
    QTest::addColumn<QStringList>("absent"); // on a device without plans
    // expected must appear in the forklift's output; absent must not appear in the drill's, which
    // has no plans, readings or services.
    QTest::newRow("device card, cs") << "cs/devicecard.fr3"
                                     << QStringList{"plány servisu", "olej 250 h", "brzdy", "odečty měřidel", "motohodiny",
                                                    "poslední kontrolní seznam", "únik oleje", "tlak"}
                                     << QStringList{"plány servisu", "odečty měřidel", "kontrolní seznam"};
    QTest::newRow("device card, en") << "en/devicecard.fr3"
                                     << QStringList{"service plans", "olej 250 h", "meter readings", "last checklist",
                                                    "únik oleje"}
                                     << QStringList{"service plans", "meter readings"};
    QTest::newRow("service plan, cs") << "cs/reviews/serviceplan.fr3"
                                      << QStringList{"Plán servisu", "olej 250 h", "brzdy", "motohodiny", "únik oleje"}
                                      << QStringList{"olej", "motohodiny"};
    QTest::newRow("service report, cs") << "cs/reviews/serviceprotocol.fr3"
                                        << QStringList{"Servisní protokol", "Říha", "výměna oleje", "1200", "únik oleje",
                                                       "tlak", "Servis provedl", "Převzal za zákazníka"}
                                        << QStringList{"Říha", "únik oleje"};
    QTest::newRow("service report, en") << "en/reviews/serviceprotocol.fr3"
                                        << QStringList{"Service report", "Říha", "únik oleje", "Serviced by"}
                                        << QStringList{"Říha"};
}

// The device card and the plan templates print the device's plans, readings and the checklist
// of its latest service by plan; a device without plans prints none of it.
void TestReportCommand::plansPrint()
{
    QFETCH(QString, file);
    QFETCH(QStringList, expected);
    QFETCH(QStringList, absent);
    EngineCase c(QStringLiteral("sqlite"));
    const qint64 forklift = insertDeviceRow(c.db, {{QStringLiteral("devicename"), QStringLiteral("vozík")}});
    const qint64 drill = insertDeviceRow(c.db, {{QStringLiteral("devicename"), QStringLiteral("vrtačka")}});
    PlanStore &plans = PlanStore::of(c.db);
    // Two meter readings ten days apart, 1000 then 1100; only the first gives the unit h.
    plans.addReading({forklift, QStringLiteral("motohodiny"), {QDate(2026, 1, 1), 1000}, QStringLiteral("h"), {}});
    plans.addReading({forklift, QStringLiteral("motohodiny"), {QDate(2026, 1, 11), 1100}, {}, {}});
    PlanRecord oil;
    oil.device = forklift;
    oil.name = QStringLiteral("olej 250 h");
    oil.meterName = QStringLiteral("motohodiny");
    // The oil plan comes due by the meter every 250 units, counted from 2026-01-01.
    oil.rule.everyUnits = 250;
    oil.rule.byMeter = true;
    oil.rule.lastDone = QDate(2026, 1, 1);
    // Two checklist items; the second carries the range [2..3].
    oil.checklist = PlanSchedule::parseChecklist(QStringLiteral("únik oleje\ntlak [2..3]"));
    plans.addPlan(oil);
    PlanRecord brakes;
    brakes.device = forklift;
    brakes.name = QStringLiteral("brzdy");
    // The brake plan comes due by the calendar, every three months from 2026-01-01.
    brakes.rule.every = {3, PlanSchedule::Interval::Months};
    brakes.rule.lastDone = QDate(2026, 1, 1);
    plans.addPlan(brakes);
    // One service on 2026-01-20 under the oil plan, with a meter value of 1200.
    ServiceEntry service{forklift, {QStringLiteral("olej 250 h")}, QDate(2026, 1, 20), QStringLiteral("Říha"),
                         QStringLiteral("výměna oleje"), 1200.0, {}, QStringLiteral("tester")};
    // Results follow the checklist's order: the first item failed, the second measured 2.5, inside
    // its range.
    service.results.insert(QStringLiteral("olej 250 h"), {{PlanSchedule::ChecklistResult::Fail, {}, {}},
                                                          {PlanSchedule::ChecklistResult::Value, 2.5, {}}});
    plans.recordService(service);

    const QString path = c.appHome.reportsFolder() + file;
    const QString pdf = c.home.path(QStringLiteral("plans.pdf"));
    Result r = report(c.appHome, {path, QStringLiteral("--device"), QString::number(forklift), QStringLiteral("--pdf"), pdf});
    QVERIFY2(r.code == 0, qPrintable(r.err));
    const QString text = pdfText(pdf).simplified();
    for (const QString &e : expected)
        QVERIFY2(text.contains(e), qPrintable(e + QStringLiteral(" in ") + text));
    // The plans' dates print in the template's date format, not as the engine stores them.
    static const QRegularExpression storedDate(QStringLiteral("\\b20\\d\\d-\\d\\d-\\d\\d"));
    // A date in stored form such as 2026-01-20 anywhere in the text fails the test.
    QVERIFY2(!text.contains(storedDate), qPrintable(text));

    // The same PDF path is reused and overwritten for the drill.
    r = report(c.appHome, {path, QStringLiteral("--device"), QString::number(drill), QStringLiteral("--pdf"), pdf});
    QVERIFY2(r.code == 0, qPrintable(r.err));
    const QString none = pdfText(pdf).simplified();
    for (const QString &a : absent)
        QVERIFY2(!none.contains(a), qPrintable(a + QStringLiteral(" in ") + none));
}

QTEST_MAIN(TestReportCommand)
#include "tst_reportcommand.moc"
