#include "helpers/TimelineSeed.h"

#include "Utilities/ClockTime.h"
#include "Core/AI/IdleBatchClassifier.h"
#include "Core/AI/LLMService.h"
#include "Core/Storage/StorageManager.h"

#include <QDir>
#include <QFile>
#include <QTime>

qint64 TimelineSeed::batch(const QDateTime& start, const QDateTime& end, bool writeFile)
{
    const QString path = QDir(m_storage.root()).filePath(QStringLiteral("seed-%1.mp4").arg(++m_segments));
    if (writeFile) {
        QFile file(path);
        file.open(QIODevice::WriteOnly);
        file.write("segment");
    }
    const std::optional<qint64> capture = m_storage.saveScreenshot(path, 0, start, 0);
    return m_storage.saveBatchWithScreenshots(start.toSecsSinceEpoch(), end.toSecsSinceEpoch(), {capture.value_or(0)})
        .value_or(0);
}

QString TimelineSeed::captureFile(qint64 batchId) const
{
    const QList<Screenshot> captures = m_storage.screenshotsForBatch(batchId);
    return captures.isEmpty() ? QString() : captures.constFirst().filePath;
}

qint64 TimelineSeed::card(const QDateTime& start, const QDateTime& end, const QString& title, const QString& category,
                          const std::optional<QString>& primaryApp)
{
    const qint64 batchId = batch(start, end, true);
    TimelineCardShell shell;
    shell.startTimestamp = formatClockTime(start);
    shell.endTimestamp = formatClockTime(end);
    shell.category = category;
    shell.subcategory = QStringLiteral("General");
    shell.title = title;
    shell.summary = title + QStringLiteral(".");
    shell.detailedSummary = title + QStringLiteral(", in detail.");
    if (primaryApp)
        shell.appSites = AppSites{primaryApp, std::nullopt};
    m_storage.updateBatchStatus(batchId, QStringLiteral("completed"));
    const TimelineCardReplacement written = m_storage.replaceTimelineCardsInRange(start, end, {shell}, batchId);
    return written.insertedIds.value(0);
}

void TimelineSeed::batches(int count, const QDateTime& start, const QString& status)
{
    for (int i = 0; i < count; ++i) {
        const QDateTime from = start.addSecs(qint64(i) * 900);
        const qint64 batchId = batch(from, from.addSecs(900), false);
        m_storage.updateBatchStatus(batchId, status);
    }
    m_storage.waitForMaintenance(); // the statuses are written on the storage's own queue
}

qint64 TimelineSeed::failedBatch(const QDateTime& start, const QDateTime& end, bool keepCaptureFile)
{
    const qint64 batchId = batch(start, end, keepCaptureFile);
    const ProviderError error(QStringLiteral("GeminiError"), 503, QStringLiteral("The service is unavailable (503)."));
    m_storage.markBatchFailed(batchId, error.localizedDescription);
    m_storage.replaceTimelineCardsInRange(start, end, {LLMService::createErrorCard(batchId, start, end, error)}, batchId);
    return batchId;
}

qint64 TimelineSeed::cardOverCaptures(const QList<qint64>& captureIds, const QDateTime& start, const QDateTime& end,
                                      const QString& title, const QString& category, const QString& summary)
{
    const qint64 batchId =
        m_storage.saveBatchWithScreenshots(start.toSecsSinceEpoch(), end.toSecsSinceEpoch(), captureIds).value_or(0);
    TimelineCardShell shell;
    shell.startTimestamp = formatClockTime(start);
    shell.endTimestamp = formatClockTime(end);
    shell.category = category;
    shell.subcategory = QStringLiteral("General");
    shell.title = title;
    shell.summary = summary.isEmpty() ? title + QStringLiteral(".") : summary;
    shell.detailedSummary = title + QStringLiteral(", in detail.");
    m_storage.updateBatchStatus(batchId, QStringLiteral("completed"));
    return m_storage.replaceTimelineCardsInRange(start, end, {shell}, batchId).insertedIds.value(0);
}

qint64 TimelineSeed::failedBatchOverCaptures(const QList<qint64>& captureIds, const QDateTime& start,
                                             const QDateTime& end)
{
    const qint64 batchId =
        m_storage.saveBatchWithScreenshots(start.toSecsSinceEpoch(), end.toSecsSinceEpoch(), captureIds).value_or(0);
    const ProviderError error(QStringLiteral("GeminiError"), 503, QStringLiteral("The service is unavailable (503)."));
    m_storage.markBatchFailed(batchId, error.localizedDescription);
    m_storage.replaceTimelineCardsInRange(start, end, {LLMService::createErrorCard(batchId, start, end, error)}, batchId);
    return batchId;
}

qint64 TimelineSeed::idleCard(const QDateTime& start, const QDateTime& end)
{
    const qint64 batchId = batch(start, end, true);
    IdleCardMetadata metadata;
    metadata.classifierVersion = QStringLiteral("1");
    metadata.inputCoverageRatio = 1;
    metadata.batchDurationSeconds = start.secsTo(end);
    metadata.coveredSeconds = metadata.batchDurationSeconds;
    metadata.skippedLLM = true;
    m_storage.updateBatchStatus(batchId, QStringLiteral("completed"));
    return m_storage
        .replaceTimelineCardsInRange(start, end, {IdleBatchClassifier::makeIdleCard(start, end, metadata)}, batchId)
        .insertedIds.value(0);
}

void TimelineSeed::acceptanceDay(QDate day)
{
    auto at = [&](int h, int m) { return QDateTime(day, QTime(h, m)); };
    card(at(9, 0), at(10, 30), QStringLiteral("Writing the quarterly report"), QStringLiteral("Work"),
         QStringLiteral("docs.google.com"));
    card(at(10, 30), at(11, 15), QStringLiteral("Reading the news"), QStringLiteral("Personal"), QStringLiteral("Firefox"));
    failedBatch(at(11, 15), at(11, 45));
    idleCard(at(12, 0), at(12, 45));
    card(at(12, 45), at(13, 30), QStringLiteral("Fixing the login bug"), QStringLiteral("Work"), QStringLiteral("github.com"));
}
