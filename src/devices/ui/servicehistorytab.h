#pragma once

#include <QDateTime>
#include <QWidget>
#include <functional>

struct AppContext;
class QDateEdit;
class QLineEdit;
class QPushButton;
class QTableWidget;
class ServiceHistoryStore;

// The device card's page of done services: the device's records, newest first, and a form
// that adds one. It reads and writes through the connection's service history store and
// refreshes when that store announces a change for its device.
class ServiceHistoryTab : public QWidget
{
    Q_OBJECT
public:
    explicit ServiceHistoryTab(AppContext &context, QWidget *parent = nullptr);

    // The clock the form's default date is read from; the local time by default.
    void setClock(std::function<QDateTime()> clock) { m_clock = std::move(clock); }

    // Shows the device's records and resets the form; 0 for a card without a device.
    void setDevice(qint64 number);
    qint64 device() const { return m_device; }

    // Stores the form as a record of the shown device, moving the device's next service date
    // to the form's next date when one is given. False when the date done is missing (the
    // person is told) or a statement fails (the engine's text is shown, nothing is kept).
    bool addRecord();
    void refresh();

    QTableWidget *table() const { return m_table; }

signals:
    // A record with a next date was stored: the device's next service date moved with it.
    void nextDateMoved(qint64 device);

private:
    QDateTime now() const { return m_clock ? m_clock() : QDateTime::currentDateTime(); }

    AppContext &m_ctx;
    ServiceHistoryStore &m_store;
    qint64 m_device = 0;
    std::function<QDateTime()> m_clock;
    QTableWidget *m_table = nullptr;
    QDateEdit *m_done = nullptr;
    QDateEdit *m_next = nullptr;
    QLineEdit *m_technician = nullptr;
    QLineEdit *m_note = nullptr;
    QPushButton *m_add = nullptr;
};
