#pragma once

#include "reports/reporttemplate.h"

#include <QString>
#include <QStringList>

// How long texts are in a font, for the layout. The windows' side measures with the real
// fonts (QtTextMeasurer); the layout itself needs no more than this.
class TextMeasurer
{
public:
    virtual ~TextMeasurer() = default;
    // The lines `text` takes in `font` within `width` mm: broken at its line breaks and, with
    // `wrap`, between words (a word longer than the line is broken inside).
    virtual QStringList lines(const QString &text, const FontSpec &font, double width, bool wrap) = 0;
    // The distance from one line to the next, mm.
    virtual double lineHeight(const FontSpec &font) = 0;
    // The height of a rich text (HTML subset) laid out in `width` mm.
    virtual double richTextHeight(const QString &html, const FontSpec &font, double width) = 0;
};

// Every character as wide as half the font's size; for layouts that must not depend on the
// fonts installed (tests of pagination).
class FixedPitchMeasurer : public TextMeasurer
{
public:
    QStringList lines(const QString &text, const FontSpec &font, double width, bool wrap) override;
    double lineHeight(const FontSpec &font) override;
    double richTextHeight(const QString &html, const FontSpec &font, double width) override;
    static double charWidth(const FontSpec &font);
};

// Greedy word wrap over any width function; shared by the measurers.
template <class WidthOf>
QStringList wrapWords(const QString &text, double width, bool wrap, WidthOf widthOf)
{
    QStringList result;
    // Most texts are one paragraph: it goes on as the same string.
    const bool breaks = text.contains(u'\n') || text.contains(u'\r');
    const QStringList paragraphs =
        breaks ? QString(text).replace(QStringLiteral("\r\n"), QStringLiteral("\n")).split(u'\n') : QStringList{text};
    for (const QString &paragraph : paragraphs) {
        if (!wrap || widthOf(paragraph) <= width) {
            result << paragraph;
            continue;
        }
        QString line;
        const QStringList words = paragraph.split(u' ');
        for (const QString &word : words) {
            const QString candidate = line.isEmpty() ? word : line + u' ' + word;
            if (widthOf(candidate) <= width || (line.isEmpty() && word.isEmpty())) {
                line = candidate;
                continue;
            }
            if (!line.isEmpty())
                result << line;
            // A word wider than the line is broken where it no longer fits.
            QString rest = word;
            while (rest.size() > 1 && widthOf(rest) > width) {
                qsizetype fit = 1;
                while (fit < rest.size() && widthOf(rest.left(fit + 1)) <= width)
                    ++fit;
                result << rest.left(fit);
                rest = rest.mid(fit);
            }
            line = rest;
        }
        result << line;
    }
    return result;
}
