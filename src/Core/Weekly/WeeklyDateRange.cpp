#include "Core/Weekly/WeeklyDateRange.h"

#include "Utilities/LocalizedDates.h"
#include "Utilities/TimelineWeekRange.h"

#include <QCoreApplication>

namespace {

// 04:00 on a calendar day; a time the clocks skip becomes the next one that exists.
QDateTime fourAM(QDate day)
{
    QDateTime result(day, QTime(4, 0));
    for (int minutes = 15; !result.isValid() && minutes < 180; minutes += 15)
        result = QDateTime(day, QTime(4, 0).addSecs(minutes * 60));
    return result.isValid() ? result : day.startOfDay();
}

WeeklyDateRange fromMonday(QDate monday) { return {fourAM(monday), fourAM(monday.addDays(7))}; }

} // namespace

WeeklyDateRange WeeklyDateRange::containing(const QDateTime& date)
{
    const TimelineWeekRange week = TimelineWeekRange::containing(date);
    return {week.weekStart, week.weekEnd};
}

WeeklyDateRange WeeklyDateRange::shifted(int weeks) const
{
    return fromMonday(weekStart.toLocalTime().date().addDays(qint64(weeks) * 7));
}

QString WeeklyDateRange::title() const
{
    const QDate first = weekStart.toLocalTime().date();
    const QString skeleton = QStringLiteral("EEEEMMMMd");
    return QCoreApplication::translate("WeeklyDateRange", "%1 - %2")
        .arg(SkeletonDateFormatter::formatCurrent(skeleton, QDateTime(first, QTime(12, 0))),
             SkeletonDateFormatter::formatCurrent(skeleton, QDateTime(first.addDays(6), QTime(12, 0))));
}

bool WeeklyDateRange::canNavigateForward(const QDateTime& now) const
{
    return weekStart < containing(now).weekStart;
}

namespace WeeklyDays {

QString dayID(int offset)
{
    static const QStringList ids{QStringLiteral("mon"), QStringLiteral("tue"), QStringLiteral("wed"),
                                 QStringLiteral("thu"), QStringLiteral("fri"), QStringLiteral("sat"),
                                 QStringLiteral("sun")};
    return offset >= 0 && offset < ids.size() ? ids.at(offset) : QStringLiteral("day-%1").arg(offset);
}

QString dayLabel(int offset)
{
    switch (offset) {
    case 0: return QCoreApplication::translate("WeeklyDays", "Mon");
    case 1: return QCoreApplication::translate("WeeklyDays", "Tue");
    case 2: return QCoreApplication::translate("WeeklyDays", "Wed");
    case 3: return QCoreApplication::translate("WeeklyDays", "Thur");
    case 4: return QCoreApplication::translate("WeeklyDays", "Fri");
    case 5: return QCoreApplication::translate("WeeklyDays", "Sat");
    case 6: return QCoreApplication::translate("WeeklyDays", "Sun");
    default: return QCoreApplication::translate("WeeklyDays", "Day");
    }
}

QString dayKey(const QDateTime& instant) { return instant.toLocalTime().date().toString(QStringLiteral("yyyy-MM-dd")); }

QList<WeeklyDayDescriptor> dayDescriptors(const WeeklyDateRange& week, const QList<int>& offsets)
{
    QList<WeeklyDayDescriptor> days;
    days.reserve(offsets.size());
    const QDate monday = week.weekStart.toLocalTime().date();
    if (!monday.isValid())
        return days;
    for (const int offset : offsets) {
        const QDate date = monday.addDays(offset);
        days.append({dayID(offset), dayLabel(offset), date.toString(QStringLiteral("yyyy-MM-dd")), offset});
    }
    return days;
}

} // namespace WeeklyDays
