#pragma once

#include "reports/pagemodel.h"
#include "reports/ui/qttextmeasurer.h"

#include <QSizeF>

#include <memory>

class QGraphicsScene;
class QPainter;

// Draws the pages of a page model: the one painter behind the preview, the printer, PDF and
// the page images. The painter's device decides the resolution; `origin` is where the page's
// top-left corner goes, in the device's pixels.
class PagePainter
{
public:
    // `dotsPerInch` is the scale (0: the device's own resolution, the page at its true size);
    // the preview's zoom passes its own.
    void paint(QPainter &painter, const ReportPage &page, const QPointF &origin = {}, double dotsPerInch = 0);

    // A chart laid out at `size` (pixels) in a scene of its own, as every page draws it.
    // Needs a widget application.
    static std::unique_ptr<QGraphicsScene> chartScene(const ChartData &data, const QSizeF &size);

    // The texts of a chart as it is drawn on its page (title, axis labels, legend), each with
    // the rectangle it takes, in mm from the chart's top-left corner; none without a widget
    // application.
    struct ChartText
    {
        QString text;
        QRectF rect;
    };
    static QList<ChartText> chartTexts(const PagePrimitive &chart);

    // Where the page's texts that contain `needle` lie (mm), for find.
    static QList<QRectF> matches(const ReportPage &page, const QString &needle);

private:
    void text(QPainter &painter, const PagePrimitive &p);
    void richText(QPainter &painter, const PagePrimitive &p);
    void image(QPainter &painter, const PagePrimitive &p);
    void barcode(QPainter &painter, const PagePrimitive &p);
    void checkBox(QPainter &painter, const PagePrimitive &p);
    void chart(QPainter &painter, const PagePrimitive &p);
    void frame(QPainter &painter, const PagePrimitive &p);

    QtTextMeasurer m_measurer;
    double m_deviceDpi = QtTextMeasurer::layoutDpi;
};
