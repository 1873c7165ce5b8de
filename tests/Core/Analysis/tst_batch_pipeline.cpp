#include "AnalysisTestSupport.h"

#include "Utilities/SecretScrubber.h"
#include "Platform/Logging.h"
#include "Utilities/TextCounting.h"

#include <QLoggingCategory>

namespace {

// Runs one batch through the model service alone and returns how it ended.
BatchOutcome run(PipelineFixture& f, qint64 batchId)
{
    std::optional<BatchOutcome> outcome;
    f.service->processBatch(batchId, nullptr, [&outcome](const BatchOutcome& o) { outcome = o; });
    f.service->waitForRuns();
    f.storage.waitForMaintenance();
    return *outcome;
}

} // namespace

class BatchPipelineTests : public QObject {
    Q_OBJECT

private slots:
    void successReplacesTheWindowInOneWriteAndLogsEveryCall()
    {
        PipelineFixture f;
        const qint64 start = localTs(11, 0);
        const qint64 end = start + 900;
        f.storeCard(start - 3000, start - 2820, QStringLiteral("Before the window"));
        f.storeCard(start - 1200, start - 600, QStringLiteral("Earlier work"));
        f.storeCard(start - 500, start - 400, QStringLiteral("Processing failed"), QStringLiteral("System"));
        const qint64 batchId = f.addBatch(start, end);

        const BatchOutcome outcome = run(f, batchId);
        const auto* result = std::get_if<ProcessedBatchResult>(&outcome);
        QVERIFY(result);
        QCOMPARE(result->cards.size(), 1);
        QCOMPARE(result->cardIds.size(), 1);
        QCOMPARE(f.status(batchId), QStringLiteral("analyzed"));

        // The provider saw the window's cards without the System one, and the
        // observations stored for the batch.
        QCOMPARE(f.script.contexts.size(), 1);
        const ActivityGenerationContext& context = f.script.contexts[0];
        QCOMPARE(context.existingCards.size(), 1);
        QCOMPARE(context.existingCards[0].title, QStringLiteral("Earlier work"));
        QCOMPARE(context.currentTime.toSecsSinceEpoch(), end);
        QCOMPARE(context.batchObservations.size(), 1);
        QCOMPARE(f.storage.fetchObservations(start, end).size(), 1);

        // [end - 2700, end] was replaced: the earlier card went, the other
        // batch's System card and the card before the window stayed.
        QStringList titles;
        for (const TimelineCard& card : f.cards(start - 3600, end))
            titles.append(card.title);
        QCOMPARE(titles, (QStringList{"Before the window", "Processing failed", "Editing main.cpp"}));

        const QList<LLMCallDebugEntry> calls = f.storage.fetchLLMCallsForBatches({batchId}, 10);
        QCOMPARE(calls.size(), 2);
        const auto completed = f.analytics.sink->events().last();
        QCOMPARE(completed.name, QStringLiteral("analysis_batch_completed"));
        QCOMPARE(completed.properties.value(QStringLiteral("used_provider_backup")).toBool(), false);
    }

    void noObservationsLeavesTheCardsAndEndsAnalyzed()
    {
        PipelineFixture f;
        f.script.noObservations = true;
        const qint64 start = localTs(11, 0);
        f.storeCard(start - 600, start + 300, QStringLiteral("Kept"));
        const qint64 batchId = f.addBatch(start, start + 600);
        const BatchOutcome outcome = run(f, batchId);
        QVERIFY(std::get<ProcessedBatchResult>(outcome).cards.isEmpty());
        QCOMPARE(f.status(batchId), QStringLiteral("analyzed"));
        QCOMPARE(f.cards(start, start + 600).size(), 1);
        QVERIFY(f.script.contexts.isEmpty());
        QVERIFY(f.analytics.sink->names().contains(QStringLiteral("transcription_returned_empty")));
    }

    void unknownBatchAndUnreadableBatchListEndAtOnce()
    {
        PipelineFixture f;
        // No batch stored at all: the list read gave nothing, worth a retry.
        BatchOutcome outcome = run(f, 1);
        QCOMPARE(std::get<ProviderError>(outcome).code, 7);
        QVERIFY(TimelineFailureClassifier::classify(std::get<ProviderError>(outcome)).kind == TimelineFailureKind::transient);

        f.addBatch(localTs(11, 0), localTs(11, 10));
        outcome = run(f, 999);
        QCOMPARE(std::get<ProviderError>(outcome), ProviderError(QStringLiteral("LLMService"), 2));
        QCOMPARE(std::get<ProviderError>(outcome).localizedDescription, QStringLiteral("Batch not found"));
        QVERIFY(!f.analytics.sink->names().contains(QStringLiteral("analysis_batch_started")));
    }

