/*
 * Implements the modal device card: a tabbed dialog whose widgets are built once, found again by
 * object name, and captioned through a CaptionSet that is applied again on each language change.
 * Data comes in through setRecord, from DeviceStore loads or DeviceCard::prepareNew, and goes out
 * through record(), whose stored row, loaded values and loaded dates are the baseline
 * DeviceSaveFlow compares the edits with. All date pickers share one context menu whose actions
 * act on m_dateTarget. Closing always passes through done and formClose, which may offer a save.
 * showEvent rereads field visibility, autocomplete lists, date formats and the status line each
 * time the card is shown.
 */
#include "devices/ui/devicecardwindow.h"
#include "base/ui/attachmentbadge.h"
#include "base/messagenumbers.h"

#include "base/appcontext.h"
#include "base/apphome.h"
#include "base/ui/captionset.h"
#include "base/languageengine.h"
#include "base/lexicon.h"
#include "base/prompter.h"
#include "base/settingsmodel.h"
#include "base/shell.h"
#include "db/database.h"
#include "db/dayscale.h"
#include "db/dberror.h"
#include "devices/devicecarddates.h"
#include "devices/devicesaveflow.h"
#include "devices/externallink.h"
#include "devices/servicehistorystore.h"
#include "devices/valuetext.h"
#include "devices/ui/datepicker.h"
#include "devices/ui/servicehistorytab.h"

#include <QAction>
#include <QCheckBox>
#include <QComboBox>
#include <QDoubleSpinBox>
#include <QDragEnterEvent>
#include <QDropEvent>
#include <QEvent>
#include <QFileInfo>
#include <QKeyEvent>
#include <QMimeData>
#include <QMouseEvent>
#include <QUrl>
#include <QFrame>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPlainTextEdit>
#include <QPointer>
#include <QPushButton>
#include <QScreen>
#include <QSpinBox>
#include <QStatusBar>
#include <QStyle>
#include <QTabWidget>
#include <QToolBar>
#include <QToolButton>
#include <QVBoxLayout>
#include <cmath>

namespace {
constexpr int CardSaveFailed = 14; // "zařízení se nepodařilo uložit"
// Used both as the dialog's object name and as the caption key of its window title.
const QString windowName = QStringLiteral("Tdevicef");

// Settings colours keep red in the lowest byte, green in the next and blue in the third; any
// higher bits are ignored.
QColor fromSettingsColour(quint32 c)
{
    return QColor(int(c & 0xff), int((c >> 8) & 0xff), int((c >> 16) & 0xff));
}

// Enough decimals to show a stored amount whole, at least two.
int decimalsFor(double value)
{
    // Tries 2 to 5 decimals and falls back to 6. For example 1.25 gives 2, 1.125 fails at 2
    // (112.5) and gives 3, and 0.1234567 matches none and gives 6. The 1e-6 tolerance absorbs
    // binary error such as 0.1 × 100 not being exactly 10.
    for (int d = 2; d < 6; ++d) {
        const double scaled = value * std::pow(10.0, d);
        if (std::fabs(scaled - std::round(scaled)) < 1e-6)
            return d;
    }
    return 6;
}

void setAmount(QDoubleSpinBox *box, double value)
{
    // The decimals are set before the value, because the spin box rounds a value to its current
    // decimals; in the other order a value could lose digits.
    box->setDecimals(decimalsFor(value));
    box->setValue(value);
}

// An editable combo box keeps its typed text when its list is replaced.
void replaceItems(QComboBox *box, const QStringList &items)
{
    const QString text = box->currentText();
    box->clear();
    box->addItems(items);
    // No index is selected after refilling, so no list item replaces the text that was typed, and
    // the old edit text is then put back.
    box->setCurrentIndex(-1);
    box->setEditText(text);
}
} // namespace

DeviceCardWindow::DeviceCardWindow(AppContext &context, QWidget *parent)
    : QDialog(parent), m_ctx(context), m_store(DeviceStore::of(context.db))
{
    setObjectName(windowName);
    // A system menu and a close box, no minimise or maximise.
    setWindowFlags(Qt::Dialog | Qt::WindowTitleHint | Qt::WindowSystemMenuHint | Qt::WindowCloseButtonHint);
    // The modality is set here and again in showModally, before each show.
    setWindowModality(Qt::ApplicationModal);
    // The order matters: build creates the widgets that buildMenus and buildCaptions look up and
    // capture, and applyCaptions needs the captions registered by buildCaptions.
    build();
    buildMenus();
    buildCaptions();
    applyCaptions();
    connect(&m_ctx.languages, &LanguageEngine::currentLanguageChanged, this, &DeviceCardWindow::applyCaptions);
    // clearCard starts from record() of the empty widgets, so it needs every widget built. The
    // number is then set to "none", which deviceNumber reads as 0, so attachment clicks, drops and
    // refreshes do nothing until a device is opened.
    clearCard();
    m_number->setText(QStringLiteral("none"));
}

QLabel *DeviceCardWindow::labelFor(QWidget *input, const QString &labelName)
{
    // Each labelled input is entered in m_labels. The captions, the field visibility and the field
    // names in save questions all find the label through its input.
    auto *label = new QLabel(this);
    label->setObjectName(labelName);
    label->setBuddy(input);
    m_labels.insert(input, label);
    return label;
}

