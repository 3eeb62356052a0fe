#pragma once

#include "reports/pagemodel.h"
#include "reports/reportrequest.h"

#include <optional>

class Database;
class JobProgress;
class Lexicon;
class SettingsModel;
class TextMeasurer;
struct ReportTemplate;

// The one place a report's data is put together: the datasets, the header variables and the
// owner, for the printing actions (preview, designer, client print) and for `kx report` alike,
// so the same device and template give the same pages whichever way they are printed.
namespace ReportRequestBuilder {

// The header variables: firm and address from kx.ini, the branch label as the settings hold it.
ReportVariableValues variables(const SettingsModel &settings);

// The datasets of a report about the device list `list` (its statement and bound search
// words; ReportFeed::deviceList for a statement alone), its device `deviceNumber`
// (0: none) and the contact `contactId` (0: none, as for a device without an owner: the
// contact's dataset then has no row).
ReportRequest forDevice(const QString &templatePath, const DatasetSource &list, qint64 deviceNumber, qint64 contactId,
                        const ReportVariableValues &variables);

// The owner of a stored device; 0 for none and for no such device. Throws DbError.
qint64 ownerOf(Database &db, qint64 deviceNumber);

// The pages of `report` over the request's datasets and variables, as the preview, the
// designer and `kx report` show them; images are looked for beside the request's template.
// Throws ReportError (also for a refused statement) and DbError. `progress` counts the pages
// made; nullopt when it was cancelled (also inside a statement).
std::optional<PageModel> pages(const ReportTemplate &report, const ReportRequest &request, Database *db,
                               TextMeasurer &measurer, const Lexicon &lexicon, JobProgress *progress = nullptr);

// Whether the template reads the device list (the dataset a filter or a statement feeds)
// and does not define a dataset of that name itself.
bool readsDeviceList(const ReportTemplate &report);

} // namespace ReportRequestBuilder
