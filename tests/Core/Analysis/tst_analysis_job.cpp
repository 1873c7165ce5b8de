#include "AnalysisTestSupport.h"

#include "System/AppNotifications.h"
#include "Core/Recording/TimelapseStorageManager.h"
#include "Platform/Logging.h"
#include "helpers/FramePattern.h"

#include <QFileInfo>
#include <QLoggingCategory>
#include <QSignalSpy>

namespace {

Screenshot at(qint64 id, qint64 capturedAt)
{
    Screenshot s;
    s.id = id;
    s.capturedAt = capturedAt;
    return s;
}

QString spans(const QList<AnalysisManager::ScreenshotBatch>& batches)
{
    QStringList out;
    for (const auto& batch : batches)
        out.append(QStringLiteral("%1-%2").arg(batch.start).arg(batch.end));
    return out.join(QLatin1Char(','));
}

const ProviderError refused(QStringLiteral("NSURLErrorDomain"), -1004,
                            QStringLiteral("Could not connect to the server: Connection refused"));

} // namespace

class AnalysisJobTests : public QObject {
    Q_OBJECT

private slots:
    void batchesCloseOnGapSpanAndAnEndedRecording_data()
    {
        QTest::addColumn<QList<qint64>>("times");
        QTest::addColumn<qint64>("now");
        QTest::addColumn<QString>("expected");
        QList<qint64> to600;
        for (qint64 t = 0; t <= 600; t += 10)
            to600.append(t);
        QList<qint64> to1000;
        for (qint64 t = 0; t <= 1000; t += 10)
            to1000.append(t);
        QList<qint64> to900;
        for (qint64 t = 0; t <= 900; t += 10)
            to900.append(t);
        QTest::newRow("gap 121 closes, fresh tail waits") << (to600 + QList<qint64>{721}) << qint64(725) << "0-600";
        QTest::newRow("tail exactly 120 s old still waits") << (to600 + QList<qint64>{721}) << qint64(841) << "0-600";
        QTest::newRow("tail older than the gap closes") << (to600 + QList<qint64>{721}) << qint64(842) << "0-600,721-721";
        QTest::newRow("span 910 opens a new bucket") << to1000 << qint64(1001) << "0-900";
        QTest::newRow("newest run of exactly 900 s is saved") << to900 << qint64(901) << "0-900";
        QTest::newRow("gap of exactly 120 stays") << QList<qint64>{0, 120, 240} << qint64(241) << "";
        QTest::newRow("nothing") << QList<qint64>{} << qint64(0) << "";
    }

    void batchesCloseOnGapSpanAndAnEndedRecording()
    {
        QFETCH(QList<qint64>, times);
        QFETCH(qint64, now);
        QFETCH(QString, expected);
        QList<Screenshot> shots;
        for (qint64 t : times)
            shots.append(at(shots.size() + 1, t));
        std::reverse(shots.begin(), shots.end()); // the job sorts
        QCOMPARE(spans(AnalysisManager::createScreenshotBatches(shots, BatchingConfig{}, now)), expected);
    }

    void equalCaptureTimesKeepStorageOrder()
    {
        const auto batches = AnalysisManager::createScreenshotBatches({at(5, 100), at(3, 100), at(4, 99)}, BatchingConfig{}, 1000);
        QCOMPARE(batches.size(), 1);
        QCOMPARE(batches[0].screenshots[0].id, 4);
        QCOMPARE(batches[0].screenshots[1].id, 5);
        QCOMPARE(batches[0].screenshots[2].id, 3);
    }

