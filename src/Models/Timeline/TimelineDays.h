#pragma once

#include "Utilities/TimelineWeekRange.h"

#include <QDateTime>
#include <QLoggingCategory>
#include <QString>

Q_DECLARE_LOGGING_CATEGORY(lcTimelinePerf)

// Day and week helpers of the timeline views. Pure; any thread.
namespace TimelineDays {

// Whether `date` shows today's logical day at `now` (both through timelineDisplayDate).
bool isToday(const QDateTime& date, const QDateTime& now);

// "yyyy-MM-dd" of the logical day that `date` shows at `now`.
QString displayDayString(const QDateTime& date, const QDateTime& now);

// The Monday-first week that holds the logical day of `date` (01:00 on a
// Monday belongs to the Sunday before, and so to the week before).
TimelineWeekRange weekContaining(const QDateTime& date);

// Whether the 04:00 start of `instant`'s logical day lies in the week.
bool weekContains(const TimelineWeekRange& week, const QDateTime& instant);

// Where the week's last logical day ends: 04:00 after `weekEnd`'s midnight.
// Cards are read up to here so that the small hours of the Sunday night stay
// in the Sunday column.
QDateTime weekContentEnd(const TimelineWeekRange& week);

// The short weekday name ("Mon") and the day of the month ("5") of a day, in
// the current locale.
QString weekdayLabel(const QDateTime& day);
QString dayNumber(const QDateTime& day);

// The day's start hour of a clock hour: minutes of `hour`:`minute` on the
// 04:00-based axis (04:00 is 0, 03:59 is 1439).
int minutesSinceDayStart(int hour, int minute);
int minutesSinceDayStart(const QDateTime& instant);

// The local time of `instant` in the user's short style ("9:05 AM"), as the
// card time labels and the day canvas's hour labels show it.
QString shortTime(const QDateTime& instant);

} // namespace TimelineDays

// One line of the timeline's performance log: a dotted event name and
// space-separated key=value pairs.
void timelinePerfLog(const QString& line);
