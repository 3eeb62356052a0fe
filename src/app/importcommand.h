#pragma once

#include <QStringList>
#include <QTextStream>

class AppHome;

// kx --home DIR import devices|contacts FILE [--separator S] [--from-line N] [--quoted|--plain]
//    [--strict] [--code-page NAME] --map FIELD=COLUMN...
// Imports a CSV file the way the import window does, without a window: FIELD is a column of
// the table, COLUMN the index of the file's column as the preview names it (0 for sloupec0),
// --from-line counts as the window's start-line question does (1 is the file's first line).
// Quoted fields are on by themselves when the file's data asks for them (CsvText::
// suggestsQuotedFields); a quoted field whose end is not known stops the import before anything
// goes in. Prints how many lines went in, how many look like existing rows, how many blank
// lines were skipped and how many dates and numbers could not be read (with their first lines),
// and the first error. A file that is not UTF-8 is read in --code-page, else in the code page
// of the setting importcodepage, else in the system's. With --strict a value that cannot be read is an error and nothing goes
// in. Each field may be mapped once. Returns 0 when every line went in, 1 when a line failed,
// the file could not be read or (--strict) held unreadable values, 2 on a wrong command line.
int runImportCommand(const AppHome &home, const QStringList &arguments, QTextStream &out, QTextStream &err);
