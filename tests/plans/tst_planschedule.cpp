/*
 * Tests the PlanSchedule functions as pure calculations, with no database or widgets: due dates
 * from a calendar interval and a meter, the usage rate behind the meter projection, checks on a
 * new reading, status with lead time, how a plan moves on after a service, checklist failures and
 * text, and interval parsing. Readings are written as compact strings that readingsFrom turns into
 * Reading lists. dueDates and usageRate pass them through runningTotals first, while the
 * lead-time, service and reading-check tests use them as read. Enums travel through the data rows
 * as int, except Due::Source, which is registered as a metatype.
 */
#include "plans/planschedule.h"

#include <QTest>
#include <cmath>

using namespace PlanSchedule;
// QTest data columns need a registered metatype; Due::Source is fetched directly, the other enums
// are cast to int.
Q_DECLARE_METATYPE(PlanSchedule::Due::Source)

namespace {
// "2026-01-01=1000;2026-01-12=0r": date=value, an r marks a new meter.
QList<Reading> readingsFrom(const QString &text)
{
    QList<Reading> list;
    // Each part must contain '='; an empty text gives an empty list through SkipEmptyParts, and a
    // date that fails ISO parsing stays invalid, which the "no date" case relies on.
    for (const QString &part : text.split(u';', Qt::SkipEmptyParts)) {
        const QStringList dv = part.split(u'=');
        QString value = dv.at(1);
        const bool replaced = value.endsWith(u'r');
        if (replaced)
            value.chop(1);
        list.append({QDate::fromString(dv.at(0), Qt::ISODate), value.toDouble(), replaced});
    }
    return list;
}
} // namespace

