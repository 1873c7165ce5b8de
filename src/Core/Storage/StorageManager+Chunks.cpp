#include "Core/Storage/StorageManager.h"

#include "Core/Storage/StorageQueryHelpers.h"

std::optional<qint64> StorageManager::saveBatchWithScreenshots(qint64 startTs, qint64 endTs,
                                                               const QList<qint64>& screenshotIds)
{
    if (screenshotIds.isEmpty())
        return std::nullopt;
    try {
        return timedWrite(QStringLiteral("saveBatchWithScreenshots(%1)").arg(screenshotIds.size()), [&](Connection& db) {
            db.execute(QStringLiteral("INSERT INTO analysis_batches(batch_start_ts, batch_end_ts) VALUES (?, ?)"),
                       {startTs, endTs});
            const qint64 batchId = db.lastInsertRowId();
            for (const qint64 screenshotId : screenshotIds)
                db.execute(QStringLiteral("INSERT INTO batch_screenshots(batch_id, screenshot_id) VALUES (?, ?)"),
                           {batchId, screenshotId});
            return std::optional(batchId);
        });
    } catch (...) {
        return std::nullopt;
    }
}

// Every status write runs on the write queue, the queued ones later and
// updateBatch at once in its turn, so that the writes of one batch land in the
// order they were made: a queued "processing" never overwrites a later
// "completed".

void StorageManager::updateBatchStatus(qint64 batchId, const QString& status)
{
    m_dbWriteQueue->async([this, batchId, status] {
        try {
            timedWrite(QStringLiteral("updateBatchStatus"), [&](Connection& db) {
                db.execute(QStringLiteral("UPDATE analysis_batches SET status = ? WHERE id = ?"), {status, batchId});
            });
        } catch (...) {
        }
    });
}

void StorageManager::markBatchFailed(qint64 batchId, const QString& reason)
{
    m_dbWriteQueue->async([this, batchId, reason] {
        try {
            timedWrite(QStringLiteral("markBatchFailed"), [&](Connection& db) {
                db.execute(QStringLiteral("UPDATE analysis_batches SET status = 'failed', reason = ? WHERE id = ?"),
                           {reason, batchId});
            });
        } catch (...) {
        }
    });
}

void StorageManager::updateBatch(qint64 batchId, const QString& status, const std::optional<QString>& reason)
{
    m_dbWriteQueue->sync([&] {
        try {
            m_db->write([&](Connection& db) {
                db.execute(QStringLiteral("UPDATE analysis_batches SET status = ?, reason = ? WHERE id = ?"),
                           {status, StorageSQL::value(reason), batchId});
            });
        } catch (...) {
        }
    });
}

QList<BatchListEntry> StorageManager::allBatches()
{
    try {
        return m_db->read([](Connection& db) {
            QList<BatchListEntry> batches;
            for (const Row& row : db.fetchAll(QStringLiteral(
                     "SELECT id, batch_start_ts, batch_end_ts, status FROM analysis_batches ORDER BY id DESC")))
                batches.append({row.int64(QStringLiteral("id")), row.int64(QStringLiteral("batch_start_ts")),
                                row.int64(QStringLiteral("batch_end_ts")), row.string(QStringLiteral("status"))});
            return batches;
        });
    } catch (...) {
        return {};
    }
}
