#pragma once

#include "Core/Weekly/WeeklyDashboardModels.h"

#include <QColor>
#include <QStringList>

// The weekly overview card's rules: where a day's category segments sit on
// the 9:00–18:00 bar, the segments' gradient ends, the footer's figures and
// their duration texts.
namespace WeeklyOverviewRules {
constexpr double kWindowStart = 540;
constexpr double kWindowMinutes = 540;
constexpr double kBarWidth = 836;

// A segment's left edge and width on the bar: a point in from each end, at least 2 wide.
double segmentX(double startMinute);
double segmentWidth(double startMinute, double endMinute);
// The gradient's leading (lighter) and trailing (darker) colours; grey when the text is no colour.
QColor gradientLight(const QString& hex);
QColor gradientDark(const QString& hex);

// "45m", "2hr", "24hr 38m".
QString compactDurationText(qint64 minutes);
// "4hr 5m, Wednesday" / "Design, 12hr 14m"; "No focus yet" when absent.
QString longestFocusText(const std::optional<WeeklyOverviewFocusSummary>& focus);
QString primaryFocusText(const std::optional<WeeklyOverviewCategorySummary>& focus);

struct Metric {
    QString label;
    QString value;
};
struct Group {
    QString title;
    QList<Metric> metrics;
};
// "Context switch" (Total, Average) and "Focus" (Total length, Longest duration, Primary focus).
QList<Group> footerGroups(const WeeklyOverviewSnapshot& snapshot);

// The ten hour labels of the axis, 9:00 to 18:00.
QStringList axisLabels();

// The lock screen preview's sample week.
WeeklyOverviewSnapshot previewSample();
} // namespace WeeklyOverviewRules
