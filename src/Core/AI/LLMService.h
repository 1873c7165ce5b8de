#pragma once

#include "Core/AI/LLMProviderRouting.h"
#include "Core/AI/LLMServiceTypes.h"
#include "Core/AI/TimelineCardGenerationGate.h"
#include "Core/AI/TimelineFailureClassifier.h"
#include "Core/AI/TimelineProvider.h"

#include <QDateTime>
#include <QDeadlineTimer>
#include <QList>
#include <QString>
#include <QVariantMap>

#include <atomic>
#include <functional>
#include <memory>
#include <optional>
#include <variant>

class AnalyticsService;
class CancellationToken;
class ChatEventStream;
class Clock;
class KeychainManager;
class QSemaphore;
class QThreadPool;
class SerialQueue;
class SettingsStore;
class StorageManaging;

// MARK: Providers

// The provider-neutral face of one provider: its two operations.
struct BatchProviderActions {
    std::function<TranscriptionResult(const QList<Screenshot>&, const QDateTime&, std::optional<qint64>)> transcribeScreenshots;
    std::function<CardGenerationResult(const QList<Observation>&, const ActivityGenerationContext&, std::optional<qint64>)>
        generateActivityCards;

    // Actions that call the provider and return its results unchanged.
    static BatchProviderActions forwarding(std::shared_ptr<TimelineProvider> provider);
};

// Shared by the two Gemini actions of one batch: once Gemini failed, the rest
// of the batch goes to Gemma.
struct GemmaFallbackState {
    std::atomic<bool> preferGemma{false};
    std::atomic<bool> usedGemmaForCardGeneration{false};
};

struct TimelineProviderContext {
    LLMProviderID id = LLMProviderID::gemini;
    QString providerLabel;
    BatchProviderActions actions;
    std::shared_ptr<GemmaFallbackState> fallbackState; // only for gemini
};

template <typename Context>
struct TimelineProviderStartupSelection {
    Context baselineContext;
    std::optional<Context> fallbackContext;
    Context activeContext;
    bool usedProviderBackup = false;
    std::optional<ProviderError> primaryInitializationError;
};

// Which context a batch starts on: the primary when it was built (with the
// backup as its fallback), else the backup; throws the primary's error when
// there is neither.
template <typename Context>
TimelineProviderStartupSelection<Context> selectTimelineProviderStartup(const std::variant<Context, ProviderError>& primary,
                                                                       const std::optional<Context>& backup)
{
    if (const Context* built = std::get_if<Context>(&primary))
        return {*built, backup, *built, false, std::nullopt};
    const ProviderError& error = std::get<ProviderError>(primary);
    if (!backup)
        throw error;
    return {*backup, std::nullopt, *backup, true, error};
}

template <typename T>
struct ProviderBackupResult {
    T value;
    TimelineProviderContext activeContext;
    bool usedProviderBackup = false;
};

// MARK: Service

// The limits of one batch of captures.
struct BatchingConfig {
    double maxGapSeconds = 120;
    double maxBatchDurationSeconds = 900;
};

// What the model service is built from. `standard()` gives the process's own
// settings, keychain, session token, analytics, storage and clock; the
// provider factory is the caller's. The batch pipeline needs the storage.
struct LLMServiceEnvironment {
    SettingsStore* settings = nullptr;
    KeychainManager* keychain = nullptr;
    std::function<std::optional<QString>()> sessionToken;
    std::shared_ptr<TimelineProviderFactory> providers;
    AnalyticsService* analytics = nullptr;
    StorageManaging* storage = nullptr;
    const Clock* clock = nullptr; // the system clock when null

    static LLMServiceEnvironment standard(std::shared_ptr<TimelineProviderFactory> providers);
};

// A run cut off by the quit: it took no further step (no failure card, no
// notice, no backup provider, no storage write). Its batch stays
// "processing", which the next start marks interrupted.
struct BatchCancelled {};

