// The backup provider against a loopback server that answers as Gemini's
// generateContent does: one logged call per request with the key only in its
// header, frames described and merged into one segment per span with the
// per-frame fallback, and cards built from small separate answers.

#include "Core/AI/Local/GemmaBackupProvider.h"
#include "Core/AI/Local/LocalTestSupport.h"
#include "Platform/Logging.h"

#include <QRegularExpression>

namespace {

const QString kKey = QStringLiteral("AIzaGEMMA-test-key-5e3b");

struct GemmaHarness : LocalHarness {
    GemmaScript script;
    GemmaHarness()
    {
        qputenv("OMBRIX_GEMINI_API_BASE", standIn.baseUrl().toUtf8());
        standIn.server().setHandler([this](const LoopbackRequest& request) { return script.answer(request); });
    }
    GemmaBackupProvider provider() { return GemmaBackupProvider(QStringLiteral(" AIzaGEMMA-test-\nkey-5e3b "), QStringLiteral("gemma-4-31b-it"), environment()); }
};

} // namespace

class GemmaBackupProviderTest : public QObject {
    Q_OBJECT

private slots:
    void requestCarriesTheKeyOnlyInItsHeaderAndIsLoggedAsItsOwnCall()
    {
        GemmaHarness h;
        GemmaBackupProvider provider = h.provider();
        QCOMPARE(provider.apiKey(), kKey);
        LogCapture console;
        const QJsonArray parts{QJsonObject{{QStringLiteral("text"), QStringLiteral("Create a title")}}};
        QCOMPARE(provider.callGenerateContent(parts, QStringLiteral("gemma.generate_title"), 4, 0.3, 256, true),
                 QStringLiteral("{\"title\":\"Edited the report\"}"));
        provider.callGenerateContent(parts, QStringLiteral("gemma.describe_frames"), 4, 0.2, 2048, false);

        const QList<LoopbackRequest> requests = h.standIn.requests();
        QCOMPARE(requests.size(), 2);
        QCOMPARE(requests[0].path, QStringLiteral("/v1beta/models/gemma-4-31b-it:generateContent"));
        QVERIFY(requests[0].query.isEmpty());
        QCOMPARE(requests[0].header("x-goog-api-key"), kKey.toUtf8());
        const QJsonObject body = requestJson(requests[0]);
        QCOMPARE(body[QStringLiteral("generationConfig")].toObject()[QStringLiteral("maxOutputTokens")].toInt(), 256);
        QVERIFY(!body[QStringLiteral("contents")].toArray().first().toObject().contains(QStringLiteral("role")));

        const QList<LLMCallDBRecord> rows = h.callRows();
        QCOMPARE(rows.size(), 2);
        QCOMPARE(rows[0].provider, QStringLiteral("gemma"));
        QCOMPARE(rows[0].attempt, qint64(1));
        QCOMPARE(rows[1].attempt, qint64(1));
        QVERIFY(rows[0].callGroupId != rows[1].callGroupId);
        QCOMPARE(rows[0].batchId, qint64(4));
        QVERIFY(rows[0].requestBody);
        QVERIFY(!rows[1].requestBody);
        QVERIFY(rows[1].requestURL);
        for (const LLMCallDBRecord& row : rows) {
            for (const auto& text : {row.requestURL, row.requestHeadersJSON, row.requestBody, row.responseBody})
                QVERIFY(!text.value_or(QString()).contains(kKey));
        }
        for (const QString& line : console.lines())
            QVERIFY(!line.contains(kKey));
    }

    void replyFailures_data()
    {
        QTest::addColumn<int>("status");
        QTest::addColumn<QByteArray>("body");
        QTest::addColumn<qint64>("thrownCode");
        QTest::addColumn<QString>("message");
        QTest::addColumn<qint64>("rowCode");
        QTest::newRow("429 with message") << 429 << QByteArray("{\"error\":{\"message\":\"Quota exceeded\"}}") << qint64(429)
                                          << "Quota exceeded" << qint64(429);
        QTest::newRow("429 not JSON") << 429 << QByteArray("<html>") << qint64(429) << "HTTP 429 error" << qint64(429);
        QTest::newRow("empty candidates") << 200 << QByteArray("{\"candidates\":[]}") << qint64(13)
                                          << "Failed to parse response" << qint64(0);
        QTest::newRow("blocked answer") << 200 << QByteArray("{\"candidates\":[{\"finishReason\":\"SAFETY\"}]}") << qint64(13)
                                        << "Failed to parse response" << qint64(0);
    }
    void replyFailures()
    {
        QFETCH(int, status);
        QFETCH(QByteArray, body);
        QFETCH(qint64, thrownCode);
        QFETCH(QString, message);
        QFETCH(qint64, rowCode);
        GemmaHarness h;
        h.standIn.server().enqueue(LoopbackResponse::json(status, body));
        try {
            h.provider().callGenerateContent({}, QStringLiteral("gemma.merge_check"), std::nullopt, 0.2, 256, true);
            QFAIL("no error");
        } catch (const ProviderError& error) {
            QCOMPARE(error.domain, QStringLiteral("GemmaBackupProvider"));
            QCOMPARE(error.code, thrownCode);
            QCOMPARE(error.localizedDescription, message);
        }
        const QList<LLMCallDBRecord> rows = h.callRows();
        QCOMPARE(rows.size(), 1);
        QCOMPARE(rows[0].status, QStringLiteral("failure"));
        QCOMPARE(rows[0].errorCode, rowCode);
        QCOMPARE(rows[0].httpStatus, qint64(status));
        QVERIFY(!rows[0].batchId);
    }

