/*
 * Implements a date field made of a line edit and an arrow button, with a calendar in a separate
 * popup window. The full QDateTime lives in m_value, and the edit only ever shows displayText,
 * which refreshText writes back after every change. Calendar clicks and typed text accepted on
 * editingFinished both end in pickDay, the only place that emits userChanged. setValue and
 * setDisplayFormat only redraw, so the owner can set values without hearing its own changes back.
 */
#include "devices/ui/datepicker.h"

#include "devices/devicecarddates.h"
#include "devices/valuetext.h"

#include <QCalendarWidget>
#include <QEvent>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLineEdit>
#include <QLocale>
#include <QToolButton>
#include <QVBoxLayout>

DatePicker::DatePicker(QWidget *parent)
    : QWidget(parent)
    , m_edit(new QLineEdit(this))
    , m_button(new QToolButton(this))
    , m_popup(new QWidget(this, Qt::Popup))
    , m_calendar(new QCalendarWidget(m_popup))
{
    auto *layout = new QHBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    layout->addWidget(m_edit);
    layout->addWidget(m_button);
    m_button->setArrowType(Qt::DownArrow);
    m_button->setFocusPolicy(Qt::NoFocus); // F4 or Alt+Down open the calendar from the keyboard
    setFocusProxy(m_edit);
    // The filter sees key presses before the line edit does, so F4 and Alt+Down can open the
    // calendar instead of reaching the editor.
    m_edit->installEventFilter(this);
    // The owner's menu serves the whole picker, not the editor's own cut-and-paste menu.
    m_edit->setContextMenuPolicy(Qt::NoContextMenu);

    // The popup is a child created with Qt::Popup, so it is its own top-level window that closes
    // when the user clicks outside it, and it holds only the calendar.
    auto *popupLayout = new QVBoxLayout(m_popup);
    popupLayout->setContentsMargins(0, 0, 0, 0);
    popupLayout->addWidget(m_calendar);
    // The calendar offers no day before this minimum, whatever value the picker holds.
    m_calendar->setMinimumDate(QDate(1899, 12, 30));

    connect(m_button, &QToolButton::clicked, this, &DatePicker::showCalendar);
    // A click and an activation (Enter or a double click in the calendar) both close the popup
    // before the day is taken, so the popup is already gone when userChanged handlers run.
    connect(m_calendar, &QCalendarWidget::clicked, this, [this](QDate day) {
        m_popup->hide();
        pickDay(day);
    });
    connect(m_calendar, &QCalendarWidget::activated, this, [this](QDate day) {
        m_popup->hide();
        pickDay(day);
    });
    connect(m_edit, &QLineEdit::editingFinished, this, &DatePicker::typed);
    // Before any setValue the value is invalid, so the edit starts empty.
    refreshText();
}

void DatePicker::setValue(const QDateTime &value)
{
    m_value = value;
    refreshText();
}

void DatePicker::setDisplayFormat(const QString &format)
{
    m_format = format;
    refreshText();
}

QString DatePicker::displayText() const
{
    // An invalid value and the blank format both give an empty text. An empty format falls back to
    // ValueText, and any other format goes through the current QLocale.
    if (showsNothing() || !m_value.isValid())
        return {};
    if (m_format.isEmpty())
        return ValueText().format(m_value.date());
    return QLocale().toString(m_value.date(), m_format);
}

void DatePicker::refreshText()
{
    m_edit->setText(displayText());
}

void DatePicker::setCalendarButtonName(const QString &name)
{
    m_button->setAccessibleName(name);
    m_button->setToolTip(name);
}

void DatePicker::showCalendar()
{
    // A picker that shows nothing opens at today, not at the month of the no-date value.
    if (m_value.isValid() && !showsNothing())
        m_calendar->setSelectedDate(m_value.date());
    else
        m_calendar->setSelectedDate(QDate::currentDate());
    // The popup is sized to the calendar and placed under the picker's bottom-left corner in
    // screen coordinates, because as a top-level window it is not positioned by the picker's
    // layout.
    m_popup->adjustSize();
    m_popup->move(mapToGlobal(QPoint(0, height())));
    m_popup->show();
    // Focus goes to the calendar so that arrow keys and Enter work there at once.
    m_calendar->setFocus();
}

void DatePicker::pickDay(const QDate &day)
{
    // An invalid day changes nothing and emits nothing.
    if (!day.isValid())
        return;
    // Only the day is replaced, through DeviceCardDates::withDate on the held value. The text is
    // redrawn before userChanged so that handlers see the new value and the new text together.
    m_value = DeviceCardDates::withDate(m_value, day);
    refreshText();
    emit userChanged();
}

void DatePicker::typed()
{
    const QString text = m_edit->text().trimmed();
    // An emptied or untouched field is not an edit: the shown text is put back, and the value
    // stays, including one hidden by the blank format.
    if (text.isEmpty() || text == displayText()) {
        refreshText();
        return;
    }
    // Only text that differs from the shown text is parsed; of the parsed date and time only the
    // date part is used, through pickDay.
    const QDateTime parsed = DeviceCardDates::parseDateTime(text);
    if (!parsed.isValid()) {
        refreshText(); // a day that cannot be read leaves the value as it was
        emit unreadable(text);
        return;
    }
    pickDay(parsed.date());
}

void DatePicker::enterEvent(QEnterEvent *event)
{
    // The card listens to this signal to make the picker under the pointer the target of its date
    // menu.
    emit entered();
    QWidget::enterEvent(event);
}

bool DatePicker::eventFilter(QObject *watched, QEvent *event)
{
    if (watched == m_edit && event->type() == QEvent::KeyPress) {
        auto *key = static_cast<QKeyEvent *>(event);
        // Alt+Down opens the calendar from the keyboard, as in a combo box.
        if (key->key() == Qt::Key_F4 || (key->key() == Qt::Key_Down && key->modifiers() & Qt::AltModifier)) {
            showCalendar();
            // The key is consumed so that the line edit does not also act on it.
            return true;
        }
    }
    return QWidget::eventFilter(watched, event);
}
