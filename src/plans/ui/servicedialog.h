#pragma once

#include <QDate>
#include <QDialog>
#include <QList>
#include <functional>

#include "plans/planstore.h"

struct AppContext;
class QDateEdit;
class QLineEdit;
class QListWidget;
class QTableWidget;

// Recording a done service: the plans it was for (ticked), the date, technician, meter reading
// and note, and the checklists of the ticked plans (a check passes or fails, a number is
// entered and checked against its range, a text is noted). Saving hands everything to the
// plan store in one transaction; a refusal is shown and keeps what was entered.
class ServiceDialog : public QDialog
{
    Q_OBJECT
public:
    explicit ServiceDialog(AppContext &context, QWidget *parent = nullptr);

    void setToday(std::function<QDate()> today) { m_today = std::move(today); }
    // Fills the dialog for the device, ticking `plan` if given (else the plans due first),
    // and opens it without waiting. False when the device has no plans (the person is told).
    bool start(qint64 device, const QString &plan = QString());
    // Stores the service and closes. False when refused.
    bool save();

    QListWidget *planList() const { return m_plans; }
    QTableWidget *checklist() const { return m_checklist; }
    QDateEdit *dateBox() const { return m_date; }
    QLineEdit *technicianBox() const { return m_technician; }
    QLineEdit *readingBox() const { return m_reading; }
    QLineEdit *noteBox() const { return m_note; }

private:
    QDate today() const { return m_today ? m_today() : QDate::currentDate(); }
    void fillChecklist();
    void showError(const QString &text);

    AppContext &m_ctx;
    PlanStore &m_store;
    std::function<QDate()> m_today;
    qint64 m_device = 0;
    QList<PlanRecord> m_records;
    QListWidget *m_plans = nullptr;
    QDateEdit *m_date = nullptr;
    QLineEdit *m_technician = nullptr;
    QLineEdit *m_reading = nullptr;
    QLineEdit *m_note = nullptr;
    QTableWidget *m_checklist = nullptr;
};
