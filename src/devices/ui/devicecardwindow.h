#pragma once

#include "devices/cardprinting.h"
#include "devices/devicecard.h"
#include "devices/devicestore.h"
#include "base/ui/captionset.h"

#include <QDateTime>
#include <QDialog>
#include <QHash>
#include <array>
#include <functional>

struct AppContext;
class DatePicker;
class QAction;
class QCheckBox;
class QComboBox;
class QDoubleSpinBox;
class QFrame;
class QLabel;
class QLineEdit;
class QMenu;
class QPlainTextEdit;
class QPushButton;
class QSpinBox;
class QStatusBar;
class QTabWidget;
class QToolBar;
class QToolButton;
class ServiceHistoryTab;

// The device card (Tdevicef): one row of `devices` viewed and edited in a modal window. The
// list's open and new-device actions fill it and show it; it saves with one update and, when it
// closes, asks the list to re-read itself. Created once and reused for every device.
class DeviceCardWindow : public QDialog
{
    Q_OBJECT
public:
    explicit DeviceCardWindow(AppContext &context, QWidget *parent = nullptr);

    // The clock "now" is read from; the local time by default.
    void setClock(std::function<QDateTime()> clock) { m_clock = std::move(clock); }

    // The list's open action: clears the card, loads device `number`, paints the colour shape
    // with `rowColour` (0x00BBGGRR) and shows the card modally. False, showing nothing, when
    // the number is below 1 or the row is gone.
    bool openDevice(qint64 number, quint32 rowColour);
    // The new-device action, after its insert: prepares the card for the new row and shows it.
    void openNewDevice(qint64 number, const QString &creationLine);

    // The card's values as the controls hold them, and back.
    DeviceRecord record() const;
    void setRecord(const DeviceRecord &record);

    // Handlers and operations, by their names.
    void clearCard();
    void updateDateFormats();
    void applyFieldVisibility();
    void fillAutocompleteLists();
    void updateStatusLine();
    bool requiredFieldsFilled();
    // Saves the card; a conflict with another installation's change is asked about first.
    // True when the device was saved.
    bool saveDevice();
    void saveAndClose();

    // The date menu: the picker it acts on (0..7), and its three items.
    int dateMenuTarget() const { return m_dateTarget; }
    void setDateMenuTarget(int target) { m_dateTarget = target; }
    void clearDate();
    void setToToday();
    void enterDateByHand();
    // A picker changed by the user.
    void datePickerChanged(int target);

    // The external link and the owner link.
    void openExternalLink();
    void linkFile();
    void linkFolder();
    void pickOwner();

    // The owner link (the caption of vlastnikzb, ".." for none) and the owner text, as the
    // address book reads and sets them.
    QString ownerLink() const;
    void setOwnerLink(const QString &link);
    void setOwnerText(const QString &text);
    // What vlastnikzb does: choose the owner from the address book. The button stays disabled
    // until it is set by whoever assembles the program.
    void setOwnerPicker(std::function<void()> pick);
    // Printing, handed over once at start: builds the own report buttons of `kxbar` from the
    // list file of the language of that moment; the print buttons work from then on.
    void setPrinting(CardPrinting *printing);
    void printCard();                 // kartazarizenib
    void runCustomReport(int line);   // a kxbar button (zdetailakce)
    void offerServiceBook();          // servisniknizkab
    CardPosition cardPosition() const;
    QToolBar *reportBar() const { return m_reportBar; }

    DatePicker *picker(int target) const { return m_pickers[target]; }
    quint32 shapeColour() const { return m_shapeColour; }
    bool showsAttachments() const { return m_attachmentCount > 0; }
    // The number of files the attachment picture shows.
    int shownAttachmentCount() const { return m_attachmentCount; }
    QString statusText() const;
    QMenu *dateMenu() const { return m_dateMenu; }
    QMenu *externalLinkMenu() const { return m_linkMenu; }

    // The device the card shows (0 when none), and its attachment picture read again from the
    // database (after the attachments changed).
    qint64 deviceNumber() const;
    void refreshAttachmentPicture();

