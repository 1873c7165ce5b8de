#pragma once

#include "Core/Chat/ChatContentParser.h"

#include <QColor>
#include <QList>
#include <QLocale>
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

// The chart as plain values for the view: "kind", "title", and per kind the
// labels, values, colours, cells or bars.
QVariantMap viewData(const ChatChartSpec& spec, const QLocale& locale = QLocale());

} // namespace ChatChartModel
