/*
 * Builds a device card page from two read-only tables and a plan form, and keeps them in step with
 * the plan store. setDevice resets the form and calls refresh, which rebuilds both tables and the
 * template and meter lists from the store for m_device. The store's plansChanged signal calls
 * refresh again, but only when it names that device. addPlan turns the form into a PlanRecord,
 * fillFromTemplate fills the form from a stored template, and removeCurrentPlan deletes the
 * selected row's plan by the id that refresh stored on it. Store errors reach the person through
 * showError and the context's prompter.
 */
#include "plans/ui/planspage.h"

#include "base/appcontext.h"
#include "base/lexicon.h"
#include "base/messagenumbers.h"
#include "base/prompter.h"
#include "base/ui/captionset.h"
#include "db/dberror.h"
#include "devices/valuetext.h"
#include "plans/planstore.h"
#include "plans/ui/readingdialog.h"
#include "plans/ui/servicedialog.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDateEdit>
#include <QFormLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QSpinBox>
#include <QTableWidget>
#include <QVBoxLayout>

using namespace PlanSchedule;

namespace {
// Makes a table the person can't edit, where a click selects one whole row; it starts with no rows
// and refresh inserts them.
QTableWidget *grid(QWidget *parent, const QString &name, int columns)
{
    auto *table = new QTableWidget(0, columns, parent);
    table->setObjectName(name);
    table->setEditTriggers(QAbstractItemView::NoEditTriggers);
    table->setSelectionBehavior(QAbstractItemView::SelectRows);
    table->setSelectionMode(QAbstractItemView::SingleSelection);
    table->horizontalHeader()->setStretchLastSection(true);
    table->verticalHeader()->hide();
    return table;
}

QString numberText(std::optional<double> v)
{
    return v ? QString::number(*v, 'g', 12) : QString();
}
} // namespace

