#include "Core/AI/LLMService.h"

#include "Core/AI/AnalysisLogging.h"
#include "Core/AI/BatchSpanCover.h"
#include "Utilities/ClockTime.h"
#include "Core/AI/ModelOutputText.h"
#include "Utilities/SecretScrubber.h"
#include "System/MainQueue.h"
#include "Core/Storage/StorageDateHelpers.h"
#include "Core/Storage/StorageManager.h"
#include "Platform/ApplicationQuit.h"
#include "Platform/Clock.h"
#include "Platform/Logging.h"
#include "Platform/SettingsStore.h"
#include "System/AnalyticsService.h"

#include <QFile>
#include <QMutex>
#include <QSemaphore>
#include <QThreadPool>
#include <QTimeZone>

#include <algorithm>
#include <climits>

namespace {

std::shared_ptr<TimelineProviderFactory>& sharedProviderFactory()
{
    static std::shared_ptr<TimelineProviderFactory> factory;
    return factory;
}

// Errors that are not the providers' own typed errors keep their text.
ProviderError asProviderError(const std::exception& error)
{
    if (const auto* provider = dynamic_cast<const ProviderError*>(&error))
        return *provider;
    if (const auto* routing = dynamic_cast<const LLMProviderRoutingStoreError*>(&error))
        return ProviderError(QStringLiteral("LLMProviderRoutingStoreError"), qint64(routing->kind),
                             QString::fromUtf8(routing->what()));
    return ProviderError(QStringLiteral("LLMService"), 0, QString::fromUtf8(error.what()));
}

// The default text form of a point in time: UTC with the offset.
QString utcText(qint64 unixSeconds)
{
    return QDateTime::fromSecsSinceEpoch(unixSeconds, QTimeZone::utc()).toString(QStringLiteral("yyyy-MM-dd HH:mm:ss"))
        + QStringLiteral(" +0000");
}

QDateTime fromUnix(qint64 seconds)
{
    return QDateTime::fromSecsSinceEpoch(seconds);
}

ActivityCardData cardData(const TimelineCard& card)
{
    return {card.startTimestamp, card.endTimestamp, card.category, card.subcategory, card.title,
            card.summary, card.detailedSummary, card.distractions, card.appSites};
}

void removeTimelapses(const QStringList& paths, const QString& deletedPrefix)
{
    for (const QString& path : paths) {
        QFile file(path);
        if (file.remove())
            qCInfo(lcLLM).noquote() << deletedPrefix + path;
        else
            qCWarning(lcLLM).noquote() << QStringLiteral("Failed to delete timelapse: ") + path + QStringLiteral(" - ")
                                          + file.errorString();
    }
}

// A rerun's cards stored without retiring another batch's card: the cards of
// other batches (but error cards) in [from, to] stay, whatever minute their
// start was rounded to, and the new cards go into the stretches they leave
// free, each cut to its stretch (pieces under a minute dropped); in each
// stretch the batch's own cards are replaced.
TimelineCardReplacement replaceAroundOtherBatches(StorageManaging& store, const QDateTime& from, const QDateTime& to,
                                                  qint64 batchId, const QList<ActivityCardData>& cards,
                                                  const std::function<TimelineCardShell(const ActivityCardData&)>& shellOf)
{
    constexpr qint64 minimumPieceSeconds = 60;
    const qint64 f = from.toSecsSinceEpoch();
    const qint64 t = to.toSecsSinceEpoch();
    const QList<std::pair<qint64, qint64>> free = stretchesFreeOfOtherBatches(store, from, to, batchId);
    const qint64 middle = f + (t - f) / 2;
    TimelineCardReplacement result;
    for (const auto& [stretchStart, stretchEnd] : free) {
        QList<TimelineCardShell> pieces;
        for (const ActivityCardData& card : cards) {
            const auto span = LLMService::resolveActivityCardInterval(card, middle);
            if (!span)
                continue;
            const qint64 start = std::max(span->first, stretchStart);
            const qint64 end = std::min(span->second, stretchEnd);
            if (end - start < minimumPieceSeconds)
                continue;
            ActivityCardData piece = card;
            piece.startTime = formatClockTime(fromUnix(start));
            piece.endTime = formatClockTime(fromUnix(end));
            pieces.append(shellOf(piece));
        }
        const TimelineCardReplacement part =
            store.replaceTimelineCardsInRange(fromUnix(stretchStart), fromUnix(stretchEnd), pieces, batchId);
        result.insertedIds += part.insertedIds;
        result.deletedVideoPaths += part.deletedVideoPaths;
    }
    return result;
}

} // namespace

