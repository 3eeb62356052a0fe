/*
 * Builds the reading dialog and runs its keyboard flow. start resets the boxes and opens the
 * dialog, takeDevice checks the typed number and loads that device's meters into the combo, and
 * save checks the value, stores a ReadingEntry and shows the device's due summary. m_shownDevice
 * ties these steps together: it names the device whose meters the combo holds, and save records
 * the reading for it. start sets it to 0, so every start reloads the meters.
 */
#include "plans/ui/readingdialog.h"

#include "base/appcontext.h"
#include "base/lexicon.h"
#include "base/messagenumbers.h"
#include "base/prompter.h"
#include "base/ui/captionset.h"
#include "db/dberror.h"
#include "plans/planstore.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDateEdit>
#include <QDialogButtonBox>
#include <QFormLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

ReadingDialog::ReadingDialog(AppContext &context, QWidget *parent)
    : QDialog(parent), m_ctx(context), m_store(PlanStore::of(context.db))
{
    setObjectName(QStringLiteral("Todecet"));
    auto *layout = new QVBoxLayout(this);
    auto *form = new QFormLayout;
    layout->addLayout(form);

    m_device = new QLineEdit(this);
    m_device->setObjectName(QStringLiteral("odecetzarizeni"));
    m_meter = new QComboBox(this);
    m_meter->setObjectName(QStringLiteral("odecetmeridlo"));
    // Editable, so a new meter name can be typed. NoInsert keeps it as text, not a list item, and
    // save uses the typed text when no item matches.
    m_meter->setEditable(true);
    m_meter->setInsertPolicy(QComboBox::NoInsert);
    m_value = new QLineEdit(this);
    m_value->setObjectName(QStringLiteral("odecetstav"));
    m_date = new QDateEdit(this);
    m_date->setObjectName(QStringLiteral("odecetdatum"));
    m_date->setCalendarPopup(true);
    m_date->setDisplayFormat(QStringLiteral("dd.MM.yyyy"));
    m_replaced = new QCheckBox(this);
    m_replaced->setObjectName(QStringLiteral("odecetvymena"));
    m_result = new QLabel(this);
    m_result->setObjectName(QStringLiteral("odecetvysledek"));
    m_result->setWordWrap(true);

    auto *deviceLabel = new QLabel(this);
    auto *meterLabel = new QLabel(this);
    auto *valueLabel = new QLabel(this);
    auto *dateLabel = new QLabel(this);
    deviceLabel->setObjectName(QStringLiteral("odecetzarizenil"));
    meterLabel->setObjectName(QStringLiteral("odecetmeridlol"));
    valueLabel->setObjectName(QStringLiteral("odecetstavl"));
    dateLabel->setObjectName(QStringLiteral("odecetdatuml"));
    deviceLabel->setBuddy(m_device);
    meterLabel->setBuddy(m_meter);
    valueLabel->setBuddy(m_value);
    dateLabel->setBuddy(m_date);
    form->addRow(deviceLabel, m_device);
    form->addRow(meterLabel, m_meter);
    form->addRow(valueLabel, m_value);
    form->addRow(dateLabel, m_date);
    form->addRow(QString(), m_replaced);
    layout->addWidget(m_result);

    auto *buttons = new QDialogButtonBox(this);
    m_save = buttons->addButton(QString(), QDialogButtonBox::ActionRole);
    m_save->setObjectName(QStringLiteral("odecetulozit"));
    QPushButton *close = buttons->addButton(QString(), QDialogButtonBox::RejectRole);
    close->setObjectName(QStringLiteral("odecetzavrit"));
    // Enter belongs to the boxes (it moves on, and saves from the value), never to a button.
    m_save->setAutoDefault(false);
    close->setAutoDefault(false);
    layout->addWidget(buttons);

    const Lexicon &lex = m_ctx.lexicon;
    CaptionSet &c = CaptionSet::following(this, QStringLiteral("Todecet"), m_ctx.languages);
    c.add(objectName(), QStringLiteral("odečet"), [this](const QString &t) { setWindowTitle(t); }, QStringLiteral("caption"));
    c.add(deviceLabel, QStringLiteral("číslo &zařízení"));
    c.add(meterLabel, QStringLiteral("&měřidlo"));
    c.add(valueLabel, QStringLiteral("&stav"));
    c.add(dateLabel, QStringLiteral("&datum"));
    c.add(m_replaced, QStringLiteral("&výměna měřidla"));
    c.add(m_save, QStringLiteral("&uložit"));
    c.add(close, QStringLiteral("za&vřít"));
    c.apply(m_ctx.languages);
    // The result label holds the device's due summary after each save.
    m_result->setAccessibleName(lex(PlanMessage::Plans));

    connect(m_device, &QLineEdit::returnPressed, this, [this] { takeDevice(); });
    // Enter in the meter's edit moves to the value with its text selected, so the next value typed
    // replaces the old.
    connect(m_meter->lineEdit(), &QLineEdit::returnPressed, this, [this] {
        m_value->setFocus(Qt::TabFocusReason);
        m_value->selectAll();
    });
    connect(m_value, &QLineEdit::returnPressed, this, [this] { save(); });
    connect(m_save, &QPushButton::clicked, this, [this] { save(); });
    connect(close, &QPushButton::clicked, this, &QDialog::reject);
}