// The object names set below are passed to CaptionSet as keys for the captions, and the labels'
// names are built from them.
PlansPage::PlansPage(AppContext &context, QWidget *parent)
    : QWidget(parent), m_ctx(context), m_store(PlanStore::of(context.db))
{
    setObjectName(QStringLiteral("planyts"));
    auto *layout = new QVBoxLayout(this);
    m_plans = grid(this, QStringLiteral("planygrid"), 7);
    m_meters = grid(this, QStringLiteral("meridlagrid"), 4);
    // The plans table gets three parts of the spare height for each part the meters table gets.
    layout->addWidget(m_plans, 3);
    layout->addWidget(m_meters, 1);

    auto *box = new QGroupBox(this);
    box->setObjectName(QStringLiteral("novyplangb"));
    auto *form = new QFormLayout(box);
    m_template = new QComboBox(box);
    m_template->setObjectName(QStringLiteral("plansablona"));
    auto *templateLabel = new QLabel(box);
    templateLabel->setObjectName(QStringLiteral("plansablonal"));
    templateLabel->setBuddy(m_template);
    form->addRow(templateLabel, m_template);
    m_name = new QLineEdit(box);
    m_name->setObjectName(QStringLiteral("plannazev"));
    auto *every = new QWidget(box);
    auto *everyRow = new QHBoxLayout(every);
    everyRow->setContentsMargins(0, 0, 0, 0);
    m_everyCount = new QSpinBox(every);
    m_everyCount->setObjectName(QStringLiteral("plankazdych"));
    // At 0 the box shows the special text "–", meaning no calendar interval; addPlan sets one only
    // for a count above 0.
    m_everyCount->setRange(0, 10000);
    m_everyCount->setSpecialValueText(QStringLiteral("–"));
    m_everyUnit = new QComboBox(every);
    m_everyUnit->setObjectName(QStringLiteral("planjednotka"));
    everyRow->addWidget(m_everyCount);
    everyRow->addWidget(m_everyUnit, 1);
    auto *meterRow = new QWidget(box);
    auto *meterLayout = new QHBoxLayout(meterRow);
    meterLayout->setContentsMargins(0, 0, 0, 0);
    // A line edit rather than a spin box, so fractional meter intervals can be typed; addPlan
    // parses it with numberFromText.
    m_everyUnits = new QLineEdit(meterRow);
    m_everyUnits->setObjectName(QStringLiteral("plankazdychjednotek"));
    m_meter = new QComboBox(meterRow);
    m_meter->setObjectName(QStringLiteral("planmeridlo"));
    meterLayout->addWidget(m_everyUnits);
    meterLayout->addWidget(m_meter, 1);
    m_leadDays = new QSpinBox(box);
    m_leadDays->setObjectName(QStringLiteral("planpredstih"));
    m_leadDays->setRange(0, 3650);
    m_lastDone = new QDateEdit(box);
    m_lastDone->setObjectName(QStringLiteral("planposledne"));
    m_lastDone->setCalendarPopup(true);
    m_lastDone->setDisplayFormat(QStringLiteral("dd.MM.yyyy"));
    m_checklist = new QPlainTextEdit(box);
    m_checklist->setObjectName(QStringLiteral("plankontrola"));
    m_checklist->setTabChangesFocus(true);
    m_checklist->setFixedHeight(m_checklist->fontMetrics().lineSpacing() * 4 + 12);
    // Each label's object name is its field's name plus 'l', e.g. "plannazevl", and the label is
    // the field's buddy, so its & mnemonic focuses that field. For the two interval rows the buddy
    // is the count or units box, while the row also holds the unit or meter combo.
    QLabel *labels[6];
    QWidget *fields[6] = {m_name, m_everyCount, m_everyUnits, m_leadDays, m_lastDone, m_checklist};
    QWidget *rows[6] = {m_name, every, meterRow, m_leadDays, m_lastDone, m_checklist};
    for (int i = 0; i < 6; ++i) {
        labels[i] = new QLabel(box);
        labels[i]->setObjectName(fields[i]->objectName() + u'l');
        labels[i]->setBuddy(fields[i]);
        form->addRow(labels[i], rows[i]);
    }
    auto *choices = new QWidget(box);
    auto *choiceRow = new QHBoxLayout(choices);
    choiceRow->setContentsMargins(0, 0, 0, 0);
    m_fromDueDate = new QCheckBox(choices);
    m_fromDueDate->setObjectName(QStringLiteral("planodterminu"));
    m_keepDue = new QCheckBox(choices);
    m_keepDue->setObjectName(QStringLiteral("planzustavasplatny"));
    choiceRow->addWidget(m_fromDueDate);
    choiceRow->addWidget(m_keepDue);
    choiceRow->addStretch(1);
    // The two check boxes share one row with no label.
    form->addRow(QString(), choices);
    layout->addWidget(box);

    auto *buttons = new QHBoxLayout;
    auto *addPlanButton = new QPushButton(this);
    addPlanButton->setObjectName(QStringLiteral("planpridat"));
    auto *removePlanButton = new QPushButton(this);
    removePlanButton->setObjectName(QStringLiteral("planodebrat"));
    auto *readingButton = new QPushButton(this);
    readingButton->setObjectName(QStringLiteral("planodecet"));
    auto *serviceButton = new QPushButton(this);
    serviceButton->setObjectName(QStringLiteral("planservis"));
    buttons->addWidget(addPlanButton);
    buttons->addWidget(removePlanButton);
    buttons->addStretch(1);
    buttons->addWidget(readingButton);
    buttons->addWidget(serviceButton);
    layout->addLayout(buttons);

    // Both dialogs are made once and reused; setToday gives them the same clock as this page.
    m_reading = new ReadingDialog(m_ctx, this);
    m_service = new ServiceDialog(m_ctx, this);

    // Each add gives a default Czech text. The form with a lambda splits a '|'-separated text into
    // table headers or combo items, and the form with a widget captions that widget directly.
    CaptionSet &c = CaptionSet::following(this, QStringLiteral("Tdevicef"), m_ctx.languages);
    c.add(m_plans->objectName(), QStringLiteral("plán|interval|měřidlo|naposledy|stav měřidla|příště|stav"),
          [this](const QString &t) { m_plans->setHorizontalHeaderLabels(t.split(u'|')); }, QStringLiteral("headers"));
    c.add(m_meters->objectName(), QStringLiteral("měřidlo|jednotka|poslední odečet|datum"),
          [this](const QString &t) { m_meters->setHorizontalHeaderLabels(t.split(u'|')); }, QStringLiteral("headers"));
    c.addHint(m_plans, QStringLiteral("plány servisu"));
    c.addHint(m_meters, QStringLiteral("měřidla"));
    c.add(m_everyUnit->objectName(), QStringLiteral("dní|týdnů|měsíců|let"),
          [this](const QString &t) {
              // With nothing chosen yet the index is -1, so max gives 2 and the third unit is
              // selected. Each item's data is a one-letter unit code, which addPlan casts to
              // Interval::Unit and fillFromTemplate searches by.
              const int current = std::max(m_everyUnit->currentIndex(), 2);
              m_everyUnit->clear();
              const QStringList words = t.split(u'|');
              const char units[] = {'d', 'w', 'm', 'y'};
              for (int i = 0; i < 4; ++i)
                  m_everyUnit->addItem(words.value(i), QString(QLatin1Char(units[i])));
              m_everyUnit->setCurrentIndex(current);
          },
          QStringLiteral("items"));
    c.add(box, QStringLiteral("nový plán"));
    c.add(templateLabel, QStringLiteral("ša&blona"));
    c.add(m_fromDueDate, QStringLiteral("počítat od &termínu, ne od provedení"));
    c.add(m_keepDue, QStringLiteral("při závadě &zůstává splatný"));
    c.add(labels[0], QStringLiteral("&název plánu"));
    c.add(labels[1], QStringLiteral("každých (&kalendář)"));
    c.add(labels[2], QStringLiteral("každých (&měřidlo)"));
    c.add(labels[3], QStringLiteral("předstih (d&ní)"));
    c.add(labels[4], QStringLiteral("naposledy &provedeno"));
    c.add(labels[5], QStringLiteral("kontrolní &seznam"));
    c.add(m_checklist->objectName(), QStringLiteral("položka na řádek; tlak [6..8] je číslo v rozsahu, závady [text] je text"),
          [this](const QString &t) { m_checklist->setPlaceholderText(t); }, QStringLiteral("placeholder"));
    c.addHint(m_everyUnit, QStringLiteral("jednotka intervalu"));
    c.addHint(m_meter, QStringLiteral("měřidlo plánu"));
    c.add(addPlanButton, QStringLiteral("přidat &plán"));
    c.add(removePlanButton, QStringLiteral("odebrat plán"));
    c.add(readingButton, QStringLiteral("&odečet"));
    c.add(serviceButton, QStringLiteral("zapsat &servis"));
    c.apply(m_ctx.languages);

    // activated fires only on a person's choice, so the clears and inserts in refresh never fill
    // the form from a template.
    connect(addPlanButton, &QPushButton::clicked, this, [this] { addPlan(); });
    connect(m_template, &QComboBox::activated, this, [this](int index) { fillFromTemplate(m_template->itemText(index)); });
    connect(removePlanButton, &QPushButton::clicked, this, [this] { removeCurrentPlan(); });
    connect(readingButton, &QPushButton::clicked, this, [this] { openReading(); });
    connect(serviceButton, &QPushButton::clicked, this, [this] { openService(); });
    // Only changes for the shown device rebuild the tables; others are ignored.
    connect(&m_store, &PlanStore::plansChanged, this, [this](qint64 device) {
        if (device == m_device)
            refresh();
    });
}