// How a batch run ends: the cards, the error that ended it, or the quit.
using BatchOutcome = std::variant<ProcessedBatchResult, ProviderError, BatchCancelled>;

// The model service as the analysis job holds it.
class LLMServicing {
public:
    virtual ~LLMServicing() = default;
    // Starts one run for the stored batch and returns at once. The progress
    // handler is called on the main thread as the steps begin; the completion
    // exactly once, on the run's worker thread.
    virtual void processBatch(qint64 batchId, std::function<void(LLMProcessingStep)> progressHandler,
                              std::function<void(const BatchOutcome&)> completion) = 0;
    // A run of a batch analysed before (a retry): its new cards replace only
    // the cards the batch itself produced and fill the stretches of its window
    // that other batches' cards leave free; no other batch's card goes.
    virtual void rerunBatch(qint64 batchId, std::function<void(LLMProcessingStep)> progressHandler,
                            std::function<void(const BatchOutcome&)> completion)
    {
        processBatch(batchId, std::move(progressHandler), std::move(completion));
    }
    virtual BatchingConfig batchingConfig() const = 0;
    // The quit: the runs under way end at their next step, and runs started
    // from now on end at once, each completing with BatchCancelled.
    virtual void cancelRuns() {}
    // Why no timeline provider of the stored routing (primary, else backup)
    // can start now; none when one can.
    virtual std::optional<ProviderError> timelineProviderStartError() { return std::nullopt; }
    // Starts the answer to one dashboard chat question with the provider the
    // request names; the events arrive on the returned stream.
    virtual std::shared_ptr<ChatEventStream> generateChatStreaming(const DashboardChatRequest& request) = 0;
};

// The provider-neutral model service: turns the routing's providers into
// contexts for each batch (built afresh every time, nothing cached), switches
// an operation to the backup provider when the primary fails, runs batches
// through transcription and card generation, and owns the process-wide
// card-generation gate.
class LLMService : public LLMServicing {
public:
    explicit LLMService(LLMServiceEnvironment environment);
    // Waits for the runs in progress.
    ~LLMService() override;
    LLMService(const LLMService&) = delete;
    LLMService& operator=(const LLMService&) = delete;

    // The process-wide service over the standard environment and the provider
    // factory installed before its first use.
    static LLMServicing& shared();
    static void installSharedProviderFactory(std::shared_ptr<TimelineProviderFactory> providers);

    static TimelineCardGenerationGate& timelineCardGenerationGate();
    BatchingConfig batchingConfig() const override { return {}; }
    std::optional<ProviderError> timelineProviderStartError() override;

    // MARK: Batch pipeline

    void processBatch(qint64 batchId, std::function<void(LLMProcessingStep)> progressHandler,
                      std::function<void(const BatchOutcome&)> completion) override;
    void rerunBatch(qint64 batchId, std::function<void(LLMProcessingStep)> progressHandler,
                    std::function<void(const BatchOutcome&)> completion) override;
    // Blocks until every run started so far has completed.
    void waitForRuns();
    // The same, giving up at `deadline`: false when a run still went on then.
    bool waitForRuns(QDeadlineTimer deadline);
    // Never waits. The providers the service builds (through its factory)
    // share its token: their requests, waits and agent runs end at once.
    void cancelRuns() override;
    bool runsCancelled() const;

    // Transcriptions in flight at once, whatever the backlog.
    static constexpr int maxConcurrentTranscriptions = 2;
    static constexpr qint64 cardWindowSeconds = 2700;
    static constexpr double previousCardGapSeconds = 300;

