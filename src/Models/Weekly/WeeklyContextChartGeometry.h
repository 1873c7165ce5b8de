#pragma once

#include <QList>
#include <QPointF>
#include <QString>

// The context charts card's line chart: its vertical range and the two
// series' points and smooth lines (Catmull-Rom, alpha 0.5) in a plot area.
namespace WeeklyContextChartGeometry {
// The top of the vertical range: the largest count plus 2, at least 4.
double yMax(const QList<qint64>& distracted, const QList<qint64>& shifts);
// The chart's width inside a card: the card less its 24-point insets, at least 320.
inline double chartWidth(double cardWidth) { return cardWidth - 48 > 320 ? cardWidth - 48 : 320; }
// Day i of `values` at x = i / (n - 1) of the width (0 for a single day), the
// count on the range 0 … yMax from the bottom up.
QList<QPointF> points(const QList<qint64>& values, double yMax, double width, double height);
// An SVG path through every point: centripetal Catmull-Rom as cubic curves.
QString smoothPath(const QList<QPointF>& points);
} // namespace WeeklyContextChartGeometry
