#include "Models/Timeline/TimelineDays.h"

#include "Core/Storage/StorageDateHelpers.h"
#include "Utilities/LocalizedDates.h"

Q_LOGGING_CATEGORY(lcTimelinePerf, "ombrix.TimelinePerf")

namespace TimelineDays {

bool isToday(const QDateTime& date, const QDateTime& now)
{
    return timelineDisplayDate(date, now).date() == timelineDisplayDate(now, now).date();
}

QString displayDayString(const QDateTime& date, const QDateTime& now)
{
    return DateFormatter::yyyyMMdd().string(timelineDisplayDate(date, now));
}

TimelineWeekRange weekContaining(const QDateTime& date)
{
    return TimelineWeekRange::containing(timelineDisplayDate(date, date));
}

bool weekContains(const TimelineWeekRange& week, const QDateTime& instant)
{
    const QDateTime start = getDayInfoFor4AMBoundary(instant).startOfDay;
    return start >= week.weekStart && start < week.weekEnd;
}

QDateTime weekContentEnd(const TimelineWeekRange& week)
{
    if (week.days.isEmpty())
        return week.weekEnd;
    return getDayInfoFor4AMBoundary(week.days.constLast().date).endOfDay;
}

QString weekdayLabel(const QDateTime& day)
{
    thread_local const SkeletonDateFormatter formatter(QStringLiteral("E"));
    return formatter.format(day);
}

QString dayNumber(const QDateTime& day)
{
    thread_local const SkeletonDateFormatter formatter(QStringLiteral("d"));
    return formatter.format(day);
}

int minutesSinceDayStart(int hour, int minute)
{
    return (hour >= 4 ? hour - 4 : hour + 20) * 60 + minute;
}

int minutesSinceDayStart(const QDateTime& instant)
{
    const QTime time = instant.toLocalTime().time();
    return minutesSinceDayStart(time.hour(), time.minute());
}

QString shortTime(const QDateTime& instant)
{
    return ClockText::time(instant);
}

} // namespace TimelineDays

void timelinePerfLog(const QString& line)
{
    qCInfo(lcTimelinePerf).noquote() << line;
}
