#pragma once

#include "reports/pagemodel.h"

#include <QString>
#include <QVariant>

#include <functional>

// The exports that need no drawing: the page model written as HTML, RTF, DOCX and XLSX.
// Every file is written through a temporary one, so a failure leaves no half file.
namespace DocumentExport {

// One line of a band as a row of cells: the texts whose tops stand together, by the column
// their left edge falls in; texts that would share a cell get a row each. The columns are the
// distinct left edges of all texts of the report.
struct Row
{
    int page = 0;
    QList<QPair<int, const PagePrimitive *>> cells; // column, text
};
struct Table
{
    QList<double> columns; // left edges, mm
    QList<Row> rows;
};
Table tableOf(const PageModel &model);
int tabsBetween(const Table &table, double leftMargin, int from, int to);

// One file; pages absolutely positioned as on paper, images inline. `chartImage`, when given,
// draws a chart as an encoded image (PNG) that goes in inline; without it (or when it gives
// nothing) a chart is a plain figure of bars.
bool writeHtml(const PageModel &model, const QString &path, QString *error,
               const std::function<QByteArray(const PagePrimitive &chart)> &chartImage = {});
// Paper size and margins of the report; one paragraph per band, cells apart by tabs.
bool writeRtf(const PageModel &model, const QString &path, QString *error);
bool writeDocx(const PageModel &model, const QString &path, QString *error);
// One sheet: a row per line of a band and a column per object column, every text in a cell of
// its own; numbers as numbers, dates as dates, texts whole (not cut to their box).
bool writeXlsx(const PageModel &model, const QString &path, QString *error);

// RTF text: "\", "{", "}" escaped, line breaks as \line, every character beyond ASCII as \uN?.
QByteArray rtfText(const QString &text);

} // namespace DocumentExport
