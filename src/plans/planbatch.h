#pragma once

#include "db/sqlquery.h"
#include "plans/planstore.h"

#include <QDateTime>
#include <QHash>
#include <QList>

class Database;

// Reading and writing plan rows, shared by the store's one-device path and the batch below.
namespace PlanRows {
// The columns planFromRow reads, in its order; `p` is serviceplans, `m` its meter.
QString planColumns();
PlanRecord planFromRow(const SqlQuery &q);
QDate dateOf(const QVariant &v);
std::optional<double> numberOf(const QVariant &v);
void bindDate(SqlQuery &q, const QString &name, const QDate &date);
void bindNumber(SqlQuery &q, const QString &name, std::optional<double> value);
// The word stored in `nextduesource` for a due date's source.
QString sourceWord(PlanSchedule::Due::Source source);
// Throws the refusal a new reading gets among a meter's readings; nothing when it fits.
void refuseUnfitReading(const QList<PlanSchedule::Reading> &readings, const PlanSchedule::Reading &candidate);
// Makes a device's meter, named by its first reading.
MeterRecord insertMeter(Database &db, qint64 device, const QString &name, const QString &unit);
} // namespace PlanRows

// Many devices at once, for a bulk import of readings: their meters, readings, plans and next
// dates are read in a few set-based statements, the readings are checked and added in memory
// by the same rules as one at a time, and the plans' due dates and the devices' next dates are
// worked out in memory and written where they change. Runs inside the caller's transaction.
class PlanBatch
{
public:
    explicit PlanBatch(Database &db);

    // Reads everything the devices' readings and plans need.
    void load(const QList<qint64> &devices);
    // Checks a reading against what is loaded and added before it, and keeps it to be stored
    // (a meter is made on its first reading). Throws PlanRefusal as the store's addReading does.
    void addReading(const ReadingEntry &entry);
    // Stores the readings added, then writes the plans' due dates and the devices' next dates
    // that changed; gives the devices whose next date moved, in the order they were loaded.
    QList<qint64> writeNextDates();

private:
    void flushReadings();

    struct PendingReading
    {
        qint64 meterId;
        PlanSchedule::Reading reading;
        QString recordedBy;
    };
    struct Meter
    {
        MeterRecord record;
        QList<PlanSchedule::Reading> readings; // by date, then as stored
    };
    struct StoredPlan
    {
        PlanRecord plan;
        QDate nextDue;
        QString nextDueSource;
    };
    struct Device
    {
        QDateTime nextdate;
        QList<qint64> meters;
        QList<StoredPlan> plans;
    };

    Database &m_db;
    SqlQuery m_readingInsert;
    QList<PendingReading> m_pending; // checked, stored by writeNextDates
    QList<qint64> m_order;
    QHash<qint64, Device> m_devices;
    QHash<qint64, Meter> m_meters;
};
