#pragma once

#include "Core/DaySummary/DaySummaryStats.h"

#include <QList>
#include <QPainterPath>
#include <QPointF>
#include <QString>

#include <optional>
#include <utility>

// The geometry and texts of the day panel's cards, in points: the donut's
// sectors, the longest-focus card's bars, the distraction disc and the chip
// rows of the category editor.
namespace DaySummaryLayout {

// Hours and minutes written out ("1 hour, 30 minutes"); "0 minutes" for
// nothing.
QString formattedDuration(double seconds);

// The donut: one sector per entry in list order, clockwise from the top,
// each its share of the whole circle.
struct DonutSector {
    double startAngle = 0; // degrees, 0 at three o'clock, clockwise
    double sweepAngle = 0;
    QString colorHex;
};
QList<DonutSector> donutSectors(const QList<CategoryTimeData>& data);

// A sector's outline about `centre`: the ring between `innerRadius` and
// `outerRadius` over the sector's angles, each straight edge moved in by
// `inset` points parallel to itself, its corners rounded by `cornerRadius`
// (less where the sector is too thin for it). Empty when the inset leaves
// nothing; a sector of the whole circle is the ring itself, without a seam.
QPainterPath donutSectorPath(const DonutSector& sector, QPointF centre, double outerRadius, double innerRadius,
                             double inset, double cornerRadius);
// The ring's outlines in a square of side `chartSide` (centre in its
// middle), drawn `shrink` points in from every edge: between 0.75 R + s and
// R − s, edges 1.5 + s in, corners 6 − s.
QList<QPainterPath> donutRing(const QList<DonutSector>& sectors, double chartSide, double shrink);
// The two centre lines: "%1 hours", "%1 minutes" of the whole minutes.
std::pair<qint64, qint64> totalHoursAndMinutes(double seconds);

// The longest-focus card's axis: 301 points wide; the longest block always
// covers 94.05 to 182.07.
constexpr double kAxisWidth = 301;
constexpr double kLongestLeft = 94.05;
constexpr double kLongestWidth = 88.02;
struct FocusBar {
    double x = 0;
    double width = 0;  // at least 8 when drawn
    double y = 0;      // 0 for the longest, 22.44 for the others
    double height = 0; // 50 or 27.88
    bool isLongest = false;
};
// The earliest of the longest blocks.
std::optional<FocusBlock> longestBlock(const QList<FocusBlock>& blocks);
std::optional<std::pair<QDateTime, QDateTime>> anchoredRange(const QList<FocusBlock>& blocks);
// (x, width) of a block on the axis, clamped to it.
std::pair<double, double> blockFrame(const FocusBlock& block, const std::pair<QDateTime, QDateTime>& range);
// The bars to draw, in block order; blocks outside the range are left out.
QList<FocusBar> focusBars(const QList<FocusBlock>& blocks);

// The distraction disc inside its 136-point box: its area is the share of
// the background circle; none under half a point.
struct DistractionDisc {
    double diameter = 0;
    double x = 0;
    double y = 0;
    bool visible = false;
};
double clampedRatio(double ratio);
DistractionDisc distractionDisc(double ratio);
// Distracted time over captured time within 0...1; 0 without captured time.
double distractedRatio(double distractedSeconds, double capturedSeconds);

// The editor's chip rows: how many chips each row holds when chips of these
// widths wrap within `available` points, `spacing` apart. A chip that ends
// exactly at the edge stays; one wider than the row sits alone.
QList<int> chipRows(const QList<double>& widths, double available, double spacing);

} // namespace DaySummaryLayout
