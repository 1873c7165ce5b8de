// The model service with the application's own provider factory: a routing
// whose primary (Gemini) cannot start for want of a key hands the batch to
// its backup, the local provider on a loopback server, which turns the
// batch's real captures into stored observations and cards; a Gemini
// provider that fails on a batch hands it to the backup model on the same
// key, which does the same through its own generateContent requests; and
// cancelling the service's runs (the quit) ends a local provider's call at
// once.

#include "Core/AI/Local/GemmaBackupProvider.h"
#include "Core/AI/LLMService.h"
#include "Core/AI/Local/LocalTestSupport.h"
#include "Core/AI/StandardTimelineProviderFactory.h"
#include "Core/Security/KeychainManager.h"
#include "Platform/SecretStore.h"
#include "helpers/BoundedWait.h"

#include <QElapsedTimer>
#include <QScopeGuard>

#include <atomic>
#include <chrono>
#include <future>

namespace {

// A batch of real captures, stored, with the storage and a logger writing
// into it.
struct StoredBatch {
    qint64 start = 0;
    RealCaptures real;
    qint64 batchId = 0;
    RecordedAnalytics analytics;
    LLMLogger logger;

    StoredBatch(qint64 start, int count)
        : start(start), real(start, count),
          logger(LLMLoggerEnvironment{[this](const LLMCallDBRecord& r) { storage().insertLLMCall(r); },
                                      &analytics.service, {}, {}})
    {
        QList<qint64> ids;
        for (const Screenshot& screenshot : real.screenshots)
            ids.append(screenshot.id);
        batchId = *storage().saveBatchWithScreenshots(start, start + qint64(count - 1) * 10, ids);
        analytics.settings.store.setBool(QStringLiteral("analyticsOptIn"), true);
    }

    StorageManager& storage() { return real.storage.storage(); }
    SettingsStore& settings() { return real.storage.settings; }

    // Runs the batch through a model service over `factory` and `keychain`
    // and waits for the outcome.
    BatchOutcome process(const std::shared_ptr<TimelineProviderFactory>& factory, KeychainManager& keychain)
    {
        LLMService service(
            LLMServiceEnvironment{&settings(), &keychain, {}, factory, &analytics.service, &storage(), nullptr});
        std::optional<BatchOutcome> outcome;
        service.processBatch(batchId, nullptr, [&outcome](const BatchOutcome& o) { outcome = o; });
        service.waitForRuns();
        storage().waitForMaintenance();
        // The logger hands its events to the main thread: they reach this
        // batch's analytics now, while it lives.
        QCoreApplication::sendPostedEvents();
        if (!outcome)
            qFatal("the batch ended without an outcome");
        return *outcome;
    }
};

// The one card of a processed batch; none with the reason otherwise.
std::pair<std::optional<ActivityCardData>, QString> onlyCard(const BatchOutcome& outcome)
{
    if (const auto* error = std::get_if<ProviderError>(&outcome))
        return {std::nullopt, error->localizedDescription};
    const auto& cards = std::get<ProcessedBatchResult>(outcome).cards;
    if (cards.size() != 1)
        return {std::nullopt, QStringLiteral("%1 cards").arg(cards.size())};
    return {cards.first(), QString()};
}

class FailingGemini : public TimelineProvider {
public:
    TranscriptionResult transcribeScreenshots(const QList<Screenshot>&, const QDateTime&, std::optional<qint64>) override
    {
        throw ProviderError(QStringLiteral("GeminiError"), 503, QStringLiteral("The model is overloaded."));
    }
    CardGenerationResult generateActivityCards(const QList<Observation>&, const ActivityGenerationContext&,
                                               std::optional<qint64>) override
    {
        throw ProviderError(QStringLiteral("GeminiError"), 503, QStringLiteral("The model is overloaded."));
    }
};

// The application's factory but for a Gemini provider that fails every call.
class FailingGeminiFactory : public StandardTimelineProviderFactory {
public:
    using StandardTimelineProviderFactory::StandardTimelineProviderFactory;
    std::shared_ptr<TimelineProvider> makeGemini(const QString&) override { return std::make_shared<FailingGemini>(); }
};

} // namespace