struct LLMService::BatchRun {
    qint64 batchId = 0;
    // A rerun replaces only the batch's own cards.
    bool rerun = false;
    std::function<void(LLMProcessingStep)> progressHandler;
    std::function<void(const BatchOutcome&)> completion;

    qint64 batchStart = 0;
    qint64 batchEnd = 0;
    QDateTime processingStart;
    LLMProviderID primaryId = LLMProviderID::gemini;
    QString primaryLabel;
    QString primaryAnalytics;
    std::optional<LLMProviderID> backupId;
    std::optional<QString> backupLabel;
    std::optional<QString> backupAnalytics;
    bool backupConfigured = false;
    std::optional<TimelineProviderStartupSelection<TimelineProviderContext>> selection;
    QList<Screenshot> screenshots;
    QList<Observation> observations;
    std::optional<TimelineProviderContext> transcriptionContext;
    bool usedBackup = false;

    void report(LLMProcessingStep step) const
    {
        // Handed to the main thread without waiting: a worker never blocks on
        // the GUI thread.
        if (progressHandler)
            MainQueue::async([handler = progressHandler, step] { handler(step); });
    }
    // The caller's completion; whatever it does, the run goes on to release
    // the gate.
    void complete(const BatchOutcome& outcome) const
    {
        if (!completion)
            return;
        try {
            completion(outcome);
        } catch (const std::exception& error) {
            qCWarning(lcLLM).noquote() << QStringLiteral("[LLMService] Batch completion failed: ") + QString::fromUtf8(error.what());
        }
    }
};

// MARK: Shared instance

void LLMService::installSharedProviderFactory(std::shared_ptr<TimelineProviderFactory> providers)
{
    sharedProviderFactory() = std::move(providers);
}

LLMServicing& LLMService::shared()
{
    static LLMService* service = [] {
        auto* created = new LLMService(LLMServiceEnvironment::standard(sharedProviderFactory()));
        ApplicationQuit::addWork({QStringLiteral("the batch runs"), [created] { created->cancelRuns(); },
                                  [created](QDeadlineTimer deadline) { return created->waitForRuns(deadline); }});
        return created;
    }();
    return *service;
}

QDateTime LLMService::now() const
{
    return (m_environment.clock ? *m_environment.clock : Clock::system()).now();
}

// MARK: Start and transcription

void LLMService::processBatch(qint64 batchId, std::function<void(LLMProcessingStep)> progressHandler,
                              std::function<void(const BatchOutcome&)> completion)
{
    startRun(batchId, std::move(progressHandler), std::move(completion), false);
}

void LLMService::rerunBatch(qint64 batchId, std::function<void(LLMProcessingStep)> progressHandler,
                            std::function<void(const BatchOutcome&)> completion)
{
    startRun(batchId, std::move(progressHandler), std::move(completion), true);
}

void LLMService::startRun(qint64 batchId, std::function<void(LLMProcessingStep)> progressHandler,
                          std::function<void(const BatchOutcome&)> completion, bool rerun)
{
    auto run = std::make_shared<BatchRun>();
    run->batchId = batchId;
    run->rerun = rerun;
    run->progressHandler = std::move(progressHandler);
    run->completion = std::move(completion);
    m_runs->start([this, run] { runBatch(*run); });
}

void LLMService::waitForRuns()
{
    m_runs->waitForDone();
}

bool LLMService::waitForRuns(QDeadlineTimer deadline)
{
    return m_runs->waitForDone(int(std::min<qint64>(deadline.remainingTime(), INT_MAX)));
}

