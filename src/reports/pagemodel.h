#pragma once

#include "reports/reporttemplate.h"

#include <QByteArray>
#include <QList>
#include <QRectF>
#include <QString>
#include <QStringList>
#include <QVariant>

#include <memory>

// A barcode or 2D code as dark rectangles in a box of `width` x `height` units (modules),
// ready to be scaled into the object's rectangle.
struct BarcodeShape
{
    double width = 0;
    double height = 0;
    QList<QRectF> bars;
    QString text;  // the human-readable line under a linear code (empty for 2D codes)
    QString error; // why the value could not be encoded (then there are no bars)
};

struct ChartData
{
    ReportObject::ChartType type = ReportObject::ChartType::Bar;
    QString title;
    QStringList categories;
    QList<double> values;
};

// One positioned thing on a page. Positions are millimetres from the paper's top-left corner.
struct PagePrimitive
{
    enum class Kind { Text, Line, Rectangle, Image, Barcode, CheckBox, Chart, RichText };

    Kind kind = Kind::Text;
    QRectF rect;
    // Text: the lines as laid out (each drawn as it stands, so every output breaks the same
    // way), and the whole text for find and the exports; rich text: the HTML.
    QStringList lines;
    QString text;
    // A text that is exactly one expression keeps its value (numbers and dates stay typed in
    // a spreadsheet).
    QVariant value;
    FontSpec font;
    double lineHeight = 0; // mm
    Qt::Alignment alignment = Qt::AlignLeft | Qt::AlignTop;
    int frame = 0;
    double lineWidth = 0.2;
    QString colour;
    QString background;
    QByteArray image; // encoded image (PNG, JPEG, ...)
    bool keepAspect = true;
    bool checked = false;
    // A code's bars and a chart's figures are held apart and shared between copies: most
    // things on a page are texts, and a long report holds many of them.
    const BarcodeShape &barcode() const;
    void setBarcode(BarcodeShape shape);
    const ChartData &chart() const;
    void setChart(ChartData data);
    // The band that placed it, numbered from 0 on its page in placing order; tables in the
    // exports take one row per band.
    int band = 0;

private:
    std::shared_ptr<const BarcodeShape> m_barcode;
    std::shared_ptr<const ChartData> m_chart;
};

// Where a text primitive's lines sit in its frame, the same for every page drawer (mm).
namespace TextPlacement {
inline constexpr double inset = 0.5; // between a text and its frame

// The top of the first line, by the vertical alignment.
inline double blockTop(const PagePrimitive &p)
{
    const double block = double(p.lines.size()) * p.lineHeight;
    if (p.alignment & Qt::AlignBottom)
        return p.rect.bottom() - inset - block;
    if (p.alignment & Qt::AlignVCenter)
        return p.rect.top() + (p.rect.height() - block) / 2;
    return p.rect.top() + inset;
}

// The left edge of a line `width` wide, by the horizontal alignment.
inline double lineLeft(const PagePrimitive &p, double width)
{
    if (p.alignment & Qt::AlignRight)
        return p.rect.right() - inset - width;
    if (p.alignment & Qt::AlignHCenter)
        return p.rect.left() + (p.rect.width() - width) / 2;
    return p.rect.left() + inset;
}

// Whether a line `width` wide runs past the frame's inner width and must be clipped.
inline bool overflows(const PagePrimitive &p, double width)
{
    return width > p.rect.width() - 2 * inset + 0.01;
}
} // namespace TextPlacement

struct ReportPage
{
    double width = 210;
    double height = 297;
    QList<PagePrimitive> items;
    int bandCount = 0;
};

// A finished report: its pages, built once and drawn or exported any number of times.
struct PageModel
{
    QString title;
    PageSetup page;
    QList<ReportPage> pages;

    // Every text of a page in reading order (top to bottom, left to right), one string per text.
    QStringList textsOf(int page) const;
};
