#pragma once

#include <QDateTime>
#include <QList>
#include <QString>
#include <functional>

struct AppContext;
class DeviceStore;

// The list's actions on devices that finish without the card: insert a new device, delete one
// for good, move its next service on by one interval, and hand devices to the label program.
// The rules and the questions are here, the statements in the device store (the connection's
// own unless another is given); questions and errors go through the context's prompter, the
// label program through its shell.
class DeviceOperations
{
public:
    explicit DeviceOperations(AppContext &context);
    DeviceOperations(AppContext &context, DeviceStore &store);

    // The clock "now" is read from; the local time by default.
    void setClock(std::function<QDateTime()> clock) { m_clock = std::move(clock); }

    struct NewDevice
    {
        qint64 number = 0;  // the key the engine gave the row
        QString logLine;    // the "vytvořil:" line stored in its log
    };
    // novezarizenia: inserts a row with the placeholder in every date, tariff 0 and the creation
    // line; the card is then prepared with the result. Engine errors pass as DbError.
    NewDevice insertNewDevice();

    // odstranita: asks message 8 + 107; on Yes deletes the attachments and the device in one
    // transaction and reseeds. True when the question was answered Yes (the list is then
    // re-opened); false for a number below 1 or No.
    bool deleteDevice(qint64 number);

    // preskocittermina: proposes the next service date one interval on (message 58) and stores
    // it on Yes. True when the list should be re-read keeping its position.
    bool reschedule(qint64 number);
    // The date reschedule proposes for a row's next date and interval.
    static QDateTime rescheduledDate(const QDateTime &nextdate, int intervaldays, int defaultInterval,
                                     const QDateTime &now);

    // vandeloema: writes kx.csv for the devices (in the given order) into the label program's
    // folder and starts the program on it. False when the program is missing (message 74) or
    // the file cannot be written.
    bool printLabels(const QList<qint64> &numbers);

private:
    QDateTime now() const { return m_clock ? m_clock() : QDateTime::currentDateTime(); }

    AppContext &m_ctx;
    DeviceStore &m_store;
    std::function<QDateTime()> m_clock;
};