bool LLMService::cutOffByQuit(BatchRun& run, bool gateHeld)
{
    if (!runsCancelled())
        return false;
    qCInfo(lcLLM).noquote() << QStringLiteral("[LLMService] Batch ") + QString::number(run.batchId)
                               + QStringLiteral(" cut off by the quit; the next start marks it interrupted");
    run.complete(BatchCancelled{});
    if (gateHeld)
        timelineCardGenerationGate().release();
    return true;
}

std::optional<ProviderError> LLMService::timelineProviderStartError()
{
    try {
        const LLMProviderRouting routing = LLMProviderRoutingStore::load(*m_environment.settings);
        try {
            makeTimelineProviderContext(routing.primary);
            return std::nullopt;
        } catch (const std::exception& primaryError) {
            if (const auto backup = configuredBackupProvider(routing.primary, routing)) {
                try {
                    makeTimelineProviderContext(*backup);
                    return std::nullopt;
                } catch (const std::exception&) {
                }
            }
            return asProviderError(primaryError);
        }
    } catch (const std::exception& error) {
        return asProviderError(error);
    }
}

void LLMService::runBatch(BatchRun& run)
{
    StorageManaging& store = *m_environment.storage;
    if (cutOffByQuit(run, false))
        return;

    // An empty list means the read failed (the batch being run is stored):
    // that is worth a retry, not a "not found".
    QList<BatchListEntry> batches = store.allBatches();
    if (batches.isEmpty()) {
        run.complete(ProviderError(QStringLiteral("LLMService"), 7,
                                   QStringLiteral("Couldn't read the batch from storage (internal error). "
                                                  "Retry the batch to process it.")));
        return;
    }
    const auto batch = std::find_if(batches.cbegin(), batches.cend(),
                                    [&run](const BatchListEntry& entry) { return entry.id == run.batchId; });
    if (batch == batches.cend()) {
        run.complete(ProviderError(QStringLiteral("LLMService"), 2, QStringLiteral("Batch not found")));
        return;
    }
    run.batchStart = batch->start;
    run.batchEnd = batch->end;

    LLMProviderRouting routing(LLMProviderRouting::currentSchemaVersion, LLMProviderID::gemini);
    try {
        routing = LLMProviderRoutingStore::load(*m_environment.settings);
    } catch (const std::exception& error) {
        run.complete(asProviderError(error));
        return;
    }

    run.processingStart = now();
    run.primaryId = routing.primary;
    run.primaryLabel = providerLabel(run.primaryId);
    run.primaryAnalytics = llmProviderAnalyticsName(run.primaryId);
    run.backupId = configuredBackupProvider(run.primaryId, routing);
    if (run.backupId) {
        run.backupLabel = providerLabel(*run.backupId);
        run.backupAnalytics = llmProviderAnalyticsName(*run.backupId);
    }

    qCInfo(lcLLM).noquote() << QStringLiteral("[LLMService] processBatch selected primary=") + run.primaryAnalytics
                               + QStringLiteral(" label=") + run.primaryLabel + QStringLiteral(" backup=")
                               + run.backupAnalytics.value_or(QStringLiteral("none"));
    qCInfo(lcLLM).noquote() << QStringLiteral("\n[LLMService] Processing batch ") + QString::number(run.batchId);
    qCInfo(lcLLM).noquote() << QStringLiteral("   Batch time: ") + utcText(run.batchStart) + QStringLiteral(" to ")
                               + utcText(run.batchEnd);

    capture(QStringLiteral("analysis_batch_started"),
            {{QStringLiteral("batch_id"), run.batchId},
             {QStringLiteral("total_duration_seconds"), run.batchEnd - run.batchStart},
             {QStringLiteral("llm_provider"), run.primaryAnalytics},
             {QStringLiteral("llm_provider_label"), run.primaryLabel},
             {QStringLiteral("provider_id"), llmProviderIDText(run.primaryId)}});

    std::variant<TimelineProviderContext, ProviderError> primary = ProviderError(QString(), 0);
    try {
        primary = makeTimelineProviderContext(run.primaryId);
    } catch (const std::exception& error) {
        primary = asProviderError(error);
    }
    std::optional<TimelineProviderContext> backup;
    if (run.backupId) {
        try {
            backup = makeTimelineProviderContext(*run.backupId);
        } catch (const std::exception&) {
            capture(QStringLiteral("llm_timeline_backup_unavailable"),
                    {{QStringLiteral("primary_provider"), run.primaryAnalytics},
                     {QStringLiteral("primary_provider_label"), run.primaryLabel},
                     {QStringLiteral("primary_provider_id"), llmProviderIDText(run.primaryId)},
                     {QStringLiteral("backup_provider"), *run.backupAnalytics},
                     {QStringLiteral("backup_provider_label"), *run.backupLabel},
                     {QStringLiteral("backup_provider_id"), llmProviderIDText(*run.backupId)},
                     {QStringLiteral("batch_id"), run.batchId}});
        }
    }
    run.backupConfigured = backup.has_value();

    try {
        run.selection = selectTimelineProviderStartup(primary, backup);
    } catch (const ProviderError& error) {
        failBatch(run, error, std::nullopt, false);
        return;
    }
    if (run.backupId && run.selection->usedProviderBackup && backup && run.selection->primaryInitializationError) {
        const QVariantMap properties =
            fallbackProps(QStringLiteral("initialize_provider"), run.batchId, run.primaryId, run.primaryLabel,
                          *run.backupId, *run.backupLabel, *run.selection->primaryInitializationError);
        capture(QStringLiteral("llm_timeline_fallback_attempted"), properties);
        capture(QStringLiteral("llm_timeline_fallback_succeeded"), properties);
    }

    if (cutOffByQuit(run, false))
        return;
    store.updateBatch(run.batchId, QStringLiteral("processing"), std::nullopt);

    run.screenshots = store.screenshotsForBatch(run.batchId);
    if (run.screenshots.isEmpty()) {
        failBatch(run, ProviderError(QStringLiteral("LLMService"), 3, QStringLiteral("No screenshots in batch")),
                  std::nullopt, false);
        return;
    }

    run.report(LLMProcessingStep::transcribing);
    qCInfo(lcLLM).noquote() << QStringLiteral("[LLMService] Transcribing ") + QString::number(run.screenshots.size())
                               + QStringLiteral(" screenshots");

    std::optional<ProviderBackupResult<TranscriptionResult>> transcription;
    while (!m_transcriptionSlots->tryAcquire(1, 50)) {
        if (cutOffByQuit(run, false))
            return;
    }
    try {
        const QSemaphoreReleaser slot(m_transcriptionSlots.get());
        if (cutOffByQuit(run, false))
            return;
        const QDateTime batchStartTime = fromUnix(run.batchStart);
        transcription = executeWithProviderBackup<TranscriptionResult>(
            QStringLiteral("transcribe"), run.batchId, run.selection->baselineContext, run.selection->activeContext,
            run.selection->fallbackContext, [&run, &batchStartTime](const TimelineProviderContext& context) {
                return context.actions.transcribeScreenshots(run.screenshots, batchStartTime, run.batchId);
            });
    } catch (const std::exception& error) {
        failBatch(run, asProviderError(error), LLMProcessingStep::transcribing, false);
        return;
    }
    if (cutOffByQuit(run, false))
        return;
    run.observations.clear();
    for (const Observation& observation : transcription->value.observations)
        run.observations.append(ModelOutputText::cleanObservation(observation));
    run.transcriptionContext = transcription->activeContext;
    run.usedBackup = run.selection->usedProviderBackup || transcription->usedProviderBackup;

    qCInfo(lcLLM).noquote() << QStringLiteral("[LLMService] Transcribed → ") + QString::number(run.observations.size())
                               + QStringLiteral(" observations");
    store.saveObservations(run.batchId, run.observations);

    if (!run.observations.isEmpty()) {
        generateCards(run);
        return;
    }

    const LLMCall& log = transcription->value.log;
    qCWarning(lcLLM).noquote() << QStringLiteral("[LLMService] Transcription returned 0 observations for batch ")
                                  + QString::number(run.batchId);
    if (log.output && !log.output->isEmpty())
        printScreenContent(QStringLiteral("   ↳ transcribeLog.output: ") + *log.output);
    if (log.input && !log.input->isEmpty())
        printScreenContent(QStringLiteral("   ↳ transcribeLog.input: ") + *log.input);
    capture(QStringLiteral("transcription_returned_empty"),
            {{QStringLiteral("batch_id"), run.batchId},
             {QStringLiteral("provider"), llmProviderAnalyticsName(run.transcriptionContext->id)},
             {QStringLiteral("provider_id"), llmProviderIDText(run.transcriptionContext->id)},
             {QStringLiteral("provider_label"), run.transcriptionContext->providerLabel},
             {QStringLiteral("transcribe_latency_ms"), qint64(log.latency.value_or(0) * 1000)}});
    store.updateBatch(run.batchId, QStringLiteral("analyzed"), std::nullopt);
    run.complete(ProcessedBatchResult{});
}

