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
const char *const sourceWords[] = {"", "calendar", "meter"};

// Devices per statement: well below every engine's limit of bound parameters (SQL Server 2100).
constexpr qsizetype chunkSize = 500;

// ":pk0,:pk1,..." for `count` values, bound by bindKeys.
QString keyList(const QString &prefix, qsizetype count)
{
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
    for (qsizetype i = 0; i < keys.size(); ++i)
        q.bindInt64(prefix + QString::number(i), keys.at(i));
}
} // namespace

namespace PlanRows {

QString planColumns()
{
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
    const std::optional<Interval> every = parseInterval(QString::number(q.value(2).toInt()) + q.value(3).toString());
    if (every)
        p.rule.every = *every;
    p.meterId = q.value(4).toLongLong();
    p.rule.everyUnits = q.value(5).toDouble();
    p.rule.byMeter = (p.meterId != 0 || p.device == 0) && p.rule.everyUnits > 0;
    p.rule.leadDays = q.value(6).toInt();
    p.rule.leadUnits = q.value(7).toDouble();
    p.rule.lastDone = dateOf(q.value(8));
    p.rule.lastReading = numberOf(q.value(9));
    p.rule.fromDueDate = q.value(10).toInt() != 0;
    p.rule.keepDueOnFail = q.value(11).toInt() != 0;
    p.flagged = q.value(12).toInt() != 0;
    p.meterName = p.device == 0 ? q.value(18).toString() : q.value(13).toString();
    p.meterUnit = q.value(14).toString();
    return p;
}

QDate dateOf(const QVariant &v)
{
    const QDateTime d = v.toDateTime();
    return DayScale::hasDate(d) ? d.date() : QDate();
}

std::optional<double> numberOf(const QVariant &v)
{
    if (!v.isValid() || v.isNull())
        return std::nullopt;
    return v.toDouble();
}

void bindDate(SqlQuery &q, const QString &name, const QDate &date)
{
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

} // namespace PlanRows

using namespace PlanRows;

PlanBatch::PlanBatch(Database &db) : m_db(db), m_readingInsert(db)
{
    m_readingInsert.setSql(QStringLiteral("insert into meterreadings(meterid,readingdate,reading,replaced,recordedby) "
                                          "values(:pmeterid,:preadingdate,:preading,:preplaced,:precordedby)"));
}

void PlanBatch::load(const QList<qint64> &devices)
{
    const QString k = QStringLiteral("pk");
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

        q.setSql(QStringLiteral("select r.meterid,r.readingdate,r.reading,r.replaced from meterreadings r "
                                "join servicemeters m on m.id=r.meterid where m.devicenumber in ")
                 + in + QStringLiteral(" order by r.meterid,r.readingdate,r.id"));
        bindKeys(q, k, chunk);
        for (q.open(); !q.eof(); q.next()) {
            auto meter = m_meters.find(q.value(0).toLongLong());
            if (meter != m_meters.end())
                meter->readings.append({dateOf(q.value(1)), q.value(2).toDouble(), q.value(3).toInt() != 0});
        }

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
    for (qint64 d : devices)
        if (m_devices.contains(d))
            m_order.append(d);
}

void PlanBatch::addReading(const ReadingEntry &entry)
{
    auto device = m_devices.find(entry.device);
    if (device == m_devices.end())
        throw PlanRefusal{340, QString::number(entry.device)};
    const QString name = entry.meter.trimmed();
    if (name.isEmpty())
        throw PlanRefusal{PlanMessage::NoSuchMeter, QString()};
    if (!std::isfinite(entry.reading.value))
        throw PlanRefusal{PlanMessage::NumberInvalid, QString()};
    Meter *meter = nullptr;
    for (qint64 id : device->meters) {
        Meter &m = m_meters[id];
        if (m.record.name.compare(name, Qt::CaseInsensitive) == 0) {
            meter = &m;
            break;
        }
    }
    if (meter) {
        switch (checkReading(meter->readings, entry.reading)) {
        case ReadingProblem::None:
            break;
        case ReadingProblem::NoDate:
            throw PlanRefusal{PlanMessage::DateInvalid, QString()};
        case ReadingProblem::GoesBackwards:
            throw PlanRefusal{PlanMessage::ReadingGoesBackwards, QString::number(entry.reading.value)};
        }
    } else {
        if (!entry.reading.date.isValid())
            throw PlanRefusal{PlanMessage::DateInvalid, QString()};
        SqlQuery q(m_db);
        q.setSql(QStringLiteral("insert into servicemeters(devicenumber,metername,unit) "
                                "values(:pdevicenumber,:pmetername,:punit)"));
        q.bindInt64(QStringLiteral("pdevicenumber"), entry.device);
        q.bindText(QStringLiteral("pmetername"), name);
        q.bindText(QStringLiteral("punit"), entry.unit.trimmed());
        q.execute();
        const MeterRecord record{
            m_db.dialect().insertedKey(m_db, QStringLiteral("servicemeters"), QStringLiteral("id")), entry.device,
            name, entry.unit.trimmed()};
        meter = &*m_meters.insert(record.id, Meter{record, {}});
        device->meters.append(record.id);
    }
    SqlQuery &q = m_readingInsert;
    q.bindInt64(QStringLiteral("pmeterid"), meter->record.id);
    bindDate(q, QStringLiteral("preadingdate"), entry.reading.date);
    q.bindDouble(QStringLiteral("preading"), entry.reading.value);
    q.bindInt(QStringLiteral("preplaced"), entry.reading.replaced ? 1 : 0);
    q.bindText(QStringLiteral("precordedby"), entry.recordedBy);
    q.executeAgain();
    // Kept in the order the store reads them back: by date, a day's readings as stored.
    auto at = std::upper_bound(meter->readings.begin(), meter->readings.end(), entry.reading.date,
                               [](const QDate &date, const Reading &r) { return date < r.date; });
    meter->readings.insert(at, entry.reading);
}

QList<qint64> PlanBatch::writeNextDates()
{
    SqlQuery planUpdate(m_db);
    planUpdate.setSql(
        QStringLiteral("update serviceplans set nextdue=:pnextdue,nextduesource=:psource where id=:pid"));
    QList<QPair<qint64, QDateTime>> moved;
    for (qint64 number : m_order) {
        const Device &device = m_devices[number];
        if (device.plans.isEmpty())
            continue; // a device without plans keeps its date as it was set
        QHash<qint64, QList<Reading>> totals;
        QList<Due> dues;
        for (const StoredPlan &s : device.plans) {
            const PlanRecord &p = s.plan;
            if (p.meterId && !totals.contains(p.meterId))
                totals.insert(p.meterId, runningTotals(m_meters.value(p.meterId).readings));
            const Due due = dueOf(p.rule, totals.value(p.meterId));
            dues.append(due);
            const QString source = sourceWord(due.source);
            if (due.date == s.nextDue && source == s.nextDueSource)
                continue;
            bindDate(planUpdate, QStringLiteral("pnextdue"), due.date);
            planUpdate.bindText(QStringLiteral("psource"), source);
            planUpdate.bindInt64(QStringLiteral("pid"), p.id);
            planUpdate.executeAgain();
        }
        const QDate first = earliest(dues);
        const QDateTime nextdate = first.isValid() ? DayScale::wallClock(first) : DayScale::placeholder();
        if (device.nextdate != nextdate)
            moved.append({number, nextdate});
    }

    // The devices' dates by date, many devices to a statement: a bulk import moves thousands of
    // devices onto a few hundred days.
    QMap<QDateTime, QList<qint64>> byDate;
    for (const auto &[number, date] : moved)
        byDate[date].append(number);
    SqlQuery deviceUpdate(m_db);
    const QString w = QStringLiteral("pw");
    for (auto it = byDate.cbegin(); it != byDate.cend(); ++it) {
        for (qsizetype from = 0; from < it.value().size(); from += chunkSize) {
            const QList<qint64> chunk = it.value().mid(from, chunkSize);
            const QString sql = QStringLiteral("update devices set nextdate=:pnextdate where devicenumber in (")
                + keyList(w, chunk.size()) + u')';
            if (sql != deviceUpdate.sql())
                deviceUpdate.setSql(sql);
            deviceUpdate.bindDateTime(QStringLiteral("pnextdate"), it.key());
            bindKeys(deviceUpdate, w, chunk);
            deviceUpdate.executeAgain();
        }
    }
    QList<qint64> changed;
    for (const auto &m : moved)
        changed.append(m.first);
    return changed;
}
