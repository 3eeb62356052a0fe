/*
 * Keeps service plans, their checklists and meter readings in the database, and keeps each
 * device's `nextdate` equal to the earliest due date of its plans. The reading methods build
 * records from queries, and `states` joins each plan's rule with its meter's running totals to get
 * a due date and status. Every public write opens a Transaction, refuses bad requests by throwing
 * PlanRefusal, calls `recompute` for the devices it touched and commits. Only after the commit
 * does it emit `plansChanged` and announce the moved devices through DeviceStore.
 * `followDeviceChanges` listens to those announcements, using `m_announcing` to skip its own, and
 * puts plan dates back or clears the rows of deleted devices.
 */
#include "plans/planstore.h"

#include "base/lexicon.h"
#include "db/database.h"
#include "db/dayscale.h"
#include "db/dberror.h"
#include "db/dialect.h"
#include "db/sqlquery.h"
#include "devices/devicestore.h"
#include "devices/duelist.h"
#include "devices/servicehistorystore.h"
#include "plans/planbatch.h"

#include <algorithm>
#include <cmath>

using namespace PlanSchedule;
using namespace PlanRows;

namespace {
// A word's index is used as the ChecklistItem::Kind value in both directions: `kindFromWord` casts
// the index and `addPlan` indexes by `c.kind`.
const char *const kindWords[] = {"check", "number", "text"};
// Indexed by a result's `outcome`. `recordService` uses index 1 for any item that `failed` judges
// failed.
const char *const outcomeWords[] = {"pass", "fail", "value", "note"};

// Matches the stored word exactly, case included. An unknown or empty word becomes a Check item
// rather than failing the load.
ChecklistItem::Kind kindFromWord(const QString &word)
{
    // The bound of 3 is the number of entries in `kindWords`.
    for (int i = 0; i < 3; ++i)
        if (word == QLatin1String(kindWords[i]))
            return ChecklistItem::Kind(i);
    return ChecklistItem::Check;
}

} // namespace

// Looks up the message in the lexicon and appends the detail after one space only when there is
// one; {NoSuchMeter, "hours"} gives the meter message followed by " hours".
QString PlanRefusal::text(const Lexicon &lexicon) const
{
    return detail.isEmpty() ? lexicon(message) : lexicon(message) + u' ' + detail;
}

PlanStore::PlanStore(Database &db, QObject *parent) : QObject(parent), m_db(db)
{
    // Whenever the device store announces changed devices, the plans get the chance to restore
    // `nextdate` or to clear the rows of a deleted device.
    connect(&DeviceStore::of(db), &DeviceStore::devicesChanged, this,
            [this](const QList<qint64> &devices) { followDeviceChanges(devices); });
}

PlanStore &PlanStore::of(Database &db)
{
    return db.single<PlanStore>();
}

bool PlanStore::deviceExists(qint64 device)
{
    SqlQuery q(m_db);
    q.setSql(QStringLiteral("select devicenumber from devices where devicenumber=:pdevicenumber"));
    q.bindInt64(QStringLiteral("pdevicenumber"), device);
    q.open();
    // The device exists when the query returns at least one row.
    return !q.eof();
}

QList<MeterRecord> PlanStore::meters(qint64 device)
{
    SqlQuery q(m_db);
    // Ordered by id, so meters come in creation order and `meterNamed` takes the oldest when names
    // collide.
    q.setSql(QStringLiteral("select id,metername,unit from servicemeters where devicenumber=:pdevicenumber order by id"));
    q.bindInt64(QStringLiteral("pdevicenumber"), device);
    q.open();
    QList<MeterRecord> list;
    for (; !q.eof(); q.next())
        list.append({q.value(0).toLongLong(), device, q.value(1).toString(), q.value(2).toString()});
    return list;
}

// Trims only the requested name and compares it without regard to case against the stored names;
// the first match in id order wins, and no match gives nullopt.
std::optional<MeterRecord> PlanStore::meterNamed(qint64 device, const QString &name)
{
    for (const MeterRecord &m : meters(device))
        if (m.name.compare(name.trimmed(), Qt::CaseInsensitive) == 0)
            return m;
    return std::nullopt;
}

