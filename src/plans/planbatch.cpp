/*
 * Loads many devices in bulk, checks and collects new meter readings against them in memory, and
 * writes back the readings plus any plan due dates and device next dates that changed. load must
 * run first: it fills per-device and per-meter hash tables with chunked IN-list queries.
 * addReading then consults and extends those tables, inserting new meters at once but holding
 * readings in m_pending. writeNextDates flushes the readings, recomputes each loaded device's
 * plans with PlanSchedule and issues one update per changed row. The PlanRows helpers map plan
 * rows and nullable columns to and from SqlQuery bindings.
 */
#include "plans/planbatch.h"

#include "db/database.h"
#include "db/dayscale.h"
#include "db/dialect.h"
#include "db/sqlquery.h"

#include <QMap>

#include <algorithm>
#include <cmath>

using namespace PlanSchedule;

namespace {
// Indexed by Due::Source (None, Calendar, Meter), so the order must follow that enum.
const char *const sourceWords[] = {"", "calendar", "meter"};

// Devices per statement: well below every engine's limit of bound parameters (SQL Server 2100).
constexpr qsizetype chunkSize = 500;

// ":pk0,:pk1,..." for `count` values, bound by bindKeys.
QString keyList(const QString &prefix, qsizetype count)
{
    // For prefix "pk" and count 3 this gives ":pk0,:pk1,:pk2"; the reserve assumes about eight
    // characters a key.
    QString list;
    list.reserve(count * 8);
    for (qsizetype i = 0; i < count; ++i) {
        if (i)
            list += u',';
        list += u':' + prefix + QString::number(i);
    }
    return list;
}

void bindKeys(SqlQuery &q, const QString &prefix, const QList<qint64> &keys)
{
    // Names match keyList's for the same prefix, so keys.size() must equal the count given there.
    for (qsizetype i = 0; i < keys.size(); ++i)
        q.bindInt64(prefix + QString::number(i), keys.at(i));
}
} // namespace

namespace PlanRows {

QString planColumns()
{
    // Positions here are what planFromRow and load read by index, for example 15 devicenumber, 16
    // nextdue, 17 nextduesource, 18 templatemeter; reordering means updating both.
    return QStringLiteral("p.id,p.planname,p.everycount,p.everyunit,p.meterid,p.everyunits,p.leaddays,p.leadunits,"
                          "p.lastdone,p.lastreading,p.fromduedate,p.keepdueonfail,p.flagged,m.metername,m.unit,"
                          "p.devicenumber,p.nextdue,p.nextduesource,p.templatemeter");
}

PlanRecord planFromRow(const SqlQuery &q)
{
    PlanRecord p;
    p.id = q.value(0).toLongLong();
    p.device = q.value(15).toLongLong();
    p.name = q.value(1).toString();
    // The interval is stored as a count and a unit letter: 12 and "m" become "12m". A pair that
    // parseInterval rejects, such as a count of 0, leaves rule.every unset.
    const std::optional<Interval> every = parseInterval(QString::number(q.value(2).toInt()) + q.value(3).toString());
    if (every)
        p.rule.every = *every;
    p.meterId = q.value(4).toLongLong();
    p.rule.everyUnits = q.value(5).toDouble();
    // A plan counts by meter only with a positive unit step and either a meter key or a device
    // number of 0.
    p.rule.byMeter = (p.meterId != 0 || p.device == 0) && p.rule.everyUnits > 0;
    p.rule.leadDays = q.value(6).toInt();
    p.rule.leadUnits = q.value(7).toDouble();
    p.rule.lastDone = dateOf(q.value(8));
    p.rule.lastReading = numberOf(q.value(9));
    p.rule.fromDueDate = q.value(10).toInt() != 0;
    p.rule.keepDueOnFail = q.value(11).toInt() != 0;
    p.flagged = q.value(12).toInt() != 0;
    // Rows of device 0 take the meter name from templatemeter instead of the joined meter row; the
    // unit always comes from the join.
    p.meterName = p.device == 0 ? q.value(18).toString() : q.value(13).toString();
    p.meterUnit = q.value(14).toString();
    return p;
}

QDate dateOf(const QVariant &v)
{
    const QDateTime d = v.toDateTime();
    // Gives an invalid QDate whenever DayScale::hasDate rejects the stored value.
    return DayScale::hasDate(d) ? d.date() : QDate();
}

std::optional<double> numberOf(const QVariant &v)
{
    // A NULL or missing column stays empty rather than reading as 0, so a plan with no stored last
    // reading keeps none.
    if (!v.isValid() || v.isNull())
        return std::nullopt;
    return v.toDouble();
}

void bindDate(SqlQuery &q, const QString &name, const QDate &date)
{
    // An invalid date is bound as a typed NULL, the counterpart of dateOf.
    if (date.isValid())
        q.bindDateTime(name, DayScale::wallClock(date));
    else
        q.bindNull(name, SqlQuery::Kind::DateTime);
}

void bindNumber(SqlQuery &q, const QString &name, std::optional<double> value)
{
    if (value)
        q.bindDouble(name, *value);
    else
        q.bindNull(name, SqlQuery::Kind::Double);
}

QString sourceWord(Due::Source source)
{
    return QString::fromLatin1(sourceWords[source]);
}

void refuseUnfitReading(const QList<Reading> &readings, const Reading &candidate)
{
    // Maps checkReading's verdict to a refusal; a backwards reading carries the candidate's value
    // as text for the message.
    switch (checkReading(readings, candidate)) {
    case ReadingProblem::None:
        return;
    case ReadingProblem::NoDate:
        throw PlanRefusal{PlanMessage::DateInvalid, QString()};
    case ReadingProblem::GoesBackwards:
        throw PlanRefusal{PlanMessage::ReadingGoesBackwards, QString::number(candidate.value)};
    }
}

MeterRecord insertMeter(Database &db, qint64 device, const QString &name, const QString &unit)
{
    SqlQuery q(db);
    // The unit is trimmed both in the stored row and in the returned record; the name is stored as
    // passed in.
    q.setSql(QStringLiteral("insert into servicemeters(devicenumber,metername,unit) "
                            "values(:pdevicenumber,:pmetername,:punit)"));
    q.bindInt64(QStringLiteral("pdevicenumber"), device);
    q.bindText(QStringLiteral("pmetername"), name);
    q.bindText(QStringLiteral("punit"), unit.trimmed());
    q.execute();
    // The new key is read back through the dialect right after the insert, on the same database.
    return {db.dialect().insertedKey(db, QStringLiteral("servicemeters"), QStringLiteral("id")), device, name,
            unit.trimmed()};
}

} // namespace PlanRows