    // The span whose cards a run's cards replace: the window, or for cards of
    // the claude provider the span those cards cover (never ending before the
    // batch end).
    static QDateTime cardReplacementStartTime(LLMProviderID activeProviderID, const QList<ActivityCardData>& generatedCards,
                                              const QDateTime& batchStartTime, const QDateTime& windowStartTime);
    static QDateTime cardReplacementEndTime(LLMProviderID activeProviderID, const QList<ActivityCardData>& generatedCards,
                                            const QDateTime& batchEndTime);
    // The card's clock span placed nearest the reference (Unix seconds); none
    // when a clock text can't be read or the end doesn't follow the start.
    static std::optional<std::pair<qint64, qint64>> resolveActivityCardInterval(const ActivityCardData& card,
                                                                                qint64 nearest);

    // MARK: Failures

    // One sentence for the user about any error of the pipeline or a provider.
    static QString getHumanReadableError(const ProviderError& error);
    // The "Processing failed" card of a failed batch.
    static TimelineCardShell createErrorCard(qint64 batchId, const QDateTime& batchStartTime, const QDateTime& batchEndTime,
                                             const ProviderError& error);
    // Posts the failure notice when one is due (at most one per kind and
    // logical day) and records its analytics.
    void emitTimelineFailureToast(const TimelineFailureClassification& classification,
                                  std::optional<LLMProcessingStep> operation, const ProviderError& error,
                                  const QString& primaryProvider, const QString& primaryProviderLabel,
                                  const std::optional<QString>& backupProvider,
                                  const std::optional<QString>& backupProviderLabel, bool backupConfigured,
                                  std::optional<qint64> batchId);
    // True when a notice of this kind may be shown now; records it as shown.
    bool shouldEmitTimelineFailureToast(TimelineFailureKind kind, const QDateTime& now);
    static QString buildFailureToastMessage(std::optional<LLMProcessingStep> operation, const ProviderError& error,
                                            bool backupConfigured);
    static QString operationName(std::optional<LLMProcessingStep> operation);
    static SerialQueue& timelineFailureToastThrottleQueue();
    static QString failureToastSettingsKey() { return QStringLiteral("timelineFailureToastLastShownDayByKind"); }

    // MARK: Dashboard chat

    // Starts one chat turn with the provider the request names (no routing, no
    // backup, no notices) and returns its stream at once. Gemini gets the
    // system instruction ("" when absent) and the history; the command-line
    // agents get the prompt and the session id.
    std::shared_ptr<ChatEventStream> generateChatStreaming(const DashboardChatRequest& request) override;
    static ProviderError geminiNotConfiguredError();

    // MARK: Provider construction

    struct BatchProvider {
        BatchProviderActions actions;
        std::shared_ptr<GemmaFallbackState> fallbackState;
    };
    // Throws noProviderError() when the provider can't be built.
    BatchProvider makeBatchProvider(LLMProviderID id);
    TimelineProviderContext makeTimelineProviderContext(LLMProviderID id);
    // The routing's secondary when it differs from its primary.
    static std::optional<LLMProviderID> configuredBackupProvider(LLMProviderID primaryProviderID,
                                                                 const LLMProviderRouting& routing);

    std::shared_ptr<TimelineProvider> makeGeminiProvider();
    std::shared_ptr<TimelineProvider> makeGemmaBackupProvider();
    std::shared_ptr<TimelineProvider> makeOmbrixProvider(const QString& endpoint);
    std::optional<QString> resolvedOmbrixEndpoint(const std::optional<QString>& savedEndpoint);
    QString localProviderEndpoint() const;
    std::shared_ptr<TimelineProvider> makeOllamaProvider(const QString& endpoint);
    std::shared_ptr<TimelineProvider> makeOpenAICompatibleProvider();

    static QString providerLabel(LLMProviderID id) { return llmProviderLabel(id); }
    static ProviderError noProviderError();
    static QString defaultLocalEndpoint() { return QStringLiteral("http://127.0.0.1:11434"); }
    static QString gemmaBackupModel() { return QStringLiteral("gemma-4-31b-it"); }

    // MARK: Backup execution

