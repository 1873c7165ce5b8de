#pragma once

#include "Core/AI/IdleBatchClassifier.h"
#include "Core/AI/LLMService.h"
#include "Core/Storage/Screenshot.h"
#include "Core/Storage/StorageModels.h"

#include <QDateTime>
#include <QDeadlineTimer>
#include <QList>
#include <QString>

#include <atomic>
#include <chrono>
#include <functional>
#include <memory>
#include <optional>

class AnalyticsService;
class CancellationToken;
class Clock;
class QThreadPool;
class RepeatingTimer;
class SerialQueue;
class SettingsStore;
class StorageManaging;
class VideoProcessingService;

// How an analysis request ends: nothing on success, else the error.
using AnalysisCompletion = std::function<void(const std::optional<ProviderError>&)>;

// The analysis job as the shell, the settings panel and the card retry reach it.
class AnalysisManaging {
public:
    virtual ~AnalysisManaging() = default;
    virtual void startAnalysisJob() = 0;
    virtual void stopAnalysisJob() = 0;
    virtual void triggerAnalysisNow() = 0;
    virtual void reprocessDay(const QString& day, std::function<void(const QString&)> progressHandler,
                              AnalysisCompletion completion) = 0;
    virtual void reprocessBatch(qint64 batchId, std::function<void(LLMProcessingStep)> stepHandler,
                                AnalysisCompletion completion) = 0;
};

