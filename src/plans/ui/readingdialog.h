#pragma once

#include <QDate>
#include <QDialog>
#include <functional>

struct AppContext;
class PlanStore;
class QCheckBox;
class QComboBox;
class QDateEdit;
class QLabel;
class QLineEdit;
class QPushButton;

// The quick meter reading ("odečet"): device number, meter, value, Enter. Made for the
// keyboard and a barcode scanner: Enter in the device box fills the device's meters and moves
// on (straight to the value when the device has one meter), Enter in the value saves, and the
// dialog is ready for the next device. A meter name that the device does not have yet makes
// the meter. Refusals are shown and keep what was typed.
class ReadingDialog : public QDialog
{
    Q_OBJECT
public:
    explicit ReadingDialog(AppContext &context, QWidget *parent = nullptr);

    // The clock the date box starts from; the local date by default.
    void setToday(std::function<QDate()> today) { m_today = std::move(today); }
    // Starts on a device (0: empty) and opens the dialog without waiting.
    void start(qint64 device);

    // Enter in the device box: takes the device and moves on. False when there is none.
    bool takeDevice();
    // Saves the reading as typed. False (the person told) when it is refused.
    bool save();

    QLineEdit *deviceBox() const { return m_device; }
    QComboBox *meterBox() const { return m_meter; }
    QLineEdit *valueBox() const { return m_value; }
    QDateEdit *dateBox() const { return m_date; }
    QCheckBox *replacedBox() const { return m_replaced; }
    QLabel *resultLabel() const { return m_result; }

private:
    QDate today() const { return m_today ? m_today() : QDate::currentDate(); }
    void showError(const QString &text);

    AppContext &m_ctx;
    PlanStore &m_store;
    std::function<QDate()> m_today;
    qint64 m_shownDevice = 0;
    QLineEdit *m_device = nullptr;
    QComboBox *m_meter = nullptr;
    QLineEdit *m_value = nullptr;
    QDateEdit *m_date = nullptr;
    QCheckBox *m_replaced = nullptr;
    QLabel *m_result = nullptr;
    QPushButton *m_save = nullptr;
};
