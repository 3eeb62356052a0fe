#pragma once

#include "reports/truetypefont.h"

#include <QByteArray>
#include <QHash>
#include <QIODevice>
#include <QList>
#include <QRectF>
#include <QSet>
#include <QString>
#include <QStringView>

#include <memory>
#include <vector>

struct z_stream_s;

// Writes a PDF page by page straight to a device: each page's content is compressed and
// written when the page ends, so memory does not grow with the pages. Fonts are TrueType
// programs embedded as a subset of the glyphs used, with a table back to the characters, so
// the text can be selected and searched. Positions are millimetres from the page's top-left
// corner, as in the page model. Write errors throw std::runtime_error.
class PdfWriter
{
public:
    struct Colour
    {
        double red = 0, green = 0, blue = 0; // 0..1
        bool operator==(const Colour &o) const { return red == o.red && green == o.green && blue == o.blue; }
    };

    explicit PdfWriter(QIODevice &out);
    ~PdfWriter();
    PdfWriter(const PdfWriter &) = delete;
    PdfWriter &operator=(const PdfWriter &) = delete;

    // A font for the texts; the same font object given again is the same font in the file.
    int addFont(const std::shared_ptr<const TrueTypeFont> &font);
    // Whether every character of `text` has a glyph of its own in the font and needs no more
    // than pair kerning to be placed (no joining scripts, marks or control characters).
    bool canShow(int font, QStringView text) const;
    // Width of a line of text in `size` points, mm.
    double textWidth(int font, double size, QStringView text) const;

    // An image of 8-bit RGB rows (and optionally an 8-bit alpha plane), written at once;
    // drawing it again costs one reference.
    int addImage(int width, int height, const QByteArray &rgb, const QByteArray &alpha = {});

    void beginPage(double widthMm, double heightMm);
    // `x` and `baseline` in mm; the text as it stands on one line.
    void showText(int font, double size, const Colour &colour, double x, double baseline, QStringView text);
    // Text that is not seen but can be found, selected and copied, stretched to `width` mm:
    // the words of a picture (a chart's labels) laid over it.
    void showHiddenText(int font, double size, double x, double baseline, double width, QStringView text);
    void fillRect(double x, double y, double w, double h, const Colour &colour);
    // A rectangle's outline, filled first when `fill` is given.
    void strokeRect(double x, double y, double w, double h, double lineWidth, const Colour &colour, const Colour *fill = nullptr);
    void line(double x1, double y1, double x2, double y2, double lineWidth, const Colour &colour);
    // Many rectangles filled as one shape (the bars of a code).
    void fillRects(const QList<QRectF> &rects, const Colour &colour);
    // Drawing is clipped to the rectangle until popClip().
    void pushClip(double x, double y, double w, double h);
    void popClip();
    void drawImage(int image, double x, double y, double w, double h);
    void endPage();

    // Fonts, the page tree and the cross-reference table; the file is complete after this.
    void finish(const QString &title, const QString &creator);

private:
    struct Font;
    struct State
    {
        int font = -1;
        double size = 0;
        bool fillSet = false, strokeSet = false, widthSet = false;
        Colour fill, stroke;
        double width = 0;
    };

    int newObject();
    void beginObject(int number);
    void write(const QByteArray &bytes);
    void write(const char *bytes, qsizetype size);
    // `level`: zlib's compression level; the pages' contents take a fast one (see endPage).
    void writeStream(int number, const QByteArray &dictionary, const QByteArray &data, int level = 6);
    void endText();
    void setFill(const Colour &c);
    void setStroke(const Colour &c, double lineWidth);
    void number(double v, int decimals = 2);
    double px(double mm) const;
    double py(double mm) const;
    void writeFont(Font &font);

    QIODevice &m_out;
    std::unique_ptr<z_stream_s> m_deflate;
    int m_deflateLevel = 6;
    QByteArray m_compressed;
    qint64 m_offset = 0;
    std::vector<qint64> m_objects; // file offset of each object, by number - 1
    int m_catalog, m_pages, m_resources, m_info;
    QList<int> m_pageObjects;
    std::vector<std::unique_ptr<Font>> m_fonts;
    QList<int> m_images;
    // the page being written
    QByteArray m_content;
    double m_pageWidth = 0, m_pageHeight = 0; // points
    bool m_inText = false;
    State m_state;
    QList<State> m_saved;
};
