#pragma once

#include <QByteArray>
#include <QHash>
#include <QSet>
#include <QString>

#include <functional>
#include <vector>

// A TrueType font read from its tables: which glyph draws a character, how far it advances,
// the pair kerning of its 'kern' table, and the outlines of chosen glyphs as a font file of
// their own (for embedding). Glyph numbers stay those of the whole font.
class TrueTypeFont
{
public:
    // `table` gives a table's bytes by its four-letter tag (empty when the font has none).
    explicit TrueTypeFont(const std::function<QByteArray(const char *tag)> &table);

    // False for fonts without TrueType outlines (CFF fonts) or with damaged tables.
    bool isValid() const { return m_valid; }

    int unitsPerEm() const { return m_unitsPerEm; }
    int ascent() const { return m_ascent; }
    int descent() const { return m_descent; }
    int capHeight() const { return m_capHeight; }
    double italicAngle() const { return m_italicAngle; }
    int underlinePosition() const { return m_underlinePosition; }
    int underlineThickness() const { return m_underlineThickness; }
    const int *boundingBox() const { return m_bbox; }
    bool isFixedPitch() const { return m_fixedPitch; }
    QByteArray postScriptName() const { return m_postScriptName; }
    int glyphCount() const { return m_glyphCount; }

    // The glyph of a character, 0 when the font has none.
    quint16 glyph(char32_t c) const;
    // Advance of a glyph and the kerning between two neighbours, font units.
    int advance(quint16 glyph) const;
    int kerning(quint16 left, quint16 right) const;

    // A font file holding the outlines of `glyphs` (and of the glyphs they are made of, and
    // glyph 0); every other glyph is empty but keeps its number and advance.
    QByteArray subset(const QSet<quint16> &glyphs) const;

private:
    quint16 lookUp(char32_t c) const;
    QByteArray glyphData(quint16 glyph) const;

    bool m_valid = false;
    QHash<QByteArray, QByteArray> m_tables;
    int m_unitsPerEm = 1000;
    int m_ascent = 0;
    int m_descent = 0;
    int m_capHeight = 0;
    int m_bbox[4] = {0, 0, 0, 0};
    double m_italicAngle = 0;
    int m_underlinePosition = 0;
    int m_underlineThickness = 0;
    bool m_fixedPitch = false;
    bool m_longOffsets = false;
    int m_glyphCount = 0;
    int m_metricCount = 0;
    QByteArray m_postScriptName;
    const uchar *m_hmtx = nullptr;
    // cmap: the subtable in use and its format (4 or 12)
    const uchar *m_cmap = nullptr;
    qsizetype m_cmapSize = 0;
    int m_cmapFormat = 0;
    // Characters below 0x3000 looked up once; -1 not yet.
    mutable std::vector<qint32> m_glyphOfChar;
    // Kerning pairs (left << 16 | right) and which glyphs start any pair.
    QHash<quint32, qint16> m_kerning;
    std::vector<bool> m_kernsLeft;
};
