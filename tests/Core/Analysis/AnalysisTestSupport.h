#pragma once

#include "Core/AI/AITestSupport.h"

#include "Utilities/ClockTime.h"
#include "Core/AI/LLMLogger.h"
#include "Core/AI/LLMProviderRouting.h"
#include "Core/AI/LLMService.h"
#include "Core/Analysis/AnalysisManager.h"
#include "Core/Recording/FrameStore.h"
#include "Core/Storage/StorageManager.h"
#include "Core/Recording/VideoProcessingService.h"
#include "Core/Security/KeychainManager.h"
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include "Platform/CancellationToken.h"
#include "Platform/Clock.h"
#include "Platform/SecretStore.h"
#include "helpers/StorageFixture.h"

#include <QDeadlineTimer>
#include <QDir>
#include <QMutex>
#include <QThread>

#include <atomic>
#include <functional>

// What the scripted provider does; shared by every provider object the
// factory makes, so a test changes it between runs.
struct ProviderScript {
    QMutex mutex;
    std::optional<ProviderError> transcribeFailure;
    std::optional<ProviderError> cardFailure;
    bool noObservations = false;
    QString observationText = QStringLiteral("SECRET-SCREEN-TEXT editing main.cpp");
    int transcribeMillis = 0;
    // The cards for a context; by default one card over the batch's observations.
    std::function<QList<ActivityCardData>(const QList<Observation>&, const ActivityGenerationContext&)> cards;
    std::function<void(const QList<Screenshot>&)> onTranscribe;
    QList<ActivityGenerationContext> contexts;
    std::atomic<int> transcriptions{0};
    std::atomic<int> inFlight{0};
    std::atomic<int> maxInFlight{0};
    LLMLogger* logger = nullptr;
    // The step at which the provider waits until the model service cancels
    // its runs (through the token it handed the factory), then throws the
    // cancellation error, as a real provider's request does at the quit.
    enum class Hold { none, transcription, cardGeneration };
    Hold holdUntilCancelled = Hold::none;
    std::atomic<bool> holding{false};
    std::shared_ptr<CancellationToken> cancellation;
    std::atomic<int> cardGenerations{0};

    void holdIfAskedAt(Hold step)
    {
        if (holdUntilCancelled != step)
            return;
        holding = true;
        const QDeadlineTimer limit(20000); // a test that never cancels fails instead of hanging
        while (cancellation && !cancellation->isCancelled() && !limit.hasExpired())
            cancellation->waitFor(0.01);
        throw ProviderError(QStringLiteral("CancellationError"), 1, QStringLiteral("The operation was cancelled."));
    }
};

inline ActivityCardData card(qint64 startTs, qint64 endTs, const QString& title, const QString& category = QStringLiteral("Work"))
{
    ActivityCardData c;
    c.startTime = formatClockTime(QDateTime::fromSecsSinceEpoch(startTs));
    c.endTime = formatClockTime(QDateTime::fromSecsSinceEpoch(endTs));
    c.category = category;
    c.subcategory = QStringLiteral("Coding");
    c.title = title;
    c.summary = QStringLiteral("summary");
    c.detailedSummary = QStringLiteral("detail");
    return c;
}

class ScriptedProvider : public TimelineProvider {
public:
    explicit ScriptedProvider(ProviderScript& script) : m_script(script) {}

    TranscriptionResult transcribeScreenshots(const QList<Screenshot>& screenshots, const QDateTime& start,
                                              std::optional<qint64> batchId) override
    {
        ++m_script.transcriptions;
        m_script.holdIfAskedAt(ProviderScript::Hold::transcription);
        const int now = ++m_script.inFlight;
        int seen = m_script.maxInFlight;
        while (now > seen && !m_script.maxInFlight.compare_exchange_weak(seen, now)) {
        }
        if (m_script.transcribeMillis)
            QThread::msleep(m_script.transcribeMillis);
        if (m_script.onTranscribe)
            m_script.onTranscribe(screenshots);
        --m_script.inFlight;
        log(QStringLiteral("transcribe"), batchId, m_script.transcribeFailure);
        if (m_script.transcribeFailure)
            throw *m_script.transcribeFailure;
        if (m_script.noObservations)
            return {{}, {}};
        Observation observation;
        observation.batchId = batchId.value_or(0);
        observation.startTs = start.toSecsSinceEpoch();
        observation.endTs = screenshots.last().capturedAt;
        observation.observation = m_script.observationText;
        return {{observation}, {}};
    }

    CardGenerationResult generateActivityCards(const QList<Observation>& observations, const ActivityGenerationContext& context,
                                               std::optional<qint64> batchId) override
    {
        {
            QMutexLocker locker(&m_script.mutex);
            m_script.contexts.append(context);
        }
        ++m_script.cardGenerations;
        m_script.holdIfAskedAt(ProviderScript::Hold::cardGeneration);
        log(QStringLiteral("generate_cards"), batchId, m_script.cardFailure);
        if (m_script.cardFailure)
            throw *m_script.cardFailure;
        if (m_script.cards)
            return {m_script.cards(observations, context), {}};
        const Observation& own = context.batchObservations.first();
        return {{card(own.startTs, own.endTs, QStringLiteral("Editing main.cpp"))}, {}};
    }

private:
    void log(const QString& operation, std::optional<qint64> batchId, const std::optional<ProviderError>& failure)
    {
        if (!m_script.logger)
            return;
        LLMCallContext context;
        context.batchId = batchId;
        context.provider = QStringLiteral("ollama");
        context.operation = operation;
        context.startedAt = QDateTime::currentDateTimeUtc();
        if (failure)
            m_script.logger->logFailure(context, std::nullopt, QDateTime::currentDateTimeUtc(), failure->domain,
                                        failure->code, failure->localizedDescription);
        else
            m_script.logger->logSuccess(context, {}, QDateTime::currentDateTimeUtc());
    }

