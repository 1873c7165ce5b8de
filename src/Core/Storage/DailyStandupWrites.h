#pragma once

#include <QString>

class StorageManager;

// The scheduler's stand-up write, which must not replace a row.
namespace DailyStandupWrites {

// Inserts the day's stand-up only when the day has no row yet, in one
// statement: true when this call stored it; false when a row was already
// there or the write failed.
bool insertIfAbsent(StorageManager& storage, const QString& day, const QString& payloadJSON);

} // namespace DailyStandupWrites
