#pragma once

#include "reports/pagemodel.h"

#include <QByteArray>
#include <QImage>
#include <QString>
#include <functional>

// The exports that draw the pages: PDF (fonts embedded, text selectable), page images and
// ODT. Files are written through a temporary one, so a failure leaves no half file.
namespace PageExport {

// `pageDone` is told after each page and may return false to stop (the file is then not made).
bool writePdf(const PageModel &model, const QString &path, QString *error,
              const std::function<bool(int page)> &pageDone = {});
// The same drawn through the painter (QPdfWriter), as the preview and the printer draw: what
// writePdf falls back to for pages its own writer does not draw.
bool writePdfPainted(const PageModel &model, const QString &path, QString *error,
                     const std::function<bool(int page)> &pageDone = {});
// One PNG per page: the path's base name followed by "-1", "-2", ... before ".png".
// Returns the files written.
QStringList writePngPages(const PageModel &model, const QString &path, QString *error, double dpi = 150);
bool writeOdt(const PageModel &model, const QString &path, QString *error);

// A chart drawn alone at `dpi` as on its page (white ground): what the HTML export puts in.
QImage chartImage(const PagePrimitive &chart, double dpi = 192);
QByteArray chartPng(const PagePrimitive &chart, double dpi = 192);

// The export for a file name's extension (pdf, xlsx, html/htm, odt, docx, rtf, png).
bool writeByExtension(const PageModel &model, const QString &path, QString *error);

} // namespace PageExport