QList<Reading> PlanStore::readings(qint64 meterId)
{
    SqlQuery q(m_db);
    // Ordered by date, then by id, so readings on the same day keep the order in which they were
    // entered.
    q.setSql(QStringLiteral("select readingdate,reading,replaced from meterreadings where meterid=:pmeterid "
                            "order by readingdate,id"));
    q.bindInt64(QStringLiteral("pmeterid"), meterId);
    q.open();
    QList<Reading> list;
    for (; !q.eof(); q.next())
        list.append({dateOf(q.value(0)), q.value(1).toDouble(), q.value(2).toInt() != 0});
    return list;
}

QList<PlanRecord> PlanStore::plans(qint64 device)
{
    SqlQuery q(m_db);
    // A left join, so a plan without a meter still comes back, with empty meter columns.
    q.setSql(QStringLiteral("select ") + planColumns()
             + QStringLiteral(" from serviceplans p left join servicemeters m on m.id=p.meterid "
                              "where p.devicenumber=:pdevicenumber order by p.id"));
    q.bindInt64(QStringLiteral("pdevicenumber"), device);
    q.open();
    QList<PlanRecord> list;
    for (; !q.eof(); q.next())
        list.append(planFromRow(q));
    // Prepared once and rebound for each plan; `close` before the next bind lets the same query
    // run again.
    SqlQuery items(m_db);
    items.setSql(QStringLiteral("select itemkind,caption,minvalue,maxvalue from checklistitems where planid=:pplanid "
                                "order by itemno,id"));
    for (PlanRecord &p : list) {
        items.bindInt64(QStringLiteral("pplanid"), p.id);
        items.open();
        for (; !items.eof(); items.next())
            p.checklist.append({kindFromWord(items.value(0).toString()), items.value(1).toString(),
                                numberOf(items.value(2)), numberOf(items.value(3))});
        items.close();
    }
    return list;
}

// `today` only feeds `statusOn`; `recomputeOne` passes an invalid date because it needs only the
// due dates.
QList<PlanState> PlanStore::states(qint64 device, QDate today)
{
    QList<PlanState> result;
    // Running totals cached per meter id, so plans that share a meter read its readings only once.
    QHash<qint64, QList<Reading>> totals;
    for (const PlanRecord &p : plans(device)) {
        // Meter id 0 is never loaded, so a plan without a meter gets the empty list from `value`
        // below.
        if (p.meterId && !totals.contains(p.meterId))
            totals.insert(p.meterId, runningTotals(readings(p.meterId)));
        const QList<Reading> t = totals.value(p.meterId);
        PlanState s{p, dueOf(p.rule, t), Status::Unknown, std::nullopt};
        s.status = statusOn(s.due, today);
        // `meterTotal` stays empty when the meter has no readings or the plan has none.
        if (!t.isEmpty())
            s.meterTotal = t.back().value;
        result.append(s);
    }
    return result;
}

QList<qint64> PlanStore::devicesWithPlans()
{
    SqlQuery q(m_db);
    // Device number 0 holds the templates, so it is excluded here.
    q.setSql(QStringLiteral("select distinct devicenumber from serviceplans where devicenumber<>0 "
                            "order by devicenumber"));
    q.setForwardOnly(true);
    q.open();
    QList<qint64> list;
    for (; !q.eof(); q.next())
        list.append(q.value(0).toLongLong());
    return list;
}

QList<PlanRecord> PlanStore::templates()
{
    // Templates are the plans stored under device number 0, sorted by name in locale order.
    QList<PlanRecord> list = plans(0);
    std::sort(list.begin(), list.end(), [](const PlanRecord &a, const PlanRecord &b) {
        return QString::localeAwareCompare(a.name, b.name) < 0;
    });
    return list;
}

// Takes the first template in `templates` order whose name matches the trimmed request without
// regard to case. The copy gets no id, no meter link, no flag and no last service, so it counts as
// never done; `meterName` is kept from the template. No match throws NoSuchTemplate with the name
// as it was given.
PlanRecord PlanStore::planFromTemplate(qint64 device, const QString &templateName)
{
    for (const PlanRecord &t : templates()) {
        if (t.name.compare(templateName.trimmed(), Qt::CaseInsensitive) != 0)
            continue;
        PlanRecord plan = t;
        plan.id = 0;
        plan.device = device;
        plan.meterId = 0;
        plan.flagged = false;
        plan.rule.lastDone = QDate();
        plan.rule.lastReading.reset();
        return plan;
    }
    throw PlanRefusal{PlanMessage::NoSuchTemplate, templateName};
}

