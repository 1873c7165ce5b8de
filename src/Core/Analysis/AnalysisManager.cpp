#include "Core/Analysis/AnalysisManager.h"

#include "Core/AI/AnalysisLogging.h"
#include "Core/AI/BatchSpanCover.h"
#include "System/MainQueue.h"
#include "Core/Storage/StorageDateHelpers.h"
#include "Core/Storage/StorageManager.h"
#include "Core/Recording/VideoProcessingService.h"
#include "Platform/ApplicationQuit.h"
#include "Platform/CancellationToken.h"
#include "Platform/Clock.h"
#include "Platform/Logging.h"
#include "Platform/SerialQueue.h"
#include "Platform/SettingsStore.h"
#include "System/AnalyticsService.h"
#include "Platform/CrashReporterHelper.h"

#include <QFile>
#include <QThreadPool>

#include <algorithm>
#include <climits>

AnalysisEnvironment AnalysisEnvironment::standard()
{
    AnalysisEnvironment environment;
    environment.store = &StorageManager::shared();
    environment.llmService = &LLMService::shared();
    environment.videoProcessingService = std::make_shared<VideoProcessingService>();
    environment.settings = &SettingsStore::standard();
    environment.analytics = &AnalyticsService::shared();
    environment.clock = &Clock::system();
    return environment;
}

AnalysisManager& AnalysisManager::shared()
{
    static AnalysisManager* manager = [] {
        auto* created = new AnalysisManager(AnalysisEnvironment::standard());
        ApplicationQuit::addWork({QStringLiteral("the analysis job"), [created] { created->stopForQuit(); },
                                  [created](QDeadlineTimer deadline) { return created->waitForQuit(deadline); }});
        return created;
    }();
    return *manager;
}

AnalysisManager::AnalysisManager(AnalysisEnvironment environment)
    : m_environment(std::move(environment)), m_self(std::make_shared<AnalysisManager*>(this)),
      m_quit(std::make_shared<CancellationToken>()), m_timelapses(std::make_unique<QThreadPool>()),
      m_queue(std::make_unique<SerialQueue>(QStringLiteral("com.ombrix.geminianalysis.queue"), QualityOfService::Utility))
{
    m_timelapses->setMaxThreadCount(1);
}

AnalysisManager::~AnalysisManager()
{
    m_analysisTimer.reset();
    m_queue->waitUntilIdle();
    m_timelapses->waitForDone();
    *m_self = nullptr;
}

QDateTime AnalysisManager::now() const
{
    return (m_environment.clock ? *m_environment.clock : Clock::system()).now();
}

double AnalysisManager::clockReading() const
{
    return (m_environment.clock ? *m_environment.clock : Clock::system()).absoluteTime();
}

double AnalysisManager::secondsSince(double start) const
{
    return std::max(0.0, clockReading() - start);
}

void AnalysisManager::waitUntilIdle()
{
    m_queue->waitUntilIdle();
}

void AnalysisManager::waitForTimelapses()
{
    m_timelapses->waitForDone();
}

void AnalysisManager::stopForQuit()
{
    m_quit->cancel();
    if (m_analysisTimer)
        m_analysisTimer->cancel();
}

bool AnalysisManager::isQuitting() const
{
    return m_quit->isCancelled();
}

bool AnalysisManager::waitForQuit(QDeadlineTimer deadline)
{
    const bool queueIdle = m_queue->waitUntilIdle(deadline);
    return m_timelapses->waitForDone(int(std::min<qint64>(deadline.remainingTime(), INT_MAX))) && queueIdle;
}

// MARK: The job

void AnalysisManager::startAnalysisJob()
{
    stopAnalysisJob();
    if (isQuitting())
        return;
    queueRecoveryOnce();
    const std::weak_ptr<AnalysisManager*> weak = m_self;
    // The timer runs on the analysis queue itself, so its pass starts at once
    // and then every interval; a pass still running makes the next one wait.
    m_analysisTimer = std::make_unique<RepeatingTimer>(*m_queue, std::chrono::milliseconds(0),
                                                       m_environment.checkInterval, [weak] {
                                                           if (const auto self = weak.lock(); self && *self)
                                                               (*self)->processRecordings();
                                                       });
}

void AnalysisManager::stopAnalysisJob()
{
    m_analysisTimer.reset();
}

