#pragma once

#include "devices/devicecard.h"
#include "db/rowguard.h"

#include <QDateTime>
#include <QList>
#include <QObject>
#include <QStringList>
#include <QVariantList>
#include <functional>
#include <optional>

class Database;
class SettingsModel;
struct ListStatement;

// Every statement on the table devices, and the one place that announces a change to it.
// Windows, actions and headless commands call the store; views refresh from devicesChanged.
// Each connection has one store (`of`), so a change made through it reaches every view that
// works on that connection. Failing statements throw DbError with the engine's text; the
// callers decide what the person is told.
class DeviceStore : public QObject
{
    Q_OBJECT
public:
    explicit DeviceStore(Database &db, QObject *parent = nullptr);

    // The connection's store, made on first use and owned by the connection.
    static DeviceStore &of(Database &db);

    Database &database() const { return m_db; }

    // Fills a cleared card record from "select * from devices where devicenumber=:pdevicenumber".
    // False when the row does not exist.
    bool load(qint64 number, DeviceRecord &record);
    // Writes the fields the card changed since it was loaded, with the log line appended to
    // the log, but only where nobody else changed the same field meanwhile (see RowGuard):
    // their other changes stand. A conflict or a deleted row writes nothing and says so.
    // When the next service date moves on, a service record by `recordedBy` is written with it.
    // After a save the record remembers the row as saved, so it can be saved again.
    RowGuard::Result save(DeviceRecord &record, const QString &logLine, const QString &recordedBy = QString());

    // The values of one autocomplete box, or an empty list when its switch is off.
    QStringList autocomplete(const DeviceCard::AutocompleteList &list, const SettingsModel &settings);
    // Whether the device has at least one attachment.
    bool hasAttachments(qint64 number);
    // How many files are attached to the device.
    int attachmentCount(qint64 number);
    // The device's internal log; empty when the row does not exist.
    std::optional<QString> internalLog(qint64 number);

    // Inserts a new row with the placeholder in every date, tariff 0 and the creation log line;
    // gives its key.
    qint64 insertNew(const QDateTime &placeholder, const QString &logLine);

    // Which statement of a delete failed (the delete goes on with the next one).
    enum class DeletePart { Attachments, Device };
    // Deletes the device's attachments and the device in one transaction and reseeds the keys.
    // A failing delete is reported to `partFailed`. When the attachments' delete fails the
    // device's goes on; when the device's fails, everything is rolled back (the device keeps
    // its attachments). A failure of the transaction itself or of the reseed rolls everything
    // back and throws.
    void remove(qint64 number, const std::function<void(DeletePart, const QString &kind, const QString &text)> &partFailed);

    struct Schedule
    {
        QDateTime nextdate;
        int intervaldays = 0;
        QString technician;
    };
    // The next service date, interval and technician of a device; nothing when the row does not exist.
    std::optional<Schedule> schedule(qint64 number);
    void setNextDate(qint64 number, const QDateTime &nextdate);

    // Every field of each device, in the order of the numbers; missing devices are skipped.
    QList<QVariantList> rows(const QList<qint64> &numbers);

    // The field names of the table, asked without reading a row.
    QStringList fieldNames();
    // The field names a list statement gives, asked of the engine without reading any row.
    QStringList fieldsOf(const ListStatement &statement);

    // For changes made around the store (an attachment added, a statement typed on the SQL
    // page): the views refresh as after the store's own changes. Empty: any device.
    void announceChanged(const QList<qint64> &numbers = {});

signals:
    // Rows were inserted, changed or deleted; empty when it may be any row.
    void devicesChanged(const QList<qint64> &numbers);

protected:
    // The identity reseed after a delete, inside the delete's transaction.
    virtual void reseedAfterDelete();

private:
    Database &m_db;
};