qint64 PlanStore::addPlan(const PlanRecord &plan)
{
    // The device, name and interval checks all run before the Transaction is opened.
    if (!deviceExists(plan.device))
        throw PlanRefusal{340, QString::number(plan.device)};
    const QString name = plan.name.trimmed();
    if (name.isEmpty())
        throw PlanRefusal{PlanMessage::NoSuchPlan, QString()};
    // A plan needs a calendar interval or a positive meter interval; `!(x > 0)` also refuses a NaN
    // interval.
    if (!plan.rule.every.isSet() && !(plan.rule.everyUnits > 0))
        throw PlanRefusal{PlanMessage::PlanNeedsInterval, QString()};
    // Opened before the duplicate-name check, so the check and the inserts share one transaction;
    // any throw from here on leaves without commit.
    Transaction transaction(m_db);
    for (const PlanRecord &existing : plans(plan.device))
        if (existing.name.compare(name, Qt::CaseInsensitive) == 0)
            throw PlanRefusal{PlanMessage::PlanExists, name};
    qint64 meterId = 0;
    std::optional<double> lastReading = plan.rule.lastReading;
    // The meter part needs a meter that already exists; unlike `addReading`, this never creates
    // one.
    if (plan.rule.everyUnits > 0) {
        const std::optional<MeterRecord> meter = meterNamed(plan.device, plan.meterName);
        if (!meter)
            throw PlanRefusal{PlanMessage::NoSuchMeter, plan.meterName};
        meterId = meter->id;
        const QList<Reading> totals = runningTotals(readings(meterId));
        // With no starting reading given, the plan counts its meter interval from the meter's
        // latest running total rather than from zero.
        if (!lastReading && !totals.isEmpty())
            lastReading = totals.back().value; // counts from now on
    }
    SqlQuery q(m_db);
    q.setSql(QStringLiteral(
        "insert into serviceplans(devicenumber,planname,everycount,everyunit,meterid,everyunits,leaddays,leadunits,"
        "lastdone,lastreading,fromduedate,keepdueonfail,flagged) values(:pdevicenumber,:pplanname,:peverycount,"
        ":peveryunit,:pmeterid,:peveryunits,:pleaddays,:pleadunits,:plastdone,:plastreading,:pfromduedate,"
        ":pkeepdueonfail,0)"));
    q.bindInt64(QStringLiteral("pdevicenumber"), plan.device);
    q.bindText(QStringLiteral("pplanname"), name);
    // Without a calendar interval, the count is stored as 0 and the unit as an empty string.
    // Otherwise the unit is stored as the single character of its enum value.
    q.bindInt(QStringLiteral("peverycount"), plan.rule.every.isSet() ? plan.rule.every.count : 0);
    q.bindText(QStringLiteral("peveryunit"),
               plan.rule.every.isSet() ? QString(QLatin1Char(char(plan.rule.every.unit))) : QString());
    q.bindInt64(QStringLiteral("pmeterid"), meterId);
    // `meterId` is set only when `everyUnits > 0`, so a plan without a meter part stores 0 here.
    q.bindDouble(QStringLiteral("peveryunits"), meterId ? plan.rule.everyUnits : 0.0);
    // Negative lead values are stored as 0. A new plan always starts unflagged (the literal 0 in
    // the insert).
    q.bindInt(QStringLiteral("pleaddays"), std::max(plan.rule.leadDays, 0));
    q.bindDouble(QStringLiteral("pleadunits"), std::max(plan.rule.leadUnits, 0.0));
    bindDate(q, QStringLiteral("plastdone"), plan.rule.lastDone);
    bindNumber(q, QStringLiteral("plastreading"), lastReading);
    q.bindInt(QStringLiteral("pfromduedate"), plan.rule.fromDueDate ? 1 : 0);
    q.bindInt(QStringLiteral("pkeepdueonfail"), plan.rule.keepDueOnFail ? 1 : 0);
    q.execute();
    const qint64 id = m_db.dialect().insertedKey(m_db, QStringLiteral("serviceplans"), QStringLiteral("id"));
    SqlQuery item(m_db);
    item.setSql(QStringLiteral("insert into checklistitems(planid,itemno,itemkind,caption,minvalue,maxvalue) "
                               "values(:pplanid,:pitemno,:pitemkind,:pcaption,:pminvalue,:pmaxvalue)"));
    // Items are numbered from 1 in list order; `plans` reads them back ordered by `itemno`, so the
    // order survives the round trip.
    for (qsizetype i = 0; i < plan.checklist.size(); ++i) {
        const ChecklistItem &c = plan.checklist.at(i);
        item.bindInt64(QStringLiteral("pplanid"), id);
        item.bindInt(QStringLiteral("pitemno"), int(i + 1));
        item.bindText(QStringLiteral("pitemkind"), QString::fromLatin1(kindWords[c.kind]));
        item.bindText(QStringLiteral("pcaption"), c.caption);
        bindNumber(item, QStringLiteral("pminvalue"), c.minimum);
        bindNumber(item, QStringLiteral("pmaxvalue"), c.maximum);
        item.executeAgain();
    }
    // Runs inside the transaction, so the new `nextdate` is committed together with the plan.
    const QList<qint64> changed = recompute({plan.device});
    transaction.commit();
    // Signals go out only after the commit, so listeners read committed rows.
    emit plansChanged(plan.device);
    announce(changed);
    return id;
}

