#pragma once

#include "Core/Weekly/WeeklyDateRange.h"

#include <functional>

class StorageManaging;

// The week the Weekly page opens on: the newest of the current week and the
// 51 before it with at least 900 recorded minutes, else the newest with any
// recorded minute, else the current week. Reads up to 52 minute sums, so it
// runs off the GUI thread.
namespace WeeklyEntryWeek {
constexpr int kSearchedWeeks = 52;
constexpr qint64 kReadyMinutes = 900;

// `minutesIn(from, to)` gives the recorded minutes of a span (0 when its read fails).
WeeklyDateRange search(const std::function<double(const QDateTime&, const QDateTime&)>& minutesIn,
                       const QDateTime& now);
WeeklyDateRange search(StorageManaging& storage, const QDateTime& now);
} // namespace WeeklyEntryWeek
