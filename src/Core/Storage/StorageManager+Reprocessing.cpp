#include "Core/Storage/StorageManager.h"

#include "Core/Storage/StorageQueryHelpers.h"
#include "Platform/Logging.h"

namespace {

const QString kResetBatches = QStringLiteral("UPDATE analysis_batches SET status = 'pending', reason = NULL, llm_metadata = NULL "
                                             "WHERE id IN (%1)");

} // namespace

QStringList StorageManager::deleteTimelineCards(const QString& forDay)
{
    const auto window = StorageSQL::logicalDayWindow(forDay);
    if (!window)
        return {};
    QStringList paths;
    try {
        paths = timedWrite(QStringLiteral("deleteTimelineCards(forDay:%1)").arg(forDay), [&](Connection& db) {
            QStringList found;
            for (const Row& row : db.fetchAll(QStringLiteral("SELECT video_summary_url FROM timeline_cards "
                                                             "WHERE start_ts >= ? AND start_ts < ? "
                                                             "AND video_summary_url IS NOT NULL AND is_deleted = 0"),
                                              {window->start, window->end}))
                if (row.value(0).typeId() == QMetaType::QString)
                    found.append(row.value(0).toString());
            db.execute(QStringLiteral("UPDATE timeline_cards SET is_deleted = 1 "
                                      "WHERE start_ts >= ? AND start_ts < ? AND is_deleted = 0"),
                       {window->start, window->end});
            return found;
        });
    } catch (...) {
        return {};
    }
    return deletablePaths(paths);
}

QList<BatchListingEntry> StorageManager::fetchBatches(const QString& forDay)
{
    const auto window = StorageSQL::batchDayWindow(forDay);
    if (!window)
        return {};
    try {
        return m_db->read([&](Connection& db) {
            QList<BatchListingEntry> batches;
            for (const Row& row : db.fetchAll(QStringLiteral("SELECT id, batch_start_ts, batch_end_ts, status FROM analysis_batches "
                                                             "WHERE batch_start_ts >= ? AND batch_end_ts <= ? "
                                                             "ORDER BY batch_start_ts ASC"),
                                              {window->start, window->end})) {
                const QVariant status = row.value(QStringLiteral("status"));
                batches.append({row.int64(QStringLiteral("id")), row.int64(QStringLiteral("batch_start_ts")),
                                row.int64(QStringLiteral("batch_end_ts")),
                                status.typeId() == QMetaType::QString ? status.toString() : QString()});
            }
            return batches;
        });
    } catch (...) {
        return {};
    }
}

void StorageManager::deleteObservations(const QList<qint64>& forBatchIds)
{
    if (forBatchIds.isEmpty())
        return;
    try {
        m_db->write([&](Connection& db) {
            db.execute(QStringLiteral("DELETE FROM observations WHERE batch_id IN (%1)").arg(Connection::placeholders(forBatchIds.size())),
                       StorageSQL::idArguments(forBatchIds));
        });
    } catch (...) {
    }
}

// A reset that rolled back reports no ids: none of those batches was reset.

QList<qint64> StorageManager::resetBatchStatuses(const QString& forDay)
{
    const auto window = StorageSQL::batchDayWindow(forDay);
    if (!window)
        return {};
    try {
        return m_db->write([&](Connection& db) {
            const QList<qint64> ids = StorageSQL::integerColumn(
                db.fetchAll(QStringLiteral("SELECT id FROM analysis_batches WHERE batch_start_ts >= ? AND batch_end_ts <= ? "
                                           "AND status IN ('completed', 'failed', 'processing', 'analyzed')"),
                            {window->start, window->end}));
            if (!ids.isEmpty())
                db.execute(kResetBatches.arg(Connection::placeholders(ids.size())), StorageSQL::idArguments(ids));
            return ids;
        });
    } catch (...) {
        return {};
    }
}

QList<qint64> StorageManager::resetBatchStatuses(const QList<qint64>& forBatchIds)
{
    if (forBatchIds.isEmpty())
        return {};
    try {
        return timedWrite(QStringLiteral("resetBatchStatuses(forBatchIds:%1)").arg(forBatchIds.size()), [&](Connection& db) {
            const QList<qint64> ids = StorageSQL::integerColumn(
                db.fetchAll(QStringLiteral("SELECT id FROM analysis_batches WHERE id IN (%1)")
                                .arg(Connection::placeholders(forBatchIds.size())),
                            StorageSQL::idArguments(forBatchIds)));
            if (!ids.isEmpty())
                db.execute(kResetBatches.arg(Connection::placeholders(ids.size())), StorageSQL::idArguments(ids));
            return ids;
        });
    } catch (const DatabaseError& error) {
        qCInfo(lcStorage).noquote() << QStringLiteral("resetBatchStatuses(forBatchIds:) failed: ") + error.description();
    } catch (const std::exception& error) {
        qCInfo(lcStorage).noquote() << QStringLiteral("resetBatchStatuses(forBatchIds:) failed: ") + QString::fromUtf8(error.what());
    }
    return {};
}

int StorageManager::countCompletedAnalysisBatchesForWeeklyAccess()
{
    try {
        return timedRead(QStringLiteral("countCompletedAnalysisBatchesForWeeklyAccess"), [](Connection& db) {
            return db.fetchScalar(QStringLiteral("SELECT COUNT(*) FROM analysis_batches WHERE status IN ('completed', 'analyzed')"))
                .toInt();
        });
    } catch (...) {
        return 0;
    }
}
