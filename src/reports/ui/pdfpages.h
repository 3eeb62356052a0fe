#pragma once

#include "reports/pagemodel.h"

#include <QIODevice>

#include <functional>

// The pages of a page model written as PDF without the painter: texts as runs of the fonts'
// own glyphs (embedded, selectable), lines, rectangles, codes, images and charts (as the
// picture the painter draws of them), laid out as the page painter draws them. What it does
// not draw itself (rich text, a text that needs more than one glyph per character) makes
// write() give up, and the caller draws with the painter.
namespace PdfPages {

// Whether the model holds only what write() draws, as far as can be seen without the fonts.
bool suits(const PageModel &model);

// Thrown by write() on the first thing it cannot draw; nothing usable has been written then.
struct NeedsPainter
{
};

// `pageDone` as for PageExport::writePdf; returning false stops at once (returns false).
bool write(const PageModel &model, QIODevice &out, const std::function<bool(int page)> &pageDone = {});

} // namespace PdfPages
