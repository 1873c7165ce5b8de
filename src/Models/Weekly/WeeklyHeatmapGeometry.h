#pragma once

#include <QColor>
#include <QList>

// The focus heat map card's rules: long runs of one kind swell (stronger in
// the middle, softer at the ends), each score's cell colour, the grid's and
// the exported picture's widths and where the time labels sit.
namespace WeeklyHeatmapGeometry {
constexpr double kEmptyBelow = 0.045;
constexpr double kCellWidth = 6;
constexpr double kCellHeight = 12;
constexpr double kLabelWidth = 34;

// The value drawn for `values[index]`: reshaped inside a run of four or more
// buckets of one sign, else unchanged.
double adjustedValue(const QList<double>& values, qsizetype index);
// The cell colour of a drawn value; `empty` below 0.045 in magnitude.
QColor cellColor(double adjusted, const QColor& empty);
double gridWidth(int columnCount, double cellGap);
// The picture's width: room for every column, at least 958.
double exportWidth(int columnCount, double cellGap);
// A time label's left edge on the axis (34 points wide, kept inside the grid).
double axisOffset(double minute, double startMinute, double endMinute, double gridWidth);
// -1 leading, 0 centred, 1 trailing.
int axisAlignment(double minute, double startMinute, double endMinute);
} // namespace WeeklyHeatmapGeometry
