#pragma once

#include <QStringList>
#include <QTextStream>

class AppHome;
class ReportOutput;

// kx --home DIR report TEMPLATE --pdf|--xlsx|--html|--png FILE [--filter NAME | --sql STATEMENT]
//    [--device N]
// Renders a template without a window through the same engine as the preview. The device list
// dataset is the filter's statement (the start-up default without --filter or --sql), the one
// device is N (0 without --device: an empty dataset) and its owner the one contact (the first
// contact when the device has none). --png writes one image per page (FILE's name followed by
// "-1", "-2", ...). A relative TEMPLATE is looked for in the current folder,
// then in reports/<language>/, reports/<language>/reviews/ and reports/.
// Returns 0 on success, 1 on a failure, 2 on a wrong command line.
int runReportCommand(const AppHome &home, const QStringList &arguments, ReportOutput &output, QTextStream &out,
                     QTextStream &err);
