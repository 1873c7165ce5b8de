#include "Core/Analysis/AnalysisManager.h"

#include "Core/AI/AnalysisLogging.h"
#include "System/MainQueue.h"
#include "Core/Storage/StorageManaging.h"
#include "Core/Recording/TimelapseStorageManager.h"
#include "Core/Recording/VideoProcessingService.h"
#include "Platform/CancellationToken.h"
#include "Platform/Logging.h"
#include "Platform/SerialQueue.h"
#include "Platform/SettingsStore.h"

#include <QElapsedTimer>
#include <QFile>
#include <QThreadPool>

namespace {

ProviderError analysisError(qint64 code, const QString& description)
{
    return ProviderError(QStringLiteral("AnalysisManager"), code, description);
}

ProviderError managerDeallocated()
{
    return analysisError(1, QStringLiteral("Manager deallocated"));
}

} // namespace

QString AnalysisManager::formatDuration(double seconds)
{
    const qint64 s = qint64(seconds);
    if (s < 60)
        return QString::number(s) + QStringLiteral("s");
    return QString::number(s / 60) + QStringLiteral("m ") + QString::number(s % 60) + QStringLiteral("s");
}

// MARK: Day reprocessing

void AnalysisManager::reprocessDay(const QString& day, std::function<void(const QString&)> progressHandler,
                                   AnalysisCompletion completion)
{
    queueRecoveryOnce();
    const std::weak_ptr<AnalysisManager*> weak = m_self;
    m_queue->async([weak, day, progressHandler = std::move(progressHandler), completion = std::move(completion)] {
        const auto self = weak.lock();
        if (!self || !*self) {
            if (completion)
                completion(managerDeallocated());
            return;
        }
        const auto progress = [progressHandler](const QString& text) {
            if (progressHandler)
                MainQueue::async([progressHandler, text] { progressHandler(text); });
        };
        (*self)->runDayReprocessing(day, progress, completion);
    });
}

std::optional<ProviderError> AnalysisManager::dayReprocessingRefusal(const QString& day)
{
    for (const BatchListingEntry& batch : store().fetchBatches(day)) {
        const QList<Screenshot> captures = store().screenshotsForBatch(batch.id);
        const bool onDisk = std::any_of(captures.cbegin(), captures.cend(),
                                        [](const Screenshot& shot) { return QFile::exists(shot.filePath); });
        if (!onDisk)
            return analysisError(6, QStringLiteral("The recordings of ") + day
                                        + QStringLiteral(" are no longer on disk, so the day can't be analysed "
                                                         "again. Nothing was deleted."));
    }
    if (m_environment.llmService) {
        if (std::optional<ProviderError> error = m_environment.llmService->timelineProviderStartError())
            return analysisError(7, QStringLiteral("No provider can start: ") + error->localizedDescription
                                        + QStringLiteral(" Nothing was deleted."));
    }
    return std::nullopt;
}