    void passStoresClosedBatchesAndLeavesTheOpenTail()
    {
        PipelineFixture f;
        const qint64 t0 = localTs(10, 0);
        f.addCaptures(t0, t0 + 600);
        f.addCaptures(t0 + 721, t0 + 721);
        f.addCaptures(t0 - 86'401 - 3600, t0 - 86'401 - 3600); // too old to be read again
        f.clock.set(double(t0 + 725));
        f.manager->triggerAnalysisNow();
        f.settle();

        QList<BatchListEntry> batches = f.storage.allBatches();
        QCOMPARE(batches.size(), 1);
        QCOMPARE(batches[0].start, t0);
        QCOMPARE(batches[0].end, t0 + 600);
        QCOMPARE(f.storage.screenshotsForBatch(batches[0].id).size(), 61);
        QCOMPARE(f.status(batches[0].id), QStringLiteral("completed"));
        QCOMPARE(f.storage.fetchUnprocessedScreenshots(t0).size(), 1);

        // Once the recording has clearly ended, the tail is closed too.
        f.clock.set(double(t0 + 721 + 121));
        f.manager->triggerAnalysisNow();
        f.settle();
        batches = f.storage.allBatches();
        QCOMPARE(batches.size(), 2);
        QCOMPARE(batches[0].start, t0 + 721);
        QCOMPARE(f.status(batches[0].id), QStringLiteral("skipped_short"));
        QVERIFY(f.storage.fetchUnprocessedScreenshots(t0).isEmpty());
        QVERIFY(!f.manager->isProcessing());
    }

    void timerRunsAPassAtOnceAndStops()
    {
        PipelineFixture f;
        const qint64 t0 = localTs(10, 0);
        f.addCaptures(t0, t0 + 900);
        f.clock.set(double(t0 + 901));
        f.manager->startAnalysisJob();
        QTRY_COMPARE(f.storage.allBatches().size(), 1);
        f.manager->stopAnalysisJob();
        f.settle();
    }

    void shortBatchesAreSkippedAndEmptyOnesFail_data()
    {
        QTest::addColumn<qint64>("duration");
        QTest::addColumn<QString>("status");
        QTest::newRow("299 s") << qint64(299) << "skipped_short";
        QTest::newRow("300 s") << qint64(300) << "completed";
    }

    void shortBatchesAreSkippedAndEmptyOnesFail()
    {
        QFETCH(qint64, duration);
        QFETCH(QString, status);
        PipelineFixture f;
        const qint64 start = localTs(10, 0);
        const qint64 batchId = *f.storage.saveBatchWithScreenshots(
            start, start + duration, {*f.storage.saveScreenshot(QStringLiteral("/x.mp4"), 0, QDateTime::fromSecsSinceEpoch(start), {}),
                                      *f.storage.saveScreenshot(QStringLiteral("/x.mp4"), 1,
                                                                QDateTime::fromSecsSinceEpoch(start + duration), {})});
        bool done = false;
        f.manager->queueLLMRequest(batchId, nullptr, [&done](const std::optional<ProviderError>& error) { done = !error; });
        f.settle();
        QVERIFY(done);
        QCOMPARE(f.status(batchId), status);

        f.storage.markScreenshotsDeleted(QStringLiteral("/x.mp4"));
        f.manager->queueLLMRequest(batchId, nullptr, nullptr);
        f.settle();
        QCOMPARE(f.status(batchId), QStringLiteral("failed_empty"));
    }

    void idleBatchBecomesAnIdleCardAndTheNextOneMergesIntoIt_data()
    {
        QTest::addColumn<qint64>("gap");
        QTest::addColumn<bool>("merged");
        QTest::newRow("299 s later") << qint64(299) << true;
        QTest::newRow("300 s later") << qint64(300) << false;
    }

