#pragma once

#include <QList>
#include <QPair>
#include <QString>
#include <QVariant>

class ReportData;

// What one of the program's four report datasets holds: a statement and the values bound to
// its named parameters. Statements built here bind every value; the device list's statement is
// the current filter, run as it stands (only ever read).
struct DatasetSource
{
    QString statement;
    QList<QPair<QString, QVariant>> parameters; // name without ':' ("pid") and value

    bool operator==(const DatasetSource &) const = default;
};

// The three report variables "firm", "address" and "shop", each as the plain text of its
// setting (the engine keeps them as quoted string expressions).
struct ReportVariableValues
{
    QString firm;    // nazevfirmyle
    QString address; // adresafirmyle
    QString shop;    // provozovnale

    bool operator==(const ReportVariableValues &) const = default;
};

// Recipient and subject that the preview's e-mail action starts with.
struct MailHint
{
    QString recipient; // empty: the person types one
    QString subject;

    bool operator==(const MailHint &) const = default;
};

// Everything a report run needs: the template, the datasets, the variables and the preview's
// e-mail defaults. Every run sets all datasets, so nothing is left over from a report before.
struct ReportRequest
{
    QString templatePath;
    DatasetSource devices;  // "devicesdataset": the device list as it is filtered now
    DatasetSource device;   // "devicedataset": one device (no row for none)
    DatasetSource contacts; // "adresarseznamdataset": all contacts
    DatasetSource contact;  // "adresardataset": one contact, as a rule the device's owner
    DatasetSource plans;    // "serviceplans": the device's service plans
    DatasetSource readings; // "meterreadings": its meters' readings
    DatasetSource lastService;   // "lastservice": its latest service recorded for plans
    DatasetSource lastChecklist; // "lastchecklist": that service's checklist results
    DatasetSource history;  // "servicehistory": the service history of the device above
    ReportVariableValues variables;
    MailHint mail;

    // The datasets under the names the templates use, in the order above.
    QList<QPair<QString, DatasetSource>> namedDatasets() const;
    // The engine's data for this request: the datasets and the three variables.
    void fill(ReportData &data) const;
};

// Shows a report: the engine's preview, or its designer on a template. The program's windows
// hand it over; tests record what they were given.
class ReportPresenter
{
public:
    virtual ~ReportPresenter() = default;
    // Prepares the report from `request` and shows it in the preview (replacing one shown before).
    virtual void preview(const ReportRequest &request) = 0;
    // Opens the template of `request` in the designer, its datasets filled for a live preview.
    virtual void design(const ReportRequest &request) = 0;
};