    void noCapturesFailsWithCodeThreeAndAnErrorCard()
    {
        PipelineFixture f;
        const qint64 start = localTs(11, 0);
        const qint64 batchId = f.addBatch(start, start + 600);
        f.storage.markScreenshotsDeleted(QStringLiteral("/captures/none.mp4"));
        const BatchOutcome outcome = run(f, batchId);
        QCOMPARE(std::get<ProviderError>(outcome), ProviderError(QStringLiteral("LLMService"), 3));
        QCOMPARE(f.status(batchId), QStringLiteral("failed"));
        QCOMPARE(f.cards(start, start + 600).size(), 1);
    }

    void transcriptionsRunAtMostTwoAtATime()
    {
        PipelineFixture f;
        f.script.transcribeMillis = 60;
        QList<qint64> batches;
        for (int i = 0; i < 5; ++i)
            batches.append(f.addBatch(localTs(9, 0) + i * 1000, localTs(9, 0) + i * 1000 + 600));
        std::atomic<int> completed{0};
        for (qint64 id : batches)
            f.service->processBatch(id, nullptr, [&completed](const BatchOutcome&) { ++completed; });
        f.service->waitForRuns();
        QCOMPARE(completed.load(), 5);
        QCOMPARE(f.script.transcriptions.load(), 5);
        QCOMPARE(f.script.maxInFlight.load(), LLMService::maxConcurrentTranscriptions);
    }

    void startingOnTheBackupMarksTheCardsBackupGenerated()
    {
        PipelineFixture f;
        // Gemini has no key, so the run starts on the local backup.
        LLMProviderRoutingStore::save(LLMProviderRouting(2, LLMProviderID::gemini, LLMProviderID::local),
                                      f.storageFixture.settings);
        const qint64 start = localTs(11, 0);
        const qint64 batchId = f.addBatch(start, start + 600);
        QVERIFY(std::holds_alternative<ProcessedBatchResult>(run(f, batchId)));
        const auto names = f.analytics.sink->names();
        QVERIFY(names.indexOf(QStringLiteral("llm_timeline_fallback_attempted")) < names.indexOf(QStringLiteral("llm_timeline_fallback_succeeded")));
        QCOMPARE(f.cards(start, start + 600)[0].isBackupGenerated, std::optional(true));
        QCOMPARE(f.analytics.sink->events().last().properties.value(QStringLiteral("used_provider_backup")).toBool(), true);
    }

    // Terminal escapes, control characters and bidi overrides never reach the
    // database, and no field is longer than its limit.
    void modelTextIsCleanedAndCappedBeforeItIsStored()
    {
        PipelineFixture f;
        const QChar nul(0), rlo(0x202E), bell(0x07), esc(0x1B);
        f.script.observationText = QStringLiteral("Typing") + esc + QStringLiteral("[31m in red") + esc
            + QStringLiteral("[0m") + nul + QStringLiteral(" here") + rlo;
        f.script.cards = [=](const QList<Observation>&, const ActivityGenerationContext& context) {
            const Observation& own = context.batchObservations.first();
            ActivityCardData c = card(own.startTs, own.endTs, QStringLiteral("Invoice") + rlo + QStringLiteral("fdp.exe") + bell);
            c.category = QStringLiteral("Work") + esc + QStringLiteral("]0;pwned") + bell;
            c.summary = QString(3000, QLatin1Char('s'));
            c.detailedSummary = QStringLiteral("line one\r\nline\ttwo");
            // Two million characters of one emoji with a skin tone: each pair is one grapheme.
            c.title += QString::fromUtf8("\xF0\x9F\x91\x8D\xF0\x9F\x8F\xBD").repeated(1'000'000);
            return QList<ActivityCardData>{c};
        };
        const qint64 start = localTs(11, 0);
        const qint64 batchId = f.addBatch(start, start + 600);
        QVERIFY(std::holds_alternative<ProcessedBatchResult>(run(f, batchId)));

        const QList<TimelineCard> cards = f.cards(start, start + 600);
        QCOMPARE(cards.size(), 1);
        QVERIFY(cards[0].title.startsWith(QStringLiteral("Invoicefdp.exe")));
        QCOMPARE(graphemeCount(cards[0].title), 200);
        QVERIFY(cards[0].title.endsWith(QString::fromUtf8("\xF0\x9F\x91\x8D\xF0\x9F\x8F\xBD…")));
        QCOMPARE(cards[0].category, QStringLiteral("Work"));
        QCOMPARE(graphemeCount(cards[0].summary), 2000);
        QCOMPARE(cards[0].detailedSummary, QStringLiteral("line one\nline\ttwo"));
        const QList<Observation> observations = f.storage.fetchObservations(start, start + 600);
        QCOMPARE(observations.size(), 1);
        QCOMPARE(observations[0].observation, QStringLiteral("Typing in red here"));
    }

