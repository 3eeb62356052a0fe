#pragma once

#include "devices/csvexport.h"
#include "base/gridlayout.h"

#include <optional>

class Lexicon;
class SqlQuery;

// What the device grid and the headless export share, so both write the same file: where the
// grid's layout lives in grids.ini and which columns, with which captions, the CSV gets.
class Database;
struct ListStatement;

namespace DeviceListExport {

QString layoutSection(); // "TForm1", the main window
QString gridName();      // "DBGrid1"

// The visible columns of the grid over `query`'s fields, in display order, captioned in the
// current language.
QList<CsvExport::Column> csvColumns(const SqlQuery &query, const std::optional<GridLayout> &layout,
                                    const Lexicon &lexicon);
QList<CsvExport::Column> csvColumns(const QStringList &visibleFields, const Lexicon &lexicon);

// The field names a statement gives, asked of the engine without reading any row.
QStringList fieldsOf(Database &db, const ListStatement &statement);

// The statement reduced to the columns an export writes, in the same row order: the engine
// then converts only those values, which is most of an export's time.
ListStatement projected(const ListStatement &statement, const QList<CsvExport::Column> &columns);

} // namespace DeviceListExport
