#pragma once

#include <QStringList>
#include <QTextStream>

class AppHome;

// kx --home DIR check: runs the start-up's database steps (connect, date settings, ensure,
// select, identity check, upgrade) and prints the engine, the database and the row count of
// each table. Exit code 0 on success; on failure the engine's error and a non-zero code.
int runCheckCommand(const AppHome &home, QTextStream &out, QTextStream &err);
// With --drop-search-index the search index is removed after the check (the search then reads
// every row until the next upgrade builds it again); other arguments are refused (code 2).
int runCheckCommand(const AppHome &home, const QStringList &arguments, QTextStream &out, QTextStream &err);