using namespace PlanRows;

// The reading insert is kept as a member so flushReadings can reuse its prepared statement from
// one chunk to the next.
PlanBatch::PlanBatch(Database &db) : m_db(db), m_readingInsert(db) {}

void PlanBatch::flushReadings()
{
    // Many rows to a statement, in the order they came (their keys keep that order).
    constexpr qsizetype rowsPerStatement = 200;
    // With 450 pending rows this runs statements of 200, 200 and 50 rows; the second has the same
    // SQL as the first, so only the last one sets new SQL.
    for (qsizetype from = 0; from < m_pending.size(); from += rowsPerStatement) {
        const qsizetype n = std::min(rowsPerStatement, m_pending.size() - from);
        QString sql = QStringLiteral("insert into meterreadings(meterid,readingdate,reading,replaced,recordedby) values");
        // Placeholders are numbered per row within the statement: row 0 gets
        // :pm0,:pd0,:pv0,:pr0,:pb0, and each later row is preceded by a comma.
        for (qsizetype i = 0; i < n; ++i)
            sql += QStringLiteral("%1(:pm%2,:pd%2,:pv%2,:pr%2,:pb%2)").arg(i ? QStringLiteral(",") : QString()).arg(i);
        SqlQuery &q = m_readingInsert;
        if (sql != q.sql())
            q.setSql(sql);
        for (qsizetype i = 0; i < n; ++i) {
            const PendingReading &p = m_pending.at(from + i);
            const QString k = QString::number(i);
            q.bindInt64(QStringLiteral("pm") + k, p.meterId);
            bindDate(q, QStringLiteral("pd") + k, p.reading.date);
            q.bindDouble(QStringLiteral("pv") + k, p.reading.value);
            q.bindInt(QStringLiteral("pr") + k, p.reading.replaced ? 1 : 0);
            q.bindText(QStringLiteral("pb") + k, p.recordedBy);
        }
        q.executeAgain();
    }
    m_pending.clear();
}

