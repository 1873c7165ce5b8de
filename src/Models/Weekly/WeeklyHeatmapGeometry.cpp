#include "Models/Weekly/WeeklyHeatmapGeometry.h"

#include <algorithm>
#include <cmath>

namespace {

bool sameSign(double value, int sign)
{
    return std::abs(value) >= WeeklyHeatmapGeometry::kEmptyBelow && (value < 0 ? -1 : 1) == sign;
}

QColor mix(const QColor& from, const QColor& to, double progress)
{
    const double p = std::clamp(progress, 0.0, 1.0);
    return QColor::fromRgbF(float(from.redF() + p * (to.redF() - from.redF())),
                            float(from.greenF() + p * (to.greenF() - from.greenF())),
                            float(from.blueF() + p * (to.blueF() - from.blueF())),
                            float(from.alphaF() + p * (to.alphaF() - from.alphaF())));
}

} // namespace

double WeeklyHeatmapGeometry::adjustedValue(const QList<double>& values, qsizetype index)
{
    if (index < 0 || index >= values.size())
        return 0;
    const double value = values.at(index);
    const double m = std::abs(value);
    if (m < kEmptyBelow)
        return value;
    const int sign = value < 0 ? -1 : 1;
    qsizetype start = index, end = index;
    while (start > 0 && sameSign(values.at(start - 1), sign))
        --start;
    while (end + 1 < values.size() && sameSign(values.at(end + 1), sign))
        ++end;
    const qsizetype length = end - start + 1;
    if (length < 4)
        return value;
    const double half = double(length - 1) / 2;
    const double d = std::clamp(1 - std::abs(double(index - start) - half) / std::max(half, 1.0), 0.0, 1.0);
    const double low = std::max(m * 0.35, kEmptyBelow);
    const double high = std::min(m + 0.34, 1.0);
    const double s = d * d * (3 - 2 * d);
    return sign * (low + s * (high - low));
}

QColor WeeklyHeatmapGeometry::cellColor(double adjusted, const QColor& empty)
{
    if (std::abs(adjusted) < kEmptyBelow)
        return empty;
    const double progress = std::pow(std::min(std::abs(adjusted), 1.0), 0.72);
    if (adjusted < 0)
        return mix(QColor(0xE3, 0xDB, 0xFD), QColor(0x42, 0x76, 0xE9), progress);
    return mix(QColor(0xF8, 0xD1, 0xCA), QColor(0xFC, 0x76, 0x45), progress);
}

double WeeklyHeatmapGeometry::gridWidth(int columnCount, double cellGap)
{
    if (columnCount < 1)
        return 0;
    return columnCount * kCellWidth + std::max(cellGap, 0.0) * (columnCount - 1);
}

double WeeklyHeatmapGeometry::exportWidth(int columnCount, double cellGap)
{
    if (columnCount < 1)
        return 958;
    return std::max(gridWidth(columnCount, cellGap) + 72 + 46, 958.0);
}

double WeeklyHeatmapGeometry::axisOffset(double minute, double startMinute, double endMinute, double gridWidth)
{
    const double last = std::max(gridWidth - kLabelWidth, 0.0);
    if (!(startMinute < endMinute) || minute <= startMinute)
        return 0;
    if (minute >= endMinute)
        return gridWidth > 0 ? last : 0;
    const double x = (minute - startMinute) / (endMinute - startMinute) * gridWidth - kLabelWidth / 2;
    return std::min(std::max(x, 0.0), last);
}

int WeeklyHeatmapGeometry::axisAlignment(double minute, double startMinute, double endMinute)
{
    if (minute <= startMinute)
        return -1;
    if (minute >= endMinute)
        return 1;
    return 0;
}