class TestPlanSchedule : public QObject
{
    Q_OBJECT
private slots:
    void dueDates_data()
    {
        QTest::addColumn<QString>("every");
        QTest::addColumn<double>("everyUnits");
        QTest::addColumn<QDate>("lastDone");
        QTest::addColumn<double>("lastReading"); // NaN: none
        QTest::addColumn<QString>("readings");
        QTest::addColumn<QDate>("expected");
        QTest::addColumn<Due::Source>("source");
        const double none = std::nan("");
        // Two readings ten days apart, 1000 then 1100: a pace of 10 units a day.
        const QString tenADay = QStringLiteral("2026-01-01=1000;2026-01-11=1100");
        QTest::newRow("calendar only") << "12m" << 0.0 << QDate(2026, 1, 15) << none << QString() << QDate(2027, 1, 15)
                                       << Due::Calendar;
        // Two weeks from 28 December cross the year: 11 January.
        QTest::newRow("weeks") << "2w" << 0.0 << QDate(2026, 12, 28) << none << QString() << QDate(2027, 1, 11)
                               << Due::Calendar;
        // Last reading 1000 plus 250 gives 1250; that is 150 units past 1100 on 11 January, 15
        // days at 10 a day, so 26 January.
        QTest::newRow("meter only, projected") << "" << 250.0 << QDate() << 1000.0 << tenADay << QDate(2026, 1, 26)
                                               << Due::Meter;
        QTest::newRow("both, meter first") << "12m" << 250.0 << QDate(2026, 1, 1) << 1000.0 << tenADay
                                           << QDate(2026, 1, 26) << Due::Meter;
        // The calendar gives 1 February; the meter point 3000 lies 1900 units past 1100, 190 days
        // away, so the calendar comes first.
        QTest::newRow("both, calendar first") << "1m" << 2000.0 << QDate(2026, 1, 1) << 1000.0 << tenADay
                                              << QDate(2026, 2, 1) << Due::Calendar;
        // The point 1050 was already passed by the 1100 reading, so the due date is that reading's
        // day, 11 January.
        QTest::newRow("meter already past its point") << "12m" << 50.0 << QDate(2026, 1, 1) << 1000.0 << tenADay
                                                      << QDate(2026, 1, 11) << Due::Meter;
        // A single reading gives no pace, so only the calendar date counts.
        QTest::newRow("meter without a rate yet") << "12m" << 250.0 << QDate(2026, 1, 1) << 1000.0
                                                  << "2026-01-01=1000" << QDate(2027, 1, 1) << Due::Calendar;
        // Adding a month clamps to the last day of the target month: 31 January gives 28 February,
        // or 29 in a leap year.
        QTest::newRow("31 January + 1 month") << "1m" << 0.0 << QDate(2026, 1, 31) << none << QString()
                                              << QDate(2026, 2, 28) << Due::Calendar;
        QTest::newRow("31 January + 1 month, leap year") << "1m" << 0.0 << QDate(2028, 1, 31) << none << QString()
                                                         << QDate(2028, 2, 29) << Due::Calendar;
        // 31 August plus a month clamps to 30 September.
        QTest::newRow("31 August + 1 month") << "1m" << 0.0 << QDate(2026, 8, 31) << none << QString()
                                             << QDate(2026, 9, 30) << Due::Calendar;
        // 29 February plus one year gives 28 February; plus four years it lands on 29 February
        // again.
        QTest::newRow("leap day + 1 year") << "1y" << 0.0 << QDate(2028, 2, 29) << none << QString()
                                           << QDate(2029, 2, 28) << Due::Calendar;
        QTest::newRow("leap day + 4 years") << "4y" << 0.0 << QDate(2028, 2, 29) << none << QString()
                                            << QDate(2032, 2, 29) << Due::Calendar;
        // The new meter starts at 0; the running total carries on from 1100.
        QTest::newRow("meter replaced") << "" << 250.0 << QDate() << 1000.0
                                        << "2026-01-01=1000;2026-01-11=1100;2026-01-11=0r;2026-01-21=100"
                                        << QDate(2026, 1, 26) << Due::Meter;
        // Without a last service date nothing is due: an invalid date with Source None.
        QTest::newRow("calendar, never done") << "12m" << 0.0 << QDate() << none << QString() << QDate()
                                                << Due::None;
    }
    void dueDates()
    {
        QFETCH(QString, every);
        QFETCH(double, everyUnits);
        QFETCH(QDate, lastDone);
        QFETCH(double, lastReading);
        QFETCH(QString, readings);
        QFETCH(QDate, expected);
        QFETCH(Due::Source, source);
        // Each row fills a fresh Plan; byMeter is on only for a positive unit count, and a NaN
        // reading leaves lastReading unset.
        Plan plan;
        if (!every.isEmpty())
            plan.every = *parseInterval(every);
        plan.byMeter = everyUnits > 0;
        plan.everyUnits = everyUnits;
        plan.lastDone = lastDone;
        if (!std::isnan(lastReading))
            plan.lastReading = lastReading;
        // In the replaced-meter row the running totals are 1000, 1100, 1100 and 1200; 1250 is 50
        // units past 1200 on 21 January, 5 days at 10 a day, so 26 January.
        const Due due = dueOf(plan, runningTotals(readingsFrom(readings)));
        QCOMPARE(due.date, expected);
        QCOMPARE(due.source, source);
    }

    void usageRateUsesRecentReadings_data()
    {
        QTest::addColumn<QString>("readings");
        QTest::addColumn<double>("rate"); // 0: none
        // One reading, two on the same day or no change give no rate, so has_value() must be false
        // where 0 is expected.
        QTest::newRow("one reading") << "2026-01-01=5" << 0.0;
        QTest::newRow("one day only") << "2026-01-01=5;2026-01-01=9" << 0.0;
        QTest::newRow("standing still") << "2026-01-01=5;2026-02-01=5" << 0.0;
        // 9.6 is the least-squares slope through days 0 to 3 and values 0, 12, 18 and 30: 48
        // divided by 5.
        QTest::newRow("noisy line") << "2026-01-01=0;2026-01-02=12;2026-01-03=18;2026-01-04=30" << 9.6;
        // Half a year at 1 a day, then 90 days at 4 a day: the old pace is forgotten.
        QTest::newRow("pace changed")
            << "2025-07-01=0;2025-10-03=94;2025-10-23=174;2025-11-12=254;2025-12-02=334;2026-01-01=454" << 4.0;
        // Only two readings in the last 90 days: the latest five count.
        QTest::newRow("sparse readings") << "2025-01-01=0;2025-04-11=100;2025-07-20=200;2025-10-28=300;2026-01-01=400"
                                         << 1.0692;
    }
    // For the changed pace, 3 October lies exactly 90 days before 1 January 2026, and from there
    // the values rise 80 per 20 days and then 120 in 30 days, 4 a day throughout.
    void usageRateUsesRecentReadings()
    {
        QFETCH(QString, readings);
        QFETCH(double, rate);
        // For the sparse readings, days 0, 100, 200, 300 and 365 with values 0 to 400 give a
        // least-squares slope of 93000 divided by 86980, about 1.0692.
        const std::optional<double> found = usageRate(runningTotals(readingsFrom(readings)));
        QCOMPARE(found.has_value(), rate > 0);
        if (found)
            QVERIFY2(std::abs(*found - rate) < 0.02, qPrintable(QString::number(*found)));
    }

