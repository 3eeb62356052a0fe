#pragma once

#include "devices/cardprinting.h"
#include "reports/reportaddresses.h"
#include "reports/reportlistfile.h"
#include "reports/reportpaths.h"
#include "reports/reportrequest.h"
#include "reports/templateconversion.h"
#include "reports/templatedownload.h"

#include <QList>
#include <QString>
#include <functional>
#include <optional>

struct AppContext;

// Texts of the message table that printing uses.
namespace PrintingMessage {
inline constexpr int SaveFailed = 14;           // "zařízení se nepodařilo uložit"
inline constexpr int TemplateNotFound = 15;     // "Tisková sestava nenalezena:"
inline constexpr int OfferDownload = 16;        // "Přejete si ji stáhnout a nainstalovat ?"
inline constexpr int DownloadFailed = 17;       // "Tiskovou sestavu se nepodařilo stáhnout, ..."
inline constexpr int NoRecordForDesigner = 63;  // "Nepodařilo se načíst záznam z databáze, ..."
inline constexpr int ReportFileMissing = 99;    // "Soubor sestavy nebyl nalezen v umístění:"
inline constexpr int ServiceBook = 106;         // "Tato funkce je dostupná v programu Halvard, ..."
inline constexpr int TemplateFiles = 144;       // "soubory tiskových sestav"
inline constexpr int ConversionDone = 145;      // "převod tiskových sestav byl dokončen"
inline constexpr int ListUnreadable = 260;      // the list of reports cannot be read
inline constexpr int NotATemplate = 261;        // a download that is no template of ours
inline constexpr int ConversionFailed = 262;    // a template that could not be converted
inline constexpr int SaveTemplateFailed = 263;  // the designer could not save
inline constexpr int SaveChanges = 264;         // the designer closes with changes
inline constexpr int XmlNotATemplate = 265;     // the designer's XML text does not read
inline constexpr int NoTemplateFile = 266;      // a file that is no template of ours
} // namespace PrintingMessage

// The device list as the main window shows it: its statement and its current row.
struct DeviceListPosition
{
    bool hasRows = false;
    qint64 deviceNumber = 0; // of the current row
    qint64 ownerId = 0;      // of the current row; 0 for none
    QString deviceName;      // of the current row
    DatasetSource statement; // the list's statement with its bound search words
};

// Printing from the program: the "sestavy" menu, the device card print with its template
// download, the card's own report buttons, the service-book link, the client card print and
// the template editing and conversion. Fills every report's datasets, variables and e-mail
// defaults and hands the report to a ReportPresenter. Asks through the context's prompter.
class PrintingActions : public CardPrinting
{
public:
    PrintingActions(AppContext &context, ReportPresenter &presenter, TemplateCheck isTemplate);

    void setAddresses(const ReportAddresses &addresses) { m_addresses = addresses; }
    const ReportAddresses &addresses() const { return m_addresses; }
    // Where the device list's statement and current row come from (the main window's list).
    void setDeviceList(std::function<DeviceListPosition()> list) { m_list = std::move(list); }
    // The timeout of a template download, in milliseconds.
    void setDownloadTimeout(int ms) { m_downloadTimeout = ms; }

    // The folders and list files of the current language.
    ReportPaths paths() const;
    // Creates reports/, its language folder and the reviews folder where missing.
    bool prepareFolders() const;

    // The "sestavy" menu: the entries of reviews.txt (none without the file).
    QList<ReportListEntry> reviewEntries() const;
    // A "sestavy" entry chosen: its line of reviews.txt read again, its template run over the
    // device list's current row (message 99 when the template is missing).
    void runReview(int line);

    // The device card print, once the card is saved: the template (offered for download when
    // missing), then the preview over the card's device and owner.
    void printDeviceCard(const CardPosition &card) override;

    // The card's own report buttons: the entries of vlastnizar.txt (none without the file).
    QList<ReportListEntry> customReports() const;
    QList<CardReportButton> reportButtons() const override;
    // The template of button `line`, read again from the list; nullopt after saying why (a
    // missing template or an unreadable list). The card saves only when this gives a path.
    std::optional<QString> customReportTemplate(int line) override;
    // Runs a custom report over the card's device and owner.
    void runCustomReport(const QString &templatePath, const CardPosition &card) override;

    // "sevisní knížka": asks, then opens the web site for the current language.
    void offerServiceBookSite() override;

    // The client card print of contact `contactId`, once the contact is saved.
    void printClientCard(qint64 contactId);

    // "upravit, přidat tiskové sestavy": data of the list's current row (message 63 when it
    // cannot be read), then a template chosen and opened in the designer.
    void editTemplates();
    // The same for a template already named (the program's command line): the designer opens
    // `templatePath` over the list's current row.
    void editTemplate(const QString &templatePath);

    // "převod tiskových sestav na verzi 2": the chosen templates converted (message 145 after).
    void convertTemplates();

    // The three variables from the company settings.
    ReportVariableValues variables() const;
    // The preview's e-mail defaults for an owner and a subject.
    MailHint mailFor(qint64 ownerId, const QString &subject);

private:
    DeviceListPosition list() const;
    // The datasets and variables every report gets; the device and owner are set by the caller.
    ReportRequest baseRequest(const QString &templatePath, const DeviceListPosition &list) const;
    ReportRequest cardRequest(const QString &templatePath, const CardPosition &card);
    void show(ReportRequest request);
    bool ensureDeviceCardTemplate(const QString &path);
    // The designer's request over the list's current row; nullopt after message 63 when that
    // row cannot be read.
    std::optional<ReportRequest> designerRequest();
    void reportUnreadableList(const QString &path, const QString &reason);

    AppContext &m_ctx;
    ReportPresenter &m_presenter;
    TemplateCheck m_isTemplate;
    ReportAddresses m_addresses;
    std::function<DeviceListPosition()> m_list;
    int m_downloadTimeout = 60000;
};