class LocalPipelineTest : public QObject {
    Q_OBJECT

private slots:
    void backupRoutingProducesTheBatchCardsWhenGeminiCannotStart()
    {
        const qint64 now = QDateTime::currentSecsSinceEpoch();
        StoredBatch batch(now - 3600 - now % 60, 60);
        const qint64 start = batch.start;
        LocalModelStandIn standIn;
        LLMProviderRoutingStore::save(LLMProviderRouting(2, LLMProviderID::gemini, LLMProviderID::local), batch.settings());
        batch.settings().setString(QStringLiteral("llmLocalBaseURL"), standIn.baseUrl());
        InMemorySecretStore secrets; // no Gemini key
        KeychainManager keychain(secrets);
        auto factory = std::make_shared<StandardTimelineProviderFactory>(&batch.settings(), &keychain);
        factory->setLocalEnvironmentHook([&](LocalProviderEnvironment& environment) {
            environment.logger = &batch.logger;
            environment.jpegData = batch.real.loader();
            environment.sleep = [](double) {};
        });
        const auto [card, why] = onlyCard(batch.process(factory, keychain));
        QVERIFY2(card, qPrintable(why));
        QCOMPARE(card->title, QStringLiteral("Edited report.txt in a text editor"));
        QCOMPARE(batch.storage().fetchObservations(start, start + 600).size(), 1);
        const QList<TimelineCard> cards = batch.storage().fetchTimelineCardsByTimeRange(
            QDateTime::fromSecsSinceEpoch(start), QDateTime::fromSecsSinceEpoch(start + 600));
        QCOMPARE(cards.size(), 1);
        QCOMPARE(cards.first().title, QStringLiteral("Edited report.txt in a text editor"));

        // Every request was the local server's and is logged under the batch.
        const QList<LLMCallDebugEntry> calls = batch.storage().fetchLLMCallsForBatches({batch.batchId}, 100);
        QCOMPARE(qsizetype(calls.size()), standIn.chatRequests().size());
        QVERIFY(calls.size() >= 17);
    }

    void geminiFailureHandsTheBatchToTheBackupModel()
    {
        const qint64 now = QDateTime::currentSecsSinceEpoch();
        StoredBatch batch(now - 3600 - now % 60, 60);
        LoopbackHttpServer server;
        GemmaScript script;
        server.setHandler([&script](const LoopbackRequest& request) { return script.answer(request); });
        qputenv("OMBRIX_GEMINI_API_BASE", server.baseUrl().toUtf8());
        LLMProviderRoutingStore::save(LLMProviderRouting(2, LLMProviderID::gemini), batch.settings());
        InMemorySecretStore secrets;
        KeychainManager keychain(secrets);
        const QString key = QStringLiteral("AIzaBACKUP-pipeline-key-771");
        QVERIFY(keychain.store(key, QStringLiteral("gemini")));
        auto factory = std::make_shared<FailingGeminiFactory>(&batch.settings(), &keychain);
        factory->setLocalEnvironmentHook([&](LocalProviderEnvironment& environment) {
            environment.logger = &batch.logger;
            environment.jpegData = batch.real.loader();
        });
        const auto [card, why] = onlyCard(batch.process(factory, keychain));
        QVERIFY2(card, qPrintable(why));
        QCOMPARE(card->title, QStringLiteral("Edited the report"));
        QCOMPARE(batch.storage().fetchObservations(batch.start, batch.start + 600).size(), 1);

        // The switch was reported once, and every request was the backup
        // model's, on its own path, with the key only in its header.
        const auto fallbacks = batch.analytics.sink->events();
        QCOMPARE(std::count_if(fallbacks.begin(), fallbacks.end(),
                               [](const auto& event) { return event.name == QLatin1String("llm_fallback_used"); }),
                 1);
        const QList<LoopbackRequest> requests = server.requests();
        QVERIFY(requests.size() >= 4);
        for (const LoopbackRequest& request : requests) {
            QCOMPARE(request.path, QStringLiteral("/v1beta/models/gemma-4-31b-it:generateContent"));
            QCOMPARE(request.header("x-goog-api-key"), key.toUtf8());
            QVERIFY(request.query.isEmpty());
        }
        const QList<LLMCallDebugEntry> calls = batch.storage().fetchLLMCallsForBatches({batch.batchId}, 100);
        QCOMPARE(qsizetype(calls.size()), requests.size());
    }