    void timedOutRequestIsLoggedAndThrown()
    {
        GemmaHarness h;
        LoopbackResponse silent;
        silent.hang = true;
        h.standIn.server().enqueue(silent);
        LocalProviderEnvironment environment = h.environment();
        environment.requestTimeoutSeconds = 0.5;
        const GemmaBackupProvider provider(kKey, QStringLiteral("gemma-4-31b-it"), environment);
        try {
            provider.callGenerateContent({}, QStringLiteral("gemma.generate_title"), 2, 0.3, 256, true);
            QFAIL("no error");
        } catch (const ProviderError& error) {
            QCOMPARE(error.domain, QStringLiteral("NSURLErrorDomain"));
            QCOMPARE(error.code, qint64(-1001));
        }
        const QList<LLMCallDBRecord> rows = h.callRows();
        QCOMPARE(rows.size(), 1);
        QCOMPARE(rows[0].status, QStringLiteral("failure"));
        QVERIFY(!rows[0].httpStatus);
        QCOMPARE(rows[0].errorCode, qint64(-1001));
    }

    void helpers()
    {
        QCOMPARE(GemmaBackupProvider::parseVideoTimestamp(QStringLiteral("01:05")), qint64(65));
        QCOMPARE(GemmaBackupProvider::parseVideoTimestamp(QStringLiteral("1:02:03")), qint64(3723));
        QCOMPARE(GemmaBackupProvider::parseVideoTimestamp(QStringLiteral("90")), qint64(0));
        QCOMPARE(GemmaBackupProvider::parseVideoTimestamp(QStringLiteral("1:2:3:4")), qint64(0));
        QCOMPARE(GemmaBackupProvider::parseVideoTimestamp(QStringLiteral("aa:10")), qint64(10));
        QCOMPARE(GemmaBackupProvider::parseVideoTimestamp(QStringLiteral("-1:30")), qint64(-30));
        const QString prompt = GemmaBackupProvider::segmentPrompt({{0, QStringLiteral("a")}, {75.9, QStringLiteral("b")},
                                                                   {6000, QStringLiteral("c")}},
                                                                  QStringLiteral("15:00"), 1);
        QVERIFY(prompt.startsWith(QStringLiteral("Create an activity log from 15:00 of screen recording.\n\nFrame descriptions:\n"
                                                 "- 00:00: a\n- 01:15: b\n- 100:00: c\n\nTARGET: Create EXACTLY 1 segment(s).")));
        QVERIFY(prompt.endsWith(QStringLiteral("{\"segments\": [{\"start\": \"00:00\", \"end\": \"MM:SS\", \"description\": \"...\"}]}")));

        const QList<GemmaBackupProvider::FrameData> frames{{1, "a", 0}, {2, "b", 10}, {3, "c", 20}, {4, "d", 30}, {5, "e", 40}};
        const auto mapped = GemmaBackupProvider::mapFrameDescriptions(
            {{1, QStringLiteral("one")}, {2, QStringLiteral(" two ")}, {5, QStringLiteral("five")}, {0, QStringLiteral("x")},
             {6, QStringLiteral("y")}, {3, QStringLiteral(" \n ")}},
            frames);
        QCOMPARE(mapped.size(), 3);
        QCOMPARE(mapped[1].description, QStringLiteral("two"));
        QCOMPARE(mapped[2].timestamp, 40.0);
        QCOMPARE(GemmaBackupProvider::mapFrameDescriptions({{9, QStringLiteral("x")}}, frames).size(), 5);
    }

