/*
 * Implements the plan rules as pure functions over dates and readings. runningTotals first merges
 * a meter's readings across replacements into one series. usageRate fits a line to the recent part
 * of that series, and dueOf uses both to find when the meter passes its due point, then picks the
 * earlier of that day and the calendar date from advance. statusOn and earliest read the resulting
 * Due values, afterService moves a plan on after a service, and the checklist functions parse,
 * print and judge checklist items.
 */
#include "plans/planschedule.h"

#include <algorithm>
#include <cmath>

namespace PlanSchedule {

std::optional<double> numberFromText(const QString &text)
{
    QString t = text.trimmed();
    // Both "3,5" and " 3.5 " give 3.5; text that reads as infinity or NaN is refused.
    t.replace(u',', u'.');
    bool ok = false;
    const double v = t.toDouble(&ok);
    if (!ok || !std::isfinite(v))
        return std::nullopt;
    return v;
}

std::optional<Interval> parseInterval(const QString &text)
{
    // The last character is the unit and the rest the count: "12M" lowercases to count 12 and unit
    // 'm'; a single character is too short.
    const QString t = text.trimmed().toLower();
    if (t.size() < 2)
        return std::nullopt;
    const QChar unit = t.back();
    bool ok = false;
    const int count = t.chopped(1).toInt(&ok);
    // A bound keeps date arithmetic far from the calendar's ends.
    if (!ok || count < 1 || count > 10000)
        return std::nullopt;
    // The unit enum values are their letters, so the comparison is on the character itself.
    for (const Interval::Unit u : {Interval::Days, Interval::Weeks, Interval::Months, Interval::Years})
        if (unit == QLatin1Char(char(u)))
            return Interval{count, u};
    return std::nullopt;
}

QString intervalText(const Interval &interval)
{
    if (!interval.isSet())
        return QString();
    // Writes the form parseInterval reads back, such as "90d"; an unset interval gives an empty
    // string.
    return QString::number(interval.count) + QLatin1Char(char(interval.unit));
}

QDate advance(QDate from, const Interval &interval)
{
    if (!from.isValid() || !interval.isSet())
        return QDate();
    switch (interval.unit) {
    case Interval::Days:
        return from.addDays(interval.count);
    case Interval::Weeks:
        return from.addDays(qint64(interval.count) * 7);
    case Interval::Months:
        return from.addMonths(interval.count); // keeps the day, else the month's last day
    case Interval::Years:
        return from.addYears(interval.count);
    }
    return QDate();
}

ReadingProblem checkReading(const QList<Reading> &readings, const Reading &candidate)
{
    if (!candidate.date.isValid())
        return ReadingProblem::NoDate;
    const Reading *before = nullptr;
    const Reading *after = nullptr;
    // One pass finds the latest reading on or before the candidate's date (of equal dates the
    // later one in the list wins) and the earliest reading strictly after it.
    for (const Reading &r : readings) {
        if (r.date <= candidate.date) {
            if (!before || r.date >= before->date)
                before = &r;
        } else if (!after || r.date < after->date) {
            after = &r;
        }
    }
    // A replaced candidate may fall below the reading before it, and a replaced later reading may
    // fall below the candidate; a plain candidate of 90 after a reading of 100 goes backwards.
    if (before && !candidate.replaced && candidate.value < before->value)
        return ReadingProblem::GoesBackwards;
    if (after && !after->replaced && after->value < candidate.value)
        return ReadingProblem::GoesBackwards;
    return ReadingProblem::None;
}

QList<Reading> runningTotals(QList<Reading> readings)
{
    std::stable_sort(readings.begin(), readings.end(),
                     [](const Reading &a, const Reading &b) { return a.date < b.date; });
    double offset = 0;
    for (qsizetype i = 0; i < readings.size(); ++i) {
        // Example: 100, 150, then a replaced 10 and a plain 30; at the third reading offset = 150
        // - 10 = 140, giving 150 and then 170.
        if (readings[i].replaced && i > 0)
            offset = readings[i - 1].value - readings[i].value; // the previous total, already carried
        readings[i].value += offset;
    }
    return readings;
}

std::optional<double> usageRate(const QList<Reading> &totals)
{
    if (totals.size() < 2)
        return std::nullopt;
    const QDate latest = totals.back().date;
    qsizetype first = totals.size();
    // Walks back over readings within 90 days of the latest, then widens to the latest five if
    // fewer were found. With eight readings of which two lie in the window, first goes from 6 to
    // min(6, 3) = 3. With three readings, size minus 5 is negative, and the max clamps first to 0.
    while (first > 0 && totals[first - 1].date.daysTo(latest) <= 90)
        --first;
    first = std::min(first, totals.size() - 5);
    first = std::max<qsizetype>(first, 0);
    const qsizetype n = totals.size() - first;
    double sx = 0, sy = 0;
    for (qsizetype i = first; i < totals.size(); ++i) {
        // Days are counted relative to the latest reading, so every x is 0 or below.
        sx += double(latest.daysTo(totals[i].date));
        sy += totals[i].value;
    }
    const double mx = sx / double(n), my = sy / double(n);
    double sxx = 0, sxy = 0;
    for (qsizetype i = first; i < totals.size(); ++i) {
        const double dx = double(latest.daysTo(totals[i].date)) - mx;
        sxx += dx * dx;
        sxy += dx * (totals[i].value - my);
    }
    if (sxx <= 0)
        return std::nullopt; // all on one day
    // The least-squares slope, in units a day.
    const double rate = sxy / sxx;
    if (!(rate > 0))
        return std::nullopt;
    return rate;
}

namespace {
// The day the running total reaches `point`: the reading that reached it, else a projection
// from the latest reading at the estimated rate, rounded up to a whole day.
QDate dayReaching(double point, const QList<Reading> &totals, bool *reached)
{
    *reached = false;
    // The totals only rise apart from allowed replacements, so the first reading at or above the
    // point gives the day it was reached.
    for (const Reading &r : totals)
        if (r.value >= point) {
            *reached = true;
            return r.date;
        }
    const std::optional<double> rate = usageRate(totals);
    // With no rate, for example when all readings fall on one day or the meter stands still, the
    // meter date stays unknown.
    if (!rate || totals.isEmpty())
        return QDate();
    // Rounded up to the day the point is reached; the slope's last bits of rounding must not
    // push an exact day to the next.
    const double days = std::ceil((point - totals.back().value) / *rate - 1e-9);
    // Example: point 1000, latest total 900, rate 10 a day: (1000 - 900) / 10 = 10, so the date is
    // the latest reading's date plus 10 days.
    if (days > 36500)
        return QDate(); // further than anyone plans
    return totals.back().date.addDays(qint64(days));
}
} // namespace

Due dueOf(const Plan &plan, const QList<Reading> &totals)
{
    Due due;
    QDate soonCalendar, soonMeter;
    // The calendar date needs both an interval and a done date; the soon day is that date minus
    // leadDays, with a negative lead counted as 0.
    if (plan.every.isSet() && plan.lastDone.isValid()) {
        due.calendarDate = advance(plan.lastDone, plan.every);
        soonCalendar = due.calendarDate.addDays(-std::max(plan.leadDays, 0));
    }
    if (plan.byMeter && plan.everyUnits > 0) {
        // Without a stored last reading the count starts from the first total, or from 0 when
        // there are no readings.
        const double base = plan.lastReading.value_or(totals.isEmpty() ? 0.0 : totals.front().value);
        due.meterDuePoint = base + plan.everyUnits;
        due.meterDate = dayReaching(due.meterDuePoint, totals, &due.meterReached);
        bool soonReached = false;
        // The soon day is when the total reaches the due point minus leadUnits, found the same
        // way.
        soonMeter = dayReaching(due.meterDuePoint - std::max(plan.leadUnits, 0.0), totals, &soonReached);
    }
    // The calendar date wins a tie, and stands alone when the meter date is unknown.
    if (due.calendarDate.isValid() && (!due.meterDate.isValid() || due.calendarDate <= due.meterDate)) {
        due.date = due.calendarDate;
        due.source = Due::Calendar;
    } else if (due.meterDate.isValid()) {
        due.date = due.meterDate;
        due.source = Due::Meter;
    }
    // soonFrom becomes the earlier of the two soon days that are known.
    for (const QDate &d : {soonCalendar, soonMeter})
        if (d.isValid() && (!due.soonFrom.isValid() || d < due.soonFrom))
            due.soonFrom = d;
    return due;
}

Status statusOn(const Due &due, QDate day)
{
    // A due point already passed makes the plan due whatever its date.
    if (due.meterReached || (due.date.isValid() && due.date <= day))
        return Status::Due;
    if (due.soonFrom.isValid() && due.soonFrom <= day)
        return Status::Soon;
    return due.date.isValid() ? Status::Ok : Status::Unknown;
}

QDate earliest(const QList<Due> &dues)
{
    QDate best;
    for (const Due &d : dues)
        if (d.date.isValid() && (!best.isValid() || d.date < best))
            best = d.date;
    return best;
}

QList<ChecklistItem> parseChecklist(const QString &text)
{
    QList<ChecklistItem> items;
    for (QString line : text.split(u'\n')) {
        line = line.trimmed();
        if (line.isEmpty())
            continue;
        ChecklistItem item;
        item.caption = line;
        const qsizetype open = line.lastIndexOf(u'[');
        // Only a line ending in ']' with a '[' after its first character is parsed; a bracket read
        // as nothing known, such as "[abc]" or "[1..x]", leaves the whole line a check.
        if (line.endsWith(u']') && open > 0) {
            const QString inside = line.mid(open + 1, line.size() - open - 2).trimmed();
            const QString caption = line.left(open).trimmed();
            if (inside.compare(QLatin1String("text"), Qt::CaseInsensitive) == 0) {
                item = {ChecklistItem::Text, caption, std::nullopt, std::nullopt};
            } else if (inside.isEmpty()) {
                item = {ChecklistItem::Number, caption, std::nullopt, std::nullopt};
            } else if (const qsizetype dots = inside.indexOf(QLatin1String("..")); dots >= 0) {
                const QString low = inside.left(dots).trimmed(), high = inside.mid(dots + 2).trimmed();
                const std::optional<double> min = numberFromText(low), max = numberFromText(high);
                if ((low.isEmpty() || min) && (high.isEmpty() || max))
                    item = {ChecklistItem::Number, caption, min, max};
            }
        }
        items.append(item);
    }
    return items;
}

QString checklistText(const QList<ChecklistItem> &items)
{
    QStringList lines;
    for (const ChecklistItem &item : items) {
        switch (item.kind) {
        case ChecklistItem::Check:
            lines << item.caption;
            break;
        case ChecklistItem::Text:
            lines << item.caption + QStringLiteral(" [text]");
            break;
        case ChecklistItem::Number:
            // With both bounds empty it prints "[]", which parseChecklist reads back as an
            // unbounded number.
            if (!item.minimum && !item.maximum)
                lines << item.caption + QStringLiteral(" []");
            else
                lines << item.caption + QStringLiteral(" [%1..%2]")
                                            .arg(item.minimum ? QString::number(*item.minimum) : QString(),
                                                 item.maximum ? QString::number(*item.maximum) : QString());
            break;
        }
    }
    return lines.join(u'\n');
}

bool failed(const ChecklistItem &item, const ChecklistResult &result)
{
    // A Fail outcome fails an item of any kind; apart from that, only number items can fail.
    if (result.outcome == ChecklistResult::Fail)
        return true;
    if (item.kind != ChecklistItem::Number)
        return false;
    // A number item with no value, or with a value that is not finite, counts as failed.
    if (!result.number || !std::isfinite(*result.number))
        return true;
    return (item.minimum && *result.number < *item.minimum) || (item.maximum && *result.number > *item.maximum);
}

Advance afterService(const Plan &plan, const Due &due, QDate doneDate, std::optional<double> reading,
                     bool anyItemFailed)
{
    Advance a{false, plan.lastDone, plan.lastReading};
    // With keepDueOnFail, a failed item returns the plan's own last done date and reading, with
    // advanced false.
    if (anyItemFailed && plan.keepDueOnFail)
        return a;
    a.advanced = true;
    // fromDueDate applies only when a due date was known; otherwise the done date is taken.
    const bool fromDue = plan.fromDueDate && due.date.isValid();
    a.lastDone = fromDue ? due.date : doneDate;
    // A meter plan with no new reading keeps its previous last reading; one made due by the meter
    // at point 5000 and advanced from its due date records 5000 even if 5200 was read.
    if (plan.byMeter) {
        // From the due date, a plan that the meter made due counts on from its due point.
        if (fromDue && due.source == Due::Meter)
            a.lastReading = due.meterDuePoint;
        else if (reading)
            a.lastReading = reading;
    }
    return a;
}

} // namespace PlanSchedule
