#pragma once

#include <QByteArray>
#include <QString>
#include <QStringList>

// The programs people open our files with, as the tests ask them: the system's Python with
// its own readers (email, openpyxl) and poppler's tools. scripts/install-deps.sh installs them.
namespace OutsideReader {

// Runs a Python script (`-c`) with the arguments; its standard output, or an empty array with
// a warning naming what went wrong.
QByteArray python(const QString &script, const QStringList &arguments);

// The text layer of a PDF as pdftotext reads it (layout kept), and one field of pdfinfo.
QString pdfText(const QString &pdf);
QString pdfInfo(const QString &pdf, const QString &field);

} // namespace OutsideReader