    // A provider's error that quotes its key (as an echoing server makes it):
    // the reason, the error card, the console and the caller see it masked.
    void registeredSecretsNeverReachTheFailureRecords()
    {
        const QString secret = QStringLiteral("unshaped0secret0value42");
        SecretScrubber::registerSecret(secret);
        PipelineFixture f;
        f.script.transcribeFailure =
            ProviderError(QStringLiteral("GeminiError"), 500, QStringLiteral("Internal error for key ") + secret);
        const qint64 start = localTs(11, 0);
        const qint64 batchId = f.addBatch(start, start + 600);
        LogCapture console;
        std::optional<ProviderError> received;
        f.manager->queueLLMRequest(batchId, nullptr, [&received](const std::optional<ProviderError>& e) { received = e; });
        f.settle();

        const QString masked = QStringLiteral("Internal error for key <redacted>");
        QVERIFY(received);
        QCOMPARE(received->localizedDescription, masked);
        QCOMPARE(f.status(batchId), QStringLiteral("failed"));
        QCOMPARE(f.reason(batchId), std::optional(masked));
        const QList<TimelineCard> cards = f.cards(start, start + 600);
        QCOMPARE(cards.size(), 1);
        QVERIFY(cards[0].detailedSummary.contains(masked));
        for (const LLMCallDebugEntry& call : f.storage.fetchRecentLLMCallsForDebug(10))
            QVERIFY(!call.errorMessage.value_or(QString()).contains(secret));
        QVERIFY(console.lines().join(QLatin1Char('\n')).contains(masked));
        for (const QString& line : console.lines())
            QVERIFY2(!line.contains(secret), qPrintable(line));
    }

    void screenContentIsPrintedOnlyWhenVerbose()
    {
        for (const bool verbose : {false, true}) {
            QLoggingCategory::setFilterRules(verbose ? QStringLiteral("ombrix.analysis.content.debug=true") : QString());
            PipelineFixture f;
            const qint64 batchId = f.addBatch(localTs(11, 0), localTs(11, 10));
            LogCapture console;
            run(f, batchId);
            const bool printed = console.lines().join(QLatin1Char('\n')).contains(QStringLiteral("SECRET-SCREEN-TEXT"));
            QCOMPARE(printed, verbose);
            QVERIFY(console.contains(QStringLiteral("[DEBUG] LLMService fetched 1 observations")));
        }
        QLoggingCategory::setFilterRules(QString());
    }

    void claudeCardsReplaceTheSpanTheyCover_data()
    {
        QTest::addColumn<int>("provider");
        QTest::addColumn<QString>("first");
        QTest::addColumn<QString>("last");
        QTest::addColumn<QString>("from");
        QTest::addColumn<QString>("to");
        const int claude = int(LLMProviderID::claude);
        QTest::newRow("claude, inside") << claude << "10:20 AM" << "10:25 AM" << "10:20" << "10:30";
        QTest::newRow("claude, past the end") << claude << "10:20 AM" << "10:40 AM" << "10:20" << "10:40";
        QTest::newRow("claude, unreadable") << claude << "soon" << "later" << "10:15" << "10:30";
        QTest::newRow("other provider") << int(LLMProviderID::local) << "10:20 AM" << "10:40 AM" << "09:45" << "10:30";
    }

    void claudeCardsReplaceTheSpanTheyCover()
    {
        QFETCH(int, provider);
        QFETCH(QString, first);
        QFETCH(QString, last);
        QFETCH(QString, from);
        QFETCH(QString, to);
        ActivityCardData c;
        c.startTime = first;
        c.endTime = last;
        const QDateTime batchStart(QDate(2025, 3, 12), QTime(10, 15));
        const QDateTime batchEnd(QDate(2025, 3, 12), QTime(10, 30));
        const auto id = LLMProviderID(provider);
        const QDateTime windowStart = batchEnd.addSecs(-2700);
        QCOMPARE(LLMService::cardReplacementStartTime(id, {c}, batchStart, windowStart).toString(QStringLiteral("HH:mm")), from);
        QCOMPARE(LLMService::cardReplacementEndTime(id, {c}, batchEnd).toString(QStringLiteral("HH:mm")), to);
    }

