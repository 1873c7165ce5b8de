#pragma once

#include "Core/Storage/DayGoalPlan.h"

#include <QList>
#include <QString>

// The rules of the goal flow's cards: the review cards of yesterday's goals,
// the set-up panels' reference figures and the flow's canvas.
namespace DayGoalCardRules {

// The flow's 1200 × 680 canvas is scaled down to leave 24 points around it
// in the limiting direction, and never enlarged.
double canvasScale(double width, double height);

// Review card: a focus target is met at or above it, a distraction limit at
// or below it.
bool reviewSucceeded(DayGoalCategoryKind kind, double targetSeconds, double actualSeconds);
// Actual over target, within 0...1; 0 without a positive target.
double progressRatio(double targetSeconds, double actualSeconds);
// A category's bar in the review's breakdown: 86 points for the longest of
// all the given durations, never below 18; 0 when none is positive.
double breakdownBarWidth(double seconds, const QList<double>& allSeconds);
// "45m", "2h", "2h 15m" of whole minutes (truncated).
QString reviewDuration(double seconds);

// Set-up panel: a reference bar of 86 points at the scale, never below 12;
// 0 for a figure or a scale below one minute.
double statBarWidth(qint64 minutes, qint64 scaleMaxMinutes);
// "45m", "2 hours" (also "1 hours"), "1h 30m".
QString statDuration(qint64 minutes);

} // namespace DayGoalCardRules