    void idleBatchBecomesAnIdleCardAndTheNextOneMergesIntoIt()
    {
        QFETCH(qint64, gap);
        QFETCH(bool, merged);
        PipelineFixture f;
        const qint64 start = localTs(10, 0);
        const qint64 first = f.addBatch(start, start + 900, 600);
        f.manager->queueLLMRequest(first, nullptr, nullptr);
        f.settle();
        QCOMPARE(f.status(first), QStringLiteral("analyzed"));
        QCOMPARE(f.reason(first), std::optional(QStringLiteral("idle_shortcut_applied")));
        QCOMPARE(f.script.transcriptions.load(), 0);
        QList<TimelineCard> cards = f.cards(start, start + 3600);
        QCOMPARE(cards.size(), 1);
        QCOMPARE(cards[0].title, QStringLiteral("Idle"));

        const qint64 secondStart = start + 900 + gap;
        const qint64 second = f.addBatch(secondStart, secondStart + 900, 600);
        f.manager->queueLLMRequest(second, nullptr, nullptr);
        f.settle();
        cards = f.cards(start, start + 3600);
        QCOMPARE(cards.size(), merged ? 1 : 2);
        QCOMPARE(cards.first().startTimestamp, QStringLiteral("10:00 AM"));
        QCOMPARE(cards.last().endTimestamp, formatClockTime(QDateTime::fromSecsSinceEpoch(secondStart + 900)));
        const auto events = f.analytics.sink->events();
        const auto applied = std::find_if(events.crbegin(), events.crend(), [](const auto& e) {
            return e.name == QLatin1String("analysis_batch_idle_shortcut_applied");
        });
        QVERIFY(applied != events.crend());
        QCOMPARE(applied->properties.value(QStringLiteral("card_action")).toString(),
                 merged ? QStringLiteral("merged_with_previous") : QStringLiteral("created_new"));
        QCOMPARE(applied->properties.contains(QStringLiteral("merge_gap_seconds")), merged);
        if (merged)
            QCOMPARE(applied->properties.value(QStringLiteral("merge_gap_seconds")).toLongLong(), gap);
    }

    void idleCardKeepsAnotherBatchsWorkCard()
    {
        PipelineFixture f;
        const qint64 start = localTs(10, 0);
        f.storeCard(start + 600, start + 1200, QStringLiteral("Meeting")); // overlaps the idle batch's end
        const qint64 idle = f.addBatch(start, start + 900, 600);
        f.manager->queueLLMRequest(idle, nullptr, nullptr);
        f.settle();
        const QList<TimelineCard> cards = f.cards(start, start + 3600);
        QCOMPARE(cards.size(), 2);
        QCOMPARE(cards[0].title, QStringLiteral("Idle"));
        QCOMPARE(cards[0].endTimestamp, QStringLiteral("10:10 AM"));
        QCOMPARE(cards[1].title, QStringLiteral("Meeting"));
    }

