#pragma once

#include "Core/Weekly/WeeklyDashboardModels.h"

#include <QDateTime>
#include <QString>

// The Weekly page's rules that have no window: the readiness gate's progress,
// the notify button's states, the layout by width, the week's data banner,
// the lock card's scale and the names of exported pictures.

// The readiness count: 120 completed analysis batches of 15 minutes each (30 hours).
struct WeeklyAccessProgress {
    static constexpr int kRequiredBatches = 120;
    static constexpr int kMinutesPerBatch = 15;

    int completedBatchCount = 0;

    int cappedCount() const;
    double progress() const { return double(cappedCount()) / kRequiredBatches; }
    bool isComplete() const { return completedBatchCount >= kRequiredBatches; }
    int remainingBatchCount() const;
    // `from` plus 15 minutes for each batch still missing.
    QDateTime estimatedUnlockDate(const QDateTime& from) const;
    // "0h / 30h", "45m / 30h", "1h 15m / 30h", "30h / 30h".
    QString recordedTimeText() const;

    bool operator==(const WeeklyAccessProgress&) const = default;
};

// The lock screen's notify button. `denied` (no notification server answers)
// offers to try again rather than a settings pane this desktop lacks.
enum class WeeklyAccessNotificationState { idle, requesting, scheduled, denied, failed };

namespace WeeklyAccessNotification {
QString buttonTitle(WeeklyAccessNotificationState state);
bool isButtonDisabled(WeeklyAccessNotificationState state);
QString name(WeeklyAccessNotificationState state); // "idle", "requesting", …
} // namespace WeeklyAccessNotification

// The page's arrangement for the width it is given, in points.
struct WeeklyAdaptiveLayout {
    static constexpr double kTopRowGap = 27;
    static constexpr double kTopPadding = 40;
    static constexpr double kBottomPadding = 48;
    static constexpr double kHeaderBottomPadding = 40;
    static constexpr double kSectionSpacing = 32;
    static constexpr double kCompactTopRowSpacing = 18;

    double panelWidth = 0;

    double horizontalPadding() const;
    double contentWidth() const;
    bool usesTopRowColumns() const { return contentWidth() >= 958; }
    double donutCardWidth() const;
    double contextCardWidth() const;
    double sankeyHeight() const { return contentWidth() * 933 / 1748; }
};

// The banner shown instead of the cards of a week with too little time.
namespace WeeklyDataRequirement {
constexpr qint64 kTargetMinutes = 900;
// "0h", "45m", "14h 15m", "15h".
QString durationText(qint64 minutes);
// "3h 20m / 15h".
QString recordedTimeText(qint64 recordedMinutes, qint64 targetMinutes = kTargetMinutes);
// 0 … 1; 1 when the target is below 1.
double progress(qint64 recordedMinutes, qint64 targetMinutes = kTargetMinutes);
// "11h 40m more to unlock this week".
QString remainingText(qint64 recordedMinutes, qint64 targetMinutes = kTargetMinutes);
// How far the 24-point marker sits from the bar's leading edge.
double markerOffset(double progress, double barWidth);
} // namespace WeeklyDataRequirement

// The lock card (485 × 276 at scale 1) scaled to the space it is given, 0.66 … 1.
double weeklyLockCardScale(double width, double height);

// The lock screen's preview: its scale for the width (0.58 … 0.95) and how
// far it scrolls for the height (96 … 860 points).
double weeklyPreviewScale(double width);
double weeklyPreviewTravel(double scale, double height);
// The lock screen preview's own Sankey week ("weekly-access-preview",
// "Weekly preview"): six categories flowing into eight apps.
const WeeklySankeySnapshot& weeklyAccessPreviewSankey();

// "ombrix-weekly-monday-march-3-sunday-march-9-weekly-workflow.png" for a week title and a card suffix.
QString weeklyExportFileName(const QString& weekTitle, const QString& suffix);
