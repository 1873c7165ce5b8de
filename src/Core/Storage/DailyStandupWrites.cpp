#include "Core/Storage/DailyStandupWrites.h"

#include "Core/Storage/StorageManager.h"

namespace DailyStandupWrites {

Result insertIfAbsent(StorageManager& storage, const QString& day, const QString& payloadJSON)
{
    try {
        return storage.timedWrite(QStringLiteral("saveDailyStandup"), [&](Connection& db) {
            db.execute(QStringLiteral("INSERT INTO daily_standup_entries (standup_day, payload_json, updated_at)\n"
                                      "VALUES (?, ?, CURRENT_TIMESTAMP)\n"
                                      "ON CONFLICT(standup_day) DO NOTHING"),
                       {day, payloadJSON});
            return db.changes() > 0 ? Result::stored : Result::refused;
        });
    } catch (...) {
        return Result::failed;
    }
}

Result replaceIfUnchanged(StorageManager& storage, const QString& day, const std::optional<QString>& expected,
                          const QString& payloadJSON)
{
    if (!expected)
        return insertIfAbsent(storage, day, payloadJSON);
    try {
        return storage.timedWrite(QStringLiteral("saveDailyStandup"), [&](Connection& db) {
            db.execute(QStringLiteral("UPDATE daily_standup_entries\n"
                                      "SET payload_json = ?, updated_at = CURRENT_TIMESTAMP\n"
                                      "WHERE standup_day = ? AND payload_json = ?"),
                       {payloadJSON, day, *expected});
            return db.changes() > 0 ? Result::stored : Result::refused;
        });
    } catch (...) {
        return Result::failed;
    }
}

} // namespace DailyStandupWrites