// Shares one clock with both dialogs, so the form, the due states and the dialogs all count from
// the same day.
void PlansPage::setToday(std::function<QDate()> today)
{
    m_today = today;
    m_reading->setToday(today);
    m_service->setToday(today);
}

// Puts the form back to its blank state for the new device, with the last-done date at today,
// before the tables are rebuilt.
void PlansPage::setDevice(qint64 number)
{
    m_device = number;
    m_name->clear();
    m_everyCount->setValue(0);
    m_everyUnits->clear();
    m_leadDays->setValue(0);
    m_lastDone->setDate(today());
    m_checklist->clear();
    m_fromDueDate->setChecked(false);
    m_keepDue->setChecked(false);
    refresh();
}

void PlansPage::refresh()
{
    // Everything is emptied first, so a device number below 1 leaves empty tables and lists.
    m_plans->setRowCount(0);
    m_meters->setRowCount(0);
    m_meter->clear();
    m_template->clear();
    if (m_device < 1)
        return;
    const Lexicon &lex = m_ctx.lexicon;
    const ValueText text;
    QList<PlanState> states;
    QList<MeterRecord> meters;
    try {
        states = m_store.states(m_device, today());
        meters = m_store.meters(m_device);
        // An empty first item means no template. addPlan returns to it after a save, and choosing
        // it leaves the form as it is.
        m_template->addItem(QString());
        for (const PlanRecord &t : m_store.templates())
            m_template->addItem(t.name);
        for (const MeterRecord &m : meters) {
            // The meters table shows the last reading in the list the store returns; a meter
            // without readings shows empty cells.
            const QList<Reading> readings = m_store.readings(m.id);
            const int row = m_meters->rowCount();
            m_meters->insertRow(row);
            const QString cells[] = {m.name, m.unit,
                                     readings.isEmpty() ? QString() : numberText(readings.back().value),
                                     readings.isEmpty() ? QString() : text.format(readings.back().date)};
            for (int column = 0; column < 4; ++column)
                m_meters->setItem(row, column, new QTableWidgetItem(cells[column]));
            // Text and data are both the bare name; addPlan stores currentText as the plan's
            // meter.
            m_meter->addItem(m.name, m.name);
        }
    } catch (const DbError &e) {
        showError(e.kind() + u' ' + lex(Message::ErrorFollows) + u' ' + e.message());
        return;
    }
    // s.status indexes this list; an entry of 0 shows no status text.
    const int statusText[] = {0, PlanMessage::InOrder, PlanMessage::DueSoon, 341};
    for (const PlanState &s : states) {
        const Plan &rule = s.plan.rule;
        QStringList interval;
        // A plan may have a calendar interval, a meter interval or both, and the cell joins them
        // with " / ". A meter interval of 500 with unit h adds "500 h".
        if (rule.every.isSet())
            interval << intervalText(rule.every);
        if (rule.byMeter)
            interval << numberText(rule.everyUnits) + u' ' + s.plan.meterUnit;
        QString next = s.due.date.isValid() ? text.format(s.due.date) : QString();
        // A meter-based due date not yet reached is a forecast, so it is prefixed with the
        // Estimate word; a calendar date or a reached meter limit shows bare.
        if (s.due.source == Due::Meter && !s.due.meterReached && !next.isEmpty())
            next = lex(PlanMessage::Estimate) + u' ' + next;
        QString status = statusText[int(s.status)] ? lex(statusText[int(s.status)]) : QString();
        // Flagged plans get " !" after their status.
        if (s.plan.flagged)
            status += QStringLiteral(" !");
        const QString cells[] = {s.plan.name,
                                 interval.join(QStringLiteral(" / ")),
                                 s.plan.meterName,
                                 rule.lastDone.isValid() ? text.format(rule.lastDone) : QString(),
                                 numberText(rule.lastReading),
                                 next,
                                 status};
        const int row = m_plans->rowCount();
        m_plans->insertRow(row);
        for (int column = 0; column < 7; ++column)
            m_plans->setItem(row, column, new QTableWidgetItem(cells[column]));
        // The plan id is kept on column 0, so removeCurrentPlan deletes by id rather than by the
        // shown name.
        m_plans->item(row, 0)->setData(Qt::UserRole, s.plan.id);
    }
    m_plans->resizeColumnsToContents();
    // Columns are sized to their texts, with the status column stretched to the table's edge.
    m_plans->horizontalHeader()->setStretchLastSection(true);
}

