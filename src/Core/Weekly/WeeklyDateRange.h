#pragma once

#include <QDateTime>
#include <QList>
#include <QString>

// One week of the weekly dashboard: Monday 04:00 local time to the next
// Monday 04:00, so exactly seven logical days of the timeline (167 or 169
// hours across a daylight-saving change). The calendar is the timeline's own
// (TimelineWeekRange): Monday first, ISO weeks.
struct WeeklyDateRange {
    QDateTime weekStart; // a Monday 04:00, inclusive
    QDateTime weekEnd;   // the next Monday 04:00, exclusive

    // The week that holds `date` (a Monday before 04:00 belongs to the week before).
    static WeeklyDateRange containing(const QDateTime& date);
    // The week `weeks` weeks later (earlier when negative), from weekStart
    // alone; the wall-clock 04:00 holds across daylight-saving changes.
    WeeklyDateRange shifted(int weeks) const;
    // "Monday, March 10 - Sunday, March 16" in the current locale: weekStart
    // and the day six days after it (weekEnd is not read).
    QString title() const;
    // Whether this week starts before the week that holds `now`.
    bool canNavigateForward(const QDateTime& now) const;

    bool operator==(const WeeklyDateRange& other) const = default;
};

// One day of the shown week as the weekly sections address it.
struct WeeklyDayDescriptor {
    QString id;        // "mon" … "sun", "day-<offset>" beyond
    QString label;     // "Mon", "Tue", "Wed", "Thur", "Fri", "Sat", "Sun", "Day" beyond
    QString dayString; // the logical day's key, "yyyy-MM-dd"
    int order = 0;     // the offset in the week, 0 = Monday

    bool operator==(const WeeklyDayDescriptor& other) const = default;
};

namespace WeeklyDays {
// Descriptors of the given day offsets from weekStart, in the order given.
QList<WeeklyDayDescriptor> dayDescriptors(const WeeklyDateRange& week, const QList<int>& offsets);
QString dayID(int offset);
QString dayLabel(int offset);
// The "yyyy-MM-dd" of the local calendar date of an instant.
QString dayKey(const QDateTime& instant);
} // namespace WeeklyDays
