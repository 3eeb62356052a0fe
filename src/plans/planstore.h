#pragma once

#include "plans/planschedule.h"

#include <QDate>
#include <QHash>
#include <QList>
#include <QObject>
#include <QSet>
#include <QString>
#include <optional>

class Database;
class Lexicon;
struct DueDevice;

// Texts of service plans and meters in the message table.
namespace PlanMessage {
enum : int {
    Plans = 380,
    Meters = 381,
    Reading = 382,
    NoSuchPlan = 383,
    NoSuchMeter = 384,
    ReadingGoesBackwards = 385,
    Estimate = 386,
    PlanExists = 387,
    PlanNeedsInterval = 388,
    DateInvalid = 389,
    NumberInvalid = 390,
    Pass = 391,
    Fail = 392,
    DueSoon = 393,
    InOrder = 394,
    RecordService = 395,
    ItemFailed = 396,
    Unit = 397,
    MeterReplaced = 398,
    Plan = 399,
    ReallyRemovePlan = 400,
    NoSuchTemplate = 252,
};
}

// A request the plans refuse: a message of the table and the name or value it concerns.
struct PlanRefusal
{
    int message = 0;
    QString detail;
    QString text(const Lexicon &lexicon) const;
};

struct MeterRecord
{
    qint64 id = 0;
    qint64 device = 0;
    QString name;
    QString unit;
};

struct PlanRecord
{
    qint64 id = 0;
    qint64 device = 0;
    QString name;
    PlanSchedule::Plan rule;
    qint64 meterId = 0; // 0: no meter part
    QString meterName;
    QString meterUnit;
    QList<PlanSchedule::ChecklistItem> checklist;
    bool flagged = false; // the last service left a failed item
};

// A plan with where it stands today.
struct PlanState
{
    PlanRecord plan;
    PlanSchedule::Due due;
    PlanSchedule::Status status = PlanSchedule::Status::Unknown;
    std::optional<double> meterTotal; // the meter's latest running total
};

// One service done on a device, for one or more of its plans.
struct ServiceEntry
{
    qint64 device = 0;
    QStringList plans; // by name
    QDate date;
    QString technician;
    QString note;
    std::optional<double> reading; // on the plans' meter, as the meter shows it
    QHash<QString, QList<PlanSchedule::ChecklistResult>> results; // by plan name, in item order
    QString recordedBy;
};

// One meter reading as entered or imported.
struct ReadingEntry
{
    qint64 device = 0;
    QString meter;
    PlanSchedule::Reading reading;
    QString unit; // for a meter made by this reading
    QString recordedBy;
};

// Every statement on the plan tables. Each change runs in one transaction that also moves the
// device's next service date (`nextdate`) to the earliest due date of its plans, and is
// announced through the device store after the commit, so lists and cards follow. Requests
// that the rules refuse throw PlanRefusal and change nothing; engine failures throw DbError.
// A device with plans keeps its plans' date also when something else writes `nextdate` (a card
// save, rescheduling): the store follows the device store's announcements and puts it back.
class PlanStore : public QObject
{
    Q_OBJECT
public:
    explicit PlanStore(Database &db, QObject *parent = nullptr);
    static PlanStore &of(Database &db);

    bool deviceExists(qint64 device);
    QList<MeterRecord> meters(qint64 device);
    // A meter's readings as entered, oldest first.
    QList<PlanSchedule::Reading> readings(qint64 meterId);
    QList<PlanRecord> plans(qint64 device);
    // The device's plans with their due dates as of `today`.
    QList<PlanState> states(qint64 device, QDate today);
    // Every device with at least one plan.
    QList<qint64> devicesWithPlans();

    // Plan templates kept in the database ("kalibrace váhy", "roční revize elektro" to start
    // with), by name, with their checklists; `meterName` is the meter a copy's meter part goes on.
    QList<PlanRecord> templates();
    // A new plan for the device made from the template of this name (matched without regard to
    // case): its name, intervals, lead time, choices and checklist; never done yet.
    PlanRecord planFromTemplate(qint64 device, const QString &templateName);

    // Adds a plan; `plan.meterName` names an existing meter of the device for the meter part.
    qint64 addPlan(const PlanRecord &plan);
    void removePlan(qint64 device, qint64 planId);
    // Adds a reading, making the meter on its first reading.
    void addReading(const ReadingEntry &entry);
    // Adds many readings in one transaction, then moves the next dates of the devices they
    // touch. Stops at the first refused one (nothing is kept) and names its line in `failedAt`.
    int importReadings(const QList<ReadingEntry> &entries, int *failedAt = nullptr);
    // Records the service in the history with its checklist results and moves the plans on.
    qint64 recordService(const ServiceEntry &entry);

    // Moves the devices' next dates to their plans' earliest due date (inside the caller's
    // transaction); devices without plans are left as they are. Gives the devices changed.
    QList<qint64> recompute(const QList<qint64> &devices);

    // "olej 250 h, odhad 14. 3." : the plan that is due first and its date, for the list's
    // reminders; empty when the device has no plan with a date.
    static QString dueSummary(const QList<PlanState> &states, const Lexicon &lexicon);

    // dueSummary of one device; empty for a device without plans.
    QString dueSummaryOf(qint64 device, QDate today, const Lexicon &lexicon);

    // Names on each due device the plan that is due first (see dueSummary).
    void nameDuePlans(QList<DueDevice> &devices, QDate today, const Lexicon &lexicon);

signals:
    void plansChanged(qint64 device);

private:
    std::optional<MeterRecord> meterNamed(qint64 device, const QString &name);
    qint64 insertReading(qint64 meterId, const PlanSchedule::Reading &reading, const QString &recordedBy);
    void checkAndInsertReading(const ReadingEntry &entry);
    QDate recomputeOne(qint64 device, bool *changed);
    void announce(const QList<qint64> &devices);
    void followDeviceChanges(const QList<qint64> &devices);
    void removeDeviceRows(qint64 device);

    Database &m_db;
    bool m_announcing = false;
};