    void failedBatchGetsOneErrorCardAndOneNoticePerDay()
    {
        PipelineFixture f;
        QSignalSpy notices(&AppNotifications::shared(), &AppNotifications::showTimelineFailureToast);
        f.script.transcribeFailure = refused;
        const qint64 start = localTs(10, 0);
        const qint64 batchId = f.addBatch(start, start + 600);
        std::optional<ProviderError> received;
        f.manager->queueLLMRequest(batchId, nullptr, [&received](const std::optional<ProviderError>& e) { received = e; });
        f.settle();
        QCOMPARE(received, std::optional(refused));
        QCOMPARE(f.status(batchId), QStringLiteral("failed"));
        QCOMPARE(f.reason(batchId), std::optional(refused.localizedDescription));
        QList<TimelineCard> cards = f.cards(start, start + 600);
        QCOMPARE(cards.size(), 1);
        QCOMPARE(cards[0].title, QStringLiteral("Processing failed"));
        QCOMPARE(cards[0].batchId, std::optional(batchId));
        QTRY_COMPARE(notices.size(), 1);
        QCOMPARE(notices[0][0].toMap().value(QStringLiteral("failure_kind")).toString(), QStringLiteral("transient"));
        QVERIFY(f.analytics.sink->names().contains(QStringLiteral("analysis_batch_failed")));
        // Without a backup provider its properties still go along, as nulls.
        for (const auto& event : f.analytics.sink->events()) {
            if (event.name != QLatin1String("analysis_batch_failed"))
                continue;
            for (const char* key : {"backup_provider", "backup_provider_label", "backup_provider_id"}) {
                QVERIFY2(event.properties.contains(QLatin1String(key)), key);
                QVERIFY2(event.properties.value(QLatin1String(key)).isNull(), key);
            }
        }

        // The retry fails the same way: still one error card, no second notice that day.
        bool finished = false;
        f.manager->reprocessBatch(batchId, nullptr, [&finished](const std::optional<ProviderError>&) { finished = true; });
        QTRY_VERIFY(finished);
        f.settle();
        cards = f.cards(start, start + 600);
        QCOMPARE(cards.size(), 1);
        QCOMPARE(cards[0].title, QStringLiteral("Processing failed"));
        QTest::qWait(20);
        QCOMPARE(notices.size(), 1);

        // Card generation failing goes the same way, with its own step in the notice.
        f.script.transcribeFailure.reset();
        f.script.cardFailure = ProviderError(QStringLiteral("X"), 1, QStringLiteral("no models loaded"));
        f.manager->reprocessBatch(batchId, nullptr, nullptr);
        f.settle();
        QTRY_COMPARE(notices.size(), 2);
        QCOMPARE(notices[1][0].toMap().value(QStringLiteral("operation")).toString(), QStringLiteral("generate_cards"));
        QCOMPARE(f.cards(start, start + 600).size(), 1);
    }

    void errorCardLeavesOtherBatchesCardsAlone()
    {
        PipelineFixture f;
        f.script.transcribeFailure = refused;
        const qint64 start = localTs(10, 0);
        f.storeCard(start + 300, start + 1500, QStringLiteral("Later batch's card"));
        const qint64 failing = f.addBatch(start, start + 600);
        f.manager->queueLLMRequest(failing, nullptr, nullptr);
        f.settle();
        const QList<TimelineCard> cards = f.cards(start, start + 1500);
        QCOMPARE(cards.size(), 2);
        QCOMPARE(cards[0].title, QStringLiteral("Processing failed"));
        QCOMPARE(cards[0].startTimestamp, QStringLiteral("10:00 AM"));
        QCOMPARE(cards[0].endTimestamp, QStringLiteral("10:05 AM"));
        QCOMPARE(cards[1].title, QStringLiteral("Later batch's card"));
    }

    // A retried batch replaces what it produced and nothing else: the card
    // of the batch after it, which starts at the minute its batch began and
    // so a little before the retried batch's end, and the cards before it in
    // its window stay; its new cards go around them.
    void retryKeepsEveryOtherBatchsCards()
    {
        PipelineFixture f;
        f.script.transcribeFailure = refused;
        f.storeCard(localTs(13, 8), localTs(13, 23), QStringLiteral("Earlier work"));
        const qint64 retried = f.addBatch(localTs(13, 23, 47), localTs(13, 38, 47));
        f.manager->queueLLMRequest(retried, nullptr, nullptr);
        f.settle();
        QCOMPARE(f.status(retried), QStringLiteral("failed"));
        f.storeCard(localTs(13, 38), localTs(13, 53), QStringLiteral("Next batch's work"));

        // The model revises the card before and runs its own past the next one's start.
        f.script.transcribeFailure.reset();
        f.script.cards = [](const QList<Observation>&, const ActivityGenerationContext&) {
            return QList<ActivityCardData>{card(localTs(13, 8), localTs(13, 23), QStringLiteral("Earlier work, revised")),
                                           card(localTs(13, 23), localTs(13, 41), QStringLiteral("Retried work"))};
        };
        std::optional<std::optional<ProviderError>> result;
        f.manager->reprocessBatch(retried, nullptr, [&result](const std::optional<ProviderError>& e) { result = e; });
        QTRY_VERIFY(result.has_value());
        f.settle();
        QCOMPARE(*result, std::nullopt);
        QStringList shown;
        for (const TimelineCard& c : f.cards(localTs(12, 0), localTs(15, 0)))
            shown.append(c.startTimestamp + QLatin1Char('-') + c.endTimestamp + QLatin1Char(' ') + c.title);
        QCOMPARE(shown, (QStringList{u"1:08 PM-1:23 PM Earlier work"_qs, u"1:23 PM-1:38 PM Retried work"_qs,
                                     u"1:38 PM-1:53 PM Next batch's work"_qs}));
        QCOMPARE(f.status(retried), QStringLiteral("completed"));
    }

