#pragma once

#include "reports/textmeasurer.h"

#include <QFont>
#include <QImage>
#include <QList>
#include <QPair>

#include <memory>

// Measures with the real fonts, at a fixed resolution that the page painter also draws at,
// so that a text breaks into the same lines in the preview, on paper and in every export.
class QtTextMeasurer : public TextMeasurer
{
public:
    QtTextMeasurer();
    QStringList lines(const QString &text, const FontSpec &font, double width, bool wrap) override;
    double lineHeight(const FontSpec &font) override;
    double richTextHeight(const QString &html, const FontSpec &font, double width) override;

    // Width of one line and the distance from a line's top to its baseline, mm.
    double width(const QString &text, const FontSpec &font);
    double ascent(const FontSpec &font);

    // The resolution all text is laid out at (dots per inch).
    static constexpr double layoutDpi = 1200.0;
    // The font of a FontSpec for a device of `dpi` dots per inch, hinting off so that widths
    // scale exactly with the size.
    static QFont fontFor(const FontSpec &spec, double deviceDpi = layoutDpi);

private:
    struct Metrics;
    Metrics &metricsOf(const FontSpec &font);
    double cachedWidth(Metrics &m, const QString &text);
    QImage m_device;
    // A report uses a handful of fonts: found by comparing their descriptions, the last one first.
    QList<QPair<FontSpec, std::shared_ptr<Metrics>>> m_metrics;
    Metrics *m_last = nullptr;
    FontSpec m_lastSpec;
};
