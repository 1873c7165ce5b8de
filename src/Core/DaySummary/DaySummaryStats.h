#pragma once

#include "Core/DaySummary/CategoryTimeData.h"
#include "Core/Goals/DayGoalSetupReferenceStats.h"
#include "Core/Storage/DayGoalPlan.h"
#include "Core/Storage/StorageDateHelpers.h"
#include "Core/Storage/StorageModels.h"
#include "Core/Storage/TimelineCategory.h"
#include "Core/Storage/TimelineReviewRatingSegment.h"

#include <QDateTime>
#include <QList>
#include <QString>
#include <QUuid>

#include <optional>

class StorageManaging;

// A stretch of focus time of one day.
struct FocusBlock {
    QUuid id = QUuid::createUuid();
    QDateTime startTime;
    QDateTime endTime;

    double duration() const { return startTime.secsTo(endTime); }
};

// How the reviewed time of a day splits into distracted, neutral and focused
// time; ratios are shares of the reviewed time.
struct TimelineReviewSummarySnapshot {
    bool hasData = false;
    std::optional<QDateTime> lastReviewedAt;
    double distractedRatio = 1.0 / 3;
    double neutralRatio = 1.0 / 3;
    double productiveRatio = 1.0 / 3;
    double distractedDuration = 0;
    double neutralDuration = 0;
    double productiveDuration = 0;

    bool operator==(const TimelineReviewSummarySnapshot& other) const = default;
    // A day without reviewed time: no data, a third each, no durations.
    static TimelineReviewSummarySnapshot placeholder() { return {}; }
};

// The figures of the day panel, computed from one logical day's cards. Cards
// are placed on the day's 1440 minutes by their clock texts alone: minute 0
// is 04:00, minute 1200 midnight, 1440 the next 04:00. "System" cards never
// count, and overlapping cards are made disjoint (earlier cards win) before
// anything is summed. Pure, except the three functions that take a storage.
namespace DaySummaryStats {

struct CardWithDuration {
    TimelineCard card;
    double duration = 0; // (endMinutes − startMinutes) × 60
    qint64 startMinutes = 0;
    qint64 endMinutes = 0;
};

// Trimmed of white space and line breaks, lower-cased.
QString normalizedCategoryName(const QString& name);
// The minute of the logical day of a clock text, or none.
std::optional<qint64> timelineMinutes(const QString& clockText);

QList<CardWithDuration> precomputeCardDurations(const QList<TimelineCard>& cards);
// Non-system cards, then overlaps removed.
QList<CardWithDuration> normalizedNonSystemDurations(const QList<CardWithDuration>& cards,
                                                     const QList<TimelineCategory>& categories);
QList<CardWithDuration> removeOverlaps(QList<CardWithDuration> cards);
bool isSystemCategory(const QString& categoryText, const QList<TimelineCategory>& categories);
bool isGoalCategory(const QString& categoryText, const QList<DayGoalCategorySnapshot>& snapshots,
                    const QList<TimelineCategory>& categories);

QList<CategoryTimeData> computeCategoryDurations(const QList<CardWithDuration>& cards,
                                                 const QList<TimelineCategory>& categories);
double computeTotalCapturedTime(const QList<CardWithDuration>& cards, const QList<TimelineCategory>& categories);
double computeTotalFocusTime(const QList<CardWithDuration>& cards, const QList<DayGoalCategorySnapshot>& snapshots,
                             const QList<TimelineCategory>& categories);
double computeTotalDistractedTime(const QList<CardWithDuration>& cards, const QList<DayGoalCategorySnapshot>& snapshots,
                                  const QList<TimelineCategory>& categories);
// Focus cards joined across gaps of up to 4 minutes. A block's ends are the
// clock times of its minutes on their calendar days (minute m is (m + 240)
// mod 1440 minutes after midnight, on the next day from 1200), so a night
// with a daylight-saving change keeps them right. `baseDate` is the day's
// 04:00 start.
QList<FocusBlock> computeFocusBlocks(const QList<CardWithDuration>& cards, const QList<DayGoalCategorySnapshot>& snapshots,
                                     const QDateTime& baseDate, const QList<TimelineCategory>& categories);
// The instant of a logical-day minute, as above.
QDateTime instantOfMinute(const QDateTime& baseDate, qint64 minute);

TimelineReviewSummarySnapshot makeReviewSummary(const QList<TimelineReviewRatingSegment>& segments, qint64 dayStartTs,
                                                qint64 dayEndTs);
QList<DayGoalCategoryResult> goalCategoryResults(const QList<DayGoalCategorySnapshot>& snapshots,
                                                 const QList<CategoryTimeData>& categoryDurations,
                                                 const QList<TimelineCategory>& categories);

struct DurationMaps {
    QHash<QString, double> byID;
    QHash<QString, double> byName;
};
DurationMaps durationMaps(const QList<CategoryTimeData>& categoryDurations);

// Reads storage: eight card reads (yesterday, then the seven days before the
// shown one). `now` places each past date on the logical day it shows.
DayGoalSetupReferenceStats makeGoalSetupReferenceStats(const QDateTime& currentTimelineDate, const QDateTime& now,
                                                       StorageManaging& storage,
                                                       const QList<TimelineCategory>& categories);
// The plan in force on a day: the latest stored on or before it, else the
// default plan; carried forward to the day either way.
DayGoalPlan carriedForwardGoalPlan(const QString& day, StorageManaging& storage,
                                   const QList<TimelineCategory>& categories);
// A day measured against its plan.
DayGoalReviewSnapshot makeGoalReviewSnapshot(const DayInfo& dayInfo, StorageManaging& storage,
                                             const QList<TimelineCategory>& categories);

} // namespace DaySummaryStats
