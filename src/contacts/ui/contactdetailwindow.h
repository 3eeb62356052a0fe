#pragma once

#include "base/ui/captionset.h"
#include "contacts/contactstore.h"

#include <QDialog>
#include <QHash>
#include <functional>

struct AppContext;
class QAction;
class QCheckBox;
class QComboBox;
class QDoubleSpinBox;
class QLabel;
class QLineEdit;
class QPlainTextEdit;
class QProgressBar;
class QStatusBar;
class QToolBar;

// The contact detail (Tadresaf): one contact edited in a modal window. A new contact is
// inserted when the window opens; whatever way the window closes, the contact is saved (the
// contact row and its name on the devices it owns, together). Created once and reused.
class ContactDetailWindow : public QDialog
{
    Q_OBJECT
public:
    explicit ContactDetailWindow(AppContext &context, QWidget *parent = nullptr);

    // "nový": inserts an empty contact and shows it.
    void openNew();
    // "otevřít adresu": shows the stored contact; false, showing nothing, when it is gone.
    bool openContact(qint64 contactid);

    // The contact number shown (idzakaznikal); empty after creation.
    QString contactNumber() const;
    ContactRecord record() const;
    void setRecord(const ContactRecord &record);

    // vymazform: every field emptied; the number is left to the caller.
    void clearForm();
    // ulozitbClick: saves the contact shown. A failure is shown; false then. A change another
    // installation made meanwhile to the same fields is asked about first; false too when
    // the person went back to the window or took the other's values.
    bool save();
    // naplncountrycb: appends the countries in use to the country box.
    void fillCountries();

    // Hooks for the attachments window and the client card, which come with their own
    // features: until one is set, its button stays disabled.
    void setAttachmentsOpener(std::function<void(qint64 contactid)> open);
    void setClientCardPrinter(std::function<void(qint64 contactid)> print);
    QAction *attachmentsAction() const { return m_attachments; }
    QAction *printAction() const { return m_print; }
    bool showsAttachments() const { return m_hasAttachments; }

public slots:
    void done(int result) override;

signals:
    // The window closed on this contact (saved, or discarded when it was left empty).
    void closedOn(qint64 contactid);

private:
    // Whether a new contact left empty goes, asked of the person (carefully when it has attachments).
    bool discardNew(qint64 id);
    void build();
    void showModally();
    void setAttachmentPicture(bool present);
    qint64 shownId() const;
    // How the conflict question names an input: its label's caption.
    QString fieldCaption(QWidget *input) const;

    AppContext &m_ctx;
    ContactStore &m_store;
    CaptionSet *m_captions = nullptr;
    QLabel *m_number = nullptr;
    QLineEdit *m_firm = nullptr, *m_firstname = nullptr, *m_lastname = nullptr, *m_street = nullptr;
    QLineEdit *m_city = nullptr, *m_postcode = nullptr, *m_companyId = nullptr, *m_vatid = nullptr;
    QLineEdit *m_phone1 = nullptr, *m_phone2 = nullptr, *m_im = nullptr, *m_email = nullptr, *m_www = nullptr;
    QComboBox *m_country = nullptr;
    QDoubleSpinBox *m_fee = nullptr;
    QCheckBox *m_blacklist = nullptr;
    QPlainTextEdit *m_note = nullptr;
    QToolBar *m_tools = nullptr;
    QAction *m_save = nullptr, *m_print = nullptr, *m_attachments = nullptr, *m_close = nullptr;
    QProgressBar *m_progress = nullptr;
    QStatusBar *m_status = nullptr;
    std::function<void(qint64)> m_openAttachments;
    std::function<void(qint64)> m_printCard;
    bool m_hasAttachments = false;
    // What the open contact held where the form cannot show it as stored: the fee the box
    // rounds to two decimals (with what the box showed for it) and the pico behind the box.
    double m_loadedFee = 0.0;
    double m_shownFee = 0.0;
    qint32 m_loadedPico = 0;
    bool m_isNew = false;
    bool m_closing = false;
    // The row as loaded and what the window showed of it: a save writes only the difference.
    QVariantMap m_storedRow;
    QVariantMap m_loadedValues;
    // How the last save ended when it wrote nothing: the person chose to stay in the window,
    // or to let a contact deleted elsewhere go.
    enum class Unsaved { Failed, Stay, Discarded } m_unsaved = Unsaved::Failed;
};
