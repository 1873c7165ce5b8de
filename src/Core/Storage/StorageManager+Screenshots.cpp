#include "Core/Storage/StorageManager.h"

#include "Core/Storage/StorageQueryHelpers.h"
#include "Platform/Clock.h"

#include <QDir>
#include <QFileInfo>
#include <QRegularExpression>

using StorageSQL::unixSeconds;

Screenshot StorageManager::screenshot(const Row& row)
{
    Screenshot s;
    s.id = row.int64(QStringLiteral("id"));
    s.capturedAt = row.int64(QStringLiteral("captured_at"));
    s.filePath = row.string(QStringLiteral("file_path"));
    s.fileSize = row.optionalInt64(QStringLiteral("file_size"));
    s.idleSecondsAtCapture = row.optionalInt64(QStringLiteral("idle_seconds_at_capture"));
    const QVariant deleted = row.value(QStringLiteral("is_deleted"));
    s.isDeleted = deleted.typeId() == QMetaType::LongLong && deleted.toLongLong() != 0;
    s.frameIndex = row.optionalInt64(QStringLiteral("frame_index"));
    return s;
}

namespace {

QList<Screenshot> screenshots(const QList<Row>& rows)
{
    QList<Screenshot> result;
    result.reserve(rows.size());
    for (const Row& row : rows)
        result.append(StorageManager::screenshot(row));
    return result;
}

} // namespace

QString StorageManager::nextSegmentURL()
{
    // The recorder removes whatever lies at the path it is handed, so a name
    // that is taken (a clock set back, two segments in one millisecond) must
    // never be handed out again.
    const QString stem = clock().now().toLocalTime().toString(QStringLiteral("yyyyMMdd_HHmmsszzz"));
    const QDir folder(m_root);
    QString path = folder.filePath(stem + QStringLiteral(".mp4"));
    for (int n = 1; QFileInfo::exists(path) || QFileInfo(path).isSymLink(); ++n)
        path = folder.filePath(QStringLiteral("%1_%2.mp4").arg(stem).arg(n));
    return path;
}

bool StorageManager::isSegmentFileName(const QString& name)
{
    static const QRegularExpression pattern(QStringLiteral("^[0-9]{8}_[0-9]{9}(_[0-9]+)?\\.mp4$"));
    return pattern.match(name).hasMatch();
}

std::optional<qint64> StorageManager::saveScreenshot(const QString& segmentPath, qint64 frameIndex,
                                                     const QDateTime& capturedAt, std::optional<qint64> idleSecondsAtCapture)
{
    try {
        return timedWrite(QStringLiteral("saveScreenshot"), [&](Connection& db) {
            db.execute(QStringLiteral("INSERT INTO screenshots(captured_at, file_path, frame_index, idle_seconds_at_capture) "
                                      "VALUES (?, ?, ?, ?)"),
                       {unixSeconds(capturedAt), segmentPath, frameIndex, StorageSQL::value(idleSecondsAtCapture)});
            return std::optional(db.lastInsertRowId());
        });
    } catch (...) {
        return std::nullopt;
    }
}

void StorageManager::updateScreenshotFileSizes(const QString& segmentPath, qint64 totalBytes)
{
    try {
        timedWrite(QStringLiteral("updateScreenshotFileSizes"), [&](Connection& db) {
            const qint64 count =
                db.fetchScalar(QStringLiteral("SELECT COUNT(*) FROM screenshots WHERE file_path = ?"), {segmentPath}).toLongLong();
            if (count < 1)
                return;
            const qint64 perFrame = std::max<qint64>(totalBytes / count, 1);
            db.execute(QStringLiteral("UPDATE screenshots SET file_size = ? WHERE file_path = ?"), {perFrame, segmentPath});
        });
    } catch (...) {
    }
}

