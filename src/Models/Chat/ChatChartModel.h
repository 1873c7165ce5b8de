#pragma once

#include "Core/Chat/ChatContentParser.h"

#include <QColor>
#include <QList>
#include <QLocale>
#include <QPointF>
#include <QString>
#include <QStringList>
#include <QVariantList>

// Everything a chart block draws that follows a rule: colours (the block's
// own or the default palette), heatmap opacities, the gantt domain and tick
// texts. The view only places what this gives it.
namespace ChatChartModel {

// "F96E00", "1F6FEB", "2E7D32", "8E24AA", "00897B".
const QList<QColor>& defaultPalette();
// The block's colour (six digits RRGGBB, eight AARRGGBB), else the palette
// entry of `fallbackIndex` (taken modulo 5).
QColor seriesColor(const std::optional<QString>& hex, qsizetype fallbackIndex);
QString trimmedTitle(const ChatChartSpec& spec);

struct HeatmapRange {
    double min = 0;
    double max = 0;
};
HeatmapRange heatmapRange(const HeatmapChartSpec& spec);
// 0.2 at the smallest value, 1 at the largest, linear between; 1 when all
// values are equal.
double heatmapOpacity(double value, const HeatmapRange& range);

struct GanttDomain {
    double lowest = 0;
    double highest = 0;
};
GanttDomain ganttDomain(const GanttChartSpec& spec);
// About six ticks at round steps inside the domain.
QList<double> ganttTicks(const GanttDomain& domain);
// One fractional digit in the user's locale ("9.0", "10,5").
QString ganttTickText(double value, const QLocale& locale = QLocale());
// The distinct row labels in order of first appearance.
QStringList ganttRows(const GanttChartSpec& spec);

// The value axis of bar, line and stacked bar charts: zero and every value
// inside, widened to whole steps of 1, 2 or 5 times a power of ten giving
// about five ticks.
struct ValueAxis {
    double lower = 0;
    double upper = 1;
    double step = 1;
    QList<double> ticks;
    // Where a value sits between lower (0) and upper (1).
    double fraction(double value) const { return upper > lower ? (value - lower) / (upper - lower) : 0; }
};
ValueAxis valueAxis(double smallest, double largest);
// A tick in the user's locale with the digits the step needs ("2.5", "1,000").
QString valueTickText(double value, double step, const QLocale& locale = QLocale());
// A smooth curve through `points` in their order (a cardinal spline of
// tension 0.5, ends held), as `samplesPerSegment` straight pieces between each
// two neighbours. Fewer than three points are joined straight.
QList<QPointF> splineThrough(const QList<QPointF>& points, int samplesPerSegment = 16);

// The number of values a chart draws: bars or line points, stacked
// segments (categories times series), slices, heatmap cells, gantt bars.
qsizetype pointCount(const ChatChartSpec& spec);
// The chart cut to at most `points` (at least 1) of them, from its start: the
// first labels, categories, slices or items; a stacked bar keeps whole
// columns and a heatmap whole rows where it can.
ChatChartSpec firstPoints(const ChatChartSpec& spec, qsizetype points);

// The chart as plain values for the view: "kind", "title", and per kind the
// labels, values, colours, cells or bars.
QVariantMap viewData(const ChatChartSpec& spec, const QLocale& locale = QLocale());

} // namespace ChatChartModel
