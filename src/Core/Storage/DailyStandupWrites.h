#pragma once

#include <QString>

class StorageManager;

// Stand-up writes whose caller must know what happened to them.
namespace DailyStandupWrites {

// Inserts or replaces the day's stand-up (as saveDailyStandup does); false
// when the write failed.
bool save(StorageManager& storage, const QString& day, const QString& payloadJSON);

// Inserts the day's stand-up only when the day has no row yet, in one
// statement: true when this call stored it; false when a row was already
// there or the write failed.
bool insertIfAbsent(StorageManager& storage, const QString& day, const QString& payloadJSON);

} // namespace DailyStandupWrites
