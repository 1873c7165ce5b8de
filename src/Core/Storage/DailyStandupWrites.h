#pragma once

#include <QString>

#include <optional>

class StorageManager;

// The recap's stand-up writes, which must not replace a row the person saved.
namespace DailyStandupWrites {

// Inserts the day's stand-up only when the day has no row yet, in one
// statement: true when this call stored it; false when a row was already
// there or the write failed.
bool insertIfAbsent(StorageManager& storage, const QString& day, const QString& payloadJSON);

// Replaces the day's stand-up only while its stored text is still `expected`
// (none: while the day has no row), in one statement: true when this call
// stored it; false when the row had changed or the write failed.
bool replaceIfUnchanged(StorageManager& storage, const QString& day, const std::optional<QString>& expected,
                        const QString& payloadJSON);

} // namespace DailyStandupWrites