void DeviceCardWindow::build()
{
    auto *outer = new QVBoxLayout(this);
    m_tabs = new QTabWidget(this);
    m_tabs->setObjectName(QStringLiteral("pagecontrol"));
    outer->addWidget(m_tabs);
    m_statusBar = new QStatusBar(this);
    m_statusBar->setObjectName(QStringLiteral("zarizenisb"));
    m_statusBar->setSizeGripEnabled(false);
    outer->addWidget(m_statusBar);

    auto *basic = new QWidget;
    basic->setObjectName(QStringLiteral("zakladniudajets"));
    auto *more = new QWidget;
    more->setObjectName(QStringLiteral("dalsiudajets"));
    m_tabs->addTab(basic, QString());
    m_tabs->addTab(more, QString());
    // The history tab is the third tab. When it moves the device's next service date in the
    // database, followStoredNextDate brings the card's picker in line.
    m_history = new ServiceHistoryTab(m_ctx, this);
    m_tabs->addTab(m_history, m_ctx.lexicon.text(HistoryMessage::Tab));
    connect(m_history, &ServiceHistoryTab::nextDateMoved, this, &DeviceCardWindow::followStoredNextDate);

    auto named = [](QWidget *w, const char *name) {
        w->setObjectName(QString::fromLatin1(name));
        return w;
    };
    auto combo = [&](const char *name) {
        // Editable combos with NoInsert: text the person types stays in the edit and is never
        // added to the list.
        auto *box = new QComboBox(basic);
        named(box, name);
        box->setEditable(true);
        box->setInsertPolicy(QComboBox::NoInsert);
        return box;
    };
    auto edit = [&](const char *name) {
        auto *e = new QLineEdit(basic);
        named(e, name);
        return e;
    };

    // The device number on its colour shape, and the attachment picture.
    m_shape = new QFrame(basic);
    named(m_shape, "zarizenishape");
    m_shape->setFrameShape(QFrame::Box);
    m_shape->setAutoFillBackground(true);
    m_number = new QLabel(m_shape);
    named(m_number, "devicenumberl");
    QFont big = m_number->font();
    big.setPointSizeF(big.pointSizeF() * 2.0);
    big.setBold(true);
    m_number->setFont(big);
    m_number->setAlignment(Qt::AlignCenter);
    auto *shapeLayout = new QHBoxLayout(m_shape);
    shapeLayout->addWidget(m_number);
    m_attachments = new QLabel(basic);
    named(m_attachments, "prilohaimage");
    // A click or a key opens the attachment window; files dropped on it are attached.
    m_attachments->setCursor(Qt::PointingHandCursor);
    // With strong focus the picture can be reached with Tab and answer keys, which eventFilter
    // turns into attachment requests.
    m_attachments->setFocusPolicy(Qt::StrongFocus);
    m_attachments->setAcceptDrops(true);
    m_attachments->installEventFilter(this);

    for (int i = 0; i < DeviceRecord::DateCount; ++i) {
        // Pickers with an index below DeviceRecord::firstTabDates go on the first tab and the rest
        // on the second. All of them share the one date menu.
        auto *picker = new DatePicker(i < DeviceRecord::firstTabDates ? basic : more);
        picker->setObjectName(DeviceCard::pickerName(i));
        picker->setContextMenuPolicy(Qt::CustomContextMenu);
        // Hovering over a picker is enough to make it the target of the date menu's actions.
        connect(picker, &DatePicker::entered, this, [this, i] { m_dateTarget = i; });
        connect(picker, &DatePicker::customContextMenuRequested, this, [this, i, picker](const QPoint &pos) {
            m_dateTarget = i; // also when the menu is opened from the keyboard
            m_dateMenu->popup(picker->mapToGlobal(pos));
        });
        // userChanged comes only from the calendar or from typing. The setValue calls the card
        // makes in response therefore never lead back here.
        connect(picker, &DatePicker::userChanged, this, [this, i] { datePickerChanged(i); });
        // Typed text that is no date: the person is told, the date stays as it was.
        connect(picker, &DatePicker::unreadable, this, [this](const QString &text) {
            m_ctx.prompter.error(m_ctx.lexicon.text(Message::ErrorCaption),
                                 QString(m_unreadableDate).replace(QStringLiteral("%1"), text));
        });
        m_pickers[i] = picker;
    }

    m_devicename = combo("devicenamecb");
    m_owner = edit("ownerle");
    // ".." is the button's text while no address is linked; pickOwner and record() read it as the
    // link value.
    m_ownerLink = new QPushButton(QStringLiteral(".."), basic);
    named(m_ownerLink, "vlastnikzb");
    m_ownerLink->setEnabled(false); // picking from the address book comes with the address book
    m_ownerUnlink = new QToolButton(basic);
    named(m_ownerUnlink, "vlastnikzbsb");
    m_ownerUnlink->setAutoRaise(true);
    m_ownerUnlink->setIcon(style()->standardIcon(QStyle::SP_DialogDiscardButton));
    // The discard button unlinks the address book entry, after a question.
    connect(m_ownerUnlink, &QToolButton::clicked, this, &DeviceCardWindow::pickOwner);
    m_operator = combo("operatormcb");
    m_devicetype = combo("devicetypecb");
    m_category = combo("categorycb");
    m_invnumber = edit("invnumberle");
    m_serialnumber = edit("serialnumberle");
    m_workroom = combo("workroomcb");
    m_location = combo("locationcb");
    m_externallink = edit("externallinkle");
    // The filter opens the link on a double click and shows a hint in the status bar while the
    // field has focus; a right click opens the link menu.
    m_externallink->installEventFilter(this);
    m_externallink->setContextMenuPolicy(Qt::CustomContextMenu);
    connect(m_externallink, &QLineEdit::customContextMenuRequested, this,
            [this](const QPoint &pos) { m_linkMenu->popup(m_externallink->mapToGlobal(pos)); });
    m_interval = new QSpinBox(basic);
    named(m_interval, "intervaldayjvspine");
    // The wide ranges keep loaded values from being clamped by the spin boxes' default limits of 0
    // to 99.
    m_interval->setRange(-999999999, 999999999);
    m_tariff = new QDoubleSpinBox(basic);
    named(m_tariff, "tariffjvspine");
    m_tariff->setRange(-1e12, 1e12);
    m_price = new QDoubleSpinBox(basic);
    named(m_price, "pricejvspine");
    m_price->setRange(-1e12, 1e12);
    m_active = new QCheckBox(basic);
    named(m_active, "activechb");
    m_active->setAutoFillBackground(true);
    m_technician = combo("techniciancb");
    m_accessory = edit("accessoryle");
    m_note = new QPlainTextEdit(basic);
    named(m_note, "notem");
    m_note->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    m_note->setTabChangesFocus(true);
    m_internalnote = edit("internalnotele");
    // The log stays hidden. Its exact text is kept in the "log" property, and record() reads it
    // from there.
    m_log = new QPlainTextEdit(basic);
    named(m_log, "elogre");
    m_log->setVisible(false);
    m_printCard = new QPushButton(basic);
    named(m_printCard, "kartazarizenib");
    m_printCard->setEnabled(false); // until printing is handed over
    // Printing stays disabled until setPrinting hands over a CardPrinting; printCard also returns
    // early without one.
    connect(m_printCard, &QPushButton::clicked, this, &DeviceCardWindow::printCard);
    m_serviceBook = new QPushButton(basic);
    named(m_serviceBook, "servisniknizkab");
    m_serviceBook->setEnabled(false);
    connect(m_serviceBook, &QPushButton::clicked, this, &DeviceCardWindow::offerServiceBook);
    m_save = new QPushButton(basic);
    named(m_save, "ulozitzarizenib");
    m_save->setAutoDefault(false);
    connect(m_save, &QPushButton::clicked, this, &DeviceCardWindow::saveAndClose);
    m_reportBar = new QToolBar(basic);
    named(m_reportBar, "kxbar");

    // Layout of the first tab: dates on the left, the device's texts on the right.
    auto *grid = new QGridLayout(basic);
    // Columns 0 to 2 hold the left side: the shape over columns 0 and 1, the attachment picture in
    // column 2, then label and input pairs. Columns 3 to 6 hold the right side: labels in column
    // 3, inputs from column 4 spanning to 6 unless extra buttons take columns 5 and 6.
    int row = 0;
    grid->addWidget(m_shape, row, 0, 2, 2);
    grid->addWidget(m_attachments, row, 2, 2, 1, Qt::AlignLeft | Qt::AlignTop);
    row += 2;
    const char *dateLabels[] = {"evidencedatel", "saledatel", "setupdatel", "nextdatel", "warrantydatel",
                                "decommissionl"};
    for (int i = 0; i < DeviceRecord::firstTabDates; ++i) {
        grid->addWidget(labelFor(m_pickers[i], QString::fromLatin1(dateLabels[i])), row, 0);
        grid->addWidget(m_pickers[i], row, 1);
        ++row;
    }
    grid->addWidget(labelFor(m_interval, QStringLiteral("intervaldaysl")), row, 0);
    grid->addWidget(m_interval, row++, 1);
    grid->addWidget(labelFor(m_tariff, QStringLiteral("tariffl")), row, 0);
    grid->addWidget(m_tariff, row++, 1);
    grid->addWidget(labelFor(m_price, QStringLiteral("pricel")), row, 0);
    grid->addWidget(m_price, row++, 1);
    grid->addWidget(m_active, row++, 0, 1, 2);
    grid->addWidget(labelFor(m_technician, QStringLiteral("technicianl")), row, 0);
    grid->addWidget(m_technician, row++, 1);
    // The left side's height is kept so that the report bar and the buttons can go below whichever
    // side is taller.
    const int leftRows = row;

    row = 0;
    auto right = [&](QWidget *input, const char *labelName, QWidget *extra = nullptr, QWidget *extra2 = nullptr) {
        grid->addWidget(labelFor(input, QString::fromLatin1(labelName)), row, 3);
        if (!extra) {
            grid->addWidget(input, row, 4, 1, 3);
        } else {
            grid->addWidget(input, row, 4);
            grid->addWidget(extra, row, 5);
            if (extra2)
                grid->addWidget(extra2, row, 6);
        }
        ++row;
    };
    right(m_devicename, "devicenamel");
    right(m_owner, "ownerlelabel", m_ownerLink, m_ownerUnlink);
    right(m_operator, "operatorml");
    right(m_devicetype, "devicetypel");
    right(m_category, "categoryl");
    right(m_invnumber, "invnumberlelabel");
    right(m_serialnumber, "serialnumberlelabel");
    right(m_workroom, "workrooml");
    right(m_location, "locationl");
    right(m_externallink, "externallinklelabel");
    right(m_accessory, "accessorylelabel");
    right(m_internalnote, "internalnotelelabel");
    // The note's label sits at the top of its cell, and the note spans two rows and the three
    // input columns.
    grid->addWidget(labelFor(m_note, QStringLiteral("notel")), row, 3, Qt::AlignTop);
    grid->addWidget(m_note, row, 4, 2, 3);
    row += 2;
    row = std::max(row, leftRows);
    grid->addWidget(m_reportBar, row, 0, 1, 3);
    auto *buttons = new QHBoxLayout;
    buttons->addStretch();
    buttons->addWidget(m_printCard);
    buttons->addWidget(m_serviceBook);
    buttons->addWidget(m_save);
    grid->addLayout(buttons, row, 3, 1, 4);
    // Only column 4 stretches, so extra width goes to the inputs on the right.
    grid->setColumnStretch(4, 1);

    auto *moreGrid = new QGridLayout(more);
    // Survey and revision are the only dates on the second tab, each with its label.
    moreGrid->addWidget(labelFor(m_pickers[DeviceRecord::Survey], QStringLiteral("surveydatel")), 0, 0);
    moreGrid->addWidget(m_pickers[DeviceRecord::Survey], 0, 1);
    moreGrid->addWidget(labelFor(m_pickers[DeviceRecord::Revision], QStringLiteral("revisiondatel")), 1, 0);
    moreGrid->addWidget(m_pickers[DeviceRecord::Revision], 1, 1);
    moreGrid->setRowStretch(2, 1);
    moreGrid->setColumnStretch(2, 1);
}