void AnalysisManager::triggerAnalysisNow()
{
    if (m_isProcessing)
        return;
    queueRecoveryOnce();
    const std::weak_ptr<AnalysisManager*> weak = m_self;
    m_queue->async([weak] {
        if (const auto self = weak.lock(); self && *self)
            (*self)->processRecordings();
    });
}

// MARK: Recovery

ProviderError AnalysisManager::interruptedError()
{
    return ProviderError(QStringLiteral("AnalysisManager"), 1,
                         QStringLiteral("The analysis of this batch was interrupted when Ombrix quit."));
}

void AnalysisManager::queueRecoveryOnce()
{
    if (m_recoveryQueued.exchange(true))
        return;
    const std::weak_ptr<AnalysisManager*> weak = m_self;
    m_queue->async([weak] {
        if (const auto self = weak.lock(); self && *self)
            (*self)->recoverInterruptedBatches();
    });
}

void AnalysisManager::recoverInterruptedBatches()
{
    if (isQuitting())
        return;
    QList<BatchListEntry> interrupted;
    for (const BatchListEntry& batch : store().allBatches())
        if (batch.status == QLatin1String("processing"))
            interrupted.append(batch);
    if (interrupted.isEmpty())
        return;
    const ProviderError error = interruptedError();
    TimelineCardGenerationGate& gate = LLMService::timelineCardGenerationGate();
    gate.acquireAndWait();
    for (const BatchListEntry& batch : interrupted) {
        qCInfo(lcAnalysis).noquote() << QStringLiteral("Batch ") + QString::number(batch.id)
                                            + QStringLiteral(" was left processing by the previous run; marking it failed");
        store().updateBatch(batch.id, QStringLiteral("failed"), error.localizedDescription);
        const qint64 id = batch.id;
        const TimelineCardReplacement replacement =
            coverBatchSpan(store(), QDateTime::fromSecsSinceEpoch(batch.start), QDateTime::fromSecsSinceEpoch(batch.end), id,
                           [id, &error](const QDateTime& start, const QDateTime& end) {
                               return LLMService::createErrorCard(id, start, end, error);
                           });
        for (const QString& path : replacement.deletedVideoPaths)
            QFile::remove(path);
    }
    gate.release();
    checkpointStorage(store());
}

void AnalysisManager::processRecordings()
{
    if (isQuitting() || m_isProcessing.exchange(true))
        return;
    const qint64 nowTs = now().toSecsSinceEpoch();
    const QList<Screenshot> screenshots = store().fetchUnprocessedScreenshots(nowTs - qint64(maxLookbackSeconds));
    const QList<ScreenshotBatch> batches =
        createScreenshotBatches(screenshots, m_environment.llmService->batchingConfig(), nowTs);
    QList<qint64> saved;
    for (const ScreenshotBatch& batch : batches) {
        if (const std::optional<qint64> id = saveScreenshotBatch(batch))
            saved.append(*id);
    }
    for (qint64 batchId : saved) {
        // Batches not handed on yet are taken up by the next start's pass.
        if (isQuitting())
            break;
        queueLLMRequest(batchId, nullptr, nullptr);
    }
    m_isProcessing = false;
}

QList<AnalysisManager::ScreenshotBatch> AnalysisManager::createScreenshotBatches(QList<Screenshot> screenshots,
                                                                                 const BatchingConfig& config, qint64 now)
{
    QList<ScreenshotBatch> batches;
    if (screenshots.isEmpty())
        return batches;
    std::stable_sort(screenshots.begin(), screenshots.end(),
                     [](const Screenshot& a, const Screenshot& b) { return a.capturedAt < b.capturedAt; });

    QList<Screenshot> bucket;
    const auto close = [&batches, &bucket] {
        batches.append({bucket, bucket.first().capturedAt, bucket.last().capturedAt});
        bucket.clear();
    };
    for (const Screenshot& screenshot : screenshots) {
        if (!bucket.isEmpty()) {
            const double gap = double(screenshot.capturedAt - bucket.last().capturedAt);
            const double span = double(screenshot.capturedAt - bucket.first().capturedAt);
            if (gap > config.maxGapSeconds || span > config.maxBatchDurationSeconds)
                close();
        }
        bucket.append(screenshot);
    }
    close();

    // The newest run may still grow; it is kept back unless it spans the whole
    // duration or no capture came within the gap (the recording stopped).
    const ScreenshotBatch& last = batches.last();
    const bool fullSpan = last.duration() >= config.maxBatchDurationSeconds;
    const bool ended = double(now - last.end) > config.maxGapSeconds;
    if (!fullSpan && !ended)
        batches.removeLast();
    return batches;
}

