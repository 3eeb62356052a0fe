#pragma once

#include "base/gridlayout.h"

#include <QList>
#include <QString>

class Lexicon;

// The columns of the device grid in their design order, with the message that captions each
// one and whether it is shown before the user chooses otherwise. Fields of the list that are
// not in this table (externallink) are never shown by the grid.
namespace DeviceColumns {

struct Column
{
    const char *field;
    int message;           // message number of the caption, -1 for a fixed caption
    const char *caption;   // the fixed caption where there is no message
    bool shownByDefault;
};

const QList<Column> &grid();
// The grid column of a field (without regard to case), or null for a field the grid never shows.
const Column *find(const QString &field);
// The caption of a field in the current language; a field without a grid column keeps its name.
QString caption(const QString &field, const Lexicon &lexicon);
// The table above as the grid layout asks for it.
const GridColumnCatalogue &catalogue();

} // namespace DeviceColumns