// What the analysis job is built from. `standard()` gives the process's shared
// storage, model service, settings, analytics and clock and a video service of
// its own; tests hand in theirs and shorter intervals.
struct AnalysisEnvironment {
    StorageManaging* store = nullptr;
    LLMServicing* llmService = nullptr;
    std::shared_ptr<VideoProcessingService> videoProcessingService;
    SettingsStore* settings = nullptr;
    AnalyticsService* analytics = nullptr;
    const Clock* clock = nullptr; // the system clock when null
    std::chrono::milliseconds checkInterval{60'000};
    // How often a day run reads its batch's status, and how long it waits
    // for one batch before it gives up.
    std::chrono::milliseconds statusPollInterval{2'000};
    std::chrono::milliseconds batchWaitLimit{30 * 60'000};

    static AnalysisEnvironment standard();
};

// The process-wide analysis job: every minute it cuts the unbatched captures
// of the last 24 hours into batches, stores them and hands each one on (an
// idle batch becomes an idle card at once, the others go to the model
// service); it also reruns a day or a batch and renders saved timelapses of
// new cards. Passes and reruns run one at a time on the queue
// "com.ombrix.geminianalysis.queue".
class AnalysisManager : public AnalysisManaging {
public:
    static AnalysisManager& shared();

    explicit AnalysisManager(AnalysisEnvironment environment);
    // Stops the timer and waits for queued passes and timelapse renders.
    ~AnalysisManager() override;
    AnalysisManager(const AnalysisManager&) = delete;
    AnalysisManager& operator=(const AnalysisManager&) = delete;

    // (Re)starts the timer; the first pass runs at once. The first work the
    // job's queue gets (a pass, a rerun) follows recoverInterruptedBatches.
    void startAnalysisJob() override;
    void stopAnalysisJob() override;
    // Queues one pass unless one is running.
    void triggerAnalysisNow() override;
    void reprocessDay(const QString& day, std::function<void(const QString&)> progressHandler,
                      AnalysisCompletion completion) override;
    void reprocessBatch(qint64 batchId, std::function<void(LLMProcessingStep)> stepHandler,
                        AnalysisCompletion completion) override;

    bool isProcessing() const { return m_isProcessing; }
    // Blocks until the passes and reruns queued so far have run.
    void waitUntilIdle();
    // Blocks until the timelapse renders started so far have finished.
    void waitForTimelapses();

    // The quit: the timer stops, a pass or a rerun under way ends at its
    // next step (a day run stops waiting for its batch), a render ends
    // between frames, and nothing new is taken on; a batch run cut off by
    // the quit leaves its batch "processing" for the next start. Never waits.
    void stopForQuit();
    bool isQuitting() const;
    // Waits for the passes, reruns and renders queued so far; false when one
    // still ran at `deadline`.
    bool waitForQuit(QDeadlineTimer deadline);

    static constexpr double maxLookbackSeconds = 86'400;
    static constexpr qint64 minimumBatchSeconds = 300;
    static constexpr qint64 idleMergeGapSeconds = 299;

    // MARK: Batching

    struct ScreenshotBatch {
        QList<Screenshot> screenshots; // oldest first
        qint64 start = 0;
        qint64 end = 0;
        double duration() const { return double(end - start); }
    };
    // Closes a batch on a gap over `maxGapSeconds` or a span over
    // `maxBatchDurationSeconds`; the most recent run stays open (left out)
    // until its newest capture is older than the gap at `now`, or it spans the
    // full duration.
    static QList<ScreenshotBatch> createScreenshotBatches(QList<Screenshot> screenshots, const BatchingConfig& config,
                                                         qint64 now);

    // MARK: Batch queueing

    // Gives the batch its final status at once (empty, short, idle) or hands
    // it to the model service (as a rerun, which replaces only the batch's own
    // cards, when `rerun`). `completion` is called once, on success with no
    // error.
    void queueLLMRequest(qint64 batchId, std::function<void(LLMProcessingStep)> progressHandler,
                         AnalysisCompletion completion, bool rerun = false);
    // Turns an idle batch into an idle card; false when the batch must go the
    // model way.
    bool handleIdleBatch(qint64 batchId, const QList<Screenshot>& screenshots, const IdleBatchAssessment& assessment);
    // An idle card of the same logical day that ended at most 299 s before `start`.
    std::optional<TimelineCardWithTimestamps> mergeCandidateForIdleBatch(const QDateTime& start);
    static QString normalizedIdleValue(const QString& value);

    // MARK: Saved timelapses

    // Renders the first `cardCount` cards' timelapses in the background when
    // every timelapse is kept on disk.
    void enqueueSavedTimelapseGenerationIfNeeded(const QList<qint64>& cardIds, qint64 cardCount, qint64 batchId);

    // "59s", "2m 5s".
    static QString formatDuration(double seconds);

    // MARK: Recovery

    // A batch still "processing" before the job has run anything was cut off
    // by the end of the previous run (nothing else runs batches): it is
    // marked failed with the "interrupted" error and covered by its error
    // card, from which it can be retried. Runs on the job's queue.
    void recoverInterruptedBatches();
    static ProviderError interruptedError();

private:
    // Puts recoverInterruptedBatches on the queue, the first time only.
    void queueRecoveryOnce();
    void processRecordings();
    std::optional<qint64> saveScreenshotBatch(const ScreenshotBatch& batch);
    // Why a day must not be reprocessed (its captures are gone, or no
    // provider can start); none when it may.
    std::optional<ProviderError> dayReprocessingRefusal(const QString& day);
    void runDayReprocessing(const QString& day, const std::function<void(const QString&)>& progress,
                            const AnalysisCompletion& completion);
    void renderTimelapses(const QList<qint64>& cardIds, qint64 cardCount, qint64 batchId);
    QDateTime now() const;
    // Seconds of the service's clock since `start` (a reading of it), never negative.
    double secondsSince(double start) const;
    double clockReading() const;
    StorageManaging& store() const { return *m_environment.store; }

    AnalysisEnvironment m_environment;
    std::atomic<bool> m_isProcessing{false};
    std::atomic<bool> m_recoveryQueued{false};
    // Lets queued work and model-service callbacks reach the manager only
    // while it exists.
    std::shared_ptr<AnalysisManager*> m_self;
    // Cancelled by stopForQuit(); the day run's waits end on it.
    std::shared_ptr<CancellationToken> m_quit;
    std::unique_ptr<QThreadPool> m_timelapses;
    // The queue outlives its timer; both go before the rest.
    std::unique_ptr<SerialQueue> m_queue;
    std::unique_ptr<RepeatingTimer> m_analysisTimer;
};
