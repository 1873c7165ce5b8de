#include "Models/DaySummary/DaySummaryLayout.h"

#include "Models/FeatureAccessRequirements.h"

#include <QCoreApplication>

#include <algorithm>
#include <cmath>

namespace DaySummaryLayout {

QString formattedDuration(double seconds)
{
    const QString text = LocalizedDuration::string(seconds, LocalizedDuration::Style::full);
    return text.isEmpty() ? QCoreApplication::translate("DaySummary", "0 minutes") : text;
}

QList<DonutSector> donutSectors(const QList<CategoryTimeData>& data)
{
    double total = 0;
    for (const CategoryTimeData& entry : data)
        total += std::max(0.0, entry.duration);
    QList<DonutSector> sectors;
    if (total <= 0)
        return sectors;
    double angle = -90;
    for (const CategoryTimeData& entry : data) {
        const double sweep = std::max(0.0, entry.duration) / total * 360.0;
        sectors.append({angle, sweep, entry.colorHex});
        angle += sweep;
    }
    return sectors;
}

namespace {

constexpr double kDegree = M_PI / 180;

QPointF polar(QPointF centre, double radius, double angle)
{
    return centre + QPointF(radius * std::cos(angle), radius * std::sin(angle));
}

QRectF circle(QPointF centre, double radius)
{
    return {centre.x() - radius, centre.y() - radius, 2 * radius, 2 * radius};
}

// An arc of that circle from `from` through `sweep` (radians, clockwise on
// the screen), in QPainterPath's counter-clockwise degrees.
void arc(QPainterPath& path, QPointF centre, double radius, double from, double sweep)
{
    if (radius > 0)
        path.arcTo(circle(centre, radius), -from / kDegree, -sweep / kDegree);
}

} // namespace

QPainterPath donutSectorPath(const DonutSector& sector, QPointF centre, double outerRadius, double innerRadius,
                             double inset, double cornerRadius)
{
    QPainterPath path;
    const double sweep = sector.sweepAngle * kDegree;
    if (sweep <= 0 || outerRadius <= innerRadius || innerRadius < 0)
        return path;
    if (sweep >= 2 * M_PI - 1e-9) {
        path.addEllipse(circle(centre, outerRadius));
        path.addEllipse(circle(centre, innerRadius));
        return path;
    }
    const double a0 = sector.startAngle * kDegree, a1 = a0 + sweep;
    const double d = std::max(0.0, inset);
    // Where the edges, moved in, meet: nothing is left outside the ring.
    const double apex = sweep < M_PI ? d / std::sin(sweep / 2) : 0;
    if (apex >= outerRadius || d >= outerRadius)
        return path;

    // The largest corner radius up to the one asked for that the sector has room for.
    const auto fits = [&](double k) {
        if (d + k >= innerRadius + k || d + k >= outerRadius - k)
            return false;
        const double outerShift = std::asin((d + k) / (outerRadius - k));
        const double innerShift = std::asin((d + k) / (innerRadius + k));
        const double alongOuter = std::sqrt(std::pow(outerRadius - k, 2) - std::pow(d + k, 2));
        const double alongInner = std::sqrt(std::pow(innerRadius + k, 2) - std::pow(d + k, 2));
        return 2 * outerShift <= sweep && 2 * innerShift <= sweep && alongInner <= alongOuter;
    };
    double k = std::max(0.0, cornerRadius);
    while (k > 0.05 && !fits(k))
        k /= 2;
    if (k <= 0.05)
        k = 0;

    if (!fits(k)) {
        // Too thin for the inner edge: a wedge from the outer arc to the apex.
        const double shift = std::asin(d / outerRadius);
        path.moveTo(polar(centre, apex, (a0 + a1) / 2));
        path.lineTo(polar(centre, outerRadius, a0 + shift));
        arc(path, centre, outerRadius, a0 + shift, sweep - 2 * shift);
        path.closeSubpath();
        return path;
    }

    const double outerShift = std::asin((d + k) / (outerRadius - k));
    const double innerShift = std::asin((d + k) / (innerRadius + k));
    const double alongOuter = std::sqrt(std::pow(outerRadius - k, 2) - std::pow(d + k, 2));
    const double alongInner = std::sqrt(std::pow(innerRadius + k, 2) - std::pow(d + k, 2));
    // Each edge's direction and its normal into the sector.
    const QPointF u0(std::cos(a0), std::sin(a0)), n0(-std::sin(a0), std::cos(a0));
    const QPointF u1(std::cos(a1), std::sin(a1)), n1(std::sin(a1), -std::cos(a1));
    const double quarter = M_PI / 2;

    // Up the leading edge, clockwise along the outer arc, down the trailing
    // edge, back along the inner arc; each corner a quarter-ish arc of radius k.
    path.moveTo(centre + alongInner * u0 + d * n0);
    path.lineTo(centre + alongOuter * u0 + d * n0);
    arc(path, polar(centre, outerRadius - k, a0 + outerShift), k, a0 - quarter, quarter + outerShift);
    arc(path, centre, outerRadius, a0 + outerShift, sweep - 2 * outerShift);
    arc(path, polar(centre, outerRadius - k, a1 - outerShift), k, a1 - outerShift, quarter + outerShift);
    path.lineTo(centre + alongInner * u1 + d * n1);
    arc(path, polar(centre, innerRadius + k, a1 - innerShift), k, a1 + quarter, quarter - innerShift);
    arc(path, centre, innerRadius, a1 - innerShift, -(sweep - 2 * innerShift));
    arc(path, polar(centre, innerRadius + k, a0 + innerShift), k, a0 + innerShift + M_PI, quarter - innerShift);
    path.closeSubpath();
    return path;
}

QList<QPainterPath> donutRing(const QList<DonutSector>& sectors, double chartSide, double shrink)
{
    const double radius = chartSide / 2;
    const QPointF centre(radius, radius);
    QList<QPainterPath> paths;
    for (const DonutSector& sector : sectors)
        paths.append(donutSectorPath(sector, centre, radius - shrink, radius * 0.75 + shrink, 1.5 + shrink,
                                     std::max(0.0, 6 - shrink)));
    return paths;
}

std::pair<qint64, qint64> totalHoursAndMinutes(double seconds)
{
    const auto minutes = static_cast<qint64>(seconds / 60);
    return {minutes / 60, minutes % 60};
}

std::optional<FocusBlock> longestBlock(const QList<FocusBlock>& blocks)
{
    std::optional<FocusBlock> longest;
    for (const FocusBlock& block : blocks) {
        if (!longest || block.duration() > longest->duration())
            longest = block;
    }
    return longest;
}

std::optional<std::pair<QDateTime, QDateTime>> anchoredRange(const QList<FocusBlock>& blocks)
{
    const auto longest = longestBlock(blocks);
    if (!longest || longest->duration() <= 0)
        return std::nullopt;
    const double span = longest->duration() * kAxisWidth / kLongestWidth;
    const QDateTime start = longest->startTime.addMSecs(-qint64(std::llround(span * kLongestLeft / kAxisWidth * 1000)));
    return std::pair{start, start.addMSecs(qint64(std::llround(span * 1000)))};
}

std::pair<double, double> blockFrame(const FocusBlock& block, const std::pair<QDateTime, QDateTime>& range)
{
    const double total = range.first.msecsTo(range.second) / 1000.0;
    const auto position = [&](const QDateTime& time) {
        return total <= 0 ? 0.0 : range.first.msecsTo(time) / 1000.0 / total * kAxisWidth;
    };
    const double startX = position(block.startTime);
    const double endX = position(block.endTime);
    const double x = std::clamp(std::min(startX, endX), 0.0, kAxisWidth);
    const double width = std::max(0.0, std::clamp(std::max(startX, endX), 0.0, kAxisWidth) - x);
    return {x, width};
}

QList<FocusBar> focusBars(const QList<FocusBlock>& blocks)
{
    QList<FocusBar> bars;
    const auto range = anchoredRange(blocks);
    if (!range)
        return bars;
    const auto longest = longestBlock(blocks);
    for (const FocusBlock& block : blocks) {
        const auto [x, width] = blockFrame(block, *range);
        if (width <= 0)
            continue;
        const bool isLongest = block.id == longest->id;
        bars.append({x, std::max(width, 8.0), isLongest ? 0.0 : 22.44, isLongest ? 50.0 : 27.88, isLongest});
    }
    return bars;
}

double clampedRatio(double ratio)
{
    if (!(ratio > 0))
        return 0;
    return ratio > 1 ? 1 : ratio;
}

DistractionDisc distractionDisc(double ratio)
{
    const double diameter = 136 * std::sqrt(clampedRatio(ratio));
    if (diameter <= 0.5)
        return {};
    return {diameter, (136 - diameter) / 2, 131.132 - diameter, true};
}

double distractedRatio(double distractedSeconds, double capturedSeconds)
{
    if (capturedSeconds <= 0)
        return 0;
    return clampedRatio(distractedSeconds / capturedSeconds);
}

QList<int> chipRows(const QList<double>& widths, double available, double spacing)
{
    QList<int> rows;
    double rowWidth = 0;
    for (const double width : widths) {
        if (rowWidth > 0 && rowWidth + spacing + width > available) {
            rows.append(0);
            rowWidth = 0;
        }
        if (rows.isEmpty())
            rows.append(0);
        rowWidth = rowWidth == 0 ? width : rowWidth + spacing + width;
        ++rows.last();
    }
    return rows;
}

} // namespace DaySummaryLayout
