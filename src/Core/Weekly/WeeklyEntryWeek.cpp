#include "Core/Weekly/WeeklyEntryWeek.h"

#include "Core/Storage/StorageManaging.h"

#include <cmath>
#include <optional>

WeeklyDateRange WeeklyEntryWeek::search(StorageManaging& storage, const QDateTime& now)
{
    return search([&storage](const QDateTime& from, const QDateTime& to) {
        return storage.fetchTotalMinutesTracked(from, to);
    }, now);
}

WeeklyDateRange WeeklyEntryWeek::search(const std::function<double(const QDateTime&, const QDateTime&)>& minutesIn,
                                        const QDateTime& now)
{
    const WeeklyDateRange current = WeeklyDateRange::containing(now);
    WeeklyDateRange candidate = current;
    std::optional<WeeklyDateRange> fallback;
    for (int i = 0; i < kSearchedWeeks; ++i) {
        // Whole minutes: 899.9 is 899, short of the 900.
        const double total = minutesIn(candidate.weekStart, candidate.weekEnd);
        const qint64 minutes = std::isfinite(total) ? qint64(std::floor(total)) : 0;
        if (minutes >= kReadyMinutes)
            return candidate;
        if (!fallback && minutes >= 1)
            fallback = candidate;
        candidate = candidate.shifted(-1);
    }
    return fallback.value_or(current);
}
