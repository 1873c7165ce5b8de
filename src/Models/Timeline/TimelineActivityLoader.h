#pragma once

#include "Models/Timeline/TimelineActivity.h"
#include "Utilities/TimelineWeekRange.h"

#include <QDateTime>
#include <QList>
#include <QString>

#include <optional>

class StorageManaging;

// One drawn block: one activity, or failed batches that followed each other
// closely. `start` and `end` begin as the span of its activities; trimming
// against overlapping blocks may move them.
struct TimelineDisplaySegment {
    TimelineActivity activity; // the lead (earliest) activity
    QList<TimelineActivity> activities;
    QDateTime start;
    QDateTime end;

    TimelineDisplaySegment(const TimelineActivity& lead, const QDateTime& start, const QDateTime& end);

    void appendFailure(const TimelineActivity& failure);
    // How many failed intervals the block stands for (0 for an ordinary block).
    int failureCount() const;
    // The batch ids of the activities, each once, in order.
    QList<qint64> batchIds() const;
};

// Where the card being generated now will appear on today's timeline.
struct TimelineRecordingProjectionWindow {
    QDateTime start;
    QDateTime end;

    bool operator==(const TimelineRecordingProjectionWindow& other) const = default;
};

// The display pipeline of the day canvas and the week grid: stored cards to
// activities, activities to blocks, and today's recording window. Stateless;
// any thread.
namespace TimelineActivityLoader {

struct DayPayload {
    QString dayString;
    QDateTime timelineDate; // noon of the logical day
    QList<TimelineActivity> activities;
};

// The logical day that `date` shows at `now`, read from storage.
DayPayload dayPayload(const QDateTime& date, StorageManaging& storage, const QDateTime& now);
// The displayable activities of the week's seven logical days (and any card
// reaching into them), in start order.
QList<TimelineActivity> activities(const TimelineWeekRange& week, StorageManaging& storage);

// Cards to activities in input order; cards whose day or clock texts do not
// read are left out.
QList<TimelineActivity> buildActivities(const QList<TimelineCard>& cards);

// Every card but a failed one that can no longer be retried.
bool shouldDisplay(const TimelineCard& card, StorageManaging& storage);
// A failed card whose batch still has a capture file on disk.
bool isRetryableFailedCard(const TimelineCard& card, StorageManaging& storage);
// Whether any capture of the batch names a file that exists (a failed read counts as none).
bool hasRetrySourceScreenshots(qint64 batchId, StorageManaging& storage);

// Blocks of one logical day's activities, ordered by start: failures less
// than a minute apart merge, overlapping blocks are trimmed.
QList<TimelineDisplaySegment> resolveDisplaySegments(const QList<TimelineActivity>& activities);

// The 15-minute window around `now` clear of the blocks, on today's logical
// day only; none when there is no room.
std::optional<TimelineRecordingProjectionWindow> recordingProjectionWindow(const QDateTime& date,
                                                                           const QList<TimelineDisplaySegment>& segments,
                                                                           const QDateTime& now);

} // namespace TimelineActivityLoader