// Deletes the checklist items before the plan row. An id that matches nothing deletes nothing, but
// the device is still recomputed.
void PlanStore::removePlan(qint64 device, qint64 planId)
{
    Transaction transaction(m_db);
    SqlQuery q(m_db);
    q.setSql(QStringLiteral("delete from checklistitems where planid=:pplanid"));
    q.bindInt64(QStringLiteral("pplanid"), planId);
    q.execute();
    // The plan row is deleted only when it belongs to the given device.
    q.setSql(QStringLiteral("delete from serviceplans where id=:pplanid and devicenumber=:pdevicenumber"));
    q.bindInt64(QStringLiteral("pplanid"), planId);
    q.bindInt64(QStringLiteral("pdevicenumber"), device);
    q.execute();
    const QList<qint64> changed = recompute({device});
    transaction.commit();
    emit plansChanged(device);
    announce(changed);
}

// Inserts without any checks and returns the new row's key; callers validate first and supply the
// transaction.
qint64 PlanStore::insertReading(qint64 meterId, const Reading &reading, const QString &recordedBy)
{
    SqlQuery q(m_db);
    q.setSql(QStringLiteral("insert into meterreadings(meterid,readingdate,reading,replaced,recordedby) "
                            "values(:pmeterid,:preadingdate,:preading,:preplaced,:precordedby)"));
    q.bindInt64(QStringLiteral("pmeterid"), meterId);
    bindDate(q, QStringLiteral("preadingdate"), reading.date);
    q.bindDouble(QStringLiteral("preading"), reading.value);
    q.bindInt(QStringLiteral("preplaced"), reading.replaced ? 1 : 0);
    q.bindText(QStringLiteral("precordedby"), recordedBy);
    q.execute();
    return m_db.dialect().insertedKey(m_db, QStringLiteral("meterreadings"), QStringLiteral("id"));
}

// Checks the device, the meter name and that the value is finite, in that order. A known meter has
// the reading checked against its existing readings; an unknown name creates the meter, taking
// `entry.unit`, and needs a valid date. For an existing meter, `entry.unit` is ignored.
void PlanStore::checkAndInsertReading(const ReadingEntry &entry)
{
    if (!deviceExists(entry.device))
        throw PlanRefusal{340, QString::number(entry.device)};
    const QString name = entry.meter.trimmed();
    if (name.isEmpty())
        throw PlanRefusal{PlanMessage::NoSuchMeter, QString()};
    // `isfinite` refuses NaN as well as both infinities.
    if (!std::isfinite(entry.reading.value))
        throw PlanRefusal{PlanMessage::NumberInvalid, QString()};
    std::optional<MeterRecord> meter = meterNamed(entry.device, name);
    if (meter) {
        refuseUnfitReading(readings(meter->id), entry.reading);
    } else {
        if (!entry.reading.date.isValid())
            throw PlanRefusal{PlanMessage::DateInvalid, QString()};
        meter = insertMeter(m_db, entry.device, name, entry.unit);
    }
    insertReading(meter->id, entry.reading, entry.recordedBy);
}