void PlanBatch::load(const QList<qint64> &devices)
{
    const QString k = QStringLiteral("pk");
    // Devices are handled 500 at a time; each chunk runs its queries in turn (devices, meters,
    // readings, plans) with the same key names.
    for (qsizetype from = 0; from < devices.size(); from += chunkSize) {
        const QList<qint64> chunk = devices.mid(from, chunkSize);
        const QString in = u'(' + keyList(k, chunk.size()) + u')';
        SqlQuery q(m_db);
        q.setForwardOnly(true);
        q.setSql(QStringLiteral("select devicenumber,nextdate from devices where devicenumber in ") + in);
        bindKeys(q, k, chunk);
        for (q.open(); !q.eof(); q.next())
            m_devices.insert(q.value(0).toLongLong(), Device{q.value(1).toDateTime(), {}, {}});

        q.setSql(QStringLiteral("select id,devicenumber,metername,unit from servicemeters where devicenumber in ") + in
                 + QStringLiteral(" order by id"));
        bindKeys(q, k, chunk);
        for (q.open(); !q.eof(); q.next()) {
            const MeterRecord m{q.value(0).toLongLong(), q.value(1).toLongLong(), q.value(2).toString(),
                                q.value(3).toString()};
            m_meters.insert(m.id, Meter{m, {}});
            auto device = m_devices.find(m.device);
            if (device != m_devices.end())
                device->meters.append(m.id);
        }

        // By the meters' keys, so the engine walks the readings' index rather than the table.
        QList<qint64> meterIds;
        // Meter keys are gathered in chunk order; a chunk of 500 devices can own more than 500
        // meters, hence the inner chunking below.
        for (qint64 d : chunk) {
            const auto device = m_devices.constFind(d);
            if (device != m_devices.cend())
                meterIds += device->meters;
        }
        const QString r = QStringLiteral("pr");
        for (qsizetype at = 0; at < meterIds.size(); at += chunkSize) {
            const QList<qint64> meterChunk = meterIds.mid(at, chunkSize);
            q.setSql(QStringLiteral("select meterid,readingdate,reading,replaced from meterreadings where meterid in (")
                     + keyList(r, meterChunk.size()) + QStringLiteral(") order by meterid,readingdate,id"));
            bindKeys(q, r, meterChunk);
            for (q.open(); !q.eof(); q.next()) {
                auto meter = m_meters.find(q.value(0).toLongLong());
                if (meter != m_meters.end())
                    meter->readings.append({dateOf(q.value(1)), q.value(2).toDouble(), q.value(3).toInt() != 0});
            }
        }

        // The left join keeps plans without a meter row; their meter columns read as null.
        q.setSql(QStringLiteral("select ") + planColumns()
                 + QStringLiteral(" from serviceplans p left join servicemeters m on m.id=p.meterid "
                                  "where p.devicenumber in ")
                 + in + QStringLiteral(" order by p.id"));
        bindKeys(q, k, chunk);
        for (q.open(); !q.eof(); q.next()) {
            const PlanRecord p = planFromRow(q);
            auto device = m_devices.find(p.device);
            if (device != m_devices.end())
                device->plans.append({p, dateOf(q.value(16)), q.value(17).toString()});
        }
    }
    // m_order follows the caller's list, leaving out devices that were not found.
    for (qint64 d : devices)
        if (m_devices.contains(d))
            m_order.append(d);
}

void PlanBatch::addReading(const ReadingEntry &entry)
{
    auto device = m_devices.find(entry.device);
    // Only devices given to load can take readings.
    if (device == m_devices.end())
        throw PlanRefusal{340, QString::number(entry.device)};
    const QString name = entry.meter.trimmed();
    if (name.isEmpty())
        throw PlanRefusal{PlanMessage::NoSuchMeter, QString()};
    if (!std::isfinite(entry.reading.value))
        throw PlanRefusal{PlanMessage::NumberInvalid, QString()};
    Meter *meter = nullptr;
    // The first of the device's meters whose name matches ignoring case takes the reading, so
    // "Hours" and "hours" are one meter.
    for (qint64 id : device->meters) {
        Meter &m = m_meters[id];
        if (m.record.name.compare(name, Qt::CaseInsensitive) == 0) {
            meter = &m;
            break;
        }
    }
    if (meter) {
        refuseUnfitReading(meter->readings, entry.reading);
    } else {
        // A new meter has no readings to check against, so only the date is tested before its row
        // is written.
        if (!entry.reading.date.isValid())
            throw PlanRefusal{PlanMessage::DateInvalid, QString()};
        // The meter row is inserted now, while its reading waits in m_pending for writeNextDates.
        const MeterRecord record = insertMeter(m_db, entry.device, name, entry.unit);
        meter = &*m_meters.insert(record.id, Meter{record, {}});
        device->meters.append(record.id);
    }
    m_pending.append({meter->record.id, entry.reading, entry.recordedBy});
    // Kept in the order the store reads them back: by date, a day's readings as stored.
    auto at = std::upper_bound(meter->readings.begin(), meter->readings.end(), entry.reading.date,
                               [](const QDate &date, const Reading &r) { return date < r.date; });
    // upper_bound places the reading after every reading of the same date, where a row with a
    // later key is read back, so later entries of the batch are checked against it.
    meter->readings.insert(at, entry.reading);
}

