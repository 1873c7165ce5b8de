#pragma once

#include <QString>

#include <optional>

class StorageManager;

// The recap's stand-up writes, which must not replace a row the person saved.
namespace DailyStandupWrites {

// How a guarded write ended: stored by this call, refused because the row is
// not what the write may replace, or failed in the database.
enum class Result { stored, refused, failed };

// Inserts the day's stand-up only when the day has no row yet, in one
// statement; refused when a row was already there.
Result insertIfAbsent(StorageManager& storage, const QString& day, const QString& payloadJSON);

// Replaces the day's stand-up only while its stored text is still `expected`
// (none: while the day has no row), in one statement; refused when the row
// had changed.
Result replaceIfUnchanged(StorageManager& storage, const QString& day, const std::optional<QString>& expected,
                          const QString& payloadJSON);

} // namespace DailyStandupWrites
