#pragma once

#include "devices/csvexport.h"
#include "base/gridlayout.h"

#include <optional>

class JobProgress;
class Lexicon;
class ValueText;

// What the device grid and the headless export share, so both write the same file: where the
// grid's layout lives in grids.ini and which columns, with which captions, the CSV gets.
class Database;
class Dialect;
struct ListStatement;

namespace DeviceListExport {

QString layoutSection(); // "TForm1", the main window
QString gridName();      // "DBGrid1"

// The visible columns in display order, captioned in the current language.
QList<CsvExport::Column> csvColumns(const QStringList &visibleFields, const Lexicon &lexicon);

// The statement reduced to the columns an export writes, in the same row order: the engine
// then converts only those values, which is most of an export's time. The statement stands
// inside the outer one in the engine's form (an ordered one included).
ListStatement projected(const Dialect &dialect, const ListStatement &statement, const QList<CsvExport::Column> &columns);

struct Outcome
{
    enum class Result {
        Written,
        EmptyList, // the XML export found no row: no file was touched (message 111)
        Cancelled, // stopped through the progress: the old file, or none, stays
        Failed,    // `error` says why; `kind` names a database error's class, empty for a file error
    };
    Result result = Result::Written;
    QString error;
    QString kind;
};

// The one way the device list reaches a file, for the window and the headless command alike:
// the statement runs once, read forward only, rows are written as they come and let go, and
// the file replaces the target only when complete. `total` is what progress counts up to
// (the list's row count where the caller knows it, else 0). The caller names the job on
// `progress` (begin); a cancel also stops the engine inside a long statement.
Outcome writeCsv(Database &db, const ListStatement &statement, const QList<CsvExport::Column> &columns,
                 const ValueText &text, const QString &path, int total = 0, JobProgress *progress = nullptr);
// With `withHistory`, each <device> also holds its <servicehistory> (newest first); without
// it the file is byte for byte what it always was.
Outcome writeXml(Database &db, const ListStatement &statement, const ValueText &text, const QString &path,
                 int total = 0, JobProgress *progress = nullptr, bool withHistory = false);

} // namespace DeviceListExport