std::optional<qint64> AnalysisManager::saveScreenshotBatch(const ScreenshotBatch& batch)
{
    QList<qint64> ids;
    for (const Screenshot& screenshot : batch.screenshots)
        ids.append(screenshot.id);
    return store().saveBatchWithScreenshots(batch.start, batch.end, ids);
}

// MARK: Batch queueing

void AnalysisManager::queueLLMRequest(qint64 batchId, std::function<void(LLMProcessingStep)> progressHandler,
                                      AnalysisCompletion completion, bool rerun)
{
    const auto finish = [&completion](const std::optional<ProviderError>& error) {
        if (completion)
            completion(error);
    };
    if (isQuitting()) {
        finish(interruptedError());
        return;
    }
    const QString id = QString::number(batchId);
    const QList<Screenshot> screenshots = store().screenshotsForBatch(batchId);
    if (screenshots.isEmpty()) {
        qCInfo(lcAnalysis).noquote() << QStringLiteral("Warning: Batch ") + id + QStringLiteral(" has no screenshots. Marking as 'failed_empty'.");
        store().updateBatchStatus(batchId, QStringLiteral("failed_empty"));
        finish(std::nullopt);
        return;
    }
    const double duration = double(screenshots.last().capturedAt - screenshots.first().capturedAt);
    if (duration < double(minimumBatchSeconds)) {
        qCInfo(lcAnalysis).noquote() << QStringLiteral("Batch ") + id + QStringLiteral(" duration (") + QString::number(duration, 'f', 1)
                                        + QStringLiteral("s) is less than 300.0s. Marking as 'skipped_short'.");
        store().updateBatchStatus(batchId, QStringLiteral("skipped_short"));
        finish(std::nullopt);
        return;
    }
    if (const std::optional<IdleBatchAssessment> assessment = IdleBatchClassifier::assess(screenshots)) {
        if (handleIdleBatch(batchId, screenshots, *assessment)) {
            finish(std::nullopt);
            return;
        }
        qCInfo(lcAnalysis).noquote() << QStringLiteral("Idle shortcut fallback for batch ") + id
                                        + QStringLiteral("; continuing with normal LLM processing.");
    }

    if (CrashReporterHelper::isEnabled()) {
        Breadcrumb crumb;
        crumb.level = Breadcrumb::Level::Info;
        crumb.category = QStringLiteral("analysis");
        crumb.message = QStringLiteral("Starting batch ") + id + QStringLiteral(" processing");
        crumb.data = {{QStringLiteral("mode"), QStringLiteral("screenshots")},
                      {QStringLiteral("count"), qint64(screenshots.size())},
                      {QStringLiteral("duration_s"), duration}};
        CrashReporterHelper::addBreadcrumb(crumb);
    }

    store().updateBatchStatus(batchId, QStringLiteral("processing"));

    const std::weak_ptr<AnalysisManager*> weak = m_self;
    LLMServicing& service = *m_environment.llmService;
    const auto start = rerun ? &LLMServicing::rerunBatch : &LLMServicing::processBatch;
    (service.*start)(
        batchId, std::move(progressHandler), [weak, batchId, id, completion](const BatchOutcome& outcome) {
            const auto self = weak.lock();
            if (!self || !*self)
                return;
            AnalysisManager& manager = **self;
            // Cut off by the quit: the batch stays as it is, for the next start.
            if (std::holds_alternative<BatchCancelled>(outcome)) {
                if (completion)
                    completion(interruptedError());
                return;
            }
            const QString day = getDayInfoFor4AMBoundary(manager.now()).dayString;
            qCInfo(lcAnalysis).noquote() << QStringLiteral("Processing batch ") + id + QStringLiteral(" for logical day: ") + day;
            if (const auto* error = std::get_if<ProviderError>(&outcome)) {
                qCInfo(lcAnalysis).noquote() << QStringLiteral("LLM failed for Batch ") + id + QStringLiteral(". Day ") + day
                                                + QStringLiteral(" may have been cleared. Error: ") + error->localizedDescription;
                manager.store().markBatchFailed(batchId, error->localizedDescription);
                if (completion)
                    completion(*error);
                return;
            }
            const ProcessedBatchResult& result = std::get<ProcessedBatchResult>(outcome);
            qCInfo(lcAnalysis).noquote() << QStringLiteral("LLM succeeded for Batch ") + id + QStringLiteral(". Processing ")
                                            + QString::number(result.cards.size()) + QStringLiteral(" activity cards for day ") + day
                                            + QStringLiteral(".");
            // Card titles are model output: the duplicate report is a verbose-only diagnostic.
            printScreenContent(QStringLiteral("\nDEBUG: Checking for duplicate cards from LLM:"));
            for (qsizetype i = 0; i < result.cards.size(); ++i) {
                for (qsizetype j = i + 1; j < result.cards.size(); ++j) {
                    const ActivityCardData& a = result.cards[i];
                    const ActivityCardData& b = result.cards[j];
                    if (a.startTime == b.startTime && a.endTime == b.endTime && a.title == b.title)
                        printScreenContent(QStringLiteral("DEBUG: Found duplicate cards at indices %1 and %2: '%3' [%4 - %5]")
                                               .arg(i)
                                               .arg(j)
                                               .arg(a.title, a.startTime, a.endTime));
                }
            }
            printScreenContent(QStringLiteral("DEBUG: Duplicate check complete\n"));
            manager.store().updateBatchStatus(batchId, QStringLiteral("completed"));
            manager.enqueueSavedTimelapseGenerationIfNeeded(result.cardIds, result.cards.size(), batchId);
            if (completion)
                completion(std::nullopt);
        });
}

