#pragma once

#include <QDateTime>
#include <QList>
#include <QString>

// The logical day: a day of the timeline runs from 04:00 to 04:00 local time
// and is named by the calendar date it starts on. Dates that name a day are
// kept at noon of that date ("noon-normalised").

// The same calendar day at 12:00:00 local time.
QDateTime normalizedTimelineDate(const QDateTime& date);
// Noon of the logical day that the timeline shows for `date` at `now`: the
// calendar day of `date`, or the day before when `now` is between 00:00 and
// 03:59 and `date` falls on `now`'s calendar day. Called with `now` equal to
// `date` it names the logical day that `date` lies in.
QDateTime timelineDisplayDate(const QDateTime& date, const QDateTime& now);
// Whether the day after `date` is not later than the current logical day.
bool canNavigateForward(const QDateTime& date, const QDateTime& now);
// Whether `date` shows as the current logical day.
bool timelineIsToday(const QDateTime& date, const QDateTime& now);

struct TimelineWeekDay {
    QDateTime date;       // noon of the day
    QString dayString;    // "yyyy-MM-dd"
    QString weekdayLabel; // abbreviated weekday name
    QString dayNumber;    // day of the month, no leading zero

    bool operator==(const TimelineWeekDay& other) const = default;
};

// A Monday-first week of logical days: Monday 04:00 to the next Monday 04:00,
// local time (167 or 169 hours across a daylight-saving change).
struct TimelineWeekRange {
    QDateTime weekStart; // inclusive
    QDateTime weekEnd;   // exclusive
    QList<TimelineWeekDay> days;

    // The week that holds the logical day of `date`.
    static TimelineWeekRange containing(const QDateTime& date);
    // The first and the last day, as "December 8 - December 14" in the
    // current locale.
    QString title() const;
    // Whether the logical day of `date` lies in this week.
    bool contains(const QDateTime& date) const;
    bool containsToday(const QDateTime& now) const { return contains(now); }
    // Whether this week starts before the week that holds `now`.
    bool canNavigateForward(const QDateTime& now) const;

    bool operator==(const TimelineWeekRange& other) const = default;
};
