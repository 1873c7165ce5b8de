#pragma once

#include <QDateTime>
#include <QList>
#include <QPointF>
#include <QString>

#include <limits>

struct WeeklyDateRange;

// The context charts card's line chart: its vertical range and the two
// series' points and smooth lines (Catmull-Rom, alpha 0.5) in a plot area.
namespace WeeklyContextChartGeometry {
// The top of the vertical range: the largest count plus 2, at least 4.
double yMax(const QList<qint64>& distracted, const QList<qint64>& shifts);
// The chart's width inside a card: the card less its 24-point insets, at least 320.
inline double chartWidth(double cardWidth) { return cardWidth - 48 > 320 ? cardWidth - 48 : 320; }
// How many days of `week` (of `dayCount`) have begun by `now`: all of a past
// week, none of a week still to come, and of the current week the days up to
// and including today's logical day (which turns at 04:00).
int daysSoFar(const WeeklyDateRange& week, const QDateTime& now, int dayCount);
// Day i of `values` at x = i / (n - 1) of the width (0 for a single day), the
// count on the range 0 … yMax from the bottom up. Only the first `shownCount`
// days get a point (all when negative): days still to come have no count yet,
// but keep their place on the axis.
QList<QPointF> points(const QList<qint64>& values, double yMax, double width, double height, int shownCount = -1);
// An SVG path through every point: centripetal Catmull-Rom as cubic curves.
// The curve keeps above `floorY` (a count never dips below zero): control
// points below it are lifted onto it, and a cubic stays within its control
// points' hull.
QString smoothPath(const QList<QPointF>& points, double floorY = std::numeric_limits<double>::infinity());
} // namespace WeeklyContextChartGeometry
