#include "Core/Storage/StorageManager.h"

#include "Core/Storage/TimelineQueries.h"
#include "Platform/Clock.h"

namespace {

void insertGoalCategories(const QList<DayGoalCategorySnapshot>& snapshots, DayGoalCategoryKind kind,
                          const QString& day, Connection& db)
{
    for (qsizetype position = 0; position < snapshots.size(); ++position) {
        const DayGoalCategorySnapshot& snapshot = snapshots[position];
        db.execute(QStringLiteral("INSERT INTO day_goal_categories (day, kind, category_id, category_name, "
                                  "category_color_hex, sort_order)\nVALUES (?, ?, ?, ?, ?, ?)"),
                   {day, dayGoalCategoryKindText(kind), snapshot.categoryID, snapshot.name, snapshot.colorHex,
                    qint64(position)});
    }
}

} // namespace

std::optional<DayGoalPlan> StorageManager::fetchDayGoalPlan(const QString& day)
{
    try {
        return timedRead(QStringLiteral("fetchDayGoalPlan"), [&](Connection& db) { return TimelineQueries::dayGoalPlan(db, day); });
    } catch (...) {
        return std::nullopt;
    }
}

std::optional<DayGoalPlan> StorageManager::fetchMostRecentDayGoalPlan(const QString& day)
{
    try {
        return timedRead(QStringLiteral("fetchMostRecentDayGoalPlan"),
                         [&](Connection& db) { return TimelineQueries::mostRecentDayGoalPlan(db, day); });
    } catch (...) {
        return std::nullopt;
    }
}

bool StorageManager::saveDayGoalPlan(const DayGoalPlan& plan)
{
    const auto now = static_cast<qint64>(clock().absoluteTime());
    const qint64 createdAt = plan.createdAt >= 1 ? plan.createdAt : now;
    try {
        timedWrite(QStringLiteral("saveDayGoalPlan"), [&](Connection& db) {
            db.execute(QStringLiteral("INSERT INTO day_goals (day, focus_target_minutes, distraction_limit_minutes, "
                                      "is_skipped, created_at, updated_at)\n"
                                      "VALUES (?, ?, ?, ?, ?, ?)\n"
                                      "ON CONFLICT(day) DO UPDATE SET\n"
                                      "focus_target_minutes = excluded.focus_target_minutes,\n"
                                      "distraction_limit_minutes = excluded.distraction_limit_minutes,\n"
                                      "is_skipped = excluded.is_skipped,\n"
                                      "updated_at = excluded.updated_at"),
                       {plan.day, plan.focusTargetMinutes, plan.distractionLimitMinutes, plan.isSkipped ? 1 : 0,
                        createdAt, now});
            db.execute(QStringLiteral("DELETE FROM day_goal_categories WHERE day = ?"), {plan.day});
            insertGoalCategories(plan.focusCategories, DayGoalCategoryKind::focus, plan.day, db);
            insertGoalCategories(plan.distractionCategories, DayGoalCategoryKind::distraction, plan.day, db);
        });
        return true;
    } catch (...) {
        // Logged by the timed write; the day keeps its previous plan and the
        // caller is told.
        return false;
    }
}

int StorageManager::countDistinctTimelineDays(const QString& excludingDay)
{
    try {
        return timedRead(QStringLiteral("countDistinctTimelineDays"), [&](Connection& db) {
            return int(db.fetchScalar(QStringLiteral("SELECT COUNT(DISTINCT day) FROM timeline_cards\n"
                                                     "WHERE is_deleted = 0 AND day != ?"),
                                      {excludingDay})
                           .toLongLong());
        });
    } catch (...) {
        return 0;
    }
}

int StorageManager::consecutiveSkippedDayGoalCount(const QString& day, qint64 limit)
{
    try {
        return timedRead(QStringLiteral("consecutiveSkippedDayGoalCount"), [&](Connection& db) {
            int count = 0;
            for (const Row& row : db.fetchAll(QStringLiteral("SELECT is_skipped FROM day_goals\n"
                                                             "WHERE day < ?\n"
                                                             "ORDER BY day DESC\n"
                                                             "LIMIT ?"),
                                              {day, limit})) {
                if (row.int64(QStringLiteral("is_skipped")) == 0)
                    break;
                ++count;
            }
            return count;
        });
    } catch (...) {
        return 0;
    }
}
