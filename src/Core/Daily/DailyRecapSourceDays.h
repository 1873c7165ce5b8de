#pragma once

#include "Core/Daily/DailyRecapModels.h"

#include <QTimeZone>

#include <optional>

class StorageManager;

// The stand-up's source day for a target day: the nearest of the three
// logical days before it that no other stored stand-up names as its source
// and that holds at least `minimumMinutes` of cards (the scheduler asks 180,
// the Daily page 120). Candidates start at 04:00 local time, also across a
// daylight-saving change. Reads the database: never on the GUI thread.
std::optional<DailyStandupDayInfo> findRecapSourceDay(StorageManager& storage, const DailyStandupDayInfo& target,
                                                      int minimumMinutes,
                                                      const QTimeZone& zone = QTimeZone::systemTimeZone());

// The logical day (04:00 to 04:00) of an instant.
DailyStandupDayInfo dailyDayInfo(const QDateTime& instant, const QTimeZone& zone = QTimeZone::systemTimeZone());