void StorageManager::markScreenshotsDeleted(const QString& segmentPath)
{
    try {
        timedWrite(QStringLiteral("markScreenshotsDeleted"), [&](Connection& db) {
            db.execute(QStringLiteral("UPDATE screenshots SET is_deleted = 1 WHERE file_path = ?"), {segmentPath});
        });
    } catch (...) {
    }
}

std::optional<QString> StorageManager::mostRecentSegmentPath()
{
    try {
        return timedRead(QStringLiteral("mostRecentSegmentPath"), [](Connection& db) -> std::optional<QString> {
            const auto row = db.fetchOne(QStringLiteral("SELECT file_path FROM screenshots "
                                                        "WHERE is_deleted = 0 AND frame_index IS NOT NULL "
                                                        "ORDER BY captured_at DESC LIMIT 1"));
            if (!row)
                return std::nullopt;
            return row->optionalString(QStringLiteral("file_path"));
        });
    } catch (...) {
        return std::nullopt;
    }
}

std::optional<qint64> StorageManager::observedRecordingBytesPerHour(const QDateTime& since)
{
    try {
        return timedRead(QStringLiteral("observedRecordingBytesPerHour"), [&](Connection& db) -> std::optional<qint64> {
            const auto row = db.fetchOne(
                QStringLiteral("SELECT SUM(file_size) AS bytes, MIN(captured_at) AS first_ts, MAX(captured_at) AS last_ts "
                               "FROM screenshots WHERE captured_at >= ? AND is_deleted = 0 AND file_size IS NOT NULL"),
                {unixSeconds(since)});
            if (!row)
                return std::nullopt;
            const auto bytes = row->optionalInt64(QStringLiteral("bytes"));
            const auto first = row->optionalInt64(QStringLiteral("first_ts"));
            const auto last = row->optionalInt64(QStringLiteral("last_ts"));
            if (!bytes || !first || !last)
                return std::nullopt;
            const qint64 span = *last - *first;
            if (span < 600)
                return std::nullopt;
            return static_cast<qint64>(static_cast<double>(*bytes) * 3600.0 / static_cast<double>(span));
        });
    } catch (...) {
        return std::nullopt;
    }
}

QList<Screenshot> StorageManager::fetchScreenshotsInTimeRange(qint64 startTs, qint64 endTs)
{
    try {
        return timedRead(QStringLiteral("fetchScreenshotsInTimeRange"), [&](Connection& db) {
            return screenshots(db.fetchAll(QStringLiteral("SELECT * FROM screenshots "
                                                          "WHERE captured_at >= ? AND captured_at <= ? AND is_deleted = 0 "
                                                          "ORDER BY captured_at ASC"),
                                           {startTs, endTs}));
        });
    } catch (...) {
        return {};
    }
}

// MARK: Batches

QList<Screenshot> StorageManager::fetchUnprocessedScreenshots(qint64 since)
{
    try {
        return timedRead(QStringLiteral("fetchUnprocessedScreenshots"), [&](Connection& db) {
            return screenshots(db.fetchAll(QStringLiteral("SELECT * FROM screenshots "
                                                          "WHERE captured_at >= ? AND is_deleted = 0 "
                                                          "AND id NOT IN (SELECT screenshot_id FROM batch_screenshots) "
                                                          "ORDER BY captured_at ASC"),
                                           {since}));
        });
    } catch (...) {
        return {};
    }
}

QList<Screenshot> StorageManager::screenshotsForBatch(qint64 batchId)
{
    try {
        return timedRead(QStringLiteral("screenshotsForBatch"), [&](Connection& db) {
            return screenshots(db.fetchAll(QStringLiteral("SELECT s.* FROM batch_screenshots bs "
                                                          "JOIN screenshots s ON s.id = bs.screenshot_id "
                                                          "WHERE bs.batch_id = ? AND s.is_deleted = 0 "
                                                          "ORDER BY s.captured_at ASC"),
                                           {batchId}));
        });
    } catch (...) {
        return {};
    }
}