void PlanStore::addReading(const ReadingEntry &entry)
{
    Transaction transaction(m_db);
    // Runs inside this transaction, so a refusal also undoes a meter the reading would have
    // created.
    checkAndInsertReading(entry);
    const QList<qint64> changed = recompute({entry.device});
    transaction.commit();
    emit plansChanged(entry.device);
    announce(changed);
}

// Returns the number of entries once all are kept. On a refusal, writes the 0-based index of the
// failing entry to `failedAt` and rethrows without commit; on success, `failedAt` is left
// untouched.
int PlanStore::importReadings(const QList<ReadingEntry> &entries, int *failedAt)
{
    Transaction transaction(m_db);
    QList<qint64> devices;
    QSet<qint64> seen;
    // Distinct devices, in order of first appearance, so the batch loads each one only once.
    for (const ReadingEntry &e : entries)
        if (!seen.contains(e.device)) {
            seen.insert(e.device);
            devices.append(e.device);
        }
    PlanBatch batch(m_db);
    batch.load(devices);
    for (qsizetype i = 0; i < entries.size(); ++i) {
        try {
            batch.addReading(entries.at(i));
        } catch (const PlanRefusal &) {
            if (failedAt)
                *failedAt = int(i);
            throw;
        }
    }
    // Next dates are written once, after all readings, rather than once per reading.
    const QList<qint64> changed = batch.writeNextDates();
    transaction.commit();
    // Every device touched is told about its plans, but only devices whose `nextdate` moved are
    // announced.
    for (qint64 d : devices)
        emit plansChanged(d);
    announce(changed);
    return int(entries.size());
}

