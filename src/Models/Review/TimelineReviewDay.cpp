#include "Models/Review/TimelineReviewDay.h"

#include "Core/Storage/StorageDateHelpers.h"
#include "Core/Storage/StorageManager.h"
#include "Utilities/TimelineWeekRange.h"

#include <algorithm>

TimelineReviewDayBounds TimelineReviewDayBounds::of(const QDateTime& selectedDate, const QDateTime& now)
{
    TimelineReviewDayBounds bounds;
    bounds.displayDate = timelineDisplayDate(selectedDate, now);
    const DayInfo info = getDayInfoFor4AMBoundary(bounds.displayDate);
    bounds.dayString = info.dayString;
    bounds.startTs = info.startOfDay.toSecsSinceEpoch();
    bounds.endTs = info.endOfDay.toSecsSinceEpoch();
    return bounds;
}

namespace TimelineReviewDay {

QList<TimelineActivity> makeTimelineActivities(const QList<TimelineCard>& cards, const QDateTime& date)
{
    return TimelineActivity::build(cards, date.toLocalTime().date());
}

bool isSystemCategory(const QString& category)
{
    return category.trimmed().compare(QLatin1String("System"), Qt::CaseInsensitive) == 0;
}

QList<TimelineActivity> filterUnreviewedActivities(const QList<TimelineActivity>& activities,
                                                   const QList<TimelineReviewRatingSegment>& ratingSegments,
                                                   qint64 dayStartTs, qint64 dayEndTs)
{
    if (ratingSegments.isEmpty())
        return activities;
    const QList<ReviewCoverageSpan> coverage =
        StorageManager::mergeCoverageSegments(ratingSegments, dayStartTs, dayEndTs);
    if (coverage.isEmpty())
        return activities;
    QList<TimelineActivity> kept;
    qsizetype cursor = 0;
    for (const TimelineActivity& activity : activities) {
        const qint64 start = activity.startTime.toSecsSinceEpoch();
        const qint64 end = activity.endTime.toSecsSinceEpoch();
        const qint64 duration = end - start;
        const double divisor = duration > 1 ? double(duration) : 1.0;
        const qint64 covered = StorageManager::overlapSeconds(start, end, coverage, cursor);
        if (double(covered) / divisor < reviewedShare)
            kept.append(activity);
    }
    return kept;
}

TimelineReviewDayLoad load(StorageManaging& storage, const TimelineReviewDayBounds& bounds)
{
    QList<TimelineActivity> sorted = makeTimelineActivities(storage.fetchTimelineCards(bounds.dayString),
                                                            bounds.displayDate);
    sorted.removeIf([](const TimelineActivity& activity) { return isSystemCategory(activity.category); });
    std::stable_sort(sorted.begin(), sorted.end(), [](const TimelineActivity& a, const TimelineActivity& b) {
        return a.startTime < b.startTime;
    });
    const QList<TimelineReviewRatingSegment> segments =
        bounds.startTs < bounds.endTs ? storage.fetchReviewRatingSegments(bounds.startTs, bounds.endTs)
                                      : QList<TimelineReviewRatingSegment>{};
    TimelineReviewDayLoad result;
    result.hasAnyActivities = !sorted.isEmpty();
    result.summary = TimelineReviewSummary::make(segments, bounds.startTs, bounds.endTs);
    result.activities = filterUnreviewedActivities(sorted, segments, bounds.startTs, bounds.endTs);
    return result;
}

} // namespace TimelineReviewDay
