#pragma once

#include "reports/reporttemplate.h"

#include <QList>
#include <QString>

// A piece of a rich text in one look.
struct TextRun
{
    QString text; // line breaks as '\n'
    bool bold = false;
    bool italic = false;
    bool underline = false;
    QString colour; // "#rrggbb", empty: the object's own colour

    bool sameLook(const TextRun &other) const
    {
        return bold == other.bold && italic == other.italic && underline == other.underline && colour == other.colour;
    }
};

namespace RichTextRuns {

// The runs of a rich text (the HTML subset the designer writes: b/strong, i/em, u, br, p, div,
// lists, headings, span and font with a colour, weight, slant or underline) over the object's
// own font. Their texts joined are the text without its tags, entities read, blanks at the
// ends trimmed; neighbouring runs of the same look are one run.
QList<TextRun> of(const QString &html, const FontSpec &font);

// A CSS or HTML colour ("#rgb", "#rrggbb", "rgb(r, g, b)" or one of the sixteen HTML names)
// as "#rrggbb"; empty when it is none of them.
QString colourHex(const QString &colour);

} // namespace RichTextRuns
