#pragma once

#include "Core/Review/TimelineReviewTypes.h"
#include "Models/Timeline/TimelineActivity.h"

#include <QDateTime>
#include <QList>

class StorageManaging;

// The logical day the review shows for a selected date: its name and its
// 04:00-to-04:00 bounds in Unix seconds.
struct TimelineReviewDayBounds {
    QString dayString;
    QDateTime displayDate;
    qint64 startTs = 0;
    qint64 endTs = 0;

    static TimelineReviewDayBounds of(const QDateTime& selectedDate, const QDateTime& now);
};

// What one load of the review holds: the cards still to review in start
// order, whether the day has any card besides "System" ones, and the day's
// rated time by rating.
struct TimelineReviewDayLoad {
    QList<TimelineActivity> activities;
    bool hasAnyActivities = false;
    TimelineReviewSummary summary;
};

namespace TimelineReviewDay {

// Activities of a logical day's stored cards placed on the calendar day of
// `date`, in the cards' order.
QList<TimelineActivity> makeTimelineActivities(const QList<TimelineCard>& cards, const QDateTime& date);
// "System" in any case, with surrounding white space.
bool isSystemCategory(const QString& category);
// The activities (sorted by start) less than 80 % of whose span is rated.
QList<TimelineActivity> filterUnreviewedActivities(const QList<TimelineActivity>& activities,
                                                   const QList<TimelineReviewRatingSegment>& ratingSegments,
                                                   qint64 dayStartTs, qint64 dayEndTs);
// Reads and filters the day; blocks on the storage.
TimelineReviewDayLoad load(StorageManaging& storage, const TimelineReviewDayBounds& bounds);

constexpr double reviewedShare = 0.8;

} // namespace TimelineReviewDay