// MARK: Card generation and replacement

void LLMService::generateCards(BatchRun& run)
{
    StorageManaging& store = *m_environment.storage;
    TimelineCardGenerationGate& gate = timelineCardGenerationGate();
    gate.acquireAndWait();
    if (cutOffByQuit(run, true))
        return;

    const QDateTime windowEnd = fromUnix(run.batchEnd);
    const QDateTime windowStart = fromUnix(run.batchEnd - cardWindowSeconds);
    const QDateTime batchStartTime = fromUnix(run.batchStart);

    const QList<Observation> windowObservations = store.fetchObservationsByTimeRange(windowStart, windowEnd);
    qCDebug(lcLLM).noquote() << QStringLiteral("[DEBUG] LLMService fetched ") + QString::number(windowObservations.size())
                                + QStringLiteral(" observations");
    for (qsizetype i = 0; i < windowObservations.size(); ++i) {
        printScreenContent(QStringLiteral("[DEBUG] observation ") + QString::number(i));
        printScreenContent(QStringLiteral("[DEBUG]   ") + windowObservations[i].observation);
    }

    const QList<TimelineCard> windowCards = store.fetchTimelineCardsByTimeRange(windowStart, windowEnd);
    const bool hasPreviousCard = store.hasTimelineCardConnected(batchStartTime, previousCardGapSeconds);
    QList<ActivityCardData> existingCards;
    for (const TimelineCard& card : windowCards) {
        if (card.category != QLatin1String("System"))
            existingCards.append(cardData(card));
    }

    const QList<LLMCategoryDescriptor> categories = CategoryStore::descriptorsForLLM(*m_environment.settings);
    qCDebug(lcLLM).noquote() << QStringLiteral("[DEBUG] LLMService loaded ") + QString::number(categories.size())
                                + QStringLiteral(" categories");
    for (qsizetype i = 0; i < categories.size(); ++i) {
        qCDebug(lcLLM).noquote() << QStringLiteral("[DEBUG] category ") + QString::number(i) + QStringLiteral(": ")
                                    + categories[i].name;
        qCDebug(lcLLM).noquote() << QStringLiteral("[DEBUG]   description: ")
                                    + categories[i].description.value_or(QStringLiteral("(none)"));
    }

    const ActivityGenerationContext context{run.observations, existingCards, windowEnd, categories, hasPreviousCard};
    run.report(LLMProcessingStep::generatingCards);

    std::optional<ProviderBackupResult<CardGenerationResult>> generated;
    try {
        generated = executeWithProviderBackup<CardGenerationResult>(
            QStringLiteral("generate_cards"), run.batchId, run.selection->baselineContext, *run.transcriptionContext,
            run.selection->fallbackContext, [&](const TimelineProviderContext& provider) {
                return provider.actions.generateActivityCards(windowObservations, context, run.batchId);
            });
    } catch (const std::exception& error) {
        failBatch(run, asProviderError(error), LLMProcessingStep::generatingCards, true);
        return;
    }
    if (cutOffByQuit(run, true))
        return;

    QList<ActivityCardData> cards;
    for (const ActivityCardData& card : generated->value.cards)
        cards.append(ModelOutputText::cleanCard(card));
    const TimelineProviderContext& cardContext = generated->activeContext;
    const bool usedProviderBackup = run.usedBackup || generated->usedProviderBackup;
    const bool backupGenerated =
        usedProviderBackup || (cardContext.fallbackState && cardContext.fallbackState->usedGemmaForCardGeneration);

    const QDateTime from = cardReplacementStartTime(cardContext.id, cards, batchStartTime, windowStart);
    const QDateTime to = cardReplacementEndTime(cardContext.id, cards, windowEnd);
    const auto shellOf = [backupGenerated](const ActivityCardData& card) {
        return TimelineCardShell{card.startTime, card.endTime, card.category, card.subcategory, card.title, card.summary,
                                 card.detailedSummary, card.distractions, card.appSites,
                                 backupGenerated ? std::optional<bool>(true) : std::nullopt, std::nullopt};
    };
    TimelineCardReplacement replacement;
    if (run.rerun) {
        replacement = replaceAroundOtherBatches(store, std::min(from, windowStart), std::max(to, windowEnd), run.batchId,
                                                cards, shellOf);
    } else {
        QList<TimelineCardShell> shells;
        for (const ActivityCardData& card : cards)
            shells.append(shellOf(card));
        replacement = store.replaceTimelineCardsInRange(from, to, shells, run.batchId);
    }
    removeTimelapses(replacement.deletedVideoPaths, QStringLiteral("Deleted timelapse: "));

    store.updateBatch(run.batchId, QStringLiteral("analyzed"), std::nullopt);
    checkpointStorage(store);

    capture(QStringLiteral("analysis_batch_completed"),
            {{QStringLiteral("batch_id"), run.batchId},
             {QStringLiteral("cards_generated"), qint64(cards.size())},
             {QStringLiteral("processing_duration_seconds"), qint64(run.processingStart.secsTo(now()))},
             {QStringLiteral("llm_provider"), run.primaryAnalytics},
             {QStringLiteral("llm_provider_label"), run.primaryLabel},
             {QStringLiteral("provider_id"), llmProviderIDText(run.primaryId)},
             {QStringLiteral("effective_llm_provider"), llmProviderAnalyticsName(cardContext.id)},
             {QStringLiteral("effective_provider_id"), llmProviderIDText(cardContext.id)},
             {QStringLiteral("used_provider_backup"), usedProviderBackup}});

    run.complete(ProcessedBatchResult{cards, replacement.insertedIds});
    gate.release();
}