// Plans are looked up by name after trimming and without regard to case, in the order the request
// lists them. Unknown names, an empty list and an invalid date are all refused before anything is
// written.
qint64 PlanStore::recordService(const ServiceEntry &entry)
{
    if (!deviceExists(entry.device))
        throw PlanRefusal{340, QString::number(entry.device)};
    if (!entry.date.isValid())
        throw PlanRefusal{PlanMessage::DateInvalid, QString()};
    Transaction transaction(m_db);
    const QList<PlanRecord> all = plans(entry.device);
    QList<PlanRecord> chosen;
    for (const QString &name : entry.plans) {
        const auto found = std::find_if(all.begin(), all.end(), [&](const PlanRecord &p) {
            return p.name.compare(name.trimmed(), Qt::CaseInsensitive) == 0;
        });
        if (found == all.end())
            throw PlanRefusal{PlanMessage::NoSuchPlan, name};
        chosen.append(*found);
    }
    if (chosen.isEmpty())
        throw PlanRefusal{PlanMessage::NoSuchPlan, QString()};

    // The reading belongs to the chosen plans' meter, else to the device's only meter.
    qint64 meterId = 0;
    // Every metered plan chosen must be on the same meter. For example, plans on meters 7 and 9
    // together are refused with NoSuchMeter.
    for (const PlanRecord &p : chosen)
        if (p.meterId) {
            if (meterId && meterId != p.meterId)
                throw PlanRefusal{PlanMessage::NoSuchMeter, QString()};
            meterId = p.meterId;
        }
    std::optional<double> readingTotal;
    const QList<MeterRecord> deviceMeters = meters(entry.device);
    // A reading with no metered plan chosen goes to the device's meter only if the device has
    // exactly one; with none or several, it is refused.
    if (entry.reading && !meterId && deviceMeters.size() == 1)
        meterId = deviceMeters.front().id;
    if (entry.reading && !meterId)
        throw PlanRefusal{PlanMessage::NoSuchMeter, QString()};

    // Totals are taken before the new reading goes in, so each plan's current due date reflects
    // its state before this service.
    QHash<qint64, QList<Reading>> before;
    for (const PlanRecord &p : chosen)
        if (p.meterId && !before.contains(p.meterId))
            before.insert(p.meterId, runningTotals(readings(p.meterId)));
    if (entry.reading) {
        QString meterName;
        for (const MeterRecord &m : deviceMeters)
            if (m.id == meterId)
                meterName = m.name;
        // The reading goes through the same checks as `addReading` and may be refused here, which
        // rolls everything back.
        checkAndInsertReading({entry.device, meterName, {entry.date, *entry.reading, false}, QString(), entry.recordedBy});
        // The running total on the service day, replacements carried.
        for (const Reading &r : runningTotals(readings(meterId)))
            if (r.date <= entry.date)
                readingTotal = r.value;
    }

    // Prepared once and rebound for each chosen plan.
    SqlQuery update(m_db);
    update.setSql(QStringLiteral("update serviceplans set lastdone=:plastdone,lastreading=:plastreading,"
                                 "flagged=:pflagged where id=:pid"));
    struct Done
    {
        const PlanRecord *plan;
        bool failed;
    };
    QList<Done> done;
    for (const PlanRecord &p : chosen) {
        const QList<ChecklistResult> results = entry.results.value(p.name);
        bool anyFailed = false;
        // Compares only as many results as there are both items and results. Missing results count
        // as not failed, and extra results are ignored.
        for (qsizetype i = 0; i < p.checklist.size() && i < results.size(); ++i)
            anyFailed = anyFailed || failed(p.checklist.at(i), results.at(i));
        const QList<Reading> totals = before.value(p.meterId);
        // Plans on the serviced meter take the day's total. Another metered plan falls back to its
        // latest total before the service, and a plan without a meter gets none.
        std::optional<double> reading = p.meterId == meterId ? readingTotal : std::nullopt;
        if (!reading && p.meterId && !totals.isEmpty())
            reading = totals.back().value; // not read on the day: the latest reading stands
        const Advance a = afterService(p.rule, dueOf(p.rule, totals), entry.date, reading, anyFailed);
        bindDate(update, QStringLiteral("plastdone"), a.lastDone);
        bindNumber(update, QStringLiteral("plastreading"), a.lastReading);
        // The flag reflects only this service, so a clean service clears an earlier failure.
        update.bindInt(QStringLiteral("pflagged"), anyFailed ? 1 : 0);
        update.bindInt64(QStringLiteral("pid"), p.id);
        update.executeAgain();
        // Pointers into `chosen` stay valid because the list is not modified after this loop.
        done.append({&p, anyFailed});
    }
    // Recomputed before `nextdate` is read, so the history entry records the date after this
    // service.
    QList<qint64> changed = recompute({entry.device});

    SqlQuery next(m_db);
    next.setSql(QStringLiteral("select nextdate from devices where devicenumber=:pdevicenumber"));
    next.bindInt64(QStringLiteral("pdevicenumber"), entry.device);
    next.open();
    const QDateTime nextdate = next.value(0).toDateTime();
    next.close();
    QStringList names;
    for (const PlanRecord &p : chosen)
        names << p.name;
    // The plan names joined by ", ", followed by ": " and the note when the note is not blank;
    // e.g. "Oil, Filter: leaked".
    const QString note = entry.note.trimmed().isEmpty() ? names.join(QStringLiteral(", "))
                                                        : names.join(QStringLiteral(", ")) + QStringLiteral(": ")
                                                              + entry.note.trimmed();
    // Added before the commit, under the open transaction.
    const qint64 historyId = ServiceHistoryStore::of(m_db).add(
        {0, entry.device, DayScale::wallClock(entry.date), entry.technician, note, nextdate, entry.recordedBy});

    SqlQuery link(m_db);
    link.setSql(QStringLiteral("insert into serviceplanrecords(historyid,planid,planname,reading,failed) "
                               "values(:phistoryid,:pplanid,:pplanname,:preading,:pfailed)"));
    SqlQuery result(m_db);
    result.setSql(QStringLiteral(
        "insert into checklistresults(historyid,planid,itemno,caption,outcome,numbervalue,textvalue) "
        "values(:phistoryid,:pplanid,:pitemno,:pcaption,:poutcome,:pnumbervalue,:ptextvalue)"));
    for (const Done &d : done) {
        link.bindInt64(QStringLiteral("phistoryid"), historyId);
        link.bindInt64(QStringLiteral("pplanid"), d.plan->id);
        link.bindText(QStringLiteral("pplanname"), d.plan->name);
        // Stores the reading as the meter showed it, not the running total, and only for plans on
        // the serviced meter.
        bindNumber(link, QStringLiteral("preading"), d.plan->meterId == meterId ? entry.reading : std::nullopt);
        link.bindInt(QStringLiteral("pfailed"), d.failed ? 1 : 0);
        link.executeAgain();
        const QList<ChecklistResult> results = entry.results.value(d.plan->name);
        for (qsizetype i = 0; i < d.plan->checklist.size() && i < results.size(); ++i) {
            const ChecklistResult &r = results.at(i);
            result.bindInt64(QStringLiteral("phistoryid"), historyId);
            result.bindInt64(QStringLiteral("pplanid"), d.plan->id);
            result.bindInt(QStringLiteral("pitemno"), int(i + 1));
            result.bindText(QStringLiteral("pcaption"), d.plan->checklist.at(i).caption);
            result.bindText(QStringLiteral("poutcome"),
                            QString::fromLatin1(outcomeWords[failed(d.plan->checklist.at(i), r) ? 1 : r.outcome]));
            bindNumber(result, QStringLiteral("pnumbervalue"), r.number);
            result.bindText(QStringLiteral("ptextvalue"), r.text);
            result.executeAgain();
        }
    }
    transaction.commit();
    emit plansChanged(entry.device);
    // The device is announced even when its date did not move, because its history changed.
    if (!changed.contains(entry.device))
        changed.append(entry.device); // the history grew
    announce(changed);
    return historyId;
}