// Returns false without a device. The plan is built from all the boxes first and only then checked
// for a name.
bool PlansPage::addPlan()
{
    if (m_device < 1)
        return false;
    const Lexicon &lex = m_ctx.lexicon;
    PlanRecord plan;
    plan.device = m_device;
    plan.name = m_name->text().trimmed();
    if (m_everyCount->value() > 0)
        plan.rule.every = {m_everyCount->value(), Interval::Unit(m_everyUnit->currentData().toString().at(0).toLatin1())};
    if (!m_everyUnits->text().trimmed().isEmpty()) {
        const std::optional<double> units = numberFromText(m_everyUnits->text());
        // !(x > 0) rejects zero, negatives and NaN alike, so a stored meter interval is a positive
        // number.
        if (!units || !(*units > 0)) {
            showError(lex(PlanMessage::NumberInvalid));
            m_everyUnits->setFocus(Qt::OtherFocusReason);
            return false;
        }
        plan.rule.everyUnits = *units;
        plan.rule.byMeter = true;
        // The meter is the combo's text, which is the bare name that refresh put there.
        plan.meterName = m_meter->currentText();
    }
    plan.rule.leadDays = m_leadDays->value();
    plan.rule.fromDueDate = m_fromDueDate->isChecked();
    plan.rule.keepDueOnFail = m_keepDue->isChecked();
    // The lead in meter units comes from the last template filled in, since the form shows no box
    // for it.
    plan.rule.leadUnits = m_leadUnits;
    plan.rule.lastDone = m_lastDone->date();
    plan.checklist = parseChecklist(m_checklist->toPlainText());
    // An empty or whitespace-only name stops the save and puts focus back on the name box.
    if (plan.name.isEmpty()) {
        showError(lex(PlanMessage::NoSuchPlan));
        m_name->setFocus(Qt::OtherFocusReason);
        return false;
    }
    try {
        m_store.addPlan(plan);
    } catch (const PlanRefusal &refusal) {
        showError(refusal.text(lex));
        return false;
    } catch (const DbError &e) {
        showError(e.kind() + u' ' + lex(Message::ErrorFollows) + u' ' + e.message());
        return false;
    }
    // After a save only the name, meter units, checklist, template and carried lead units are
    // reset, so the interval, lead days, date and check boxes stay for the next plan.
    m_name->clear();
    m_everyUnits->clear();
    m_checklist->clear();
    m_template->setCurrentIndex(0);
    m_leadUnits = 0;
    return true;
}