std::optional<std::pair<qint64, qint64>> LLMService::resolveActivityCardInterval(const ActivityCardData& card,
                                                                                 qint64 nearest)
{
    const std::optional<qint64> startMinutes = parseTimeHMMA(card.startTime);
    const std::optional<qint64> endMinutes = parseTimeHMMA(card.endTime);
    if (!startMinutes || !endMinutes || *startMinutes == *endMinutes)
        return std::nullopt;
    const QTimeZone zone = QTimeZone::systemTimeZone();
    const QDate referenceDay = QDateTime::fromSecsSinceEpoch(nearest, zone).date();
    const auto at = [&zone](QDate day, qint64 minutes) {
        return resolveLocalTime(day, QTime(int(minutes / 60), int(minutes % 60)), zone);
    };
    std::optional<QDateTime> start;
    for (int offset : {-1, 0, 1}) {
        const std::optional<QDateTime> candidate = at(referenceDay.addDays(offset), *startMinutes);
        if (candidate
            && (!start
                || std::llabs(candidate->toSecsSinceEpoch() - nearest) < std::llabs(start->toSecsSinceEpoch() - nearest)))
            start = candidate;
    }
    if (!start)
        return std::nullopt;
    const QDate startDay = start->toTimeZone(zone).date();
    const std::optional<QDateTime> end = at(*endMinutes > *startMinutes ? startDay : startDay.addDays(1), *endMinutes);
    if (!end || *end <= *start)
        return std::nullopt;
    return std::pair{start->toSecsSinceEpoch(), end->toSecsSinceEpoch()};
}