    // The card's pages, for pages that other parts of the program add.
    QTabWidget *pages() const { return m_tabs; }

signals:
    // The card now shows device `number` (opened, or new).
    void deviceShown(qint64 number);
    // The attachment picture was clicked (or pressed from the keyboard), or files were dropped
    // on it: the program opens the device's attachment window or adds the files.
    void attachmentsRequested(qint64 deviceNumber);
    void filesDroppedOnAttachments(qint64 deviceNumber, const QStringList &paths);

public slots:
    void done(int result) override;

protected:
    void showEvent(QShowEvent *event) override;
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void build();
    void buildMenus();
    void buildCaptions();
    void applyCaptions();
    QLabel *labelFor(QWidget *input, const QString &labelName);
    void setShapeColour(quint32 colour);
    void setAttachmentPicture(int count);
    void showModally();
    // False when the person went back to the card instead of closing it.
    bool formClose();
    int saveWithQuestions(); // a DeviceSaveFlow::Outcome
    // The service history moved the device's next date: the picker and what a save compares
    // with follow the stored value, so the card's own save neither undoes nor questions it.
    void followStoredNextDate(qint64 device);
    QDateTime now() const { return m_clock ? m_clock() : QDateTime::currentDateTime(); }

    AppContext &m_ctx;
    DeviceStore &m_store;
    // The stored dates of the open device and what its pickers were given for them.
    std::array<QDateTime, DeviceRecord::DateCount> m_storedDates{};
    std::array<QDateTime, DeviceRecord::DateCount> m_loadedDates{};
    // The amounts as loaded and as their boxes showed them: an amount nobody changed is kept.
    double m_loadedTariff = 0.0, m_shownTariff = 0.0, m_loadedPrice = 0.0, m_shownPrice = 0.0;
    bool m_saved = false; // saved since it was opened: the store has announced the change
    // The row as loaded and what the card showed of it: a save writes only the difference.
    QVariantMap m_storedRow;
    QVariantMap m_loadedValues;
    CaptionSet m_captions{QStringLiteral("Tdevicef")};
    std::function<QDateTime()> m_clock;

    QTabWidget *m_tabs = nullptr;
    QFrame *m_shape = nullptr;
    QLabel *m_number = nullptr;
    QLabel *m_attachments = nullptr;
    std::array<DatePicker *, DeviceRecord::DateCount> m_pickers{};
    QComboBox *m_devicename = nullptr, *m_operator = nullptr, *m_devicetype = nullptr, *m_category = nullptr;
    QComboBox *m_workroom = nullptr, *m_location = nullptr, *m_technician = nullptr;
    QLineEdit *m_owner = nullptr, *m_invnumber = nullptr, *m_serialnumber = nullptr, *m_externallink = nullptr;
    QLineEdit *m_accessory = nullptr, *m_internalnote = nullptr;
    QPushButton *m_ownerLink = nullptr;
    QToolButton *m_ownerUnlink = nullptr;
    QSpinBox *m_interval = nullptr;
    QDoubleSpinBox *m_tariff = nullptr, *m_price = nullptr;
    QCheckBox *m_active = nullptr;
    QPlainTextEdit *m_note = nullptr;
    QPlainTextEdit *m_log = nullptr;
    QPushButton *m_printCard = nullptr, *m_serviceBook = nullptr, *m_save = nullptr;
    QToolBar *m_reportBar = nullptr;
    QStatusBar *m_statusBar = nullptr;
    QMenu *m_dateMenu = nullptr;
    QMenu *m_linkMenu = nullptr;
    QHash<QWidget *, QLabel *> m_labels;
    CardPrinting *m_printing = nullptr;
    ServiceHistoryTab *m_history = nullptr; // the third page: done services

    QString m_calendarWord;   // names the calendar buttons after their fields
    QString m_unreadableDate; // "%1" is not a valid date and time, in the current language
    quint32 m_shapeColour = 16777215;
    int m_attachmentCount = 0;
    int m_dateTarget = 0;
    bool m_closingBySave = false;
    bool m_closing = false;
    std::function<void()> m_pickOwnerFromAddressBook;
};
