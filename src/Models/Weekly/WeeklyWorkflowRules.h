#pragma once

#include "Core/Weekly/WeeklyDashboardModels.h"

#include <QColor>

// The workflow card's rules: the grid's size and its picture's width, each
// cell's fill, where the time labels sit and the texts of the cells'
// tooltips and of the empty footer.
namespace WeeklyWorkflowRules {
constexpr double kCellSide = 13;
constexpr double kCellSpacing = 2;
constexpr double kLabelWidth = 34;

int columnCount(const WeeklyWorkflowSnapshot& snapshot);
double gridWidth(int columnCount);
// The grid plus 79 points to its left and 52 to its right, at least 958.
double exportWidth(const WeeklyWorkflowSnapshot& snapshot);

// The category colour at 0.3 + 0.7 × the filled share (capped at 1), or `empty`.
QColor cellFill(const WeeklyWorkflowCell& cell, const QColor& empty);

// A time label's box (34 wide) from the grid's left edge, kept inside the grid.
double axisOffset(const WeeklyWorkflowSnapshot& snapshot, double minute);
// -1 leading, 0 centred, 1 trailing.
int axisAlignment(const WeeklyWorkflowSnapshot& snapshot, double minute);

// A minute of the day (past 1440 on the next day) as the locale's short time.
QString clockText(double minute);
// "9:00 AM-9:15 AM" for slot `index`; the last slot ends at the window's end.
QString slotRangeText(const WeeklyWorkflowSnapshot& snapshot, int index);
// "45m", "2h", "2h 15m".
QString durationText(qint64 minutes);
// "Mon 9:00 AM-9:15 AM: Deep work, 12m" or "…: No activity".
QString cellHelp(const WeeklyWorkflowSnapshot& snapshot, const WeeklyWorkflowRow& row,
                 const WeeklyWorkflowCell& cell, int slotIndex);
// The footer of a week without totals.
QString emptyFooterText(const WeeklyWorkflowSnapshot& snapshot);
} // namespace WeeklyWorkflowRules