    // The quit cancels the runs while a provider's call is under way (with a
    // backup configured): the call ends through the service's token and the
    // run takes no further step. The batch stays "processing" for the next
    // start; no error card, no notice, no backup try; the gate is free.
    void aRunCutOffByTheQuitTakesNoFurtherStep_data()
    {
        QTest::addColumn<int>("hold");
        QTest::newRow("during transcription") << int(ProviderScript::Hold::transcription);
        QTest::newRow("during card generation") << int(ProviderScript::Hold::cardGeneration);
    }

    void aRunCutOffByTheQuitTakesNoFurtherStep()
    {
        QFETCH(int, hold);
        PipelineFixture f;
        LLMProviderRoutingStore::save(LLMProviderRouting(2, LLMProviderID::local, LLMProviderID::claude),
                                      f.storageFixture.settings);
        f.script.holdUntilCancelled = ProviderScript::Hold(hold);
        const qint64 start = localTs(11, 0);
        const qint64 batchId = f.addBatch(start, start + 600);
        std::optional<BatchOutcome> outcome;
        f.service->processBatch(batchId, nullptr, [&outcome](const BatchOutcome& o) { outcome = o; });
        QTRY_VERIFY_WITH_TIMEOUT(f.script.holding.load(), 10000);

        f.service->cancelRuns();
        QVERIFY(f.service->waitForRuns(QDeadlineTimer(10000)));
        f.storage.waitForMaintenance();
        QVERIFY(outcome && std::holds_alternative<BatchCancelled>(*outcome));
        QCOMPARE(f.status(batchId), QStringLiteral("processing"));
        QVERIFY(f.cards(start - 3600, start + 600).isEmpty());
        QCOMPARE(f.script.transcriptions.load(), 1);
        QCOMPARE(f.script.cardGenerations.load(), hold == int(ProviderScript::Hold::cardGeneration) ? 1 : 0);
        const QStringList events = f.analytics.sink->names();
        QVERIFY2(!events.contains(QStringLiteral("analysis_batch_failed")), qPrintable(events.join(u' ')));
        QVERIFY(!events.contains(QStringLiteral("llm_timeline_fallback_attempted")));
        QVERIFY(!f.storageFixture.settings.contains(LLMService::failureToastSettingsKey()));
        QVERIFY(!LLMService::timelineCardGenerationGate().isHeld());

        // A run started once the runs are cancelled ends at once, untouched.
        const qint64 later = f.addBatch(start + 1200, start + 1800);
        outcome.reset();
        f.service->processBatch(later, nullptr, [&outcome](const BatchOutcome& o) { outcome = o; });
        QVERIFY(f.service->waitForRuns(QDeadlineTimer(10000)));
        QVERIFY(outcome && std::holds_alternative<BatchCancelled>(*outcome));
        QCOMPARE(f.status(later), QStringLiteral("pending"));
        QCOMPARE(f.script.transcriptions.load(), 1);
    }

    // The quit stops the analysis job: a batch it handed on and the day run
    // waiting for it end at once, the batch left "processing" (not failed)
    // for the next start's recovery, and no pass starts after it.
    void theQuitEndsTheJobsRunsAndLeavesTheBatchForTheNextStart()
    {
        PipelineFixture f;
        f.script.holdUntilCancelled = ProviderScript::Hold::transcription;
        f.useCaptureFileOnDisk();
        const qint64 start = localTs(11, 0);
        const qint64 batchId = f.addBatch(start, start + 600);
        std::optional<std::optional<ProviderError>> dayEnded;
        f.manager->reprocessDay(QStringLiteral("2025-03-12"), nullptr,
                                [&dayEnded](const std::optional<ProviderError>& error) { dayEnded = error; });
        QTRY_VERIFY_WITH_TIMEOUT(f.script.holding.load(), 10000);

        f.manager->stopForQuit();
        f.service->cancelRuns();
        const QDeadlineTimer deadline(10000);
        QVERIFY(f.manager->waitForQuit(deadline));
        QVERIFY(f.service->waitForRuns(deadline));
        f.storage.waitForMaintenance();
        QTRY_VERIFY_WITH_TIMEOUT(dayEnded.has_value(), 5000); // handed to the main thread
        QVERIFY(dayEnded->has_value());
        QCOMPARE(**dayEnded, AnalysisManager::interruptedError());
        QCOMPARE(f.status(batchId), QStringLiteral("processing"));
        QVERIFY(f.cards(start, start + 600).isEmpty());

        // Nothing new starts: fifteen minutes of captures not in a batch yet
        // stay so.
        f.addCaptures(start - 3000, start - 2100);
        f.manager->triggerAnalysisNow();
        QVERIFY(f.manager->waitForQuit(QDeadlineTimer(10000)));
        QCOMPARE(f.storage.allBatches().size(), 1);
    }
};

QTEST_GUILESS_MAIN(BatchPipelineTests)
#include "tst_batch_pipeline.moc"
