#pragma once

#include <QStringList>
#include <QTextStream>

class AppHome;

// kx --home DIR export --csv FILE|--xml FILE [--filter NAME | --sql STATEMENT]
// Exports the devices of a filter without opening a window, byte for byte as the windows
// would for the same list and column layout (grids.ini, else the default columns). Without
// --filter or --sql the list is the start-up default of the current language's filter file.
// Returns 0 on success, 1 on a failure or an empty XML export, 2 on a wrong command line.
int runExportCommand(const AppHome &home, const QStringList &arguments, QTextStream &out, QTextStream &err);