    // Only this process runs batches: one still "processing" when the job
    // first starts was cut off by a quit. It is marked failed and gets its
    // error card, from which it can be retried; other batches stay as they are.
    void aBatchLeftProcessingByAQuitIsFailedAtTheNextStart()
    {
        PipelineFixture f;
        const qint64 start = localTs(10, 0);
        const qint64 interrupted = f.addBatch(start, start + 600);
        f.storage.updateBatch(interrupted, QStringLiteral("processing"), std::nullopt);
        const qint64 done = f.addBatch(start + 600, start + 1200);
        f.storage.updateBatch(done, QStringLiteral("completed"), std::nullopt);
        f.manager->startAnalysisJob();
        f.settle();
        f.manager->stopAnalysisJob();

        QCOMPARE(f.status(interrupted), QStringLiteral("failed"));
        QVERIFY(f.reason(interrupted).value_or(QString()).contains(QStringLiteral("interrupted")));
        QCOMPARE(f.status(done), QStringLiteral("completed"));
        const QList<TimelineCard> cards = f.cards(start, start + 1200);
        QCOMPARE(cards.size(), 1);
        QCOMPARE(cards[0].title, QStringLiteral("Processing failed"));
        QCOMPARE(cards[0].batchId, std::optional(interrupted));
        QCOMPARE(LLMService::getHumanReadableError(AnalysisManager::interruptedError()),
                 QStringLiteral("The analysis system was interrupted."));
        QCOMPARE(f.script.transcriptions.load(), 0);
    }

    void reprocessDayRerunsEveryBatchAndSummarises()
    {
        PipelineFixture f;
        f.useCaptureFileOnDisk();
        const qint64 start = localTs(10, 0);
        const qint64 normal = f.addBatch(start, start + 600);
        const qint64 shortOne = f.addBatch(start + 1200, start + 1400);
        f.manager->queueLLMRequest(normal, nullptr, nullptr);
        f.settle();
        QCOMPARE(f.cards(start, start + 600).size(), 1);
        // The model takes 65 s by the service's clock; the run's times are read from it.
        f.script.onTranscribe = [&f](const QList<Screenshot>&) { f.clock.advance(65); };

        QStringList progress;
        std::optional<std::optional<ProviderError>> result;
        f.manager->reprocessDay(QStringLiteral("2025-03-12"), [&progress](const QString& text) { progress.append(text); },
                                [&result](const std::optional<ProviderError>& error) { result = error; });
        QTRY_VERIFY(result.has_value());
        // The run moves on once the model service has stored its result; the
        // job's own "completed" is written just after.
        f.settle();
        QCOMPARE(*result, std::nullopt);
        QCOMPARE(progress.mid(0, 5), (QStringList{"Preparing to reprocess day 2025-03-12...", "Deleted 0 video files",
                                                  "Deleted observations for 2 batches", "Reset 1 batches to pending status",
                                                  "Processing batch 1 of 2... (Total elapsed: 0s)"}));
        QVERIFY(progress.contains(QStringLiteral("Processing batch 2 of 2... (Total elapsed: 1m 5s)")));
        QVERIFY(progress.contains(QStringLiteral("✓ Batch 1 completed in 1m 5s")));
        QVERIFY(progress.contains(QStringLiteral("⚠️ Batch 2 ended with status 'skipped_short' after 0s")));
        QVERIFY(progress.last().startsWith(
            QStringLiteral("\n📊 Reprocessing Summary:\nTotal batches: 2\nProcessed: 2\nTotal time: 1m 5s\n")));
        QVERIFY(progress.last().contains(QStringLiteral("\nBatch timings:\n  Batch 1: 1m 5s\n  Batch 2: 0s\n")));
        QVERIFY(progress.last().endsWith(QStringLiteral("\nAverage time per batch: 32s")));
        QCOMPARE(f.status(normal), QStringLiteral("completed"));
        QCOMPARE(f.status(shortOne), QStringLiteral("skipped_short"));
        QCOMPARE(f.cards(start, start + 600).size(), 1);
    }

