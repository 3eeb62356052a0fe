#include "devices/duelist.h"

#include "base/settingsmodel.h"
#include "db/database.h"
#include "db/dayscale.h"
#include "db/dialect.h"
#include "db/sqlquery.h"
#include "devices/duecolour.h"

namespace DueList {

int defaultDays(const SettingsModel &settings)
{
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
        d.daysLeft = int(today.daysTo(next.date()));
        result.append(d);
    }
    return result;
}

WeekCounts countDue(Database &db, const QDate &today, int weeks)
{
    // What read() leaves out, as conditions: a next date at or before day 10 (the no-date
    // placeholder), and a decommission date after day 10 and on or before today.
    const QString kept = QStringLiteral(
        "active=1 and nextdate>:pnodate and (decommission is null or decommission<=:pnodate or decommission>=:ptomorrow)");
    const QDateTime noDate = DayScale::fromDayNumber(10.0);
    const QDateTime start(today, QTime(0, 0));
    const QDateTime tomorrow(today.addDays(1), QTime(0, 0));
    WeekCounts counts;
    counts.weeks.fill(0, qMax(weeks, 0));

    SqlQuery overdue(db);
    overdue.setSql(QStringLiteral("select count(*) from devices where ") + kept + QStringLiteral(" and nextdate<:ptoday"));
    overdue.bindDateTime(QStringLiteral("pnodate"), noDate);
    overdue.bindDateTime(QStringLiteral("ptomorrow"), tomorrow);
    overdue.bindDateTime(QStringLiteral("ptoday"), start);
    overdue.setForwardOnly(true);
    overdue.open();
    counts.overdue = overdue.value(0).toInt();
    overdue.close();
    if (weeks <= 0)
        return counts;

    SqlQuery due(db);
    due.setSql(QStringLiteral("select nextdate from devices where ") + kept
               + QStringLiteral(" and nextdate>=:ptoday and nextdate<:plimit"));
    due.bindDateTime(QStringLiteral("pnodate"), noDate);
    due.bindDateTime(QStringLiteral("ptomorrow"), tomorrow);
    due.bindDateTime(QStringLiteral("ptoday"), start);
    due.bindDateTime(QStringLiteral("plimit"), QDateTime(today.addDays(qint64(weeks) * 7), QTime(0, 0)));
    due.setForwardOnly(true);
    due.open();
    for (; !due.eof(); due.next()) {
        const qint64 days = today.daysTo(due.value(0).toDateTime().date());
        if (days >= 0 && days / 7 < weeks)
            ++counts.weeks[int(days / 7)];
    }
    return counts;
}

WeekCounts countByWeek(const QList<DueDevice> &devices, const QDate &today, int weeks)
{
    WeekCounts counts;
    counts.weeks.fill(0, weeks);
    for (const DueDevice &d : devices) {
        const qint64 days = today.daysTo(d.nextdate.date());
        if (days < 0)
            ++counts.overdue;
        else if (days / 7 < weeks)
            ++counts.weeks[int(days / 7)];
    }
    return counts;
}

QString weekStatement(const Dialect &dialect, const QDate &from, const QDate &until)
{
    // The statement becomes the list's own text, so the dates stand in it as literals.
    const QString lower = from.isValid()
        ? QStringLiteral("nextdate>=") + dialect.dateLiteral(DayScale::wallClock(from))
        : QStringLiteral("nextdate>") + dialect.dateLiteral(DayScale::wallClock(QDate(1900, 1, 10)));
    return QStringLiteral("select * from devices where active=1 and %1 and nextdate<%2 "
                          "order by nextdate,devicenumber ASC")
        .arg(lower, dialect.dateLiteral(DayScale::wallClock(until)));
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
        if (!d.plan.isEmpty())
            out.insert(out.size() - 1, u'\t' + d.plan);
    }
    return out;
}

namespace {
QString csvField(const QString &value)
{
    if (!value.contains(u';') && !value.contains(u'"') && !value.contains(u'\n') && !value.contains(u'\r'))
        return value;
    QString quoted = value;
    quoted.replace(u'"', QStringLiteral("\"\""));
    return u'"' + quoted + u'"';
}
} // namespace

QString toCsv(const QList<DueDevice> &devices)
{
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
