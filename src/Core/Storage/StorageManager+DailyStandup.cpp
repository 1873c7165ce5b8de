#include "Core/Storage/StorageManager.h"

namespace {

const QString kSelectStandupsSQL =
    QStringLiteral("SELECT standup_day, payload_json, created_at, updated_at\nFROM daily_standup_entries\n");

// SQLite's CURRENT_TIMESTAMP text ("2024-05-01 09:30:00", UTC); none when the
// column is NULL or unreadable.
std::optional<QDateTime> sqliteTimestamp(const std::optional<QString>& text)
{
    if (!text)
        return std::nullopt;
    QDateTime date = QDateTime::fromString(*text, QStringLiteral("yyyy-MM-dd HH:mm:ss"));
    if (!date.isValid())
        date = QDateTime::fromString(QString(*text).replace(QLatin1Char(' '), QLatin1Char('T')), Qt::ISODateWithMs);
    if (!date.isValid())
        return std::nullopt;
    if (date.timeSpec() == Qt::LocalTime)
        date.setTimeSpec(Qt::UTC);
    return date;
}

DailyStandupEntry standupFrom(const Row& row)
{
    return {row.string(QStringLiteral("standup_day")), row.string(QStringLiteral("payload_json")),
            sqliteTimestamp(row.optionalString(QStringLiteral("created_at"))),
            sqliteTimestamp(row.optionalString(QStringLiteral("updated_at")))};
}

QList<DailyStandupEntry> standupsFrom(const QList<Row>& rows)
{
    QList<DailyStandupEntry> entries;
    for (const Row& row : rows)
        entries.append(standupFrom(row));
    return entries;
}

} // namespace

std::optional<DailyStandupEntry> StorageManager::fetchDailyStandup(const QString& day)
{
    try {
        return timedRead(QStringLiteral("fetchDailyStandup(forDay:") + day + QStringLiteral(")"),
                         [&](Connection& db) -> std::optional<DailyStandupEntry> {
                             const auto row = db.fetchOne(kSelectStandupsSQL + QStringLiteral("WHERE standup_day = ?"),
                                                          {day});
                             if (!row)
                                 return std::nullopt;
                             return standupFrom(*row);
                         });
    } catch (...) {
        return std::nullopt;
    }
}

QList<DailyStandupEntry> StorageManager::fetchRecentDailyStandups(qint64 limit,
                                                                  const std::optional<QString>& excludingDay)
{
    if (limit < 1)
        return {};
    const bool excluding = excludingDay && !excludingDay->isEmpty();
    try {
        return timedRead(QStringLiteral("fetchRecentDailyStandups(limit:%1)").arg(limit), [&](Connection& db) {
            if (excluding)
                return standupsFrom(db.fetchAll(kSelectStandupsSQL
                                                    + QStringLiteral("WHERE standup_day != ?\n"
                                                                     "ORDER BY updated_at DESC\nLIMIT ?"),
                                                {*excludingDay, limit}));
            return standupsFrom(
                db.fetchAll(kSelectStandupsSQL + QStringLiteral("ORDER BY updated_at DESC\nLIMIT ?"), {limit}));
        });
    } catch (...) {
        return {};
    }
}

QList<DailyStandupEntry> StorageManager::fetchAllDailyStandups(const std::optional<QString>& excludingDay)
{
    const bool excluding = excludingDay && !excludingDay->isEmpty();
    try {
        return timedRead(QStringLiteral("fetchAllDailyStandups"), [&](Connection& db) {
            if (excluding)
                return standupsFrom(db.fetchAll(
                    kSelectStandupsSQL + QStringLiteral("WHERE standup_day != ?\nORDER BY standup_day DESC"),
                    {*excludingDay}));
            return standupsFrom(db.fetchAll(kSelectStandupsSQL + QStringLiteral("ORDER BY standup_day DESC")));
        });
    } catch (...) {
        return {};
    }
}

bool StorageManager::saveDailyStandup(const QString& day, const QString& payloadJSON)
{
    try {
        timedWrite(QStringLiteral("saveDailyStandup"), [&](Connection& db) {
            db.execute(QStringLiteral("INSERT INTO daily_standup_entries (standup_day, payload_json, updated_at)\n"
                                      "VALUES (?, ?, CURRENT_TIMESTAMP)\n"
                                      "ON CONFLICT(standup_day) DO UPDATE SET\n"
                                      "payload_json = excluded.payload_json,\n"
                                      "updated_at = CURRENT_TIMESTAMP"),
                       {day, payloadJSON});
        });
        return true;
    } catch (...) {
        // Reported by the timed write; nothing was stored.
        return false;
    }
}
