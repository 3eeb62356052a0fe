#include "reports/ui/qttextmeasurer.h"

#include <QAbstractTextDocumentLayout>
#include <QFontMetricsF>
#include <QHash>
#include <QTextDocument>

#include <memory>
#include <optional>

namespace {
constexpr double mmPerInch = 25.4;
}

struct QtTextMeasurer::Metrics
{
    explicit Metrics(const QFont &f, QPaintDevice *device)
        : font(f), metrics(f, device), lineSpacing(metrics.lineSpacing() * mmPerInch / layoutDpi),
          ascent(metrics.ascent() * mmPerInch / layoutDpi)
    {
    }
    QFont font;
    QFontMetricsF metrics;
    double lineSpacing; // mm
    double ascent;      // mm
    QHash<QString, double> widths; // mm, of texts measured before (a list repeats its values)
    QHash<char16_t, double> advances; // mm, of single characters

    // A width the text cannot exceed, without shaping it: its characters' own advances
    // with room for kerning; nothing for control characters (tabs) and scripts whose shaping
    // may join or reorder.
    std::optional<double> widthBound(const QString &text)
    {
        double sum = 0;
        for (const QChar c : text) {
            const char16_t u = c.unicode();
            if (u < 0x20 || u >= 0x0590)
                return std::nullopt;
            auto it = advances.constFind(u);
            if (it == advances.constEnd())
                it = advances.insert(u, metrics.horizontalAdvance(c) * mmPerInch / layoutDpi);
            sum += *it;
        }
        return sum * 1.1 + font.pointSizeF() * mmPerInch / 72.0;
    }
};

QtTextMeasurer::QtTextMeasurer() : m_device(1, 1, QImage::Format_ARGB32)
{
    const int dotsPerMetre = int(layoutDpi / mmPerInch * 1000.0 + 0.5);
    m_device.setDotsPerMeterX(dotsPerMetre);
    m_device.setDotsPerMeterY(dotsPerMetre);
}

QFont QtTextMeasurer::fontFor(const FontSpec &spec, double deviceDpi)
{
    QFont f(spec.family);
    // Sizes are given for the device's own resolution; the painter scales the rest.
    f.setPointSizeF(spec.size * layoutDpi / deviceDpi);
    f.setBold(spec.bold);
    f.setItalic(spec.italic);
    f.setUnderline(spec.underline);
    f.setHintingPreference(QFont::PreferNoHinting);
    return f;
}

QtTextMeasurer::Metrics &QtTextMeasurer::metricsOf(const FontSpec &font)
{
    // Every text of a report asks for its font at least twice (its lines and their height),
    // and neighbouring texts mostly share one.
    if (m_last && font == m_lastSpec)
        return *m_last;
    Metrics *found = nullptr;
    for (const auto &[spec, metrics] : m_metrics)
        if (spec == font) {
            found = metrics.get();
            break;
        }
    if (!found) {
        m_metrics.append({font, std::make_shared<Metrics>(fontFor(font, m_device.logicalDpiY()), &m_device)});
        found = m_metrics.last().second.get();
    }
    m_last = found;
    m_lastSpec = font;
    return *found;
}

double QtTextMeasurer::cachedWidth(Metrics &m, const QString &text)
{
    auto it = m.widths.constFind(text);
    if (it != m.widths.constEnd())
        return *it;
    const double w = m.metrics.horizontalAdvance(text) * mmPerInch / layoutDpi;
    if (m.widths.size() < 20000)
        m.widths.insert(text, w);
    return w;
}

QStringList QtTextMeasurer::lines(const QString &text, const FontSpec &font, double width, bool wrap)
{
    Metrics &m = metricsOf(font);
    // The layout only asks whether a piece fits: one whose bound fits needs no shaping.
    return wrapWords(text, width, wrap, [&](const QString &s) {
        const std::optional<double> bound = m.widthBound(s);
        return bound && *bound <= width ? *bound : cachedWidth(m, s);
    });
}

double QtTextMeasurer::lineHeight(const FontSpec &font)
{
    return metricsOf(font).lineSpacing;
}

double QtTextMeasurer::richTextHeight(const QString &html, const FontSpec &font, double width)
{
    QTextDocument doc;
    doc.documentLayout()->setPaintDevice(&m_device);
    doc.setDefaultFont(metricsOf(font).font);
    doc.setDocumentMargin(0);
    doc.setHtml(html);
    doc.setTextWidth(width * layoutDpi / mmPerInch);
    return doc.size().height() * mmPerInch / layoutDpi;
}

double QtTextMeasurer::width(const QString &text, const FontSpec &font)
{
    return cachedWidth(metricsOf(font), text);
}

double QtTextMeasurer::ascent(const FontSpec &font)
{
    return metricsOf(font).ascent;
}
