#include "Utilities/TimelineWeekRange.h"

#include "Utilities/LocalizedDates.h"

#include <QCoreApplication>
#include <QLocale>
#include <QTime>

namespace {

// A local time on a calendar day; a time that the clocks skip becomes the
// next one that exists.
QDateTime localTimeOn(QDate day, QTime time)
{
    QDateTime result(day, time);
    for (int minutes = 0; !result.isValid() && minutes < 180; minutes += 15)
        result = QDateTime(day, time.addSecs(minutes * 60));
    return result.isValid() ? result : day.startOfDay();
}

QDateTime noonOf(QDate day) { return localTimeOn(day, QTime(12, 0)); }

} // namespace

QDateTime normalizedTimelineDate(const QDateTime& date)
{
    return noonOf(date.toLocalTime().date());
}

QDateTime timelineDisplayDate(const QDateTime& date, const QDateTime& now)
{
    const QDateTime localNow = now.toLocalTime();
    QDate day = date.toLocalTime().date();
    if (localNow.time().hour() <= 3 && day == localNow.date())
        day = day.addDays(-1);
    return noonOf(day);
}

bool canNavigateForward(const QDateTime& date, const QDateTime& now)
{
    const QDate next = date.toLocalTime().date().addDays(1);
    return next <= timelineDisplayDate(now, now).date();
}

bool timelineIsToday(const QDateTime& date, const QDateTime& now)
{
    return timelineDisplayDate(date, now).date() == timelineDisplayDate(now, now).date();
}

TimelineWeekRange TimelineWeekRange::containing(const QDateTime& date)
{
    const QDate day = timelineDisplayDate(date, date).date();
    const QDate monday = day.addDays(1 - day.dayOfWeek());
    TimelineWeekRange range;
    range.weekStart = localTimeOn(monday, QTime(4, 0));
    range.weekEnd = localTimeOn(monday.addDays(7), QTime(4, 0));
    const QLocale locale;
    for (int i = 0; i < 7; ++i) {
        const QDate d = monday.addDays(i);
        const QDateTime noon = noonOf(d);
        range.days.append({noon, d.toString(QStringLiteral("yyyy-MM-dd")), locale.toString(noon, QStringLiteral("ddd")),
                           QString::number(d.day())});
    }
    return range;
}

QString TimelineWeekRange::title() const
{
    static const SkeletonDateFormatter formatter(QStringLiteral("MMMMd"));
    const QDate first = weekStart.toLocalTime().date();
    const QDate last = weekEnd.toLocalTime().date().addDays(-1);
    return QCoreApplication::translate("TimelineWeekRange", "%1 - %2").arg(formatter.format(noonOf(first)), formatter.format(noonOf(last)));
}

bool TimelineWeekRange::contains(const QDateTime& date) const
{
    const QDate day = timelineDisplayDate(date, date).date();
    return day >= weekStart.toLocalTime().date() && day < weekEnd.toLocalTime().date();
}

bool TimelineWeekRange::canNavigateForward(const QDateTime& now) const
{
    return weekStart < containing(now).weekStart;
}
