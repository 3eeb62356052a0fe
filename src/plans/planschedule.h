#pragma once

#include <QDate>
#include <QList>
#include <QString>
#include <optional>

// The rules of service plans, without a database: when a plan falls due by the calendar, by a
// meter, or by whichever comes first, how a meter's usage rate is estimated from its readings,
// and how a done service moves a plan on. docs/plans.md describes the rules for users.
namespace PlanSchedule {

// A calendar interval: every N days, weeks, months or years. Months and years keep the day of
// the month where the target month has it, else fall on its last day (31 January + 1 month is
// the end of February; 29 February + 1 year is 28 February).
struct Interval
{
    enum Unit : char { Days = 'd', Weeks = 'w', Months = 'm', Years = 'y' };
    int count = 0;
    Unit unit = Days;
    bool isSet() const { return count > 0; }
    bool operator==(const Interval &) const = default;
};

// A number as typed: "." and "," both read as the decimal separator, blanks around ignored.
std::optional<double> numberFromText(const QString &text);

// "12m", "2w", "90d", "1y" (a whole number above 0 and one unit letter); nothing otherwise.
std::optional<Interval> parseInterval(const QString &text);
QString intervalText(const Interval &interval);
QDate advance(QDate from, const Interval &interval);

// One reading of a meter. `replaced` marks the first reading of a new meter put in place of
// the old one: it may be lower than the reading before it.
struct Reading
{
    QDate date;
    double value = 0;
    bool replaced = false;
};

// Why a new reading is refused.
enum class ReadingProblem { None, GoesBackwards, NoDate };

// Whether `candidate` fits among `readings` (any order): it must not be lower than the reading
// before it by date, and no later reading may be lower than it, unless that reading (or the
// candidate itself) starts a new meter.
ReadingProblem checkReading(const QList<Reading> &readings, const Reading &candidate);

// The readings carried onto one running total that keeps counting across meter replacements:
// the new meter's first reading continues from the old meter's last one. Sorted by date,
// readings of one day in the order given.
QList<Reading> runningTotals(QList<Reading> readings);

// How many units a day the meter counts, by least squares over the running totals: the
// readings of the 90 days up to the latest one, or the latest five when those 90 days hold
// fewer. Nothing with fewer than two days of readings or a rate that is not above zero.
std::optional<double> usageRate(const QList<Reading> &totals);

struct Plan
{
    Interval every;                   // calendar part (not set: meter only)
    bool byMeter = false;             // meter part
    double everyUnits = 0;            // meter units between services
    int leadDays = 0;                 // due soon this many days before the calendar date
    double leadUnits = 0;             // due soon this many units before the meter's due point
    QDate lastDone;                   // invalid: never done
    std::optional<double> lastReading; // running total when last done
    bool fromDueDate = false;         // advance from the due date instead of the done date
    bool keepDueOnFail = false;       // a failed checklist item leaves the plan due
};

struct Due
{
    enum Source { None, Calendar, Meter };
    QDate date;          // the earlier of the two; invalid when neither can be told
    Source source = None;
    QDate calendarDate;  // invalid without a calendar part or a last done date
    QDate meterDate;     // projected (or the day the due point was reached)
    double meterDuePoint = 0;
    bool meterReached = false;
    QDate soonFrom;      // from this day the plan is due soon (lead time)
};

// When the plan falls due, given its meter's running totals (oldest first).
Due dueOf(const Plan &plan, const QList<Reading> &totals);

enum class Status { Unknown, Ok, Soon, Due };
Status statusOn(const Due &due, QDate day);

// The earliest due date of several plans; invalid when none can be told.
QDate earliest(const QList<Due> &dues);

// One item of a checklist, and what was found.
struct ChecklistItem
{
    enum Kind { Check, Number, Text };
    Kind kind = Check;
    QString caption;
    std::optional<double> minimum;
    std::optional<double> maximum;
};

struct ChecklistResult
{
    enum Outcome { Pass, Fail, Value, Note };
    Outcome outcome = Pass;
    std::optional<double> number;
    QString text;
};

// A checklist written one item a line: "caption" is a check, "caption [min..max]" a number
// in that range (a bound may be left out: "[..8]", "[6..]", "[]"), "caption [text]" a text.
// Blank lines are skipped. checklistText writes the same form back.
QList<ChecklistItem> parseChecklist(const QString &text);
QString checklistText(const QList<ChecklistItem> &items);

// Whether a result counts as failed: a failed check, or a number missing or outside its range.
bool failed(const ChecklistItem &item, const ChecklistResult &result);

// Where a plan stands after a service done on `doneDate` with the meter's running total
// `reading` (if read). `advanced` is false when a failed item keeps the plan due.
struct Advance
{
    bool advanced = false;
    QDate lastDone;
    std::optional<double> lastReading;
};
Advance afterService(const Plan &plan, const Due &due, QDate doneDate, std::optional<double> reading,
                     bool anyItemFailed);

} // namespace PlanSchedule