    // Runs `work` on the active context; when it fails there and the active
    // context is the primary and a backup exists, runs it once on the backup
    // (unless the runs were cancelled). Throws the primary's error when no
    // backup is tried, the backup's when the backup fails too.
    template <typename T>
    ProviderBackupResult<T> executeWithProviderBackup(const QString& operation, std::optional<qint64> batchId,
                                                      const TimelineProviderContext& primaryContext,
                                                      const TimelineProviderContext& activeContext,
                                                      const std::optional<TimelineProviderContext>& backupContext,
                                                      const std::function<T(const TimelineProviderContext&)>& work);

    static QVariantMap fallbackProps(const QString& operation, std::optional<qint64> batchId, LLMProviderID primaryProviderID,
                                     const QString& primaryProviderLabel, LLMProviderID backupProviderID,
                                     const QString& backupProviderLabel, const ProviderError& error);
    static bool isRateLimitError(const ProviderError& error);
    void logGemmaFallback(const QString& operation, const ProviderError& error, std::optional<qint64> batchId);

private:
    struct BatchRun;
    void startRun(qint64 batchId, std::function<void(LLMProcessingStep)> progressHandler,
                  std::function<void(const BatchOutcome&)> completion, bool rerun);
    void runBatch(BatchRun& run);
    void generateCards(BatchRun& run);
    // Reports the failure, covers the batch with an error card and completes
    // the run with the error; takes the gate unless the caller holds it.
    // Once the runs are cancelled, the run is cut off instead.
    void failBatch(BatchRun& run, const ProviderError& error, std::optional<LLMProcessingStep> operation, bool gateHeld);
    // When the runs were cancelled: completes the run with BatchCancelled,
    // releases the gate when `gateHeld`, and says so (true).
    bool cutOffByQuit(BatchRun& run, bool gateHeld);
    QDateTime now() const;

    BatchProviderActions geminiActions(std::shared_ptr<GemmaFallbackState> state, std::shared_ptr<TimelineProvider> gemini,
                                       std::shared_ptr<TimelineProvider> gemma);
    void capture(const QString& event, const QVariantMap& properties);

    LLMServiceEnvironment m_environment;
    // Lets the provider callbacks, which may outlive the service, reach it only
    // while it exists.
    std::shared_ptr<LLMService*> m_self;
    std::unique_ptr<QSemaphore> m_transcriptionSlots;
    // Cancelled by cancelRuns(); handed to the providers' factory.
    std::shared_ptr<CancellationToken> m_cancellation;
    // Declared last: destroyed first, waiting for the runs while the rest lives.
    std::unique_ptr<QThreadPool> m_runs;
};

template <typename T>
ProviderBackupResult<T> LLMService::executeWithProviderBackup(const QString& operation, std::optional<qint64> batchId,
                                                              const TimelineProviderContext& primaryContext,
                                                              const TimelineProviderContext& activeContext,
                                                              const std::optional<TimelineProviderContext>& backupContext,
                                                              const std::function<T(const TimelineProviderContext&)>& work)
{
    std::optional<ProviderError> primaryError;
    try {
        T value = work(activeContext);
        return {std::move(value), activeContext, activeContext.id != primaryContext.id};
    } catch (const ProviderError& error) {
        if (activeContext.id != primaryContext.id || !backupContext || runsCancelled())
            throw;
        primaryError = error;
    }
    QVariantMap properties = fallbackProps(operation, batchId, primaryContext.id, primaryContext.providerLabel,
                                           backupContext->id, backupContext->providerLabel, *primaryError);
    capture(QStringLiteral("llm_timeline_fallback_attempted"), properties);
    try {
        T value = work(*backupContext);
        capture(QStringLiteral("llm_timeline_fallback_succeeded"), properties);
        return {std::move(value), *backupContext, true};
    } catch (const ProviderError& backupError) {
        properties.insert(QStringLiteral("backup_error_domain"), backupError.domain);
        properties.insert(QStringLiteral("backup_error_code"), backupError.code);
        capture(QStringLiteral("llm_timeline_fallback_failed"), properties);
        throw;
    }
}