void PlansPage::fillFromTemplate(const QString &name)
{
    // Also returns at once without a device. The last-done date is never changed by a template.
    if (m_device < 1 || name.trimmed().isEmpty())
        return;
    PlanRecord plan;
    try {
        plan = m_store.planFromTemplate(m_device, name);
    } catch (const PlanRefusal &refusal) {
        showError(refusal.text(m_ctx.lexicon));
        return;
    } catch (const DbError &e) {
        showError(e.kind() + u' ' + m_ctx.lexicon(Message::ErrorFollows) + u' ' + e.message());
        return;
    }
    const Plan &rule = plan.rule;
    m_name->setText(plan.name);
    m_everyCount->setValue(rule.every.isSet() ? rule.every.count : 0);
    // Finds the unit item by its one-letter data; an unknown letter or an unset interval leaves
    // the unit combo as it was.
    const int unit = m_everyUnit->findData(QString(QLatin1Char(char(rule.every.unit))));
    if (rule.every.isSet() && unit >= 0)
        m_everyUnit->setCurrentIndex(unit);
    m_everyUnits->setText(rule.byMeter ? numberText(rule.everyUnits) : QString());
    // MatchFixedString compares without regard to case, so a template meter "Hours" finds "hours";
    // a meter the device lacks leaves the current choice.
    const int meter = m_meter->findText(plan.meterName, Qt::MatchFixedString);
    if (meter >= 0)
        m_meter->setCurrentIndex(meter);
    m_leadDays->setValue(rule.leadDays);
    // Kept for addPlan, which has no box for it.
    m_leadUnits = rule.leadUnits;
    m_fromDueDate->setChecked(rule.fromDueDate);
    m_keepDue->setChecked(rule.keepDueOnFail);
    m_checklist->setPlainText(checklistText(plan.checklist));
    m_name->setFocus(Qt::OtherFocusReason);
}

bool PlansPage::removeCurrentPlan()
{
    // currentRow is -1 with no selection, which returns false without asking.
    const int row = m_plans->currentRow();
    if (m_device < 1 || row < 0)
        return false;
    const Lexicon &lex = m_ctx.lexicon;
    const QString name = m_plans->item(row, 0)->text();
    if (!m_ctx.prompter.ask(lex(Message::QuestionCaption), lex(PlanMessage::ReallyRemovePlan) + u' ' + name))
        return false;
    try {
        // Nothing here rebuilds the table; refresh runs when the store's plansChanged signal names
        // this device.
        m_store.removePlan(m_device, m_plans->item(row, 0)->data(Qt::UserRole).toLongLong());
    } catch (const DbError &e) {
        showError(e.kind() + u' ' + lex(Message::ErrorFollows) + u' ' + e.message());
        return false;
    }
    return true;
}

void PlansPage::openReading()
{
    if (m_device > 0)
        m_reading->start(m_device);
}

// The service dialog starts on the selected plan's name, or with no name when no row is selected.
void PlansPage::openService()
{
    if (m_device < 1)
        return;
    const int row = m_plans->currentRow();
    m_service->start(m_device, row >= 0 ? m_plans->item(row, 0)->text() : QString());
}

void PlansPage::showError(const QString &text)
{
    m_ctx.prompter.error(m_ctx.lexicon(Message::ErrorCaption), text);
}
