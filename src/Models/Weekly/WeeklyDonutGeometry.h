#pragma once

#include <QList>
#include <QString>

// The weekly distribution card's geometry and texts: the donut's size for a
// card width, its sectors as outlines (inset from their neighbours, rounded
// corners, clockwise from the top) and the legend's percentages.
namespace WeeklyDonutGeometry {
constexpr double kInnerRadiusRatio = 0.75;
constexpr double kAngularInset = 1.5;
constexpr double kCornerRadius = 6;
constexpr double kInnerGap = 6;

// The side of the donut's square for a card `width`: 151.4 … 202.1 points.
double donutSize(double width);
// The legend's width beside the donut in a card `width` wide: the card less
// its 18-point paddings, the donut and the 38-point gap between them. The
// row's shift of 30 points to the right moves the legend into the trailing
// inset of its percentages; it does not make the legend narrower.
double legendWidth(double width);
// The width a legend row's name may take before it is cut: the legend less
// the swatch and its gap (20), the spacer (8), the percentage's frame (its
// text, at least 32 wide) and the percentage's trailing inset (70).
double legendNameWidth(double width, double percentWidth);
// The side of the ring's square inside it.
inline double chartSize(double donutSize) { return donutSize - 4; }
// The centre disc's diameter, `innerGap` short of the ring's hole.
inline double centreDiscDiameter(double chartSize) { return chartSize * kInnerRadiusRatio - kInnerGap; }

// "0%" below one minute in all; else the rounded share, halves away from zero.
QString percentageText(qint64 minutes, qint64 totalMinutes);
// "42 hours" and "53 minutes".
QString hoursLine(qint64 totalMinutes);
QString minutesLine(qint64 totalMinutes);

struct Sector {
    double startAngle = 0; // degrees clockwise from the top
    double endAngle = 0;
    QString path;          // SVG outline in the chart square (0 … 2R)
};
// One sector per value, angles in proportion; `shrink` moves the outline
// in by that many points on every side (0 for the ring itself).
QList<Sector> sectors(const QList<qint64>& minutes, double chartSize, double shrink = 0);
} // namespace WeeklyDonutGeometry
