#include "Models/Goals/DayGoalHeaderRules.h"

#include "Models/FeatureAccessRequirements.h"
#include "Utilities/LocalizedDates.h"

#include <QCoreApplication>

#include <algorithm>
#include <cmath>
#include <numbers>

namespace DayGoalHeaderRules {

namespace {
QString tr(const char* text) { return QCoreApplication::translate("DayGoalHeader", text); }
} // namespace

QString statusText(const RecordingControlMode& mode)
{
    switch (mode.kind) {
    case RecordingControlMode::Case::active: return tr("Tracking progress from your focus and distraction categories.");
    case RecordingControlMode::Case::pausedTimed:
    case RecordingControlMode::Case::pausedIndefinite:
        return tr("Ombrix is paused. Resume to continue tracking your progress.");
    case RecordingControlMode::Case::stopped: break;
    }
    return tr("Start Ombrix to continue tracking your progress.");
}

DayPanelTitles dayPanelTitles(const QDate& shownDay, const QDate& today, const QString& localeName)
{
    if (!shownDay.isValid() || shownDay == today)
        return {tr("Today’s targets"), tr("Your day so far")};
    if (shownDay == today.addDays(-1))
        return {tr("Yesterday’s targets"), tr("Your day yesterday")};
    const SkeletonDateFormatter formatter(QStringLiteral("EEEMMMd"), localeName);
    // Noon of the day: the formatter reads an instant in the system time zone.
    const QString date = formatter.format(QDateTime(shownDay, QTime(12, 0)));
    return {tr("Targets for %1").arg(date), tr("Your day on %1").arg(date)};
}

QString formatCompactHours(double seconds, const QLocale& locale)
{
    const double hours = seconds / 3600;
    const double rounded = std::round(hours);
    if (std::abs(rounded - hours) < 0.01)
        return QString::number(qint64(rounded));
    return locale.toString(hours, 'f', 1);
}

QString focusSummarySuffix(double targetSeconds, const QLocale& locale)
{
    return tr("/ %1 hr fulfilled").arg(formatCompactHours(targetSeconds, locale));
}

double distractionUsedRatio(double distractedSeconds, double limitSeconds)
{
    if (limitSeconds <= 0)
        return 0;
    return std::clamp(distractedSeconds / limitSeconds, 0.0, 1.0);
}

bool isFocusPastTarget(double targetSeconds, double focusSeconds)
{
    return targetSeconds > 0 && focusSeconds > targetSeconds;
}

bool isDistractionPastBudget(double limitSeconds, double distractedSeconds)
{
    return limitSeconds > 0 && distractedSeconds > limitSeconds;
}

QString distractionSummaryValue(double limitSeconds, double distractedSeconds)
{
    const double shown = isDistractionPastBudget(limitSeconds, distractedSeconds)
        ? distractedSeconds
        : std::max(limitSeconds - distractedSeconds, 0.0);
    return LocalizedDuration::string(shown, LocalizedDuration::Style::abbreviated);
}

QString distractionSummarySuffix(double limitSeconds, double distractedSeconds)
{
    QString suffix = QStringLiteral("/ ") + LocalizedDuration::string(limitSeconds, LocalizedDuration::Style::abbreviated);
    if (isDistractionPastBudget(limitSeconds, distractedSeconds))
        suffix += QStringLiteral(" used");
    return suffix;
}

qsizetype visibleLegendCount(const QList<double>& nameWidths)
{
    double total = 0;
    for (qsizetype i = 0; i < nameWidths.size(); ++i) {
        total += (i > 0 ? 6 : 0) + std::ceil(nameWidths[i]) + 6 + 2;
        if (total > 211.94)
            return i;
    }
    return nameWidths.size();
}

FocusBarLayout focusBar(const QList<TargetCategoryProgress>& categories, double targetSeconds, double actualSeconds,
                        double width, double leadingInset, double segmentSpacing, double trailingGap)
{
    FocusBarLayout layout;
    double total = 0;
    for (const TargetCategoryProgress& category : categories) {
        if (category.duration > 0) {
            layout.segments.append(category);
            total += category.duration;
        }
    }
    const double displayed = std::max(total, targetSeconds);
    layout.isFulfilled = targetSeconds > 0 && actualSeconds >= targetSeconds;
    layout.trackWidth = std::max(width - trailingGap, 0.0);
    const auto gaps = double(std::max<qsizetype>(layout.segments.size() - 1, 0));
    layout.availableWidth = std::max(std::max(layout.trackWidth - leadingInset, 0.0) - segmentSpacing * gaps, 0.0);
    for (const TargetCategoryProgress& segment : layout.segments) {
        double w = 0;
        if (displayed > 0) {
            const double ratio = segment.duration / displayed;
            w = ratio <= 0 ? 0 : ratio > 1 ? layout.availableWidth : layout.availableWidth * ratio;
        }
        layout.widths.append(std::max(w, 0.0));
    }
    return layout;
}

DistractionBarGeometry distractionBar(double width, double height, double usedRatio, double lossStartRatio,
                                      double lossEndRatio)
{
    DistractionBarGeometry g;
    g.inset = std::max((height - 6) * 0.5, 0.0);
    g.usableWidth = std::max(width - g.inset, 0.0);
    const auto position = [&](double ratio) { return g.inset + std::clamp(ratio, 0.0, 1.0) * g.usableWidth; };
    const double r = usedRatio <= 0 ? 0 : usedRatio > 1 ? 1 : usedRatio;
    g.usedEdge = g.inset + r * g.usableWidth;
    g.remainingWidth = std::max(width - g.usedEdge, 0.0);
    g.lossStart = position(lossStartRatio);
    g.lossWidth = std::max(position(lossEndRatio) - g.lossStart, 0.0);
    return g;
}

double shakeOffset(double travelDistance, double shakes, double value)
{
    return travelDistance * std::sin(shakes * (value * std::numbers::pi));
}

} // namespace DayGoalHeaderRules