// Removes the plans, checklists, meters and readings of one device, but not its history or its
// device row. Child rows go first because their subqueries select through the parent rows, which
// must still exist.
void PlanStore::removeDeviceRows(qint64 device)
{
    static const char *const statements[] = {
        "delete from checklistitems where planid in (select id from serviceplans where devicenumber=:pdevicenumber)",
        "delete from serviceplans where devicenumber=:pdevicenumber",
        "delete from meterreadings where meterid in (select id from servicemeters where devicenumber=:pdevicenumber)",
        "delete from servicemeters where devicenumber=:pdevicenumber",
    };
    SqlQuery q(m_db);
    for (const char *statement : statements) {
        q.setSql(QString::fromLatin1(statement));
        q.bindInt64(QStringLiteral("pdevicenumber"), device);
        q.execute();
    }
}

// Writes each plan's due date and source, then sets the device's `nextdate` to the earliest of
// them, or to the placeholder when no plan has a date. `changed` turns true only when the device
// row was actually written. Returns that earliest date, or an invalid date for a device without
// plans.
QDate PlanStore::recomputeOne(qint64 device, bool *changed)
{
    *changed = false;
    const QList<PlanState> all = states(device, QDate());
    if (all.isEmpty())
        return QDate(); // a device without plans keeps its date as it was set
    SqlQuery update(m_db);
    update.setSql(QStringLiteral("update serviceplans set nextdue=:pnextdue,nextduesource=:psource where id=:pid"));
    QList<Due> dues;
    for (const PlanState &s : all) {
        bindDate(update, QStringLiteral("pnextdue"), s.due.date);
        update.bindText(QStringLiteral("psource"), sourceWord(s.due.source));
        update.bindInt64(QStringLiteral("pid"), s.plan.id);
        update.executeAgain();
        dues.append(s.due);
    }
    const QDate first = earliest(dues);
    const QDateTime nextdate = first.isValid() ? DayScale::wallClock(first) : DayScale::placeholder();
    SqlQuery current(m_db);
    current.setSql(QStringLiteral("select nextdate from devices where devicenumber=:pdevicenumber"));
    current.bindInt64(QStringLiteral("pdevicenumber"), device);
    current.open();
    // A missing device row or an unchanged date writes nothing; skipping the equal write means no
    // announcement and no loop through `followDeviceChanges`.
    if (current.eof() || current.value(0).toDateTime() == nextdate)
        return first;
    current.close();
    SqlQuery q(m_db);
    q.setSql(QStringLiteral("update devices set nextdate=:pnextdate where devicenumber=:pdevicenumber"));
    q.bindDateTime(QStringLiteral("pnextdate"), nextdate);
    q.bindInt64(QStringLiteral("pdevicenumber"), device);
    q.execute();
    *changed = true;
    return first;
}

// Two or more devices go through PlanBatch in one load; zero or one device goes through
// `recomputeOne`, and an empty list returns an empty list.
QList<qint64> PlanStore::recompute(const QList<qint64> &devices)
{
    if (devices.size() > 1) {
        PlanBatch batch(m_db);
        batch.load(devices);
        return batch.writeNextDates();
    }
    QList<qint64> changed;
    for (qint64 device : devices) {
        bool moved = false;
        recomputeOne(device, &moved);
        if (moved)
            changed.append(device);
    }
    return changed;
}

