#pragma once

#include <QDateTime>
#include <QList>
#include <QString>

// Noon of the logical (04:00-based) day that `date` shows: its calendar day,
// or the day before when `now` is between 00:00 and 03:59 and `date` falls on
// `now`'s calendar day. Local time.
QDateTime timelineDisplayDate(const QDateTime& date, const QDateTime& now);

struct TimelineWeekDay {
    QDateTime date;    // noon of the day
    QString dayString; // "yyyy-MM-dd"
};

// A Monday-first week of logical days.
struct TimelineWeekRange {
    QDateTime weekStart; // local midnight of the Monday
    QDateTime weekEnd;   // local midnight of the following Monday
    QList<TimelineWeekDay> days;

    // The week that holds the calendar day of `date`.
    static TimelineWeekRange containing(const QDateTime& date);
    // The first and the last day, as "Jan 5 - Jan 11" in the current locale.
    QString title() const;
};
