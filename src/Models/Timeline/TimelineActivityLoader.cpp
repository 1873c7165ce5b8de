#include "Models/Timeline/TimelineActivityLoader.h"

#include "Utilities/ClockTime.h"
#include "Core/Storage/StorageDateHelpers.h"
#include "Core/Storage/StorageManaging.h"
#include "Models/Timeline/TimelineDays.h"

#include <QFileInfo>
#include <QHash>
#include <QTimeZone>

#include <algorithm>
#include <cmath>

namespace {

constexpr qint64 kFailureMergeGapMs = 60'000;
constexpr qint64 kProjectionLengthSecs = 900;
constexpr qint64 kProjectionLeadSecs = 450;
constexpr int kMaxTrimPasses = 8;

// The wall-clock time on `date` in local time; a time that a forward change
// skips resolves to the next existing time, a repeated one to its first occurrence.
std::optional<QDateTime> localInstant(QDate date, QTime time, const QTimeZone& zone)
{
    const QDateTime direct(date, time);
    // Qt resolves ordinary times alone; a time near a change goes the careful way.
    if (direct.isValid() && direct.time() == time && direct.date() == date) {
        const qint64 ms = direct.toMSecsSinceEpoch();
        const int offset = zone.offsetFromUtc(direct);
        if (zone.offsetFromUtc(QDateTime::fromMSecsSinceEpoch(ms - 3 * 3600 * 1000, Qt::UTC)) == offset
            && zone.offsetFromUtc(QDateTime::fromMSecsSinceEpoch(ms + 3 * 3600 * 1000, Qt::UTC)) == offset)
            return direct;
    }
    return resolveLocalTime(date, time, zone);
}

// The instant at `minutes` after midnight of `day`, moved to the next day
// (wall clock kept) for the small hours before 04:00.
std::optional<QDateTime> cardInstant(QDate day, qint64 minutes, const QTimeZone& zone)
{
    const QTime time(int(minutes / 60), int(minutes % 60));
    std::optional<QDateTime> instant = localInstant(day, time, zone);
    if (instant && instant->toLocalTime().time().hour() < 4) {
        if (const auto moved = localInstant(day.addDays(1), time, zone))
            instant = moved;
    }
    return instant;
}

QList<TimelineCard> displayableCards(const QList<TimelineCard>& cards, StorageManaging& storage)
{
    QList<TimelineCard> result;
    result.reserve(cards.size());
    for (const TimelineCard& card : cards) {
        if (TimelineActivityLoader::shouldDisplay(card, storage))
            result.append(card);
    }
    return result;
}

void sortByStart(QList<TimelineDisplaySegment>& segments)
{
    std::stable_sort(segments.begin(), segments.end(),
                     [](const TimelineDisplaySegment& a, const TimelineDisplaySegment& b) { return a.start < b.start; });
}

// Shortens `trimmed` so that it no longer overlaps `kept`.
void trimAgainst(TimelineDisplaySegment& trimmed, const TimelineDisplaySegment& kept)
{
    if (trimmed.start < kept.start && trimmed.end > kept.end) {
        const qint64 before = trimmed.start.msecsTo(kept.start);
        const qint64 after = kept.end.msecsTo(trimmed.end);
        if (before <= after)
            trimmed.start = kept.end;
        else
            trimmed.end = kept.start;
    } else if (kept.start <= trimmed.start && trimmed.start < kept.end) {
        trimmed.start = kept.end;
    } else if (kept.start < trimmed.end && trimmed.end <= kept.end) {
        trimmed.end = kept.start;
    }
}

void trimOverlaps(QList<TimelineDisplaySegment>& segments)
{
    for (int pass = 0; pass < kMaxTrimPasses; ++pass) {
        bool changed = false;
        for (int i = 0; i + 1 < segments.size(); ++i) {
            int j = i + 1;
            while (j < segments.size()) {
                const TimelineDisplaySegment& a = segments.at(i);
                const TimelineDisplaySegment& b = segments.at(j);
                if (!(b.start < a.end))
                    break;
                const QDateTime overlapStart = std::max(a.start, b.start);
                const QDateTime overlapEnd = std::min(a.end, b.end);
                if (!(overlapEnd > overlapStart)) {
                    ++j;
                    continue;
                }
                const qint64 spanA = a.start.msecsTo(a.end);
                const qint64 spanB = b.start.msecsTo(b.end);
                const int trimmedIndex = spanA > spanB ? i : j;
                const int keptIndex = trimmedIndex == i ? j : i;
                TimelineDisplaySegment trimmed = segments.at(trimmedIndex);
                trimAgainst(trimmed, segments.at(keptIndex));
                if (trimmed.end <= trimmed.start) {
                    segments.removeAt(trimmedIndex);
                } else {
                    segments[trimmedIndex] = trimmed;
                    sortByStart(segments);
                }
                changed = true;
                j = i + 1;
            }
        }
        if (!changed)
            break;
    }
}

} // namespace

