#include "Utilities/TimelineWeekRange.h"

#include "Utilities/LocalizedDates.h"

#include <QTime>

namespace {
QDateTime noonOf(QDate day) { return QDateTime(day, QTime(12, 0)); }
} // namespace

QDateTime timelineDisplayDate(const QDateTime& date, const QDateTime& now)
{
    const QDateTime localDate = date.toLocalTime();
    const QDateTime localNow = now.toLocalTime();
    QDate day = localDate.date();
    if (localNow.time().hour() < 4 && day == localNow.date())
        day = day.addDays(-1);
    return noonOf(day);
}

TimelineWeekRange TimelineWeekRange::containing(const QDateTime& date)
{
    const QDate day = date.toLocalTime().date();
    const QDate monday = day.addDays(1 - day.dayOfWeek());
    TimelineWeekRange range;
    range.weekStart = monday.startOfDay();
    range.weekEnd = monday.addDays(7).startOfDay();
    for (int i = 0; i < 7; ++i) {
        const QDate d = monday.addDays(i);
        range.days.append({noonOf(d), d.toString(QStringLiteral("yyyy-MM-dd"))});
    }
    return range;
}

QString TimelineWeekRange::title() const
{
    static const SkeletonDateFormatter formatter(QStringLiteral("MMMd"));
    const QDateTime lastDay = noonOf(weekEnd.toLocalTime().date().addDays(-1));
    return formatter.format(noonOf(weekStart.toLocalTime().date())) + QStringLiteral(" - ") + formatter.format(lastDay);
}