    void readingChecks_data()
    {
        QTest::addColumn<QString>("readings");
        QTest::addColumn<QString>("candidate");
        QTest::addColumn<int>("problem");
        const QString two = QStringLiteral("2026-01-01=100;2026-02-01=200");
        QTest::newRow("after, higher") << two << "2026-03-01=250" << int(ReadingProblem::None);
        // An equal value is accepted; only a value below the reading before it goes backwards.
        QTest::newRow("after, equal") << two << "2026-03-01=200" << int(ReadingProblem::None);
        QTest::newRow("after, lower") << two << "2026-03-01=150" << int(ReadingProblem::GoesBackwards);
        // A reading marked r starts a new meter, so 3 is not compared with 200.
        QTest::newRow("after, lower, new meter") << two << "2026-03-01=3r" << int(ReadingProblem::None);
        QTest::newRow("between, fits") << two << "2026-01-15=150" << int(ReadingProblem::None);
        // A reading between two others must also stay at or below the later one: 250 on 15 January
        // is above 200 on 1 February.
        QTest::newRow("between, above the later one") << two << "2026-01-15=250" << int(ReadingProblem::GoesBackwards);
        // On the day of an existing reading, a lower value counts as going backwards.
        QTest::newRow("same day, lower") << two << "2026-02-01=199" << int(ReadingProblem::GoesBackwards);
        // The later reading starts a new meter, so 150 on 15 January only has to reach 100.
        QTest::newRow("before a new meter") << "2026-01-01=100;2026-02-01=5r" << "2026-01-15=150"
                                            << int(ReadingProblem::None);
        QTest::newRow("first reading") << "" << "2026-01-01=0" << int(ReadingProblem::None);
        // "x" does not parse as an ISO date, so the candidate carries an invalid date.
        QTest::newRow("no date") << two << "x=300" << int(ReadingProblem::NoDate);
    }
    void readingChecks()
    {
        QFETCH(QString, readings);
        QFETCH(QString, candidate);
        QFETCH(int, problem);
        // The candidate string goes through readingsFrom as well, and its single element is
        // checked against the existing list.
        QCOMPARE(int(checkReading(readingsFrom(readings), readingsFrom(candidate).at(0))), problem);
    }

    void leadTimeMakesPlanDueSoon_data()
    {
        QTest::addColumn<QDate>("day");
        QTest::addColumn<int>("status");
        QTest::newRow("before the lead") << QDate(2026, 12, 1) << int(Status::Ok);
        // Due on 1 January 2027, 12 months after the last service; 15 days of lead make 17
        // December the first Soon day.
        QTest::newRow("calendar lead") << QDate(2026, 12, 17) << int(Status::Soon);
        QTest::newRow("due") << QDate(2027, 1, 1) << int(Status::Due);
    }
    void leadTimeMakesPlanDueSoon()
    {
        QFETCH(QDate, day);
        QFETCH(int, status);
        Plan plan;
        plan.every = {12, Interval::Months};
        plan.leadDays = 15;
        plan.lastDone = QDate(2026, 1, 1);
        // An empty reading list leaves only the calendar date.
        QCOMPARE(int(statusOn(dueOf(plan, {}), day)), status);

        // The meter's lead: 30 units before the point of 1250, reached on the 11th day.
        Plan meter;
        meter.byMeter = true;
        meter.everyUnits = 250;
        meter.leadUnits = 30;
        meter.lastReading = 1000;
        // The soon point is 1250 minus 30, 1220, which is 120 past 1100: 12 days at 10 a day after
        // 11 January gives 23 January.
        const Due due = dueOf(meter, readingsFrom(QStringLiteral("2026-01-01=1000;2026-01-11=1100")));
        QCOMPARE(due.soonFrom, QDate(2026, 1, 23));
        QCOMPARE(statusOn(due, QDate(2026, 1, 23)), Status::Soon);
    }

