#pragma once

#include "Core/Storage/DayGoalPlan.h"
#include "System/RecordingControl.h"

#include <QDate>
#include <QList>
#include <QLocale>
#include <QString>

#include <functional>
#include <optional>

// The figures, texts and geometry of the "Today’s targets" header and its bars.
namespace DayGoalHeaderRules {

QString statusText(const RecordingControlMode& mode);

// The day panel's two titles follow the logical day it shows: "Today’s
// targets" and "Your day so far" for today, "Yesterday’s targets" and "Your
// day yesterday" for the day before, and "Targets for Mon, Dec 8" and "Your
// day on Mon, Dec 8" (the locale's short weekday and date) for any other.
struct DayPanelTitles {
    QString targets;
    QString summary;
};
// `localeName` as ICU names locales; the current locale when empty.
DayPanelTitles dayPanelTitles(const QDate& shownDay, const QDate& today, const QString& localeName = QString());

// Hours as a whole number when within 0.01 of one ("1"), else with one
// decimal in the locale's form ("1.5", and "1.0" for 3636 s).
QString formatCompactHours(double seconds, const QLocale& locale = QLocale());
// "/ 4.5 hr fulfilled".
QString focusSummarySuffix(double targetSeconds, const QLocale& locale = QLocale());

// Used fraction of the limit within 0...1; 0 without a positive limit.
double distractionUsedRatio(double distractedSeconds, double limitSeconds);
bool isFocusPastTarget(double targetSeconds, double focusSeconds);
bool isDistractionPastBudget(double limitSeconds, double distractedSeconds);
// The time left within the budget, or the time used once past it.
QString distractionSummaryValue(double limitSeconds, double distractedSeconds);
// "/ 2h", and " used" after it once past the budget.
QString distractionSummarySuffix(double limitSeconds, double distractedSeconds);

// How many legend entries fit, in order: each entry is its name's width
// (rounded up) + 8 points, entries 6 apart, within 211.94 points; the first
// that does not fit ends the legend.
qsizetype visibleLegendCount(const QList<double>& nameWidths);

// The focus bar: one segment per category with time, in order, sharing the
// track's width less its insets and gaps in proportion to the larger of the
// total and the target.
struct FocusBarLayout {
    QList<TargetCategoryProgress> segments; // those with a positive duration
    QList<double> widths;
    double trackWidth = 0;     // the width the segment row may use
    double availableWidth = 0; // for the segments, gaps left out
    bool isFulfilled = false;  // a positive target reached
};
FocusBarLayout focusBar(const QList<TargetCategoryProgress>& categories, double targetSeconds, double actualSeconds,
                        double width, double leadingInset, double segmentSpacing, double trailingGap);

// The distraction budget bar: the remaining fill stands at the right-hand
// end; the slice just used up (a loss) lies between its two ratios.
struct DistractionBarGeometry {
    double inset = 0;       // between the track's edge and the 6-point band
    double usableWidth = 0;
    double usedEdge = 0;    // where the remaining fill starts
    double remainingWidth = 0;
    double lossStart = 0;
    double lossWidth = 0;
};
DistractionBarGeometry distractionBar(double width, double height, double usedRatio, double lossStartRatio = 0,
                                      double lossEndRatio = 0);

// The sideways swing of the distraction row for an impact value.
double shakeOffset(double travelDistance, double shakes, double value);

} // namespace DayGoalHeaderRules