void DeviceCardWindow::buildMenus()
{
    m_dateMenu = new QMenu(this);
    m_dateMenu->setObjectName(QStringLiteral("zdatumypopup"));
    // Each action starts without text and carries only an object name. buildCaptions later finds
    // it by that name to give it its caption, and triggering it runs the given member.
    auto item = [this](QMenu *menu, const char *name, void (DeviceCardWindow::*handler)()) {
        auto *action = menu->addAction(QString());
        action->setObjectName(QString::fromLatin1(name));
        connect(action, &QAction::triggered, this, handler);
    };
    item(m_dateMenu, "vymazat1", &DeviceCardWindow::clearDate);
    item(m_dateMenu, "nastavitaktuln1", &DeviceCardWindow::setToToday);
    item(m_dateMenu, "zzadatrucne", &DeviceCardWindow::enterDateByHand);
    m_linkMenu = new QMenu(this);
    m_linkMenu->setObjectName(QStringLiteral("extlinkpopup"));
    item(m_linkMenu, "vybratsoubor1", &DeviceCardWindow::linkFile);
    item(m_linkMenu, "vybratsloku1", &DeviceCardWindow::linkFolder);
}

void DeviceCardWindow::buildCaptions()
{
    CaptionSet &c = m_captions;
    c.add(windowName, QStringLiteral("karta zařízení"), [this](const QString &text) { setWindowTitle(CaptionSet::plain(text)); });
    c.addTab(m_tabs, m_tabs->widget(0), QStringLiteral("&základní údaje"));
    c.addTab(m_tabs, m_tabs->widget(1), QStringLiteral("&další údaje"));

    // Inputs with a label: the label shows the caption and names the input for screen readers.
    // A labelled edit's caption is keyed by the edit itself.
    const std::pair<QWidget *, const char *> labelled[] = {
        {m_pickers[0], "v &evidenci od"},
        {m_pickers[1], "datum &prodeje"},
        {m_pickers[2], "zpro&vozněno"},
        {m_pickers[3], "příští &servis"},
        {m_pickers[4], "zá&ruka do"},
        {m_pickers[5], "datum v&yřazení"},
        {m_pickers[6], "datum &inspekce"},
        {m_pickers[7], "datum &revize"},
        {m_devicename, "&název zařízení"},
        {m_owner, "vlast&ník"},
        {m_operator, "pracovní&k"},
        {m_devicetype, "&typ zařízení"},
        {m_category, "k&ategorie"},
        {m_invnumber, "inventární čísl&o"},
        {m_serialnumber, "sério&vé číslo"},
        {m_workroom, "pracoviště/&místo instalace"},
        {m_location, "&umístění"},
        {m_externallink, "odkaz na e&xterní soubor nebo stránku"},
        {m_interval, "servisní inter&val [dny]"},
        {m_tariff, "pauš&ál na zařízení"},
        {m_price, "&cena zařízení"},
        {m_technician, "tec&hnik servisu"},
        {m_accessory, "příslušenstv&í"},
        {m_note, "poz&námka"},
        {m_internalnote, "interní poznám&ka"},
    };
    // The word that names a date picker's calendar button after its field ("příští servis:
    // kalendář (F4)"); registered before the labels that use it.
    c.add(QStringLiteral("kalendarb"), QStringLiteral("kalendář (F4)"),
          [this](const QString &text) { m_calendarWord = CaptionSet::plain(text); }, QStringLiteral("hint"));
    for (const auto &[input, design] : labelled) {
        // The callback holds guarded pointers, so a later language change skips a label or input
        // that has been destroyed.
        QPointer<QLabel> label = m_labels.value(input);
        QPointer<QWidget> named = input;
        // Labels whose object name ends in "lelabel" key their caption by the input's name:
        // ownerlelabel uses ownerle. The other labels key it by their own name, such as
        // evidencedatel.
        const bool ownCaption = label->objectName().endsWith(QLatin1String("lelabel"));
        c.add(ownCaption ? input->objectName() : label->objectName(), QString::fromUtf8(design),
              [this, label, named](const QString &text) {
                  if (!label || !named)
                      return;
                  label->setText(text);
                  const QString name = CaptionSet::plain(text);
                  named->setAccessibleName(name);
                  // The part that takes the keyboard focus carries the caption too, so a
                  // screen reader announces the field, not only its value.
                  if (auto *picker = qobject_cast<DatePicker *>(named.data())) {
                      picker->editor()->setAccessibleName(name);
                      picker->setCalendarButtonName(name + QStringLiteral(": ") + m_calendarWord);
                  } else if (auto *box = qobject_cast<QComboBox *>(named.data()); box && box->lineEdit()) {
                      box->lineEdit()->setAccessibleName(name);
                  }
              });
    }
    // The error shown when a typed date cannot be read, after message 104.
    c.add(QStringLiteral("zzadatrucne"), QStringLiteral("\"%1\" není platné datum a čas."),
          [this](const QString &text) { m_unreadableDate = CaptionSet::plain(text); }, QStringLiteral("error"));

    // The check box and the three buttons are captioned directly, keyed by the widget.
    c.add(m_active, QStringLiteral("akti&vní zařízení"));
    c.add(m_printCard, QStringLiteral("karta &zařízení"));
    c.add(m_serviceBook, QStringLiteral("sevisní kn&ížka"));
    c.add(m_save, QStringLiteral("ul&ožit a zavřít"));

    // Buttons without a caption of their own are named by their hint.
    c.addHint(m_ownerLink, QStringLiteral("vybrat z adresáře"));
    c.addHint(m_ownerUnlink, QStringLiteral("zrušit přiřazení adresy"));
    // The tooltip callback keeps only a guarded pointer to the link field and does nothing once it
    // is gone.
    QPointer<QLineEdit> link = m_externallink;
    c.add(m_externallink->objectName(), QStringLiteral("dvojklikem otevřete odkaz, pravé tl. výběr"),
          [link](const QString &text) {
              if (link)
                  link->setToolTip(CaptionSet::plain(text));
          },
          QStringLiteral("hint"));
    // The two second-tab pickers get a hint tooltip about their right-click menu.
    for (DatePicker *picker : {m_pickers[DeviceRecord::Survey], m_pickers[DeviceRecord::Revision]}) {
        QPointer<DatePicker> p = picker;
        c.add(picker->objectName(), QStringLiteral("pravé tl. myši - možnosti"),
              [p](const QString &text) {
                  if (p)
                      p->setToolTip(CaptionSet::plain(text));
              },
              QStringLiteral("hint"));
    }

    const std::pair<const char *, const char *> items[] = {
        {"vymazat1", "&vymazat"},
        {"nastavitaktuln1", "nastavit &aktuální"},
        {"zzadatrucne", "&zadat ručně"},
        {"vybratsoubor1", "vybrat &soubor"},
        {"vybratsloku1", "vybrat slo&žku"},
    };
    // The menu captions look up the actions by the object names set in buildMenus. findChild
    // returns null when no action has the name, so the names must match.
    for (const auto &[name, design] : items)
        c.add(findChild<QAction *>(QString::fromLatin1(name)), QString::fromUtf8(design));
}

