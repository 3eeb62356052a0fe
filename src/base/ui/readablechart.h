#pragma once

#include <QStringList>

class QBarCategoryAxis;
class QChart;
class QValueAxis;

// What makes a small chart readable on paper and on screen, the same for the printed charts
// and the due dashboard: a value axis that counts in whole steps, category labels that fit
// their slot (turned upright when they do not fit lying), and room for every label inside the
// chart's frame.
namespace ReadableChart {

// A count axis from 0: whole-number ticks (1, 2, 5, 10, ... apart, at most `maxSteps` steps),
// never a repeated label.
void countAxis(QValueAxis *axis, double highest, int maxSteps = 5);

// A value axis from 0 for values that need not be whole: the chart's nice numbers.
void valueAxis(QValueAxis *axis, double highest);

// Turns the category labels upright when the widest of them does not fit the width a
// category has in a plot `plotWidth` pixels wide (as the chart is laid out).
void fitCategoryLabels(QBarCategoryAxis *axis, const QStringList &categories, double plotWidth);

// A chart's margins and fonts for `size` (pixels of the layout): small charts keep their
// labels at a size that fits, the legend stays inside the frame.
void prepare(QChart *chart, double width, double height);

} // namespace ReadableChart