QString AnalysisManager::normalizedIdleValue(const QString& value)
{
    return value.trimmed().toLower();
}

std::optional<TimelineCardWithTimestamps> AnalysisManager::mergeCandidateForIdleBatch(const QDateTime& start)
{
    const std::optional<TimelineCardWithTimestamps> card = store().fetchLastTimelineCard(start);
    if (!card)
        return std::nullopt;
    const qint64 gap = start.toSecsSinceEpoch() - card->endTs;
    if (gap < 0 || gap > idleMergeGapSeconds)
        return std::nullopt;
    if (card->day != getDayInfoFor4AMBoundary(start).dayString)
        return std::nullopt;
    if (normalizedIdleValue(card->category) != QLatin1String("idle") || normalizedIdleValue(card->title) != QLatin1String("idle"))
        return std::nullopt;
    return card;
}

bool AnalysisManager::handleIdleBatch(qint64 batchId, const QList<Screenshot>& screenshots,
                                      const IdleBatchAssessment& assessment)
{
    QList<Screenshot> sorted = screenshots;
    std::stable_sort(sorted.begin(), sorted.end(),
                     [](const Screenshot& a, const Screenshot& b) { return a.capturedAt < b.capturedAt; });
    if (sorted.isEmpty())
        return false;
    const Screenshot& first = sorted.first();
    const Screenshot& last = sorted.last();
    const QDateTime firstDate = QDateTime::fromSecsSinceEpoch(first.capturedAt);
    const QDateTime lastDate = QDateTime::fromSecsSinceEpoch(last.capturedAt);

    const std::optional<TimelineCardWithTimestamps> candidate = mergeCandidateForIdleBatch(firstDate);
    const QDateTime cardStart = candidate ? QDateTime::fromSecsSinceEpoch(candidate->startTs) : firstDate;
    const QDateTime cardEnd = lastDate;
    const std::optional<qint64> mergeGap =
        candidate ? std::optional(std::max<qint64>(0, first.capturedAt - candidate->endTs)) : std::nullopt;

    const IdleCardMetadata metadata{assessment.classifierVersion,
                                    assessment.coverageRatio,
                                    assessment.coveredSeconds,
                                    assessment.batchDurationSeconds,
                                    assessment.largestUncoveredGapSeconds,
                                    assessment.screenshotCount,
                                    assessment.sampledIdleScreenshotCount,
                                    assessment.averageIdleSecondsAtCapture,
                                    assessment.maxIdleSecondsAtCapture,
                                    candidate.has_value(),
                                    mergeGap,
                                    true};
    const auto makeCard = [&metadata](const QDateTime& from, const QDateTime& to) {
        return IdleBatchClassifier::makeIdleCard(from, to, metadata);
    };
    const TimelineCardShell card = makeCard(cardStart, cardEnd);
    const TimelineCardReplacement replacement =
        coverBatchSpan(store(), cardStart, cardEnd, batchId, makeCard,
                       candidate ? std::optional(candidate->id) : std::nullopt);

    const auto capture = [this](const QString& event, const QVariantMap& properties) {
        if (m_environment.analytics)
            m_environment.analytics->capture(event, properties);
    };
    if (replacement.insertedIds.isEmpty()) {
        capture(QStringLiteral("analysis_batch_idle_shortcut_persist_failed"),
                {{QStringLiteral("batch_id"), batchId},
                 {QStringLiteral("batch_duration_seconds"), assessment.batchDurationSeconds},
                 {QStringLiteral("screenshot_count"), assessment.screenshotCount},
                 {QStringLiteral("idle_classifier_version"), assessment.classifierVersion}});
        return false;
    }
    for (const QString& path : replacement.deletedVideoPaths)
        QFile::remove(path);
    store().updateBatch(batchId, QStringLiteral("analyzed"), QStringLiteral("idle_shortcut_applied"));
    checkpointStorage(store());

    const qint64 cardStartTs = cardStart.toSecsSinceEpoch();
    const qint64 cardEndTs = cardEnd.toSecsSinceEpoch();
    QVariantMap properties{
        {QStringLiteral("batch_id"), batchId},
        {QStringLiteral("card_id"), replacement.insertedIds.first()},
        {QStringLiteral("card_title"), card.title},
        {QStringLiteral("card_category"), card.category},
        {QStringLiteral("card_start_ts"), cardStartTs},
        {QStringLiteral("card_end_ts"), cardEndTs},
        {QStringLiteral("card_duration_seconds"), std::max<qint64>(0, cardEndTs - cardStartTs)},
        {QStringLiteral("card_day"), getDayInfoFor4AMBoundary(cardStart).dayString},
        {QStringLiteral("batch_duration_seconds"), assessment.batchDurationSeconds},
        {QStringLiteral("batch_start_ts"), first.capturedAt},
        {QStringLiteral("batch_end_ts"), last.capturedAt},
        {QStringLiteral("screenshot_count"), assessment.screenshotCount},
        {QStringLiteral("sampled_idle_screenshot_count"), assessment.sampledIdleScreenshotCount},
        {QStringLiteral("qualified_idle_screenshot_count"), assessment.qualifiedIdleScreenshotCount},
        {QStringLiteral("qualified_idle_ratio"), assessment.qualifiedIdleRatio},
        {QStringLiteral("idle_sample_availability_ratio"), assessment.idleSampleAvailabilityRatio},
        {QStringLiteral("idle_classifier_version"), assessment.classifierVersion},
        {QStringLiteral("idle_input_coverage_ratio"), assessment.coverageRatio},
        {QStringLiteral("idle_input_coverage_bucket"), AnalyticsService::pctBucket(assessment.coverageRatio)},
        {QStringLiteral("idle_covered_seconds"), assessment.coveredSeconds},
        {QStringLiteral("idle_largest_uncovered_gap_seconds"), assessment.largestUncoveredGapSeconds},
        {QStringLiteral("idle_min_seconds_at_capture"), assessment.minIdleSecondsAtCapture},
        {QStringLiteral("idle_median_seconds_at_capture"), assessment.medianIdleSecondsAtCapture},
        {QStringLiteral("idle_average_seconds_at_capture"), assessment.averageIdleSecondsAtCapture},
        {QStringLiteral("idle_max_seconds_at_capture"), assessment.maxIdleSecondsAtCapture},
        {QStringLiteral("card_action"), candidate ? QStringLiteral("merged_with_previous") : QStringLiteral("created_new")},
        {QStringLiteral("skipped_llm"), true},
    };
    if (candidate) {
        properties.insert(QStringLiteral("previous_card_id"), candidate->id);
        properties.insert(QStringLiteral("merge_gap_seconds"), *mergeGap);
    }
    capture(QStringLiteral("analysis_batch_idle_shortcut_applied"), properties);
    return true;
}