    void dayRunGivesUpOnABatchThatNeverEnds()
    {
        // A model service that never answers.
        struct SilentService : LLMServicing {
            void processBatch(qint64, std::function<void(LLMProcessingStep)>, std::function<void(const BatchOutcome&)>) override {}
            BatchingConfig batchingConfig() const override { return {}; }
            std::shared_ptr<ChatEventStream> generateChatStreaming(const DashboardChatRequest&) override { return {}; }
        } silent;
        StorageFixture storageFixture;
        StorageManager& storage = storageFixture.open();
        const qint64 start = localTs(10, 0);
        QList<qint64> ids;
        const QString capture = QDir(storageFixture.appFolder()).filePath(QStringLiteral("capture.mp4"));
        QFile(capture).open(QIODevice::WriteOnly);
        for (qint64 t = start; t <= start + 600; t += 10)
            ids.append(*storage.saveScreenshot(capture, 0, QDateTime::fromSecsSinceEpoch(t), {}));
        storage.saveBatchWithScreenshots(start, start + 600, ids);
        AnalysisEnvironment environment;
        environment.store = &storage;
        environment.llmService = &silent;
        environment.settings = &storageFixture.settings;
        environment.statusPollInterval = std::chrono::milliseconds(5);
        environment.batchWaitLimit = std::chrono::milliseconds(50);
        AnalysisManager manager(environment);

        std::optional<std::optional<ProviderError>> result;
        QStringList progress;
        manager.reprocessDay(QStringLiteral("2025-03-12"), [&progress](const QString& text) { progress.append(text); },
                             [&result](const std::optional<ProviderError>& error) { result = error; });
        QTRY_VERIFY(result.has_value());
        QVERIFY(result->has_value());
        QCOMPARE((*result)->domain, QStringLiteral("AnalysisManager"));
        QCOMPARE((*result)->code, 5);
        QVERIFY(progress.last().startsWith(QStringLiteral("⚠️ Timed out waiting for batch 1 of 1 (status 'processing'")));
    }

    void reprocessDayWhoseCapturesArePurgedDeletesNothing()
    {
        PipelineFixture f;
        const qint64 start = localTs(10, 0);
        const qint64 batch = f.addBatch(start, start + 600); // its capture file is not on disk
        f.manager->queueLLMRequest(batch, nullptr, nullptr);
        f.settle();
        QCOMPARE(f.cards(start, start + 600).size(), 1);

        QStringList progress;
        std::optional<std::optional<ProviderError>> result;
        f.manager->reprocessDay(QStringLiteral("2025-03-12"), [&progress](const QString& text) { progress.append(text); },
                                [&result](const std::optional<ProviderError>& error) { result = error; });
        QTRY_VERIFY(result.has_value());
        f.settle();
        QVERIFY(result->has_value());
        QCOMPARE((*result)->code, 6);
        QVERIFY((*result)->localizedDescription.contains(QStringLiteral("Nothing was deleted")));
        QCOMPARE(f.cards(start, start + 600).size(), 1);
        QCOMPARE(f.status(batch), QStringLiteral("completed"));
        QVERIFY(!progress.contains(QStringLiteral("Deleted 0 video files")));
    }

