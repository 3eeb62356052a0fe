#pragma once

#include <QDate>
#include <QWidget>
#include <functional>

struct AppContext;
class PlanStore;
class QCheckBox;
class QComboBox;
class QDateEdit;
class QLineEdit;
class QPlainTextEdit;
class QPushButton;
class QSpinBox;
class QTableWidget;
class ReadingDialog;
class ServiceDialog;

// The device card's page of service plans and meters: the plans with their last and next due
// dates and state, the meters with their latest readings, a form that adds a plan, and the
// buttons that open the reading and the service dialogs on this device. It refreshes when the
// plan store announces a change for its device.
class PlansPage : public QWidget
{
    Q_OBJECT
public:
    explicit PlansPage(AppContext &context, QWidget *parent = nullptr);

    void setToday(std::function<QDate()> today);
    // Shows the device's plans and meters; 0 for a card without a device.
    void setDevice(qint64 number);
    qint64 device() const { return m_device; }
    void refresh();

    // The form's plan added to the device. False (the person told) when refused.
    bool addPlan();
    // Fills the form from the plan template of this name (kept in the database); an empty name
    // leaves the form as it is.
    void fillFromTemplate(const QString &name);
    // Removes the plan of the current row after asking.
    bool removeCurrentPlan();
    void openReading();
    void openService();

    QTableWidget *plansTable() const { return m_plans; }
    QTableWidget *metersTable() const { return m_meters; }
    QLineEdit *nameBox() const { return m_name; }
    QSpinBox *everyCountBox() const { return m_everyCount; }
    QComboBox *everyUnitBox() const { return m_everyUnit; }
    QComboBox *meterBox() const { return m_meter; }
    QLineEdit *everyUnitsBox() const { return m_everyUnits; }
    QSpinBox *leadDaysBox() const { return m_leadDays; }
    QDateEdit *lastDoneBox() const { return m_lastDone; }
    QPlainTextEdit *checklistBox() const { return m_checklist; }
    QComboBox *templateBox() const { return m_template; }
    QCheckBox *fromDueDateBox() const { return m_fromDueDate; }
    QCheckBox *keepDueBox() const { return m_keepDue; }
    ReadingDialog *readingDialog() const { return m_reading; }
    ServiceDialog *serviceDialog() const { return m_service; }

private:
    QDate today() const { return m_today ? m_today() : QDate::currentDate(); }
    void showError(const QString &text);

    AppContext &m_ctx;
    PlanStore &m_store;
    std::function<QDate()> m_today;
    qint64 m_device = 0;
    QTableWidget *m_plans = nullptr;
    QTableWidget *m_meters = nullptr;
    QLineEdit *m_name = nullptr;
    QSpinBox *m_everyCount = nullptr;
    QComboBox *m_everyUnit = nullptr;
    QComboBox *m_meter = nullptr;
    QLineEdit *m_everyUnits = nullptr;
    QSpinBox *m_leadDays = nullptr;
    QDateEdit *m_lastDone = nullptr;
    QPlainTextEdit *m_checklist = nullptr;
    QComboBox *m_template = nullptr;
    double m_leadUnits = 0; // a template's lead in meter units (the form has no box for it)
    QCheckBox *m_fromDueDate = nullptr;
    QCheckBox *m_keepDue = nullptr;
    ReadingDialog *m_reading = nullptr;
    ServiceDialog *m_service = nullptr;
};
