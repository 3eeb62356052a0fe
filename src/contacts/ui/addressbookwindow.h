#pragma once

#include "devices/liststatement.h"

#include <QDialog>
#include <QHash>
#include <functional>

struct AppContext;
class ColourSwatch;
class ContactDetailWindow;
class ContactListModel;
class ContactStore;
class GridLayoutKeeper;
class QAction;
class QCheckBox;
class QMenu;
class QProgressBar;
class QStatusBar;
class QTabWidget;
class QTableView;

// The address book (Tadresarf): the contacts of the current contact filter in the grid
// `adresarjvdbgrid`, with the filters of filtryadr<code>.txt, the search, sorting by a title,
// permanent delete, the CSV export, e-mail and SMS, and the contact detail. Created once and
// shown modally by the main window (caller "Form1") and by the device card's owner button
// (caller "vlastnikzb"); which one opened it decides what "vložit do dokladu" does.
class AddressBookWindow : public QDialog
{
    Q_OBJECT
public:
    // What the address book needs of the device side, handed in by whoever assembles the
    // program (the address book includes no device window). Unset functions read as "none".
    struct DeviceSide
    {
        std::function<bool()> listHasRows;          // the main device list has rows
        std::function<qint64()> currentDevice;      // the devicenumber selected there
        std::function<qint64()> currentDeviceOwner; // that device's ownerid
        std::function<bool()> cardVisible;          // the device card is open
        std::function<QString()> cardOwnerLink;     // the caption of its button vlastnikzb
        std::function<void(const QString &)> setCardOwnerLink;
        std::function<void(const QString &)> setCardOwnerText; // its edit ownerle
        std::function<void()> clearMainStatus;                 // the main window's sb1
        std::function<void(qint64 contactid)> showDevicesOf;   // the device list by ownerid
    };

    explicit AddressBookWindow(AppContext &context, QWidget *parent = nullptr);
    ~AddressBookWindow() override;

    void setDeviceSide(DeviceSide side);
    // The contact attachments window, which comes with its own feature: until it is set,
    // "přílohy" stays disabled here and in the detail window.
    void setAttachmentsOpener(std::function<void(qint64 contactid)> open);

    // Creation, once at program start: the two settings, the filter menu (message 18 when the
    // file is missing) and the first list, on the last default line.
    void start();
    // Shows the window modally for a caller ("Form1" or "vlastnikzb"), on the first default
    // line, with the caller's contact pre-selected.
    void showFor(const QString &caller);
    QString caller() const { return m_caller; }

    QAction *action(const QString &objectName) const { return m_actions.value(objectName); }
    QMenu *filterMenu() const { return m_filterMenu; }
    QTableView *grid() const { return m_grid; }
    ContactListModel &listModel() const { return *m_model; }
    ContactDetailWindow *detail() const { return m_detail; }
    QString statusText() const;
    quint32 blacklistColour() const { return m_blacklistColour; }

    // The contactid of the current row (0 without rows); the selected contacts in the order
    // they were selected.
    qint64 currentContactId() const;
    QList<qint64> selectedContactIds() const;
    bool selectContact(qint64 contactid);
    // Runs a statement; one the database rejects shows its error and leaves the list empty.
    bool setStatement(const ListStatement &statement);

    // The handlers, by the commands' names.
    void newContact();
    void openContact();
    void assignOwner();
    void deleteContacts();
    void exportCsv();
    void editFilterFile();
    void restoreDefaultFilter();
    void applyFilterLine(int line);
    void search();
    void sortByColumn(int logicalIndex);
    void sendEmail();
    void sendSms();
    void showDevicesOfContact();
    // ikonyasbinfostatus: the status bar and the icons of "přílohy", "email" and "sms".
    void updateRowStatus();

protected:
    void hideEvent(QHideEvent *event) override;
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void build();
    void buildMenus();
    void buildToolBar(QWidget *holder);
    void nameToolButtons();
    QAction *makeCommand(const char *name, const char *caption, const char *icon = nullptr);
    QString filterPath() const;
    void buildFilterMenu();
    void applySelectionMode(bool multiple);
    // Resets the open device card's owner link when it names a deleted contact.
    void resetCardOwner(const QList<qint64> &contactids);
    void refreshKeepingPosition();
    void setStatus(const QString &text);

    AppContext &m_ctx;
    ContactStore &m_store;
    DeviceSide m_side;
    QString m_caller;
    QHash<QString, QAction *> m_actions;
    QMenu *m_filterMenu = nullptr;
    QTabWidget *m_pages = nullptr;
    QTableView *m_grid = nullptr;
    ContactListModel *m_model = nullptr;
    GridLayoutKeeper *m_layout = nullptr;
    ContactDetailWindow *m_detail = nullptr;
    ColourSwatch *m_swatch = nullptr;
    QCheckBox *m_multiselect = nullptr;
    QProgressBar *m_progress = nullptr;
    QStatusBar *m_status = nullptr;
    quint32 m_blacklistColour = 255;
    std::function<void(qint64)> m_openAttachments;
    bool m_deleting = false;
    bool m_ownChange = false; // the window refreshes the list itself after its own change
};
