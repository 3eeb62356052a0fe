#pragma once

#include <QDateTime>
#include <QWidget>

class QCalendarWidget;
class QLineEdit;
class QToolButton;

// A date picker that holds a full date and time but shows only the date, in a display format
// its owner sets: a single blank shows nothing while the value stays. Its calendar opens
// whatever it shows; choosing a day there, or typing one, changes the day and keeps the time
// of day, and emits userChanged.
class DatePicker : public QWidget
{
    Q_OBJECT
public:
    explicit DatePicker(QWidget *parent = nullptr);

    QDateTime value() const { return m_value; }
    // Sets the value without userChanged.
    void setValue(const QDateTime &value);

    // The display format; " " shows nothing. Empty means the day as the device list shows it.
    void setDisplayFormat(const QString &format);
    QString displayFormat() const { return m_format; }
    QString displayText() const;
    bool showsNothing() const { return m_format == QLatin1String(" "); }

    QLineEdit *editor() const { return m_edit; }
    QToolButton *calendarButton() const { return m_button; }
    // The name screen readers announce for the calendar button, also its tool tip; the owner
    // names it after the date field.
    void setCalendarButtonName(const QString &name);

    // Opens the calendar on the picker's day (today when the picker shows nothing); the
    // calendar widget for tests and the popup.
    void showCalendar();
    QCalendarWidget *calendar() const { return m_calendar; }
    // What the calendar does when a day is chosen in it.
    void pickDay(const QDate &day);

signals:
    // The user chose or typed a day; the new value is value().
    void userChanged();
    // The mouse pointer entered the picker.
    void entered();
    // Typed text that is no date; the value stayed as it was.
    void unreadable(const QString &text);

protected:
    void enterEvent(QEnterEvent *event) override;
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void refreshText();
    void typed();

    QLineEdit *m_edit;
    QToolButton *m_button;
    QWidget *m_popup;
    QCalendarWidget *m_calendar;
    QDateTime m_value;
    QString m_format;
};