void DeviceCardWindow::applyCaptions()
{
    // The attachment picture's accessible name comes straight from the lexicon, outside the
    // CaptionSet, each time captions are applied.
    m_captions.apply(m_ctx.languages);
    m_attachments->setAccessibleName(m_ctx.lexicon.text(5));
}

DeviceRecord DeviceCardWindow::record() const
{
    DeviceRecord r;
    // Every widget is read into a fresh record. The stored row, the loaded values and the stored
    // and loaded dates come from the card's members rather than from widgets, so the save flow can
    // tell what the person changed.
    r.number = m_number->text();
    r.ownerLink = m_ownerLink->text();
    r.active = m_active->isChecked();
    r.devicename = m_devicename->currentText();
    r.devicetype = m_devicetype->currentText();
    r.invnumber = m_invnumber->text();
    r.serialnumber = m_serialnumber->text();
    r.owner = m_owner->text();
    r.operatorm = m_operator->currentText();
    r.technician = m_technician->currentText();
    r.location = m_location->currentText();
    r.workroom = m_workroom->currentText();
    r.accessory = m_accessory->text();
    r.category = m_category->currentText();
    r.internalnote = m_internalnote->text();
    r.note = m_note->toPlainText();
    r.internallog = m_log->property("log").toString();
    r.externallink = m_externallink->text();
    for (int i = 0; i < DeviceRecord::DateCount; ++i)
        r.dates[i] = m_pickers[i]->value();
    r.storedDates = m_storedDates;
    r.loadedDates = m_loadedDates;
    r.intervaldays = m_interval->value();
    // An amount the person left alone is saved as it was loaded, not as the box rounded it. A
    // loaded 1.23456789 gets 6 decimals and shows 1.234568; while the box still holds that,
    // 1.23456789 is saved.
    r.tariff = m_tariff->value() == m_shownTariff ? m_loadedTariff : m_tariff->value();
    r.price = m_price->value() == m_shownPrice ? m_loadedPrice : m_price->value();
    r.storedRow = m_storedRow;
    r.loadedValues = m_loadedValues;
    return r;
}

