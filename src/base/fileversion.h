#pragma once

#include <QString>

// Program versions as "major.minor.release.build" with two-digit groups after the first
// ("%d.%02d.%02d.%02d", for example 4.00.01.23).
QString formatVersion(int major, int minor, int release, int build);

// The version of the running program.
QString programVersionText();

// The version stamped into a program file, read from its version marker (the stand-in for a
// Windows version resource); empty when the file has none or cannot be read.
QString FileVersionText(const QString &file);

// The marker text a program file carries for a version; exposed for tests that build one.
QByteArray versionMarker(int major, int minor, int release, int build);