QDateTime LLMService::cardReplacementStartTime(LLMProviderID activeProviderID, const QList<ActivityCardData>& generatedCards,
                                               const QDateTime& batchStartTime, const QDateTime& windowStartTime)
{
    if (activeProviderID != LLMProviderID::claude)
        return windowStartTime;
    if (generatedCards.isEmpty())
        return batchStartTime;
    const auto interval = resolveActivityCardInterval(generatedCards.first(), batchStartTime.toSecsSinceEpoch());
    return interval ? fromUnix(interval->first) : batchStartTime;
}

QDateTime LLMService::cardReplacementEndTime(LLMProviderID activeProviderID, const QList<ActivityCardData>& generatedCards,
                                             const QDateTime& batchEndTime)
{
    if (activeProviderID != LLMProviderID::claude || generatedCards.isEmpty())
        return batchEndTime;
    const auto interval = resolveActivityCardInterval(generatedCards.last(), batchEndTime.toSecsSinceEpoch());
    return interval ? std::max(fromUnix(interval->second), batchEndTime) : batchEndTime;
}

// MARK: Failure path

void LLMService::failBatch(BatchRun& run, const ProviderError& providerError, std::optional<LLMProcessingStep> operation,
                           bool gateHeld)
{
    // A provider's call ended by the quit is no failure of the batch.
    if (cutOffByQuit(run, gateHeld))
        return;
    // The error text reaches the console, the batch's reason, the error card
    // and the caller: never with a registered secret in it.
    const ProviderError error(providerError.domain, providerError.code,
                              SecretScrubber::scrub(providerError.localizedDescription));
    StorageManaging& store = *m_environment.storage;
    TimelineCardGenerationGate& gate = timelineCardGenerationGate();
    if (!gateHeld)
        gate.acquireAndWait();

    qCInfo(lcLLM).noquote() << QStringLiteral("Error processing batch: ") + error.domain + QStringLiteral(" ")
                               + QString::number(error.code) + QStringLiteral(": ") + error.localizedDescription;
    if (error.domain == QLatin1String("GeminiError"))
        qCInfo(lcLLM).noquote() << QStringLiteral("GEMINI DEBUG: error description: ") + error.localizedDescription;

    const TimelineFailureClassification classification = TimelineFailureClassifier::classify(error);
    const auto optionalText = [](const std::optional<QString>& text) { return text ? QVariant(*text) : QVariant(); };
    capture(QStringLiteral("analysis_batch_failed"),
            {{QStringLiteral("batch_id"), run.batchId},
             {QStringLiteral("failure_kind"), timelineFailureKindText(classification.kind)},
             {QStringLiteral("processing_duration_seconds"), qint64(run.processingStart.secsTo(now()))},
             {QStringLiteral("llm_provider"), run.primaryAnalytics},
             {QStringLiteral("llm_provider_label"), run.primaryLabel},
             {QStringLiteral("provider_id"), llmProviderIDText(run.primaryId)},
             {QStringLiteral("backup_provider"), optionalText(run.backupAnalytics)},
             {QStringLiteral("backup_provider_label"), optionalText(run.backupLabel)},
             {QStringLiteral("backup_provider_id"),
              optionalText(run.backupId ? std::optional(llmProviderIDText(*run.backupId)) : std::nullopt)},
             {QStringLiteral("backup_configured"), run.backupConfigured}});

    emitTimelineFailureToast(classification, operation, error, run.primaryAnalytics, run.primaryLabel,
                             run.backupAnalytics, run.backupLabel, run.backupConfigured, run.batchId);

    store.updateBatch(run.batchId, QStringLiteral("failed"), error.localizedDescription);

    const qint64 batchId = run.batchId;
    const TimelineCardReplacement replacement =
        coverBatchSpan(store, fromUnix(run.batchStart), fromUnix(run.batchEnd), batchId,
                       [batchId, &error](const QDateTime& start, const QDateTime& end) {
                           return createErrorCard(batchId, start, end, error);
                       });
    removeTimelapses(replacement.deletedVideoPaths, QStringLiteral("Deleted timelapse for replaced card: "));
    if (!replacement.insertedIds.isEmpty())
        qCInfo(lcLLM).noquote() << QStringLiteral("Created error card (ID: ") + QString::number(replacement.insertedIds.first())
                                   + QStringLiteral(") for failed batch ") + QString::number(batchId) + QStringLiteral(", replacing ")
                                   + QString::number(replacement.deletedVideoPaths.size()) + QStringLiteral(" existing cards");

    run.complete(error);
    gate.release();
}
