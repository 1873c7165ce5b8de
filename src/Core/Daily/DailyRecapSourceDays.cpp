#include "Core/Daily/DailyRecapSourceDays.h"

#include "Core/Storage/StorageDateHelpers.h"
#include "Core/Storage/StorageManager.h"

std::optional<DailyStandupDayInfo> findRecapSourceDay(StorageManager& storage, const DailyStandupDayInfo& target,
                                                      int minimumMinutes, const QTimeZone& zone)
{
    const QDate targetDate = target.startOfDay.toTimeZone(zone).date();
    // Only stand-ups whose text holds one of the three candidate days can
    // name one of them as their source: those are read and decoded.
    QStringList candidates;
    for (int offset = 1; offset <= 3; ++offset)
        candidates.append(targetDate.addDays(-offset).toString(QStringLiteral("yyyy-MM-dd")));
    QList<DailyStandupEntry> entries;
    try {
        entries = storage.timedRead(QStringLiteral("fetchAllDailyStandups"), [&](Connection& db) {
            QList<DailyStandupEntry> found;
            const QList<Row> rows = db.fetchAll(
                QStringLiteral("SELECT standup_day, payload_json FROM daily_standup_entries\n"
                               "WHERE standup_day != ? AND (instr(payload_json, ?) > 0 OR instr(payload_json, ?) > 0\n"
                               "OR instr(payload_json, ?) > 0)\nORDER BY standup_day DESC"),
                {target.dayString, candidates.at(0), candidates.at(1), candidates.at(2)});
            for (const Row& row : rows)
                found.append({row.string(QStringLiteral("standup_day")), row.string(QStringLiteral("payload_json")),
                              std::nullopt, std::nullopt});
            return found;
        });
    } catch (...) {
        entries.clear(); // unreadable: no day counts as consumed
    }
    const QSet<QString> consumed = DailyRecapSourceDayResolver::consumedSourceDays(entries);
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
