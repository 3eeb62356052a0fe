#pragma once

#include "reports/pagemodel.h"

#include <QString>

class JobProgress;

// A report written to a file while a person watches: the pages counted as they are drawn, and
// a cancel that leaves no file behind (the old file, if any, stays as it was). Writers that
// draw page by page stop between pages; the others write into a private temporary file beside
// the window's work, which replaces the target only when it was not cancelled meanwhile.
namespace ReportFileJob {

enum class Result { Written, Cancelled, Failed };

// The export for the path's extension, as PageExport::writeByExtension; `error` on Failed.
Result write(const PageModel &model, const QString &path, QString *error, JobProgress &progress);

} // namespace ReportFileJob