// Sets `m_announcing` for the call, so that if the announcement comes back to
// `followDeviceChanges`, this store ignores it.
void PlanStore::announce(const QList<qint64> &devices)
{
    if (devices.isEmpty())
        return;
    m_announcing = true;
    DeviceStore::of(m_db).announceChanged(devices);
    m_announcing = false;
}

// For each announced device, counts its plans, meters and device rows. A device whose row is gone
// but whose plan or meter rows remain has those rows removed; a device that still has plans is
// recomputed. A device with only meters is left alone.
void PlanStore::followDeviceChanges(const QList<qint64> &devices)
{
    if (m_announcing || devices.isEmpty())
        return;
    try {
        QList<qint64> withPlans, gone;
        SqlQuery q(m_db);
        // Each subquery has its own parameter name, and all three are bound to the same device.
        q.setSql(QStringLiteral(
            "select (select count(*) from serviceplans where devicenumber=:pdevicenumber),"
            "(select count(*) from servicemeters where devicenumber=:pdevicenumber2),"
            "(select count(*) from devices where devicenumber=:pdevicenumber3)"));
        for (qint64 device : devices) {
            q.bindInt64(QStringLiteral("pdevicenumber"), device);
            q.bindInt64(QStringLiteral("pdevicenumber2"), device);
            q.bindInt64(QStringLiteral("pdevicenumber3"), device);
            q.open();
            // For example, 2 plans, 0 meters and no device row mean gone; 2 plans with the device
            // row present mean recompute.
            if (q.value(2).toInt() == 0 && q.value(0).toInt() + q.value(1).toInt() > 0)
                gone.append(device); // deleted: a later device given its number starts clean
            else if (q.value(0).toInt() > 0)
                withPlans.append(device);
            q.close();
        }
        if (withPlans.isEmpty() && gone.isEmpty())
            return;
        QList<qint64> changed;
        const auto work = [&] {
            for (qint64 device : gone)
                removeDeviceRows(device);
            changed = recompute(withPlans);
        };
        // Inside the caller's transaction, the work joins it and leaves the commit to the caller;
        // otherwise it runs in its own.
        if (m_db.inTransaction()) {
            work();
        } else {
            Transaction transaction(m_db);
            work();
            transaction.commit();
        }
        announce(changed);
    } catch (const DbError &e) {
        // A signal handler cannot pass the error on; the next change of the plans corrects it.
        qWarning("plans: next date not followed: %s", qPrintable(e.message()));
    }
}

// Picks the earliest valid due date, keeping the first such plan on ties. A meter-based due date
// whose meter has not yet reached it is labelled an estimate. The date shows day and month without
// leading zeros and a four-digit year, each followed by ". " except the year. Returns empty when
// no plan has a date.
QString PlanStore::dueSummary(const QList<PlanState> &states, const Lexicon &lexicon)
{
    const PlanState *first = nullptr;
    for (const PlanState &s : states)
        if (s.due.date.isValid() && (!first || s.due.date < first->due.date))
            first = &s;
    if (!first)
        return QString();
    const QString date = first->due.date.toString(QStringLiteral("d. M. yyyy"));
    if (first->due.source == Due::Meter && !first->due.meterReached)
        return first->plan.name + QStringLiteral(", ") + lexicon(PlanMessage::Estimate) + u' ' + date;
    return first->plan.name + QStringLiteral(", ") + date;
}

QString PlanStore::dueSummaryOf(qint64 device, QDate today, const Lexicon &lexicon)
{
    SqlQuery q(m_db);
    q.setSql(QStringLiteral("select count(*) from serviceplans where devicenumber=:pdevicenumber"));
    q.bindInt64(QStringLiteral("pdevicenumber"), device);
    q.open();
    // Device 0 holds the templates, so it never gets a summary.
    const bool planned = device != 0 && q.value(0).toInt() > 0;
    q.close();
    return planned ? dueSummary(states(device, today), lexicon) : QString();
}

// Runs one count query and one `states` load per device.
void PlanStore::nameDuePlans(QList<DueDevice> &devices, QDate today, const Lexicon &lexicon)
{
    for (DueDevice &d : devices)
        d.plan = dueSummaryOf(d.number, today, lexicon);
}