    void serviceMovesPlanOn_data()
    {
        QTest::addColumn<bool>("fromDueDate");
        QTest::addColumn<bool>("keepDueOnFail");
        QTest::addColumn<bool>("itemFailed");
        QTest::addColumn<bool>("advanced");
        QTest::addColumn<QDate>("lastDone");
        QTest::addColumn<double>("lastReading");
        // Due by the meter on 26 January at 1250; done on 30 January at 1290.
        QTest::newRow("from the done date") << false << false << false << true << QDate(2026, 1, 30) << 1290.0;
        // fromDueDate sets the new last service to the due point, 26 January and 1250, instead of
        // the actual 30 January and 1290.
        QTest::newRow("from the due date") << true << false << false << true << QDate(2026, 1, 26) << 1250.0;
        // Only keepDueOnFail together with a failed item leaves the plan where it was: not
        // advanced, still 1 January and 1000.
        QTest::newRow("failed item keeps it due") << false << true << true << false << QDate(2026, 1, 1) << 1000.0;
        // A failed item without keepDueOnFail still advances the plan.
        QTest::newRow("failed item, plan moves on") << false << false << true << true << QDate(2026, 1, 30) << 1290.0;
    }
    void serviceMovesPlanOn()
    {
        QFETCH(bool, fromDueDate);
        QFETCH(bool, keepDueOnFail);
        QFETCH(bool, itemFailed);
        QFETCH(bool, advanced);
        QFETCH(QDate, lastDone);
        QFETCH(double, lastReading);
        Plan plan;
        plan.every = {12, Interval::Months};
        plan.byMeter = true;
        plan.everyUnits = 250;
        plan.lastDone = QDate(2026, 1, 1);
        plan.lastReading = 1000;
        plan.fromDueDate = fromDueDate;
        plan.keepDueOnFail = keepDueOnFail;
        // The meter point 1250 falls on 26 January, well before the calendar's 1 January 2027, so
        // the due point comes from the meter.
        const Due due = dueOf(plan, readingsFrom(QStringLiteral("2026-01-01=1000;2026-01-11=1100")));
        const Advance a = afterService(plan, due, QDate(2026, 1, 30), 1290.0, itemFailed);
        QCOMPARE(a.advanced, advanced);
        QCOMPARE(a.lastDone, lastDone);
        // value_or(-1) makes an unset lastReading compare as -1, which no data row expects.
        QCOMPARE(a.lastReading.value_or(-1), lastReading);
    }

    void checklistFailures_data()
    {
        QTest::addColumn<int>("kind");
        QTest::addColumn<int>("outcome");
        QTest::addColumn<double>("number"); // NaN: none entered
        QTest::addColumn<bool>("failed");
        const double none = std::nan("");
        QTest::newRow("check passed") << int(ChecklistItem::Check) << int(ChecklistResult::Pass) << none << false;
        QTest::newRow("check failed") << int(ChecklistItem::Check) << int(ChecklistResult::Fail) << none << true;
        QTest::newRow("number inside") << int(ChecklistItem::Number) << int(ChecklistResult::Value) << 5.0 << false;
        // The range 0 to 10 includes its bounds: 10.0 passes, 10.5 and -1.0 fail.
        QTest::newRow("number on the bound") << int(ChecklistItem::Number) << int(ChecklistResult::Value) << 10.0 << false;
        QTest::newRow("number above") << int(ChecklistItem::Number) << int(ChecklistResult::Value) << 10.5 << true;
        QTest::newRow("number below") << int(ChecklistItem::Number) << int(ChecklistResult::Value) << -1.0 << true;
        // A Number item with no value entered counts as failed.
        QTest::newRow("number missing") << int(ChecklistItem::Number) << int(ChecklistResult::Value) << none << true;
        // A Text item with a note does not fail.
        QTest::newRow("text note") << int(ChecklistItem::Text) << int(ChecklistResult::Note) << none << false;
    }
    void checklistFailures()
    {
        QFETCH(int, kind);
        QFETCH(int, outcome);
        QFETCH(double, number);
        QFETCH(bool, failed);
        // Every row shares one item, caption "tlak" with the range 0 to 10; only its kind changes.
        const ChecklistItem item{ChecklistItem::Kind(kind), QStringLiteral("tlak"), 0.0, 10.0};
        ChecklistResult result{ChecklistResult::Outcome(outcome), std::nullopt, QString()};
        if (!std::isnan(number))
            result.number = number;
        QCOMPARE(PlanSchedule::failed(item, result), failed);
    }