    void reprocessDayRefusesWhenNoProviderCanStart()
    {
        PipelineFixture f;
        f.useCaptureFileOnDisk();
        const qint64 start = localTs(10, 0);
        const qint64 batch = f.addBatch(start, start + 600);
        f.manager->queueLLMRequest(batch, nullptr, nullptr);
        f.settle();
        // Gemini without a key cannot start.
        LLMProviderRoutingStore::save(LLMProviderRouting(2, LLMProviderID::gemini), f.storageFixture.settings);
        std::optional<std::optional<ProviderError>> result;
        f.manager->reprocessDay(QStringLiteral("2025-03-12"), nullptr,
                                [&result](const std::optional<ProviderError>& error) { result = error; });
        QTRY_VERIFY(result.has_value());
        f.settle();
        QVERIFY(result->has_value());
        QCOMPARE((*result)->code, 7);
        QCOMPARE(f.cards(start, start + 600).size(), 1);
    }

    void reprocessingAnUnknownBatchFails()
    {
        PipelineFixture f;
        std::optional<std::optional<ProviderError>> result;
        f.manager->reprocessBatch(4242, nullptr, [&result](const std::optional<ProviderError>& error) { result = error; });
        QTRY_VERIFY(result.has_value());
        QCOMPARE((*result)->code, 4);
        QCOMPARE((*result)->localizedDescription, QStringLiteral("No eligible batches found to reprocess"));
    }

    void formatDuration_data()
    {
        QTest::addColumn<double>("seconds");
        QTest::addColumn<QString>("text");
        QTest::newRow("0.4") << 0.4 << "0s";
        QTest::newRow("59.99") << 59.99 << "59s";
        QTest::newRow("60") << 60.0 << "1m 0s";
        QTest::newRow("3725") << 3725.0 << "62m 5s";
    }

    void formatDuration()
    {
        QFETCH(double, seconds);
        QFETCH(QString, text);
        QCOMPARE(AnalysisManager::formatDuration(seconds), text);
    }

    void capturesBecomeCardsAndSavedTimelapsesEndToEnd()
    {
        PipelineFixture f;
        f.storageFixture.settings.setBool(QStringLiteral("saveAllTimelapsesToDisk"), true);
        const qint64 t0 = localTs(14, 0);
        for (int k = 0; k <= 60; ++k)
            QVERIFY(f.frames.append(FramePattern::image(k, 320, 240), QDateTime::fromSecsSinceEpoch(t0 + 10 * k), 0));
        f.frames.finishCurrentSegment();
        int decoded = -1;
        f.script.onTranscribe = [&f, &decoded](const QList<Screenshot>& shots) {
            if (const auto image = f.frames.image(shots[30]))
                decoded = FramePattern::identify(*image, 61);
        };

        f.clock.set(double(t0 + 600 + 121));
        f.manager->triggerAnalysisNow();
        f.settle();
        f.manager->waitForTimelapses();

        const QList<BatchListEntry> batches = f.storage.allBatches();
        QCOMPARE(batches.size(), 1);
        QCOMPARE(f.status(batches[0].id), QStringLiteral("completed"));
        QCOMPARE(decoded, 30);
        const QList<TimelineCard> cards = f.cards(t0, t0 + 600);
        QCOMPARE(cards.size(), 1);
        QCOMPARE(cards[0].title, QStringLiteral("Editing main.cpp"));
        QVERIFY(cards[0].videoSummaryURL);
        QVERIFY(QFileInfo(*cards[0].videoSummaryURL).size() > 0);
        QVERIFY(cards[0].videoSummaryURL->endsWith(QString::number(*cards[0].recordId) + QStringLiteral("_timelapse.mp4")));
    }
};

QTEST_GUILESS_MAIN(AnalysisJobTests)
#include "tst_analysis_job.moc"