TimelineDisplaySegment::TimelineDisplaySegment(const TimelineActivity& lead, const QDateTime& start, const QDateTime& end)
    : activity(lead), activities{lead}, start(start), end(end)
{
}

void TimelineDisplaySegment::appendFailure(const TimelineActivity& failure)
{
    activities.append(failure);
    start = std::min(start, failure.startTime);
    end = std::max(end, failure.endTime);
}

int TimelineDisplaySegment::failureCount() const
{
    return activity.isFailed() ? int(activities.size()) : 0;
}

QList<qint64> TimelineDisplaySegment::batchIds() const
{
    QList<qint64> ids;
    for (const TimelineActivity& item : activities) {
        if (item.batchId && !ids.contains(*item.batchId))
            ids.append(*item.batchId);
    }
    return ids;
}

namespace TimelineActivityLoader {

DayPayload dayPayload(const QDateTime& date, StorageManaging& storage, const QDateTime& now)
{
    DayPayload payload;
    payload.timelineDate = timelineDisplayDate(date, now);
    payload.dayString = DateFormatter::yyyyMMdd().string(payload.timelineDate);
    payload.activities = buildActivities(displayableCards(storage.fetchTimelineCards(payload.dayString), storage));
    return payload;
}

QList<TimelineActivity> activities(const TimelineWeekRange& week, StorageManaging& storage)
{
    const QList<TimelineCard> cards = storage.fetchTimelineCardsByTimeRange(week.weekStart, TimelineDays::weekContentEnd(week));
    return buildActivities(displayableCards(cards, storage));
}

QList<TimelineActivity> buildActivities(const QList<TimelineCard>& cards)
{
    const QTimeZone zone = QTimeZone::systemTimeZone();
    QHash<QString, int> idCounts;
    QList<TimelineActivity> result;
    result.reserve(cards.size());
    for (const TimelineCard& card : cards) {
        const QDate day = QDate::fromString(card.day, QStringLiteral("yyyy-MM-dd"));
        const std::optional<qint64> startMinutes = parseTimeHMMA(card.startTimestamp);
        const std::optional<qint64> endMinutes = parseTimeHMMA(card.endTimestamp);
        if (!day.isValid() || !startMinutes || !endMinutes)
            continue;
        const std::optional<QDateTime> start = cardInstant(day, *startMinutes, zone);
        std::optional<QDateTime> end = cardInstant(day, *endMinutes, zone);
        if (!start || !end)
            continue;
        if (*end < *start) {
            const QDateTime local = end->toLocalTime();
            if (const auto later = localInstant(local.date().addDays(1), local.time(), zone))
                end = later;
        }

        const QString baseId = TimelineActivity::stableId(card.recordId, card.batchId, *start, *end, card.title,
                                                          card.category, card.subcategory);
        int& count = idCounts[baseId];
        const QString id = count == 0 ? baseId : baseId + QLatin1Char('-') + QString::number(count);
        ++count;

        result.append(TimelineActivity::fromCard(card, id, *start, *end));
    }
    return result;
}

bool shouldDisplay(const TimelineCard& card, StorageManaging& storage)
{
    if (card.title != TimelineActivity::failedTitle())
        return true;
    return isRetryableFailedCard(card, storage);
}

bool isRetryableFailedCard(const TimelineCard& card, StorageManaging& storage)
{
    return card.title == TimelineActivity::failedTitle() && card.batchId && hasRetrySourceScreenshots(*card.batchId, storage);
}

bool hasRetrySourceScreenshots(qint64 batchId, StorageManaging& storage)
{
    const QList<Screenshot> captures = storage.screenshotsForBatch(batchId);
    return std::any_of(captures.cbegin(), captures.cend(),
                       [](const Screenshot& capture) { return QFileInfo::exists(capture.filePath); });
}

QList<TimelineDisplaySegment> resolveDisplaySegments(const QList<TimelineActivity>& activities)
{
    QList<TimelineActivity> sorted = activities;
    std::stable_sort(sorted.begin(), sorted.end(), [](const TimelineActivity& a, const TimelineActivity& b) {
        if (a.startTime != b.startTime)
            return a.startTime < b.startTime;
        return a.endTime < b.endTime;
    });

    QList<TimelineDisplaySegment> segments;
    segments.reserve(sorted.size());
    for (const TimelineActivity& activity : sorted) {
        if (!segments.isEmpty() && activity.isFailed()) {
            TimelineDisplaySegment& last = segments.last();
            if (last.activity.isFailed() && last.end.msecsTo(activity.startTime) <= kFailureMergeGapMs) {
                last.appendFailure(activity);
                continue;
            }
        }
        segments.append(TimelineDisplaySegment(activity, activity.startTime, activity.endTime));
    }
    if (segments.size() < 2)
        return segments;
    trimOverlaps(segments);
    return segments;
}

std::optional<TimelineRecordingProjectionWindow> recordingProjectionWindow(const QDateTime& date,
                                                                           const QList<TimelineDisplaySegment>& segments,
                                                                           const QDateTime& now)
{
    if (!TimelineDays::isToday(date, now))
        return std::nullopt;
    const DayInfo day = getDayInfoFor4AMBoundary(date);
    const QDateTime& dayStart = day.startOfDay;
    const QDateTime& dayEnd = day.endOfDay;

    // Keeps a window that would run past the day's end inside the day.
    auto clampToDay = [&](TimelineRecordingProjectionWindow& window) {
        if (window.end > dayEnd) {
            window.end = dayEnd;
            window.start = std::max(dayEnd.addSecs(-kProjectionLengthSecs), dayStart);
        }
    };

    TimelineRecordingProjectionWindow window;
    window.start = std::max(now.addSecs(-kProjectionLeadSecs), dayStart);
    window.end = window.start.addSecs(kProjectionLengthSecs);
    clampToDay(window);
    if (!(window.end > window.start))
        return std::nullopt;

    QList<TimelineDisplaySegment> sorted = segments;
    sortByStart(sorted);
    const qsizetype attempts = sorted.size() + 2;
    for (qsizetype attempt = 0; attempt < attempts; ++attempt) {
        const TimelineRecordingProjectionWindow previous = window;
        const auto collision = std::find_if(sorted.cbegin(), sorted.cend(), [&](const TimelineDisplaySegment& segment) {
            return segment.end > window.start && segment.start < window.end;
        });
        if (collision == sorted.cend()) {
            if (window.start < dayEnd && window.end > window.start)
                return window;
            return std::nullopt;
        }
        window.start = collision->end;
        window.end = window.start.addSecs(kProjectionLengthSecs);
        clampToDay(window);
        if (window.start >= dayEnd || window == previous)
            return std::nullopt;
    }
    return std::nullopt;
}

} // namespace TimelineActivityLoader
