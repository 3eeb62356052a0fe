#pragma once

#include <QStringList>
#include <QTextStream>

class AppHome;

// kx backup [--output FILE]: a consistent copy of the database while others keep working
// (into the backup folder under a name with the moment, unless FILE is given); prints the
// file written.
int runBackupCommand(const AppHome &home, const QStringList &arguments, QTextStream &out, QTextStream &err);

// kx restore FILE: checks the file, keeps the current database as a backup, then puts the
// file's contents in place; refused while another program has the database open.
int runRestoreCommand(const AppHome &home, const QStringList &arguments, QTextStream &out, QTextStream &err);