    void segmentsAndFallback()
    {
        GemmaHarness h;
        const GemmaBackupProvider provider = h.provider();
        const QDateTime start = QDateTime::fromSecsSinceEpoch(10000);
        const auto [observations, coverage] = provider.convertSegmentsToObservations(
            {{QStringLiteral("00:00"), QStringLiteral("12:30"), QStringLiteral("d")}}, start, 750, QStringLiteral("12:30"), 750, 1);
        QCOMPARE(observations.first().startTs, qint64(10750));
        QCOMPARE(observations.first().endTs, qint64(11500));
        QCOMPARE(coverage, 1.0);
        try {
            provider.convertSegmentsToObservations({{QStringLiteral("00:00"), QStringLiteral("05:00"), QStringLiteral("a")},
                                                    {QStringLiteral("05:00"), QStringLiteral("15:06"), QStringLiteral("b")},
                                                    {QStringLiteral("05:00"), QStringLiteral("15:05"), QStringLiteral("c")}},
                                                   start, 900, QStringLiteral("15:00"), 0, 1);
            QFAIL("no error");
        } catch (const ProviderError& error) {
            QCOMPARE(error.code, qint64(7));
            QCOMPARE(error.localizedDescription, QStringLiteral("Generated 2 observations, expected 1"));
        }
        const QList<Observation> fallback =
            provider.observationsFromFrames({{0, QStringLiteral("a")}, {60, QStringLiteral("b")}, {120, QStringLiteral("c")}},
                                            start, 130, 0);
        QCOMPARE(fallback[2].endTs - fallback[2].startTs, qint64(10));
        QCOMPARE(fallback[0].llmModel, QStringLiteral("gemma-4-31b-it"));
    }

    void realCapturesAreDescribedInOneRequestAndMerged()
    {
        const qint64 start = QDateTime(QDate(2025, 3, 12), QTime(9, 0)).toSecsSinceEpoch();
        RealCaptures real(start, 30, 30, QSize(2560, 1440));
        GemmaHarness h;
        h.jpegData = real.loader();
        const TranscriptionResult result = h.provider().transcribeScreenshots(real.screenshots, QDateTime::fromSecsSinceEpoch(start), 2);
        const QList<LoopbackRequest> requests = h.standIn.requests();
        QCOMPARE(requests.size(), 2);
        const QJsonArray parts = partsOf(requests[0]);
        QCOMPARE(parts.size(), 16); // the prompt and 15 frames, positions 0, 2, … 28
        QVERIFY(gemmaPrompt(requests[0]).endsWith(QStringLiteral("Analyze these 15 screenshots with maximum specificity:")));
        const QImage frame = QImage::fromData(
            QByteArray::fromBase64(parts[1].toObject()[QStringLiteral("inline_data")].toObject()[QStringLiteral("data")].toString().toLatin1()), "JPEG");
        QCOMPARE(frame.size(), QSize(1280, 720));
        // The batch lasts 870 s: one span, merged into one segment.
        QVERIFY(gemmaPrompt(requests[1]).startsWith(QStringLiteral("Create an activity log from 14:30 of screen recording.")));
        QCOMPARE(result.observations.size(), 1);
        QCOMPARE(result.observations.first().endTs, start + 870);
        QCOMPARE(*result.log.output, QStringLiteral("Generated 1 observations from 15 frames"));
        QCOMPARE(h.callRows()[0].operation, QStringLiteral("gemma.describe_frames"));
        QVERIFY(!h.callRows()[0].requestBody);
        QVERIFY(h.callRows()[1].requestBody);
    }

    void failedSingleRequestFallsBackToRunsOfFive()
    {
        GemmaHarness h;
        h.script.failDescribeRequestsOver = 5;
        const TranscriptionResult result =
            h.provider().transcribeScreenshots(captures(1000, 12, 10), QDateTime::fromSecsSinceEpoch(1000), 1);
        const QList<LoopbackRequest> requests = h.standIn.requests();
        QCOMPARE(requests.size(), 5); // the single request, three runs, one merge
        QVERIFY(gemmaPrompt(requests[3]).endsWith(QStringLiteral("Analyze these 2 screenshots with maximum specificity:")));
        QCOMPARE(result.observations.size(), 1);
        QCOMPARE(*result.log.output, QStringLiteral("Generated 1 observations from 12 frames"));
    }

