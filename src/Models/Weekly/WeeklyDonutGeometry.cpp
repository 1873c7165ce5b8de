#include "Models/Weekly/WeeklyDonutGeometry.h"

#include <QCoreApplication>

#include <algorithm>
#include <cmath>
#include <numbers>

namespace {

constexpr double kDegrees = 180 / std::numbers::pi;

QString number(double value) { return QString::number(value, 'f', 3); }

// The point at `angle` (radians, clockwise from the top) on a circle of `radius` about (c, c).
QString point(double c, double radius, double angle)
{
    return number(c + radius * std::sin(angle)) + QLatin1Char(' ') + number(c - radius * std::cos(angle));
}

} // namespace

double WeeklyDonutGeometry::donutSize(double width)
{
    const double base = std::clamp(width * 0.43, 176.0, 235.0);
    return std::clamp(base * 0.86, 110.0, 230.0);
}

double WeeklyDonutGeometry::legendWidth(double width) { return std::max(width - 2 * 18 - donutSize(width) - 38, 0.0); }

double WeeklyDonutGeometry::legendNameWidth(double width, double percentWidth)
{
    return std::max(legendWidth(width) - 20 - 8 - std::max(percentWidth, 32.0) - 70, 0.0);
}

QString WeeklyDonutGeometry::percentageText(qint64 minutes, qint64 totalMinutes)
{
    if (totalMinutes < 1)
        return QCoreApplication::translate("Weekly", "0%");
    const double share = double(minutes) / double(totalMinutes) * 100;
    return QCoreApplication::translate("Weekly", "%1%").arg(qint64(std::round(share)));
}

QString WeeklyDonutGeometry::hoursLine(qint64 totalMinutes)
{
    return QCoreApplication::translate("Weekly", "%1 hours").arg(totalMinutes / 60);
}

QString WeeklyDonutGeometry::minutesLine(qint64 totalMinutes)
{
    return QCoreApplication::translate("Weekly", "%1 minutes").arg(totalMinutes - 60 * (totalMinutes / 60));
}

QList<WeeklyDonutGeometry::Sector> WeeklyDonutGeometry::sectors(const QList<qint64>& minutes, double chartSize,
                                                                double shrink)
{
    QList<Sector> result;
    double total = 0;
    for (const qint64 m : minutes)
        total += double(std::max<qint64>(m, 0));
    const double c = chartSize / 2;
    const double outer = c - shrink;
    const double inner = shrink + kInnerRadiusRatio * c;
    if (total <= 0 || outer <= inner)
        return result;
    const double inset = (kAngularInset + shrink) / 2;
    const double corner = std::max(kCornerRadius - shrink, 0.0);
    const double twoPi = 2 * std::numbers::pi;

    if (minutes.size() == 1 || std::count_if(minutes.begin(), minutes.end(), [](qint64 m) { return m > 0; }) == 1) {
        // One value: the whole ring, without a seam.
        for (const qint64 m : minutes) {
            Sector s;
            if (m > 0) {
                s.endAngle = 360;
                s.path = QStringLiteral("M %1 A %2 %2 0 1 1 %3 A %2 %2 0 1 1 %1 Z M %4 A %5 %5 0 1 0 %6 A %5 %5 0 1 0 %4 Z")
                             .arg(point(c, outer, 0), number(outer), point(c, outer, std::numbers::pi),
                                  point(c, inner, 0), number(inner), point(c, inner, std::numbers::pi));
            }
            result.append(s);
        }
        return result;
    }

    double start = 0;
    for (const qint64 m : minutes) {
        const double span = double(std::max<qint64>(m, 0)) / total * twoPi;
        Sector s;
        s.startAngle = start * kDegrees;
        s.endAngle = (start + span) * kDegrees;
        // The radial edges move in by half the inset each: at radius r that is asin(inset / r).
        const double outerShift = std::asin(std::min(inset / outer, 1.0));
        const double innerShift = std::asin(std::min(inset / inner, 1.0));
        const double a0o = start + outerShift, a1o = start + span - outerShift;
        const double a0i = start + innerShift, a1i = start + span - innerShift;
        if (a1i > a0i && a1o > a0o) {
            // Corners no larger than the sector's thickness or its width allow.
            const double r = std::min({corner, (outer - inner) / 2, (a1i - a0i) * inner / 2});
            const double ro = r / outer, ri = r / inner;
            const bool largeOuter = (a1o - a0o) > std::numbers::pi;
            const bool largeInner = (a1i - a0i) > std::numbers::pi;
            // Along the outer arc clockwise, down the trailing edge, back along
            // the inner arc and up the leading edge; each corner a quadratic curve.
            s.path = QStringLiteral("M %1 A %2 %2 0 %3 1 %4 Q %5 %6 L %7 Q %8 %9 A %10 %10 0 %11 0 %12 Q %13 %14 L %15 Q %16 %17 Z")
                         .arg(point(c, outer, a0o + ro), number(outer), largeOuter ? QStringLiteral("1") : QStringLiteral("0"),
                              point(c, outer, a1o - ro), point(c, outer, a1o), point(c, outer - r, a1o),
                              point(c, inner + r, a1i), point(c, inner, a1i), point(c, inner, a1i - ri))
                         .arg(number(inner), largeInner ? QStringLiteral("1") : QStringLiteral("0"),
                              point(c, inner, a0i + ri), point(c, inner, a0i), point(c, inner + r, a0i),
                              point(c, outer - r, a0o), point(c, outer, a0o), point(c, outer, a0o + ro));
        }
        result.append(s);
        start += span;
    }
    return result;
}