    ProviderScript& m_script;
};

class ScriptedFactory : public TimelineProviderFactory {
public:
    explicit ScriptedFactory(ProviderScript& script) : m_script(script) {}
    void setCancellation(std::shared_ptr<CancellationToken> cancellation) override { m_script.cancellation = cancellation; }
    std::shared_ptr<TimelineProvider> make() { return std::make_shared<ScriptedProvider>(m_script); }
    std::shared_ptr<TimelineProvider> makeGemini(const QString&) override { return nullptr; }
    std::shared_ptr<TimelineProvider> makeCodex() override { return make(); }
    std::shared_ptr<TimelineProvider> makeClaude() override { return make(); }
    std::shared_ptr<TimelineProvider> makeOllama(const QString&) override { return make(); }

private:
    ProviderScript& m_script;
};

inline qint64 localTs(int h, int m, int s = 0, int day = 12)
{
    return QDateTime(QDate(2025, 3, day), QTime(h, m, s)).toSecsSinceEpoch();
}

// Real storage in a temporary folder, the model service over the scripted
// local provider, and the analysis job over both, with an injected clock and
// short polling.
struct PipelineFixture {
    StorageFixture storageFixture;
    StorageManager& storage;
    ManualClock clock{double(localTs(11, 0))};
    InMemorySecretStore secrets;
    KeychainManager keychain{secrets};
    RecordedAnalytics analytics;
    ProviderScript script;
    LLMLogger logger{LLMLoggerEnvironment{[this](const LLMCallDBRecord& r) { storage.insertLLMCall(r); }, nullptr, {}, {}}};
    FrameStore frames{storage};
    std::unique_ptr<LLMService> service;
    std::unique_ptr<AnalysisManager> manager;

    PipelineFixture() : storage(storageFixture.open())
    {
        script.logger = &logger;
        LLMProviderRoutingStore::save(LLMProviderRouting(2, LLMProviderID::local), storageFixture.settings);
        service = std::make_unique<LLMService>(LLMServiceEnvironment{&storageFixture.settings, &keychain, {},
                                                                     std::make_shared<ScriptedFactory>(script),
                                                                     &analytics.service, &storage, &clock});
        AnalysisEnvironment environment;
        environment.store = &storage;
        environment.llmService = service.get();
        environment.videoProcessingService = std::make_shared<VideoProcessingService>(
            &frames, QDir(storageFixture.appFolder()).filePath(QStringLiteral("timelapses")));
        environment.settings = &storageFixture.settings;
        environment.analytics = &analytics.service;
        environment.clock = &clock;
        environment.statusPollInterval = std::chrono::milliseconds(10);
        manager = std::make_unique<AnalysisManager>(environment);
    }

    ~PipelineFixture()
    {
        manager.reset();
        service.reset();
    }

    // The file the capture rows name; a missing one unless a test sets it.
    QString capturePath = QStringLiteral("/captures/none.mp4");

    // A capture file on disk for the rows that follow (its content is not read).
    void useCaptureFileOnDisk()
    {
        capturePath = QDir(storageFixture.appFolder()).filePath(QStringLiteral("recordings/capture.mp4"));
        QDir().mkpath(QFileInfo(capturePath).absolutePath());
        QFile file(capturePath);
        file.open(QIODevice::WriteOnly);
    }

    // Capture rows without frames, every `step` seconds from `from` to `to`.
    QList<qint64> addCaptures(qint64 from, qint64 to, qint64 step = 10, std::optional<qint64> idle = std::nullopt)
    {
        QList<qint64> ids;
        for (qint64 t = from; t <= to; t += step)
            ids.append(*storage.saveScreenshot(capturePath, 0, QDateTime::fromSecsSinceEpoch(t), idle));
        return ids;
    }

    qint64 addBatch(qint64 from, qint64 to, std::optional<qint64> idle = std::nullopt)
    {
        return *storage.saveBatchWithScreenshots(from, to, addCaptures(from, to, 10, idle));
    }

    // Waits for the job's queue, the model runs and storage's queued writes.
    void settle()
    {
        manager->waitUntilIdle();
        service->waitForRuns();
        storage.waitForMaintenance();
    }

    QString status(qint64 batchId)
    {
        for (const BatchListEntry& batch : storage.allBatches()) {
            if (batch.id == batchId)
                return batch.status;
        }
        return {};
    }

    std::optional<QString> reason(qint64 batchId)
    {
        for (const AnalysisBatchDebugEntry& batch : storage.fetchRecentAnalysisBatchesForDebug(100)) {
            if (batch.id == batchId)
                return batch.reason;
        }
        return std::nullopt;
    }

    QList<TimelineCard> cards(qint64 from, qint64 to)
    {
        return storage.fetchTimelineCardsByTimeRange(QDateTime::fromSecsSinceEpoch(from), QDateTime::fromSecsSinceEpoch(to));
    }

    // A stored card of another (real) batch.
    qint64 storeCard(qint64 from, qint64 to, const QString& title, const QString& category = QStringLiteral("Work"))
    {
        const qint64 batchId = *storage.saveBatchWithScreenshots(from, to, addCaptures(from, from));
        storage.updateBatchStatus(batchId, QStringLiteral("completed"));
        const ActivityCardData c = card(from, to, title, category);
        TimelineCardShell shell{c.startTime, c.endTime, c.category, c.subcategory, c.title, c.summary, c.detailedSummary};
        storage.replaceTimelineCardsInRange(QDateTime::fromSecsSinceEpoch(from), QDateTime::fromSecsSinceEpoch(from), {shell},
                                            batchId);
        return batchId;
    }
};