    void singleCaptureFallsBackToOneObservationPerFrame()
    {
        GemmaHarness h;
        const TranscriptionResult result =
            h.provider().transcribeScreenshots(captures(1000, 1), QDateTime::fromSecsSinceEpoch(1000), 1);
        QCOMPARE(h.standIn.requests().size(), 3); // describe, then two refused merges
        QCOMPARE(result.observations.size(), 1);
        QCOMPARE(result.observations.first().startTs, qint64(1000));
        QCOMPARE(result.observations.first().endTs, qint64(1010));
        try {
            h.provider().transcribeScreenshots({}, QDateTime::fromSecsSinceEpoch(1000), 1);
            QFAIL("no error");
        } catch (const ProviderError& error) {
            QCOMPARE(error.code, qint64(1));
        }
        h.jpegData = [](const Screenshot&, int, double) { return std::optional<QByteArray>(); };
        try {
            h.provider().transcribeScreenshots(captures(1000, 3), QDateTime::fromSecsSinceEpoch(1000), 1);
            QFAIL("no error");
        } catch (const ProviderError& error) {
            QCOMPARE(error.code, qint64(2));
        }
    }

    void longBatchIsMergedInTwoHalves()
    {
        GemmaHarness h;
        // 0 … 1300 s: halves split at 650 s.
        const TranscriptionResult result =
            h.provider().transcribeScreenshots(captures(1000, 14, 100), QDateTime::fromSecsSinceEpoch(1000), 1);
        QCOMPARE(result.observations.size(), 2);
        QCOMPARE(result.observations[0].startTs, qint64(1000));
        QCOMPARE(result.observations[0].endTs, qint64(1650));
        QCOMPARE(result.observations[1].startTs, qint64(1650));
        QCOMPARE(result.observations[1].endTs, qint64(2300));
    }

    void cardsFromSummaryTitleAndMerge_data()
    {
        QTest::addColumn<double>("confidence");
        QTest::addColumn<int>("cards");
        QTest::newRow("0.85 merges") << 0.85 << 1;
        QTest::newRow("0.84 does not") << 0.84 << 2;
    }
    void cardsFromSummaryTitleAndMerge()
    {
        QFETCH(double, confidence);
        QFETCH(int, cards);
        GemmaHarness h;
        h.script.confidence = confidence;
        const qint64 start = QDateTime(QDate(2025, 3, 12), QTime(9, 0)).toSecsSinceEpoch();
        ActivityGenerationContext context;
        context.existingCards = {cardAt(QStringLiteral("8:40 AM"), QStringLiteral("8:58 AM"), QStringLiteral("Before"))};
        context.existingCards.first().distractions = QList<Distraction>{};
        context.categories = {category(QStringLiteral("Work")), category(QStringLiteral("Idle"), true)};
        const CardGenerationResult result =
            h.provider().generateActivityCards({observationAt(start, start + 600, QStringLiteral("Editing"))}, context, 5);
        QCOMPARE(result.cards.size(), cards);
        const ActivityCardData& last = result.cards.last();
        QCOMPARE(last.endTime, QStringLiteral("9:10 AM"));
        if (cards == 1) {
            QCOMPARE(last.title, QStringLiteral("Merged report work"));
            QCOMPARE(last.startTime, QStringLiteral("8:40 AM"));
            QVERIFY(last.distractions);
            QCOMPARE(last.appSites->primary, QStringLiteral("gedit"));
        } else {
            QCOMPARE(last.title, QStringLiteral("Edited the report"));
            QCOMPARE(last.category, QStringLiteral("Idle"));
        }
        QCOMPARE(*result.log.input, QStringLiteral("Gemma fallback card generation"));
    }

    void unreadableSummaryIsAskedAgainThenFails()
    {
        GemmaHarness h;
        for (int i = 0; i < 3; ++i)
            h.standIn.server().enqueue(LoopbackResponse::json(200, generateContentReply(QStringLiteral("{\"apps\":[],\"main_task\":\"x\",\"summary\":\"s\",\"category\":\"Work\"}"))));
        try {
            h.provider().generateActivityCards({observationAt(1000, 1600, QStringLiteral("x"))}, {}, 1);
            QFAIL("no error");
        } catch (const ProviderError& error) {
            QCOMPARE(error.domain, QStringLiteral("OmbrixDataError"));
        }
        const QList<LoopbackRequest> requests = h.standIn.requests();
        QCOMPARE(requests.size(), 3);
        QVERIFY(gemmaPrompt(requests[1]).endsWith(QStringLiteral(
            "\n\nPREVIOUS ATTEMPT FAILED — Respond with ONLY the JSON object described above. Ensure it contains apps, "
            "people, main_task, summary, category, and app_sites.")));
        QCOMPARE(gemmaPrompt(requests[2]), gemmaPrompt(requests[1]));
        try {
            h.provider().generateActivityCards({}, {}, 1);
            QFAIL("no error");
        } catch (const ProviderError& error) {
            QCOMPARE(error.code, qint64(3));
        }
    }
};

QTEST_MAIN(GemmaBackupProviderTest)
#include "tst_gemma_backup_provider.moc"
