#pragma once

#include <QDate>
#include <QDateTime>
#include <QList>
#include <QMap>
#include <QString>
#include <optional>

class Database;
class Dialect;
class SettingsModel;
struct DueColours;

// One active device whose next service falls within the asked days (or is already past).
struct DueDevice
{
    qint64 number = 0;
    QString devicename, devicetype, serialnumber, owner, location, technician;
    qint64 ownerid = 0;
    QDateTime nextdate;
    int daysLeft = 0; // negative when overdue
    QString plan;     // the service plan due first and its date, empty for a device without plans
};

// The devices due for service, read without a window, for `kx due`, the calendar feed, the
// digest and the dashboard. Devices without a next date, inactive ones and those already
// decommissioned are left out.
namespace DueList {
// The default reach: the first colour threshold above 0 (7 with the shipped settings).
int defaultDays(const SettingsModel &settings);

// Devices whose next date is on or before today + days, soonest first; only the owner's when
// `ownerid` is given. Engine errors pass as DbError.
QList<DueDevice> read(Database &db, const QDate &today, int days, std::optional<qint64> ownerid = std::nullopt);

// The dashboard's counts: devices overdue (next date before today) and due in each of the
// `weeks` weeks starting today (week 0: today to today + 6).
struct WeekCounts
{
    int overdue = 0;
    QList<int> weeks;
};
WeekCounts countByWeek(const QList<DueDevice> &devices, const QDate &today, int weeks);
// The same counts read from the database as read() selects the devices: the engine counts the
// overdue ones, and only the devices due in the weeks are read, so a registry of many years
// costs one count instead of reading every overdue device.
WeekCounts countDue(Database &db, const QDate &today, int weeks);

// The dashboard's bars as the device list paints their devices: for bar 0 (the overdue
// devices) and bar 1 + n (week n) the number of devices of each list colour (0x00BBGGRR), for
// the same devices countDue counts. `now` is the moment the list colours by.
QList<QMap<quint32, int>> countDueByColour(Database &db, const QDateTime &now, int weeks, const DueColours &colours);

// The list statement of the devices due from `from` up to (not including) `until`; an invalid
// `from` means every overdue device with a date. Its devices are the ones countDue counts on
// `today` (default: `until` for the overdue ones, else `from`): no decommissioned one.
QString weekStatement(const Dialect &dialect, const QDate &from, const QDate &until, const QDate &today = QDate());

// Plain text: one line per device, "number  date  days  name  owner  location", and the plan
// due first where the device has plans.
QString toText(const QList<DueDevice> &devices);
// CSV with a header line, fields separated by ';' and quoted when they need it.
QString toCsv(const QList<DueDevice> &devices);
} // namespace DueList
