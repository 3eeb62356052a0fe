/*
 * Finds the active devices due for service, then counts or formats them. read lists the devices
 * due within a number of days, together with their days left. countDue and countDueByColour count
 * by week straight from the table, using keptDevices as an SQL form of the rows read keeps;
 * countByWeek counts a list that was already read. weekStatement writes a list statement over the
 * same rows with literal dates, and toText and toCsv turn a read list into tab- or
 * semicolon-separated text.
 */
#include "devices/duelist.h"

#include "base/settingsmodel.h"
#include "db/database.h"
#include "db/dayscale.h"
#include "db/dialect.h"
#include "db/sqlquery.h"
#include "devices/duecolour.h"

#include <algorithm>

namespace DueList {

int defaultDays(const SettingsModel &settings)
{
    // The first positive threshold in settings order, otherwise 7; with the built-in thresholds 0,
    // 7, 14, ... the 0 is passed over and 7 comes out.
    for (int t : DueColours::fromSettings(settings).thresholds)
        if (t > 0)
            return t;
    return 7;
}

QList<DueDevice> read(Database &db, const QDate &today, int days, std::optional<qint64> ownerid)
{
    SqlQuery q(db);
    QString sql = QStringLiteral(
        "select devicenumber,devicename,devicetype,serialnumber,owner,location,technician,ownerid,nextdate,decommission "
        "from devices where active=1 and nextdate<:plimit");
    if (ownerid)
        sql += QStringLiteral(" and ownerid=:pownerid");
    sql += QStringLiteral(" order by nextdate,devicenumber");
    q.setSql(sql);
    // The limit is midnight after the last day, so that whole day counts: today the 10th with days
    // 7 gives the 18th at 0:00, which takes devices due through the 17th. Overdue devices pass
    // too, because there is no lower bound.
    q.bindDateTime(QStringLiteral("plimit"), QDateTime(today.addDays(qMax(days, 0) + 1), QTime(0, 0)));
    if (ownerid)
        q.bindInt64(QStringLiteral("pownerid"), *ownerid);
    q.setForwardOnly(true);
    q.open();
    QList<DueDevice> result;
    for (; !q.eof(); q.next()) {
        const QDateTime next = q.value(8).toDateTime();
        if (DayScale::toDayNumber(next) <= 10.0)
            continue; // the no-date placeholder
        const QVariant decommission = q.value(9);
        const QDateTime gone = decommission.toDateTime();
        // A decommission date on or before day 10 counts as none; a real one on or before today
        // drops the device, while one still to come keeps it.
        if (gone.isValid() && DayScale::toDayNumber(gone) > 10.0 && gone.date() <= today)
            continue;
        DueDevice d;
        d.number = q.value(0).toLongLong();
        d.devicename = q.value(1).toString();
        d.devicetype = q.value(2).toString();
        d.serialnumber = q.value(3).toString();
        d.owner = q.value(4).toString();
        d.location = q.value(5).toString();
        d.technician = q.value(6).toString();
        d.ownerid = q.value(7).toLongLong();
        d.nextdate = next;
        // Negative for overdue devices; the plan is not filled here.
        d.daysLeft = int(today.daysTo(next.date()));
        result.append(d);
    }
    return result;
}

namespace {
// What read() leaves out, as conditions: a next date at or before day 10 (the no-date
// placeholder), and a decommission date after day 10 and on or before today.
const QString keptDevices = QStringLiteral(
    "active=1 and nextdate>:pnodate and (decommission is null or decommission<=:pnodate or decommission>=:ptomorrow)");

void bindKept(SqlQuery &q, const QDate &today)
{
    // The three bindings serve every condition; ptoday, midnight of today, separates overdue
    // devices from the weekly bars.
    q.bindDateTime(QStringLiteral("pnodate"), DayScale::fromDayNumber(10.0));
    q.bindDateTime(QStringLiteral("ptomorrow"), QDateTime(today.addDays(1), QTime(0, 0)));
    q.bindDateTime(QStringLiteral("ptoday"), QDateTime(today, QTime(0, 0)));
}

int countOf(Database &db, const QString &condition, const QDate &today)
{
    SqlQuery q(db);
    q.setSql(QStringLiteral("select count(*) from devices where ") + keptDevices + QStringLiteral(" and ") + condition);
    bindKept(q, today);
    q.setForwardOnly(true);
    q.open();
    return q.value(0).toInt();
}

// Each device of the condition: its next date and decommission date.
template<typename Visit>
void eachDevice(Database &db, const QString &condition, const QDate &today, int weeks, Visit visit)
{
    SqlQuery q(db);
    q.setSql(QStringLiteral("select nextdate,decommission from devices where ") + keptDevices + QStringLiteral(" and ")
             + condition);
    bindKept(q, today);
    // Only the weekly condition names :plimit; its bound is today plus `weeks` weeks at 0:00,
    // exclusive, so 4 weeks cover days 0 to 27.
    if (condition.contains(QStringLiteral(":plimit")))
        q.bindDateTime(QStringLiteral("plimit"), QDateTime(today.addDays(qint64(weeks) * 7), QTime(0, 0)));
    q.setForwardOnly(true);
    q.open();
    for (; !q.eof(); q.next())
        visit(q.value(0), q.value(1));
}

const QString overdueCondition = QStringLiteral("nextdate<:ptoday");
const QString weeksCondition = QStringLiteral("nextdate>=:ptoday and nextdate<:plimit");
} // namespace

WeekCounts countDue(Database &db, const QDate &today, int weeks)
{
    WeekCounts counts;
    counts.weeks.fill(0, qMax(weeks, 0));
    counts.overdue = countOf(db, overdueCondition, today);
    if (weeks <= 0)
        return counts;
    eachDevice(db, weeksCondition, today, weeks, [&](const QVariant &next, const QVariant &) {
        // Bar k holds days 7k to 7k+6 from today, so a device due in 9 days lands in bar 1; the
        // test keeps the index within the bars.
        const qint64 days = today.daysTo(next.toDateTime().date());
        if (days >= 0 && days / 7 < weeks)
            ++counts.weeks[int(days / 7)];
    });
    return counts;
}

QList<QMap<quint32, int>> countDueByColour(Database &db, const QDateTime &now, int weeks, const DueColours &colours)
{
    const QDate today = now.date();
    // Bar 0 holds the overdue devices and bar k+1 holds week k; each bar maps a colour to its
    // count.
    QList<QMap<quint32, int>> bars(qMax(weeks, 0) + 1);
    const QVariant active(true);
    const auto add = [&](int bar, const QVariant &next, const QVariant &decommission) {
        ++bars[bar][colours.colour(active, next, decommission, now)];
    };
    // An overdue device is painted in the colour of "0 days or less" unless a threshold lies
    // below 0, or in the decommissioned colour when its decommission date is still to come: two
    // counts do, without reading every overdue device of a registry of many years.
    if (*std::min_element(colours.thresholds.begin(), colours.thresholds.end()) >= 0) {
        const int total = countOf(db, overdueCondition, today);
        const int leaving = countOf(db, overdueCondition + QStringLiteral(" and decommission>:pnodate"), today);
        // Example: 120 overdue devices, 5 of them with a decommission date, give 115 in the first
        // due colour and 5 in the decommissioned colour; the tests keep zero counts out of the
        // maps.
        if (total - leaving > 0)
            bars[0][colours.due[0]] += total - leaving;
        if (leaving > 0)
            bars[0][colours.decommissioned] += leaving;
    } else {
        // With a threshold below 0, the colour depends on how far overdue a device is, so each
        // overdue row is read and coloured on its own.
        eachDevice(db, overdueCondition, today, weeks,
                   [&](const QVariant &next, const QVariant &decommission) { add(0, next, decommission); });
    }
    if (weeks > 0)
        eachDevice(db, weeksCondition, today, weeks, [&](const QVariant &next, const QVariant &decommission) {
            const qint64 days = today.daysTo(next.toDateTime().date());
            if (days >= 0 && days / 7 < weeks)
                add(int(days / 7) + 1, next, decommission);
        });
    return bars;
}

WeekCounts countByWeek(const QList<DueDevice> &devices, const QDate &today, int weeks)
{
    WeekCounts counts;
    counts.weeks.fill(0, weeks);
    for (const DueDevice &d : devices) {
        const qint64 days = today.daysTo(d.nextdate.date());
        // Overdue devices count whatever their age; those past the last week are not counted.
        if (days < 0)
            ++counts.overdue;
        else if (days / 7 < weeks)
            ++counts.weeks[int(days / 7)];
    }
    return counts;
}

QString weekStatement(const Dialect &dialect, const QDate &from, const QDate &until, const QDate &today)
{
    // The statement becomes the list's own text, so the dates stand in it as literals; the
    // devices are those countDue counts (keptDevices).
    const QDate day = today.isValid() ? today : from.isValid() ? from : until;
    const QString noDate = dialect.dateLiteral(DayScale::fromDayNumber(10.0));
    // With `from` the lower bound is inclusive; without it, every date after the placeholder
    // passes, overdue ones included. The `until` bound is exclusive.
    const QString lower = from.isValid() ? QStringLiteral("nextdate>=") + dialect.dateLiteral(DayScale::wallClock(from))
                                         : QStringLiteral("nextdate>") + noDate;
    return QStringLiteral("select * from devices where active=1 and %1 and nextdate<%2 and (decommission is null "
                          "or decommission<=%3 or decommission>=%4) order by nextdate,devicenumber ASC")
        .arg(lower, dialect.dateLiteral(DayScale::wallClock(until)), noDate,
             dialect.dateLiteral(DayScale::wallClock(day.addDays(1))));
}

QString toText(const QList<DueDevice> &devices)
{
    QString out;
    for (const DueDevice &d : devices) {
        out += QStringLiteral("%1\t%2\t%3\t%4\t%5\t%6\n")
                   .arg(d.number)
                   .arg(d.nextdate.date().toString(QStringLiteral("dd.MM.yyyy")))
                   .arg(d.daysLeft)
                   .arg(d.devicename, d.owner, d.location);
        // The plan goes in just before the line's newline, as a seventh tab-separated column.
        if (!d.plan.isEmpty())
            out.insert(out.size() - 1, u'\t' + d.plan);
    }
    return out;
}

namespace {
QString csvField(const QString &value)
{
    // A field is quoted only when it holds the separator, a quote or a line break, with inner
    // quotes doubled: He said "hi" becomes "He said ""hi""".
    if (!value.contains(u';') && !value.contains(u'"') && !value.contains(u'\n') && !value.contains(u'\r'))
        return value;
    QString quoted = value;
    quoted.replace(u'"', QStringLiteral("\"\""));
    return u'"' + quoted + u'"';
}
} // namespace

QString toCsv(const QList<DueDevice> &devices)
{
    // A header row, then one CRLF-ended row per device, with the date in ISO form (yyyy-MM-dd).
    QString out = QStringLiteral("devicenumber;nextdate;daysleft;devicename;devicetype;serialnumber;owner;ownerid;location;technician;plan\r\n");
    for (const DueDevice &d : devices) {
        const QStringList fields{QString::number(d.number), d.nextdate.date().toString(Qt::ISODate),
                                 QString::number(d.daysLeft), d.devicename, d.devicetype, d.serialnumber, d.owner,
                                 QString::number(d.ownerid), d.location, d.technician, d.plan};
        QStringList cells;
        for (const QString &f : fields)
            cells << csvField(f);
        out += cells.join(u';') + QStringLiteral("\r\n");
    }
    return out;
}

} // namespace DueList
