#pragma once

#include <QStringList>
#include <QTextStream>

class AppHome;

// kx update [--check]: asks the update server as the help menu's update does. With --check it
// prints the offered version (and whether it is newer) and changes nothing; without, it
// downloads, checks the signature, platform, version, sizes and digests, and puts the new
// program in place of `programFile`, saying what failed in the person's language. The
// downloads show as a progress line on a terminal.
int runUpdateCommand(const AppHome &home, const QString &programFile, const QStringList &arguments, QTextStream &out,
                     QTextStream &err);