void AnalysisManager::runDayReprocessing(const QString& day, const std::function<void(const QString&)>& progress,
                                         const AnalysisCompletion& completion)
{
    const auto complete = [completion](const std::optional<ProviderError>& error) {
        if (completion)
            MainQueue::async([completion, error] { completion(error); });
    };
    if (isQuitting()) {
        complete(interruptedError());
        return;
    }
    // Durations shown to the user are read from the service's clock; the
    // wait for a batch is bounded in real time.
    const double runStart = clockReading();
    progress(QStringLiteral("Preparing to reprocess day ") + day + QStringLiteral("..."));

    // Nothing is deleted unless the day can be analysed again: every batch
    // still has its captures on disk and a provider can start.
    if (const std::optional<ProviderError> refused = dayReprocessingRefusal(day)) {
        progress(refused->localizedDescription);
        complete(*refused);
        return;
    }

    const QStringList videoPaths = store().deleteTimelineCards(day);
    for (const QString& path : videoPaths)
        QFile::remove(path);
    progress(QStringLiteral("Deleted ") + QString::number(videoPaths.size()) + QStringLiteral(" video files"));

    QList<qint64> batchIds;
    for (const BatchListingEntry& batch : store().fetchBatches(day))
        batchIds.append(batch.id);
    if (batchIds.isEmpty()) {
        progress(QStringLiteral("No batches found for day ") + day);
        complete(std::nullopt);
        return;
    }

    store().deleteObservations(batchIds);
    progress(QStringLiteral("Deleted observations for ") + QString::number(batchIds.size()) + QStringLiteral(" batches"));
    const QList<qint64> reset = store().resetBatchStatuses(day);
    progress(QStringLiteral("Reset ") + QString::number(reset.size()) + QStringLiteral(" batches to pending status"));

    static const QStringList completedStatuses{QStringLiteral("completed"), QStringLiteral("analyzed")};
    static const QStringList endedStatuses{QStringLiteral("failed"), QStringLiteral("failed_empty"),
                                           QStringLiteral("skipped_short")};
    const qsizetype n = batchIds.size();
    int processed = 0;
    QList<double> timings;
    for (qsizetype index = 0; index < n; ++index) {
        const qint64 batchId = batchIds[index];
        const QString position = QString::number(index + 1);
        const double batchStart = clockReading();
        QElapsedTimer batchWait;
        batchWait.start();
        progress(QStringLiteral("Processing batch ") + position + QStringLiteral(" of ") + QString::number(n)
                 + QStringLiteral("... (Total elapsed: ") + formatDuration(secondsSince(runStart)) + QStringLiteral(")"));
        queueLLMRequest(batchId, nullptr, nullptr);

        // The batch is decided at once or by the model service later; its
        // stored status tells. A batch that never ends stops the run.
        QString status;
        while (true) {
            // The quit ends the run; the batch is left to the next start.
            if (!m_quit->waitFor(double(m_environment.statusPollInterval.count()) / 1000.0)) {
                complete(interruptedError());
                return;
            }
            status.clear();
            for (const BatchListingEntry& batch : store().fetchBatches(day)) {
                if (batch.id == batchId)
                    status = batch.status;
            }
            const double elapsed = secondsSince(batchStart);
            if (completedStatuses.contains(status)) {
                ++processed;
                timings.append(elapsed);
                progress(QStringLiteral("✓ Batch ") + position + QStringLiteral(" completed in ") + formatDuration(elapsed));
                break;
            }
            if (endedStatuses.contains(status)) {
                ++processed;
                timings.append(elapsed);
                progress(QStringLiteral("⚠️ Batch ") + position + QStringLiteral(" ended with status '") + status
                         + QStringLiteral("' after ") + formatDuration(elapsed));
                break;
            }
            if (batchWait.elapsed() >= m_environment.batchWaitLimit.count()) {
                const QString text = QStringLiteral("Timed out waiting for batch ") + position + QStringLiteral(" of ")
                    + QString::number(n) + QStringLiteral(" (status '") + status + QStringLiteral("' after ")
                    + formatDuration(elapsed) + QStringLiteral(")");
                progress(QStringLiteral("⚠️ ") + text);
                complete(analysisError(5, text));
                return;
            }
        }
    }

    QString summary = QStringLiteral("\n📊 Reprocessing Summary:\nTotal batches: ") + QString::number(n)
        + QStringLiteral("\nProcessed: ") + QString::number(processed) + QStringLiteral("\nTotal time: ")
        + formatDuration(secondsSince(runStart)) + QStringLiteral("\n");
    if (!timings.isEmpty()) {
        summary += QStringLiteral("\nBatch timings:\n");
        double sum = 0;
        for (qsizetype k = 0; k < timings.size(); ++k) {
            summary += QStringLiteral("  Batch ") + QString::number(k + 1) + QStringLiteral(": ")
                + formatDuration(timings[k]) + QStringLiteral("\n");
            sum += timings[k];
        }
        summary += QStringLiteral("\nAverage time per batch: ") + formatDuration(sum / double(timings.size()));
    }
    progress(summary);
    complete(std::nullopt);
}

// MARK: Batch reprocessing

void AnalysisManager::reprocessBatch(qint64 batchId, std::function<void(LLMProcessingStep)> stepHandler,
                                     AnalysisCompletion completion)
{
    queueRecoveryOnce();
    const std::weak_ptr<AnalysisManager*> weak = m_self;
    const auto onMain = [completion](const std::optional<ProviderError>& error) {
        if (completion)
            MainQueue::async([completion, error] { completion(error); });
    };
    m_queue->async([weak, batchId, stepHandler = std::move(stepHandler), onMain] {
        const auto self = weak.lock();
        if (!self || !*self) {
            onMain(managerDeallocated());
            return;
        }
        AnalysisManager& manager = **self;
        if (manager.isQuitting()) {
            onMain(interruptedError());
            return;
        }
        manager.store().deleteObservations({batchId});
        if (!manager.store().resetBatchStatuses(QList<qint64>{batchId}).contains(batchId)) {
            onMain(analysisError(4, QStringLiteral("No eligible batches found to reprocess")));
            return;
        }
        manager.queueLLMRequest(batchId, stepHandler, onMain, true);
    });
}