void DeviceCardWindow::setRecord(const DeviceRecord &r)
{
    // The baseline maps are taken over first, before the widgets are filled.
    m_storedRow = r.storedRow;
    m_loadedValues = r.loadedValues;
    m_number->setText(r.number);
    m_ownerLink->setText(r.ownerLink);
    m_active->setChecked(r.active);
    m_devicename->setEditText(r.devicename);
    m_devicetype->setEditText(r.devicetype);
    m_invnumber->setText(r.invnumber);
    m_serialnumber->setText(r.serialnumber);
    m_owner->setText(r.owner);
    m_operator->setEditText(r.operatorm);
    m_technician->setEditText(r.technician);
    m_location->setEditText(r.location);
    m_workroom->setEditText(r.workroom);
    m_accessory->setText(r.accessory);
    m_category->setEditText(r.category);
    m_internalnote->setText(r.internalnote);
    m_note->setPlainText(r.note);
    // The log keeps its CR LF pairs: a plain-text control would turn them into LF.
    m_log->setPlainText(r.internallog);
    // The property keeps the exact text, which the control would not.
    m_log->setProperty("log", r.internallog);
    m_externallink->setText(r.externallink);
    for (int i = 0; i < DeviceRecord::DateCount; ++i) {
        m_pickers[i]->setValue(r.dates[i]);
        // A date counts as loaded only while the picker holds exactly what it was given.
        m_storedDates[i] = r.storedDates[i];
        m_loadedDates[i] = m_pickers[i]->value() == r.loadedDates[i] ? r.loadedDates[i] : QDateTime();
    }
    m_interval->setValue(r.intervaldays);
    setAmount(m_tariff, r.tariff);
    setAmount(m_price, r.price);
    // The loaded and shown amounts are kept together so that record() can tell an untouched box
    // from an edited one.
    m_loadedTariff = r.tariff;
    m_shownTariff = m_tariff->value();
    m_loadedPrice = r.price;
    m_shownPrice = m_price->value();
    // A text longer than its field shows from its start, not from its end.
    for (QLineEdit *edit : findChildren<QLineEdit *>())
        edit->setCursorPosition(0);
}

void DeviceCardWindow::setShapeColour(quint32 colour)
{
    m_shapeColour = colour;
    QPalette palette = m_shape->palette();
    palette.setColor(QPalette::Window, fromSettingsColour(colour));
    m_shape->setPalette(palette);
}

void DeviceCardWindow::setAttachmentPicture(int count)
{
    m_attachmentCount = count;
    // The pixmap is drawn at the screen's pixel ratio so that the 32×32 badge stays sharp on
    // scaled displays.
    m_attachments->setPixmap(AttachmentBadge::icon(count).pixmap(QSize(32, 32), devicePixelRatioF()));
    // The picture resource names of the two states, for tools that ask.
    m_attachments->setProperty("resource", count > 0 ? QStringLiteral("PRILOHA.PNG") : QStringLiteral("PRILOHAB.PNG"));
}

qint64 DeviceCardWindow::deviceNumber() const
{
    // Text that is not a number, such as "none", gives 0, and negative numbers are raised to 0, so
    // callers test for at least 1.
    return qMax<qint64>(0, m_number->text().trimmed().toLongLong());
}

void DeviceCardWindow::refreshAttachmentPicture()
{
    const qint64 number = deviceNumber();
    // Nothing is counted for a blank card or a closed database.
    if (number >= 1 && m_ctx.db.isOpen())
        setAttachmentPicture(m_store.attachmentCount(number));
}

void DeviceCardWindow::clearCard()
{
    // DeviceCard::clear empties a copy of the current record, and setRecord then writes that copy
    // back into every widget and baseline.
    DeviceRecord r = record();
    DeviceCard::clear(r);
    setRecord(r);
    setShapeColour(16777215);
}

bool DeviceCardWindow::openDevice(qint64 number, quint32 rowColour)
{
    // A number below 1, or a device the store cannot load, returns false without showing the card
    // and leaves its widgets as they were.
    if (number < 1)
        return false;
    DeviceRecord r = record();
    DeviceCard::clear(r);
    if (!m_store.load(number, r))
        return false;
    setRecord(r);
    // The history tab and the deviceShown listeners are told about the device before the card is
    // shown.
    m_history->setDevice(number);
    emit deviceShown(number);
    setShapeColour(rowColour);
    setAttachmentPicture(m_store.attachmentCount(number));
    // showModally returns at once, so true means the card was shown, not that anything was saved.
    showModally();
    return true;
}

void DeviceCardWindow::followStoredNextDate(qint64 device)
{
    // Only the device on the card is followed; signals about other devices are ignored.
    if (device != m_number->text().toLongLong())
        return;
    // The fresh load is used only for nextdate. The row maps and the next-service picker take the
    // stored value, while every other field keeps the person's unsaved edits and its old baseline.
    DeviceRecord fresh;
    DeviceCard::clear(fresh);
    if (!m_store.load(device, fresh))
        return;
    const QString column = QStringLiteral("nextdate");
    m_storedRow.insert(column, fresh.storedRow.value(column));
    m_loadedValues.insert(column, fresh.loadedValues.value(column));
    constexpr int next = DeviceRecord::Next;
    m_pickers[next]->setValue(fresh.dates[next]);
    m_storedDates[next] = fresh.storedDates[next];
    // The same rule as in setRecord: the date counts as loaded only if the picker holds exactly
    // the loaded value.
    m_loadedDates[next] = m_pickers[next]->value() == fresh.loadedDates[next] ? fresh.loadedDates[next] : QDateTime();
    updateDateFormats();
    updateStatusLine();
}