    // The application's factory hands the model service's token to the local
    // provider it builds: once the service's runs are cancelled, a call
    // whose server answers 503 (which the provider retries after a wait) or
    // never answers ends within 0.5 s with the cancellation, without another
    // request.
    void cancellingTheRunsEndsALocalCallAtOnce_data()
    {
        QTest::addColumn<bool>("answers");
        QTest::newRow("server answers 503") << true;
        QTest::newRow("server never answers") << false;
    }
    void cancellingTheRunsEndsALocalCallAtOnce()
    {
        QFETCH(bool, answers);
        LoopbackHttpServer server;
        server.setHandler([answers](const LoopbackRequest&) {
            LoopbackResponse response = LoopbackResponse::json(503, R"({"error":"the model is loading"})");
            response.hang = !answers;
            return response;
        });
        TempSettings settings;
        InMemorySecretStore secrets;
        KeychainManager keychain(secrets);
        RecordedAnalytics analytics;
        std::atomic<int> callsLogged{0};
        LLMLogger logger(
            LLMLoggerEnvironment{[&callsLogged](const LLMCallDBRecord&) { ++callsLogged; }, nullptr, {}, {}});
        HttpClient http;
        auto factory = std::make_shared<StandardTimelineProviderFactory>(&settings.store, &keychain);
        factory->setLocalEnvironmentHook([&](LocalProviderEnvironment& environment) {
            environment.logger = &logger;
            environment.analytics = &analytics.service;
            environment.http = &http;
            // Ends the call on its own when the cancel does not reach it.
            environment.requestTimeoutSeconds = 3;
        });
        LLMService service(LLMServiceEnvironment{&settings.store, &keychain, {}, factory, &analytics.service});
        const auto provider = std::dynamic_pointer_cast<OllamaProvider>(service.makeOllamaProvider(server.baseUrl()));
        QVERIFY(provider);

        std::future<std::optional<ProviderError>> call = std::async(std::launch::async, [provider] {
            try {
                provider->generateText(QStringLiteral("Say hello"), 50);
            } catch (const ProviderError& error) {
                return std::optional<ProviderError>(error);
            }
            return std::optional<ProviderError>();
        });
        // However the test ends, the call ends, and what it handed the main
        // thread is delivered, before what they use goes.
        auto ending = qScopeGuard([&] {
            if (call.valid())
                call.wait();
            QCoreApplication::sendPostedEvents();
        });
        BOUNDED_TRY_COMPARE(server.requests().size(), qsizetype(1), 10000);
        if (answers) // the 503 has come back: the provider waits to retry
            BOUNDED_TRY_VERIFY(callsLogged > 0, 10000);

        QElapsedTimer sinceCancel;
        sinceCancel.start();
        service.cancelRuns();
        // Ended by the cancel, not by its own time-out (3 s) nor by a retry:
        // on a quiet machine within some milliseconds; the bound leaves room
        // for a busy one, and what ended it is checked below.
        QVERIFY2(call.wait_for(std::chrono::milliseconds(2000)) == std::future_status::ready,
                 "the call goes on after the cancel");
        const std::optional<ProviderError> failure = call.get();
        qInfo("the call ended %lld ms after the cancel", sinceCancel.elapsed());
        QVERIFY(failure);
        QCOMPARE(failure->domain, QStringLiteral("CancellationError"));
        QCOMPARE(server.requests().size(), qsizetype(1));
    }
};

QTEST_MAIN(LocalPipelineTest)
#include "tst_local_pipeline.moc"