// MARK: Saved timelapses

void AnalysisManager::enqueueSavedTimelapseGenerationIfNeeded(const QList<qint64>& cardIds, qint64 cardCount,
                                                              qint64 batchId)
{
    if (isQuitting() || !m_environment.settings
        || !TimelapsePreferences::saveAllTimelapsesToDisk(*m_environment.settings))
        return;
    if (cardIds.isEmpty() || cardCount <= 0)
        return;
    const std::weak_ptr<AnalysisManager*> weak = m_self;
    m_timelapses->start([weak, cardIds, cardCount, batchId] {
        if (const auto self = weak.lock(); self && *self)
            (*self)->renderTimelapses(cardIds, cardCount, batchId);
    });
}

void AnalysisManager::renderTimelapses(const QList<qint64>& cardIds, qint64 cardCount, qint64 batchId)
{
    VideoProcessingService& video = *m_environment.videoProcessingService;
    VideoProcessingService::VideoEncodingOptions options;
    options.maxOutputHeight = std::nullopt;
    options.stride = 1;
    options.averageBitRate = 2'000'000;
    options.codec = VideoProcessingService::VideoCodec::H264;
    options.keyframeIntervalSeconds = 10;

    for (qsizetype position = 0; position < cardIds.size() && position < cardCount && !isQuitting(); ++position) {
        const qint64 cardId = cardIds[position];
        const QString id = QString::number(cardId);
        const std::optional<TimelineCardWithTimestamps> card = store().fetchTimelineCard(cardId);
        if (!card) {
            qCInfo(lcAnalysis).noquote() << QStringLiteral("Warning: Could not fetch timeline card ") + id;
            continue;
        }
        const QString span = QStringLiteral(" [") + card->startTimestamp + QStringLiteral(" - ") + card->endTimestamp
            + QStringLiteral("]");
        const QList<Screenshot> screenshots = store().fetchScreenshotsInTimeRange(card->startTs, card->endTs);
        if (screenshots.isEmpty()) {
            qCInfo(lcAnalysis).noquote() << QStringLiteral("No screenshots found for timeline card ") + id + span;
            continue;
        }
        // The title is model output: it is printed only in verbose runs.
        if (lcAnalysisContent().isDebugEnabled())
            printScreenContent(QStringLiteral("Generating timelapse for card ") + id + QStringLiteral(": '") + card->title
                               + QStringLiteral("'") + span);
        else
            qCInfo(lcAnalysis).noquote() << QStringLiteral("Generating timelapse for card ") + id + span;
        qCInfo(lcAnalysis).noquote() << QStringLiteral("  Found ") + QString::number(screenshots.size())
                                        + QStringLiteral(" screenshots in time range");

        const QString path = video.generatePersistentTimelapseURL(QDateTime::fromSecsSinceEpoch(card->startTs), id);
        const std::optional<VideoProcessingError> failure = video.generateVideoFromScreenshots(
            screenshots, path, 2, true, options, [this] { return isQuitting(); });
        if (failure) {
            qCWarning(lcAnalysis).noquote() << QStringLiteral("Error generating timelapse for card ") + id + QStringLiteral(": ")
                                               + failure->writerError.value_or(QStringLiteral("video error %1").arg(int(failure->code)));
            continue;
        }
        store().updateTimelineCardVideoURL(cardId, path);
        // A later batch may have replaced the card while it rendered (before
        // the link was stored, so the replacement could not remove the file):
        // the video would belong to nothing.
        if (!store().fetchTimelineCard(cardId)) {
            QFile::remove(path);
            qCInfo(lcAnalysis).noquote() << QStringLiteral("Card ") + id + QStringLiteral(" was replaced while rendering; removed ") + path;
            continue;
        }
        qCInfo(lcAnalysis).noquote() << QStringLiteral("Generated timelapse for card ") + id + QStringLiteral(": ") + path;
    }
    qCInfo(lcAnalysis).noquote() << QStringLiteral("Timelapse generation complete for batch ") + QString::number(batchId);
}
