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

QList<DonutSector> donutSectors(const QList<CategoryTimeData>& data, double outerRadius, double angularInsetPoints)
{
    double total = 0;
    for (const CategoryTimeData& entry : data)
        total += std::max(0.0, entry.duration);
    QList<DonutSector> sectors;
    if (total <= 0 || outerRadius <= 0)
        return sectors;
    // The gap at each edge, as an angle on the ring's middle line.
    const double middle = outerRadius * 0.875;
    const double inset = angularInsetPoints / middle * 180.0 / M_PI;
    double angle = -90;
    for (const CategoryTimeData& entry : data) {
        const double sweep = std::max(0.0, entry.duration) / total * 360.0;
        const double drawn = std::max(0.0, sweep - 2 * inset);
        sectors.append({angle + (sweep - drawn) / 2, drawn, entry.colorHex});
        angle += sweep;
    }
    return sectors;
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
