// The model service with the application's own provider factory: a routing
// whose primary (Gemini) cannot start for want of a key hands the batch to
// its backup, the local provider on a loopback server, which turns the
// batch's real captures into stored observations and cards.

#include "Core/AI/LLMService.h"
#include "Core/AI/LocalTestSupport.h"
#include "Core/AI/StandardTimelineProviderFactory.h"
#include "Core/Security/KeychainManager.h"
#include "Platform/SecretStore.h"

class LocalPipelineTest : public QObject {
    Q_OBJECT

private slots:
    void backupRoutingProducesTheBatchCardsWhenGeminiCannotStart()
    {
        const qint64 now = QDateTime::currentSecsSinceEpoch();
        const qint64 start = now - 3600 - now % 60;
        RealCaptures real(start, 60);
        StorageManager& storage = real.storage.storage();
        QList<qint64> ids;
        for (const Screenshot& screenshot : real.screenshots)
            ids.append(screenshot.id);
        const qint64 batchId = *storage.saveBatchWithScreenshots(start, start + 590, ids);

        LocalModelStandIn standIn;
        SettingsStore& settings = real.storage.settings;
        LLMProviderRoutingStore::save(LLMProviderRouting(2, LLMProviderID::gemini, LLMProviderID::local), settings);
        settings.setString(QStringLiteral("llmLocalBaseURL"), standIn.baseUrl());
        InMemorySecretStore secrets; // no Gemini key
        KeychainManager keychain(secrets);
        RecordedAnalytics analytics;
        LLMLogger logger{LLMLoggerEnvironment{[&storage](const LLMCallDBRecord& r) { storage.insertLLMCall(r); },
                                              &analytics.service, {}, {}}};
        auto factory = std::make_shared<StandardTimelineProviderFactory>(&settings, &keychain);
        factory->setLocalEnvironmentHook([&](LocalProviderEnvironment& environment) {
            environment.logger = &logger;
            environment.jpegData = real.loader();
            environment.sleep = [](double) {};
        });
        LLMService service(LLMServiceEnvironment{&settings, &keychain, {}, factory, &analytics.service, &storage, nullptr});

        std::optional<BatchOutcome> outcome;
        service.processBatch(batchId, nullptr, [&outcome](const BatchOutcome& o) { outcome = o; });
        service.waitForRuns();
        storage.waitForMaintenance();

        QVERIFY(outcome);
        const auto* result = std::get_if<ProcessedBatchResult>(&*outcome);
        QVERIFY2(result, std::holds_alternative<ProviderError>(*outcome)
                             ? qPrintable(std::get<ProviderError>(*outcome).localizedDescription)
                             : "no result");
        QCOMPARE(result->cards.size(), 1);
        QCOMPARE(result->cards.first().title, QStringLiteral("Edited report.txt in a text editor"));
        QCOMPARE(storage.fetchObservations(start, start + 600).size(), 1);
        const QList<TimelineCard> cards =
            storage.fetchTimelineCardsByTimeRange(QDateTime::fromSecsSinceEpoch(start), QDateTime::fromSecsSinceEpoch(start + 600));
        QCOMPARE(cards.size(), 1);
        QCOMPARE(cards.first().title, QStringLiteral("Edited report.txt in a text editor"));

        // Every request was the local server's and is logged under the batch.
        const QList<LLMCallDebugEntry> calls = storage.fetchLLMCallsForBatches({batchId}, 100);
        QCOMPARE(qsizetype(calls.size()), standIn.chatRequests().size());
        QVERIFY(calls.size() >= 17);
    }
};

QTEST_MAIN(LocalPipelineTest)
#include "tst_local_pipeline.moc"