QList<qint64> PlanBatch::writeNextDates()
{
    // Readings are stored first, so the rows in the database match the in-memory lists the dues
    // are worked from.
    flushReadings();
    QMap<QPair<QDate, QString>, QList<qint64>> planDues; // plans by their new due date and source
    QList<QPair<qint64, QDateTime>> moved;
    for (qint64 number : m_order) {
        const Device &device = m_devices[number];
        if (device.plans.isEmpty())
            continue; // a device without plans keeps its date as it was set
        // Running totals are worked out once per meter within a device, since several plans may
        // share one meter.
        QHash<qint64, QList<Reading>> totals;
        QList<Due> dues;
        for (const StoredPlan &s : device.plans) {
            const PlanRecord &p = s.plan;
            if (p.meterId && !totals.contains(p.meterId))
                totals.insert(p.meterId, runningTotals(m_meters.value(p.meterId).readings));
            // A plan without a meter gets totals.value(0), an empty list.
            const Due due = dueOf(p.rule, totals.value(p.meterId));
            dues.append(due);
            const QString source = sourceWord(due.source);
            // A plan whose due date and source both match what is stored is not rewritten.
            if (due.date == s.nextDue && source == s.nextDueSource)
                continue;
            planDues[{due.date, source}].append(p.id);
        }
        const QDate first = earliest(dues);
        // With no plan giving a date, the device gets DayScale's placeholder rather than a null
        // value.
        const QDateTime nextdate = first.isValid() ? DayScale::wallClock(first) : DayScale::placeholder();
        // Only devices whose date differs from the stored one are updated and reported.
        if (device.nextdate != nextdate)
            moved.append({number, nextdate});
    }

    // One prepared statement a row, in key order: each page of the tables is then written once,
    // where statements grouped by date would visit the pages again for every date.
    QList<QPair<qint64, QPair<QDate, QString>>> plansByKey;
    for (auto it = planDues.cbegin(); it != planDues.cend(); ++it)
        for (qint64 id : it.value())
            plansByKey.append({id, it.key()});
    // Plan keys are unique, so std::sort's lack of stability does not matter here.
    std::sort(plansByKey.begin(), plansByKey.end(),
              [](const auto &a, const auto &b) { return a.first < b.first; });
    SqlQuery planUpdate(m_db);
    planUpdate.setSql(QStringLiteral("update serviceplans set nextdue=:pnextdue,nextduesource=:psource where id=:pid"));
    for (const auto &[id, due] : plansByKey) {
        bindDate(planUpdate, QStringLiteral("pnextdue"), due.first);
        planUpdate.bindText(QStringLiteral("psource"), due.second);
        planUpdate.bindInt64(QStringLiteral("pid"), id);
        planUpdate.executeAgain();
    }
    QList<QPair<qint64, QDateTime>> devicesByKey = moved;
    std::sort(devicesByKey.begin(), devicesByKey.end(),
              [](const auto &a, const auto &b) { return a.first < b.first; });
    SqlQuery deviceUpdate(m_db);
    deviceUpdate.setSql(QStringLiteral("update devices set nextdate=:pnextdate where devicenumber=:pdevicenumber"));
    for (const auto &[number, date] : devicesByKey) {
        deviceUpdate.bindDateTime(QStringLiteral("pnextdate"), date);
        deviceUpdate.bindInt64(QStringLiteral("pdevicenumber"), number);
        deviceUpdate.executeAgain();
    }
    QList<qint64> changed;
    // moved was filled in m_order's order, so the returned numbers keep the order of loading, not
    // the sorted update order.
    for (const auto &m : moved)
        changed.append(m.first);
    return changed;
}
