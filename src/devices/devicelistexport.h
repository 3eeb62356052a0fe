#pragma once

#include "devices/csvexport.h"
#include "devices/gridlayout.h"

#include <optional>

class Lexicon;
class SqlQuery;

// What the device grid and the headless export share, so both write the same file: where the
// grid's layout lives in grids.ini and which columns, with which captions, the CSV gets.
namespace DeviceListExport {

QString layoutSection(); // "TForm1", the main window
QString gridName();      // "DBGrid1"

// The visible columns of the grid over `query`'s fields, in display order, captioned in the
// current language.
QList<CsvExport::Column> csvColumns(const SqlQuery &query, const std::optional<GridLayout> &layout,
                                    const Lexicon &lexicon);
QList<CsvExport::Column> csvColumns(const QStringList &visibleFields, const Lexicon &lexicon);

} // namespace DeviceListExport
