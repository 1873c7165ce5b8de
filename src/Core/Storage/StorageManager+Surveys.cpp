#include "Core/Storage/StorageManager.h"

#include "Core/Storage/StorageQueryHelpers.h"

SurveyActivitySummary StorageManager::surveyActivitySummary(const QDateTime& now)
{
    const qint64 weekStart = StorageSQL::unixSeconds(now.addSecs(-604'800));
    try {
        return timedRead(QStringLiteral("surveyActivitySummary"), [&](Connection& db) {
            SurveyActivitySummary summary;
            const QVariant first =
                db.fetchScalar(QStringLiteral("SELECT MIN(start_ts) FROM timeline_cards WHERE is_deleted = 0 AND start_ts IS NOT NULL"));
            if (!first.isNull())
                summary.firstCardStart = QDateTime::fromSecsSinceEpoch(first.toLongLong());
            summary.activeDaysTotal =
                db.fetchScalar(QStringLiteral("SELECT COUNT(DISTINCT day) FROM timeline_cards WHERE is_deleted = 0")).toInt();
            summary.activeDaysLastWeek = db.fetchScalar(QStringLiteral("SELECT COUNT(DISTINCT day) FROM timeline_cards "
                                                                       "WHERE is_deleted = 0 AND start_ts >= ?"),
                                                        {weekStart})
                                             .toInt();
            return summary;
        });
    } catch (...) {
        return {};
    }
}
