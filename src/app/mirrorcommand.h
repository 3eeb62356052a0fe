#pragma once

#include <QStringList>
#include <QTextStream>

class AppHome;

// kx --home DIR mirror --drop setup|reports
// Removes the stored settings or reports archive from the database, so that installations
// that cannot unpack it start without it; the local folders stay as they are. Returns 0 when
// removed or when none was stored (said on `out`), 1 on a database failure, 2 on a wrong
// command line.
int runMirrorCommand(const AppHome &home, const QStringList &arguments, QTextStream &out, QTextStream &err);
