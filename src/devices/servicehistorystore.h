#pragma once

#include <QDateTime>
#include <QHash>
#include <QList>
#include <QObject>
#include <QString>
#include <QVariantMap>

class Database;

// Texts of the service history and the due reminders in the message table.
namespace HistoryMessage {
enum : int {
    Tab = 330,
    Done = 331,
    Technician = 332,
    Note = 333,
    NextDate = 334,
    RecordedBy = 335,
    AddRecord = 336,
    DoneDateInvalid = 337,
    EventPrefix = 338,
    FindByNumber = 339,
    NoSuchDevice = 340,
    Overdue = 341,
    Week = 342,
    DevicesDue = 343,
    DigestSubject = 344,
};
}

// One done service of a device and the next date it set.
struct ServiceRecord
{
    qint64 id = 0;
    qint64 device = 0;
    QDateTime done;
    QString technician;
    QString note;
    QDateTime nextdate;
    QString recordedBy;
};

// Every statement on the table servicehistory. Records are added by rescheduling, by a card
// save that moves the next service date on, and by hand from the card. Failing statements
// throw DbError.
class ServiceHistoryStore : public QObject
{
    Q_OBJECT
public:
    explicit ServiceHistoryStore(Database &db, QObject *parent = nullptr);

    // The connection's store, made on first use and owned by the connection.
    static ServiceHistoryStore &of(Database &db);

    // The device's records, newest first.
    QList<ServiceRecord> history(qint64 device);
    // Every record of every device, each device's newest first (for exports).
    QHash<qint64, QList<ServiceRecord>> everything();
    // Stores the record (its id is ignored) and gives the new key.
    qint64 add(const ServiceRecord &record);
    // A service recorded by hand: the record, and when it names a next date, the device's next
    // service date moved to it, both in one transaction (inside the caller's when one is open).
    qint64 record(const ServiceRecord &record);

    // The device's records as rows keyed by the table's column names, newest first: the shape
    // a printed template's data takes.
    QList<QVariantMap> historyRows(qint64 device);

    // Whether a move of the next service date from `before` to `after` counts as a done
    // service: both are real dates and the new one lies later.
    static bool movesForward(const QDateTime &before, const QDateTime &after);

signals:
    void historyChanged(qint64 device);

private:
    Database &m_db;
};