void DeviceCardWindow::openNewDevice(qint64 number, const QString &creationLine)
{
    DeviceRecord r = record();
    // DeviceCard::prepareNew fills the card for the new number from the settings, the creation
    // line and the current time.
    DeviceCard::prepareNew(r, number, creationLine, m_ctx.settings, now());
    // What the save compares with is the row as inserted, not the prepared card.
    DeviceRecord inserted = r;
    // If the load fails, the maps of the prepared record stay as the baseline.
    if (m_store.load(number, inserted)) {
        r.storedRow = inserted.storedRow;
        r.loadedValues = inserted.loadedValues;
    }
    setRecord(r);
    m_history->setDevice(number);
    emit deviceShown(number);
    setShapeColour(16777215);
    // A new device has no attachments yet, so the picture is set for zero without asking the
    // store.
    setAttachmentPicture(0);
    showModally();
}

void DeviceCardWindow::showModally()
{
    // m_saved is reset so that formClose knows whether a save happened during this showing.
    m_saved = false;
    m_tabs->setCurrentIndex(0);
    // Modal for the whole program, without a nested event loop: the caller goes on at once.
    setWindowModality(Qt::ApplicationModal);
    show();
}

void DeviceCardWindow::showEvent(QShowEvent *event)
{
    QDialog::showEvent(event);
    if (QScreen *s = screen())
        move(s->availableGeometry().center() - QPoint(width() / 2, height() / 2));
    // Visibility, colours and autocomplete lists are read again from the settings and the store on
    // every showing, so changes made while the card was hidden appear.
    applyFieldVisibility();
    fillAutocompleteLists();
    updateDateFormats();
    updateStatusLine();
}

void DeviceCardWindow::updateDateFormats()
{
    // A value that DeviceCardDates::showsEmpty accepts is shown blank through the " " format, and
    // any other value in the device list's format. The picker keeps the value either way.
    for (DatePicker *picker : m_pickers)
        picker->setDisplayFormat(DeviceCardDates::showsEmpty(picker->value()) ? QStringLiteral(" ") : QString());
}

void DeviceCardWindow::applyFieldVisibility()
{
    const SettingsModel &s = m_ctx.settings;
    for (const DeviceCard::FieldSetting &field : DeviceCard::fieldSettings()) {
        // Settings entries whose control is not on the card are skipped.
        auto *input = findChild<QWidget *>(QString::fromLatin1(field.control));
        if (!input)
            continue;
        const QColor colour = fromSettingsColour(s.colourValue(QStringLiteral("barvy"), QString::fromLatin1(field.colour)));
        QWidget *painted = input;
        // A picker is coloured through its line edit, the part that has a text area.
        if (auto *picker = qobject_cast<DatePicker *>(input))
            painted = picker->editor();
        QPalette palette = painted->palette();
        palette.setColor(QPalette::Base, colour);
        // The check box fills its own background, so its Window colour is set as well.
        if (painted == m_active)
            palette.setColor(QPalette::Window, colour);
        painted->setPalette(palette);
        // Fields marked alwaysShown ignore the visibility setting. The label, and for the owner
        // field also both address buttons, follow the field.
        const bool shown = field.alwaysShown || s.boolValue(QStringLiteral("viditelnost"), QString::fromLatin1(field.visible));
        input->setVisible(shown);
        if (QLabel *label = m_labels.value(input))
            label->setVisible(shown);
        if (input == m_owner) {
            m_ownerLink->setVisible(shown);
            m_ownerUnlink->setVisible(shown);
        }
    }
}

void DeviceCardWindow::fillAutocompleteLists()
{
    for (const DeviceCard::AutocompleteList &list : DeviceCard::autocompleteLists()) {
        // Combos are found by name, and replaceItems keeps whatever text is in each one.
        if (auto *box = findChild<QComboBox *>(QString::fromLatin1(list.control)))
            replaceItems(box, m_store.autocomplete(list, m_ctx.settings));
    }
}

void DeviceCardWindow::updateStatusLine()
{
    // The line uses the next-service picker's current value, so it reflects unsaved edits once it
    // is refreshed.
    m_statusBar->showMessage(DeviceCardDates::statusLine(m_ctx.lexicon, m_pickers[DeviceRecord::Next]->value(), now()));
}

QString DeviceCardWindow::statusText() const
{
    return m_statusBar->currentMessage();
}

bool DeviceCardWindow::requiredFieldsFilled()
{
    // DeviceCard::firstMissing reports the first required field left empty. Its control is focused
    // on the first tab, and false tells the caller not to save.
    const auto failing = DeviceCard::firstMissing(record(), m_ctx.settings);
    if (!failing)
        return true;
    if (auto *w = findChild<QWidget *>(QString::fromLatin1(failing->control))) {
        m_tabs->setCurrentIndex(0);
        w->setFocus(Qt::OtherFocusReason);
    }
    return false;
}

bool DeviceCardWindow::saveDevice()
{
    // Only Saved counts; Discarded, Reloaded, Back and Failed all give false.
    return saveWithQuestions() == int(DeviceSaveFlow::Outcome::Saved);
}

int DeviceCardWindow::saveWithQuestions()
{
    DeviceRecord r = record();
    // Both log lines carry the same user and nearly the same time; both are handed to the flow.
    const QString line = DeviceCard::logLine(m_ctx.lexicon, 62, now(), m_ctx.globals.userName);
    const QString creation = DeviceCard::logLine(m_ctx.lexicon, 61, now(), m_ctx.globals.userName);
    // The number before the save shows whether the flow saved the card as a different device.
    const qint64 before = r.number.toLongLong();
    DeviceSaveFlow flow(m_store, m_ctx.prompter, m_ctx.lexicon);
    // The question names each field by its caption on the card.
    flow.setFieldCaption([this](const QString &column) -> QString {
        auto *input = findChild<QWidget *>(DeviceCard::controlOf(column));
        if (QLabel *label = m_labels.value(input))
            return CaptionSet::plain(label->text()).remove(u':').trimmed();
        if (const auto *box = qobject_cast<QCheckBox *>(input))
            return CaptionSet::plain(box->text()).trimmed();
        return {};
    });
    const DeviceSaveFlow::Outcome outcome = flow.save(r, line, m_ctx.globals.userName, creation);
    switch (outcome) {
    case DeviceSaveFlow::Outcome::Saved:
        // The flow has updated r's stored row and loaded values, so the next save compares with
        // what is now in the database.
        m_saved = true;
        m_storedRow = r.storedRow;
        m_loadedValues = r.loadedValues;
        if (r.number.toLongLong() != before) {
            // Saved as a new device: the card now shows that one.
            m_number->setText(r.number);
            m_history->setDevice(r.number.toLongLong());
            setAttachmentPicture(0);
        }
        break;
    case DeviceSaveFlow::Outcome::Reloaded:
        // On Reloaded the flow has put the database's current row into r. The card shows it, date
        // formats and status line included, and stays open.
        setRecord(r);
        updateDateFormats();
        updateStatusLine();
        break;
    case DeviceSaveFlow::Outcome::Failed:
    case DeviceSaveFlow::Outcome::Discarded:
    case DeviceSaveFlow::Outcome::Back:
        break;
    }
    return int(outcome);
}

