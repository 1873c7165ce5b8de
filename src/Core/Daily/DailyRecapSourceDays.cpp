#include "Core/Daily/DailyRecapSourceDays.h"

#include "Core/Storage/StorageDateHelpers.h"
#include "Core/Storage/StorageManager.h"

std::optional<DailyStandupDayInfo> findRecapSourceDay(StorageManager& storage, const DailyStandupDayInfo& target,
                                                      int minimumMinutes, const QTimeZone& zone)
{
    const QSet<QString> consumed =
        DailyRecapSourceDayResolver::consumedSourceDays(storage.fetchAllDailyStandups(target.dayString));
    const QDate targetDate = target.startOfDay.toTimeZone(zone).date();
    for (int offset = 1; offset <= 3; ++offset) {
        const QDate date = targetDate.addDays(-offset);
        const std::optional<QDateTime> start = resolveLocalTime(date, QTime(4, 0), zone);
        if (!start)
            continue;
        const QString day = date.toString(QStringLiteral("yyyy-MM-dd"));
        if (consumed.contains(day))
            continue;
        if (!storage.hasMinimumTimelineActivity(day, minimumMinutes))
            continue;
        const std::optional<QDateTime> end = resolveLocalTime(date.addDays(1), QTime(4, 0), zone);
        if (!end)
            continue;
        return DailyStandupDayInfo{day, *start, *end};
    }
    return std::nullopt;
}

DailyStandupDayInfo dailyDayInfo(const QDateTime& instant, const QTimeZone& zone)
{
    const DayInfo info = getDayInfoFor4AMBoundary(instant, zone);
    return {info.dayString, info.startOfDay, info.endOfDay};
}