    void checklistLines_data()
    {
        QTest::addColumn<QString>("line");
        QTest::addColumn<int>("kind");
        QTest::addColumn<QString>("caption");
        QTest::addColumn<QString>("range"); // min..max as written back
        QTest::newRow("check") << "únik oleje" << int(ChecklistItem::Check) << "únik oleje" << "";
        // The range accepts a decimal comma in the input.
        QTest::newRow("number in a range") << "tlak [6..8,5]" << int(ChecklistItem::Number) << "tlak" << "6..8.5";
        QTest::newRow("upper bound only") << "hluk [..85]" << int(ChecklistItem::Number) << "hluk" << "..85";
        // Empty brackets make a Number item without bounds.
        QTest::newRow("number, no range") << "hmotnost []" << int(ChecklistItem::Number) << "hmotnost" << "";
        // Surrounding blanks are trimmed, and [text] makes a Text item.
        QTest::newRow("text") << "  závady [text] " << int(ChecklistItem::Text) << "závady" << "";
        // Brackets holding neither a range nor text stay part of the caption of a Check item.
        QTest::newRow("brackets that are no range") << "filtr [typ A]" << int(ChecklistItem::Check) << "filtr [typ A]" << "";
    }
    void checklistLines()
    {
        QFETCH(QString, line);
        QFETCH(int, kind);
        QFETCH(QString, caption);
        QFETCH(QString, range);
        // The line is wrapped in blank lines, so parsing must skip empty lines and still yield
        // exactly one item.
        const QList<ChecklistItem> items = parseChecklist(QStringLiteral("\n") + line + QStringLiteral("\n\n"));
        QCOMPARE(items.size(), 1);
        QCOMPARE(int(items[0].kind), kind);
        QCOMPARE(items[0].caption, caption);
        // checklistText writes the items back; the range comes back with a decimal point, so "8,5"
        // returns as "8.5".
        const QString back = checklistText(items);
        QCOMPARE(parseChecklist(back).at(0).caption, caption); // written back, read the same
        if (!range.isEmpty())
            QVERIFY2(back.endsWith(QStringLiteral("[") + range + QStringLiteral("]")), qPrintable(back));
    }

    void intervalsParse_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("back"); // empty: refused
        QTest::newRow("months") << "12m" << "12m";
        // The written form is lower case without blanks, so " 3W " comes back as "3w".
        QTest::newRow("upper case, blanks") << " 3W " << "3w";
        // Zero, negative, unit-less, unknown-unit and 99999999-year intervals are refused:
        // parseInterval returns no value, shown in the data as an empty string.
        QTest::newRow("zero") << "0d" << "";
        QTest::newRow("negative") << "-1y" << "";
        QTest::newRow("no unit") << "12" << "";
        QTest::newRow("unknown unit") << "5h" << "";
        QTest::newRow("huge") << "99999999y" << "";
    }
    void intervalsParse()
    {
        QFETCH(QString, text);
        QFETCH(QString, back);
        const std::optional<Interval> parsed = parseInterval(text);
        // A refused text compares as an empty string, the marker the data use.
        QCOMPARE(parsed ? intervalText(*parsed) : QString(), back);
    }
};

QTEST_GUILESS_MAIN(TestPlanSchedule)
#include "tst_planschedule.moc"