void DeviceCardWindow::saveAndClose()
{
    const Lexicon &lex = m_ctx.lexicon;
    // The required fields are checked before any save question; a missing one gives a warning and
    // the card stays open.
    if (!requiredFieldsFilled()) {
        m_ctx.prompter.warning(lex.text(Message::WarningCaption), lex.text(109));
        return;
    }
    const auto outcome = DeviceSaveFlow::Outcome(saveWithQuestions());
    // Failed shows an error and keeps the card open. Discarded closes without saving, and Back and
    // Reloaded keep the card open without a message.
    if (outcome == DeviceSaveFlow::Outcome::Failed)
        m_ctx.prompter.error(lex.text(Message::ErrorCaption), lex.text(110));
    if (outcome != DeviceSaveFlow::Outcome::Saved && outcome != DeviceSaveFlow::Outcome::Discarded)
        return;
    // The flag tells formClose that the save has already happened, so it does not ask again. It is
    // cleared once done returns.
    m_closingBySave = true;
    done(QDialog::Accepted);
    m_closingBySave = false;
}

void DeviceCardWindow::done(int result)
{
    // A second done while formClose is still asking or saving returns without closing, so
    // questions and saves never nest.
    if (m_closing)
        return;
    m_closing = true;
    const bool closes = formClose();
    m_closing = false;
    if (closes)
        QDialog::done(result);
}

bool DeviceCardWindow::formClose()
{
    const Lexicon &lex = m_ctx.lexicon;
    // The save question is skipped when the close comes from saveAndClose or while the save button
    // has focus.
    if (!m_closingBySave && focusWidget() != m_save) {
        if (m_ctx.prompter.ask(lex.text(Message::QuestionCaption), lex.text(108))) {
            // Closes whatever the save gives, unless the person went back to the card.
            const auto outcome = DeviceSaveFlow::Outcome(saveWithQuestions());
            // Reloaded also keeps the card open, so the person sees the reloaded row; Saved,
            // Discarded and Failed close.
            if (outcome == DeviceSaveFlow::Outcome::Back || outcome == DeviceSaveFlow::Outcome::Reloaded)
                return false;
        }
    }
    // A save has told every view already; otherwise the list is read again all the same, as
    // the card may have changed what the row shows (its attachments, say).
    const qint64 number = m_number->text().toLongLong();
    // The store announces the device only when this showing did not save, the database is open and
    // a real number is on the card.
    if (m_ctx.db.isOpen() && !m_saved && number >= 1)
        m_store.announceChanged({number});
    return true;
}

void DeviceCardWindow::datePickerChanged(int target)
{
    DatePicker *picker = m_pickers[target];
    // The picked value goes through DeviceCardDates::afterUserChange with the current time.
    // setValue does not emit userChanged, so this does not run again.
    picker->setValue(DeviceCardDates::afterUserChange(picker->value(), now()));
    updateDateFormats();
}

void DeviceCardWindow::clearDate()
{
    // The picker gets DayScale's placeholder day rather than an invalid value, and
    // updateDateFormats then picks the format it is shown in.
    m_pickers[m_dateTarget]->setValue(DayScale::placeholderDay());
    updateDateFormats();
}

void DeviceCardWindow::setToToday()
{
    m_pickers[m_dateTarget]->setValue(now());
    updateDateFormats();
}

void DeviceCardWindow::enterDateByHand()
{
    const Lexicon &lex = m_ctx.lexicon;
    DatePicker *picker = m_pickers[m_dateTarget];
    // The current value, in the device list's format, is offered as the default answer; an invalid
    // value offers an empty one.
    const QString shown = picker->value().isValid() ? ValueText().format(picker->value()) : QString();
    const auto entered = m_ctx.prompter.input(lex.text(105), lex.text(Message::QuestionCaption), shown);
    // A cancelled prompt changes nothing, though formats are refreshed below all the same.
    if (entered) {
        // DeviceCardDates::manualEntry reads the text against the picker's current value; on
        // failure the value stays and the error quotes the typed text.
        const DeviceCardDates::ManualEntry result = DeviceCardDates::manualEntry(*entered, picker->value());
        if (result.ok)
            picker->setValue(result.value);
        else // told in the program's language, with what was typed
            m_ctx.prompter.error(lex.text(Message::ErrorCaption), lex.text(104) + u' ' + QString(m_unreadableDate).replace(QStringLiteral("%1"), *entered));
    }
    updateDateFormats();
}

void DeviceCardWindow::openExternalLink()
{
    const QString link = m_externallink->text();
    // An empty or whitespace-only link does nothing.
    if (link.trimmed().isEmpty())
        return;
    // Whatever the desktop makes of it; a link it cannot open gives no message.
    m_ctx.shell.openWithShellQuietly(ExternalLink::openTarget(link, m_ctx.home.folder()), QString(), QString());
}

void DeviceCardWindow::linkFile()
{
    const QString home = m_ctx.home.folder();
    const QString start = ExternalLink::fileDialogStart(m_externallink->text(), home);
    // The dialog title is the menu item's current caption, so it follows the language. The chosen
    // file is stored as the link ExternalLink::linkForFile makes from it and the home folder.
    const auto chosen = m_ctx.prompter.openFile(findChild<QAction *>(QStringLiteral("vybratsoubor1"))->text(), start, QString());
    if (chosen)
        m_externallink->setText(ExternalLink::linkForFile(*chosen, home));
}