void ReadingDialog::start(qint64 device)
{
    // open returns at once. A valid device then moves focus onward; an empty or refused one leaves
    // focus in the device box.
    m_device->setText(device > 0 ? QString::number(device) : QString());
    m_value->clear();
    m_replaced->setChecked(false);
    m_result->clear();
    m_date->setDate(today());
    m_shownDevice = 0;
    open();
    if (device > 0 && takeDevice())
        return;
    m_device->setFocus(Qt::OtherFocusReason);
}

bool ReadingDialog::takeDevice()
{
    bool ok = false;
    // A non-number or an unknown device number is refused, with the typed text in the message, and
    // the text is selected for retyping.
    const qint64 device = m_device->text().trimmed().toLongLong(&ok);
    try {
        if (!ok || !m_store.deviceExists(device)) {
            showError(m_ctx.lexicon(340) + u' ' + m_device->text().trimmed());
            m_device->setFocus(Qt::OtherFocusReason);
            m_device->selectAll();
            return false;
        }
        // The typed meter is read before clear empties it, and put back only when the same device
        // is reloaded. A half-typed meter survives Enter in the device box, but not a change of
        // device.
        const QString typed = m_meter->currentText();
        m_meter->clear();
        for (const MeterRecord &m : m_store.meters(device))
            m_meter->addItem(m.unit.isEmpty() ? m.name : m.name + QStringLiteral(" (") + m.unit + u')', m.name);
        if (device == m_shownDevice && !typed.isEmpty())
            m_meter->setEditText(typed);
        m_shownDevice = device;
    } catch (const DbError &e) {
        showError(e.kind() + u' ' + m_ctx.lexicon(Message::ErrorFollows) + u' ' + e.message());
        return false;
    }
    // With exactly one meter the choice is made, so focus skips to the value; with none or several
    // it goes to the meter.
    QWidget *next = m_meter->count() == 1 ? static_cast<QWidget *>(m_value) : m_meter;
    next->setFocus(Qt::TabFocusReason);
    return true;
}

bool ReadingDialog::save()
{
    const Lexicon &lex = m_ctx.lexicon;
    // takeDevice runs again, so a device number changed without Enter is checked and its meters
    // loaded before saving.
    if (!takeDevice())
        return false;
    const std::optional<double> value = PlanSchedule::numberFromText(m_value->text());
    if (!value) {
        showError(lex(PlanMessage::NumberInvalid));
        m_value->setFocus(Qt::OtherFocusReason);
        m_value->selectAll();
        return false;
    }
    // A meter picked from the list is named by its data, one typed by its text.
    QString meter = m_meter->currentText().trimmed();
    // An exact, case-sensitive match of the shown text, e.g. "hours (h)", yields the item's data
    // "hours". A name the device lacks finds no item and is used trimmed.
    const int index = m_meter->findText(m_meter->currentText());
    if (index >= 0)
        meter = m_meter->itemData(index).toString();
    ReadingEntry entry;
    // m_shownDevice is the device that takeDevice has just checked.
    entry.device = m_shownDevice;
    entry.meter = meter;
    entry.reading = {m_date->date(), *value, m_replaced->isChecked()};
    entry.recordedBy = m_ctx.globals.userName;
    try {
        m_store.addReading(entry);
        // The label shows the device number and the store's due summary for that device's plans as
        // of today.
        m_result->setText(QString::number(entry.device) + QStringLiteral(": ")
                          + PlanStore::dueSummary(m_store.states(entry.device, today()), lex));
    } catch (const PlanRefusal &refusal) {
        showError(refusal.text(lex));
        m_value->setFocus(Qt::OtherFocusReason);
        m_value->selectAll();
        return false;
    } catch (const DbError &e) {
        showError(e.kind() + u' ' + lex(Message::ErrorFollows) + u' ' + e.message());
        return false;
    }
    // Ready for the next device.
    m_value->clear();
    m_replaced->setChecked(false);
    // The device box is selected so the next number typed replaces it; the meter and date are
    // kept.
    m_device->setFocus(Qt::OtherFocusReason);
    m_device->selectAll();
    return true;
}

void ReadingDialog::showError(const QString &text)
{
    m_ctx.prompter.error(m_ctx.lexicon(Message::ErrorCaption), text);
}