void DeviceCardWindow::linkFolder()
{
    const QString start = ExternalLink::folderDialogStart(m_externallink->text(), m_ctx.home.folder());
    const auto chosen = m_ctx.prompter.folder(findChild<QAction *>(QStringLiteral("vybratsloku1"))->text(), start);
    if (chosen)
        m_externallink->setText(ExternalLink::linkForFolder(*chosen));
}

void DeviceCardWindow::pickOwner()
{
    // With ".." nothing is linked, so there is nothing to undo. Otherwise the person is asked
    // before the link goes back to "..".
    if (m_ownerLink->text() == QLatin1String(".."))
        return;
    const Lexicon &lex = m_ctx.lexicon;
    if (m_ctx.prompter.ask(lex.text(Message::QuestionCaption), lex.text(29)))
        m_ownerLink->setText(QStringLiteral(".."));
}

QString DeviceCardWindow::ownerLink() const
{
    return m_ownerLink->text();
}

void DeviceCardWindow::setOwnerLink(const QString &link)
{
    m_ownerLink->setText(link);
}

void DeviceCardWindow::setOwnerText(const QString &text)
{
    m_owner->setText(text);
}

void DeviceCardWindow::setOwnerPicker(std::function<void()> pick)
{
    // The click is connected only on the first call. Later calls just replace the function that
    // this one connection calls, and an empty function disables the button.
    const bool first = !m_pickOwnerFromAddressBook;
    m_pickOwnerFromAddressBook = std::move(pick);
    m_ownerLink->setEnabled(bool(m_pickOwnerFromAddressBook));
    if (first)
        connect(m_ownerLink, &QPushButton::clicked, this, [this] {
            if (m_pickOwnerFromAddressBook)
                m_pickOwnerFromAddressBook();
        });
}

bool DeviceCardWindow::eventFilter(QObject *watched, QEvent *event)
{
    // The attachment picture reacts only while a device with number 1 or more is on the card.
    if (watched == m_attachments && deviceNumber() >= 1) {
        // Only URLs of existing local files are kept, so folders and remote links are dropped from
        // the list.
        const auto droppedFiles = [](const QMimeData *data) {
            QStringList paths;
            for (const QUrl &url : data ? data->urls() : QList<QUrl>())
                if (url.isLocalFile() && QFileInfo(url.toLocalFile()).isFile())
                    paths << url.toLocalFile();
            return paths;
        };
        switch (event->type()) {
        case QEvent::MouseButtonRelease:
            // Only the left button opens the attachments; other buttons go on to the default
            // handling.
            if (static_cast<QMouseEvent *>(event)->button() == Qt::LeftButton) {
                emit attachmentsRequested(deviceNumber());
                return true;
            }
            break;
        case QEvent::KeyPress: {
            const int key = static_cast<QKeyEvent *>(event)->key();
            // Space, Return and Enter act as a click, as on a button.
            if (key == Qt::Key_Space || key == Qt::Key_Return || key == Qt::Key_Enter) {
                emit attachmentsRequested(deviceNumber());
                return true;
            }
            break;
        }
        case QEvent::DragEnter: {
            auto *drag = static_cast<QDragEnterEvent *>(event);
            if (!droppedFiles(drag->mimeData()).isEmpty())
                drag->acceptProposedAction();
            // The drag event is always consumed, but accepted only when it carries at least one
            // file, so anything else shows as not droppable.
            return true;
        }
        case QEvent::Drop: {
            auto *drop = static_cast<QDropEvent *>(event);
            const QStringList paths = droppedFiles(drop->mimeData());
            if (!paths.isEmpty()) {
                drop->acceptProposedAction();
                emit filesDroppedOnAttachments(deviceNumber(), paths);
            }
            // A drop is always consumed; only one with files is accepted and passed on with the
            // device number.
            return true;
        }
        default:
            break;
        }
    }
    if (watched == m_externallink) {
        switch (event->type()) {
        case QEvent::MouseButtonDblClick:
            openExternalLink();
            // The double click is consumed, so the edit does not also select a word.
            return true;
        case QEvent::FocusIn:
            // While the link field has focus its hint replaces the status line, and leaving the
            // field clears the status bar.
            m_statusBar->showMessage(m_ctx.lexicon.text(140));
            break;
        case QEvent::FocusOut:
            m_statusBar->clearMessage();
            break;
        default:
            break;
        }
    }
    return QDialog::eventFilter(watched, event);
}

void DeviceCardWindow::setPrinting(CardPrinting *printing)
{
    m_printing = printing;
    // The pointer converts to bool: a null printing disables both buttons.
    m_printCard->setEnabled(printing);
    m_serviceBook->setEnabled(printing);
    // Earlier report buttons are removed first, so each call leaves only the current list.
    m_reportBar->clear();
    if (!printing)
        return;
    // One button a line, in file order; each keeps its line number and reads its line again
    // when pressed.
    for (const CardReportButton &entry : printing->reportButtons()) {
        QAction *button = m_reportBar->addAction(entry.caption);
        button->setObjectName(QStringLiteral("kxbar%1").arg(entry.line));
        const int line = entry.line;
        connect(button, &QAction::triggered, this, [this, line] { runCustomReport(line); });
        // The tool button that shows the action gets the caption as its accessible name.
        if (QWidget *widget = m_reportBar->widgetForAction(button))
            widget->setAccessibleName(CaptionSet::plain(entry.caption));
    }
}

CardPosition DeviceCardWindow::cardPosition() const
{
    // The position is the card's number, its owner link text and its device name as shown.
    return {m_number->text().toLongLong(), m_ownerLink->text(), m_devicename->currentText()};
}

void DeviceCardWindow::printCard()
{
    if (!m_printing)
        return;
    const Lexicon &lex = m_ctx.lexicon;
    // A card is printed only after a successful save; any other outcome shows the save error and
    // nothing is printed.
    if (!saveDevice()) {
        m_ctx.prompter.error(lex.text(Message::ErrorCaption), lex.text(CardSaveFailed));
        return;
    }
    m_printing->printDeviceCard(cardPosition());
}

void DeviceCardWindow::runCustomReport(int line)
{
    if (!m_printing || !m_ctx.db.isOpen())
        return;
    const std::optional<QString> path = m_printing->customReportTemplate(line);
    // Without a template path nothing happens, not even the save.
    if (!path)
        return;
    // A failed save has said so itself; the report runs all the same.
    saveDevice();
    m_printing->runCustomReport(*path, cardPosition());
}

void DeviceCardWindow::offerServiceBook()
{
    // Nothing happens until setPrinting has handed over a CardPrinting.
    if (m_printing)
        m_printing->offerServiceBookSite();
}
