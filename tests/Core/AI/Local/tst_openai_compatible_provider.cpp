// The OpenAI-compatible provider: up to 15 captures in one request, answers
// checked and asked again with the reason, cards from the shared prompt,
// and its requests logged by its chat-completions transport.

#include "Core/AI/Local/LocalTestSupport.h"
#include "Core/AI/Local/OpenAICompatibleProvider.h"

namespace {

OpenAICompatibleRuntimeConfiguration configurationFor(const QString& endpoint, const std::optional<QString>& token = {})
{
    return OpenAICompatibleRuntimeConfiguration(
        OpenAICompatibleConfiguration{OpenAICompatiblePreset::custom, endpoint, QStringLiteral("vision-model")}, token);
}

QString userText(const OllamaProvider::ChatRequest& request)
{
    return request.messages.last().content.first().text.value_or(QString());
}

} // namespace

class OpenAICompatibleProviderTest : public QObject {
    Q_OBJECT

private slots:
    void samplePositions_data()
    {
        QTest::addColumn<int>("count");
        QTest::addColumn<QList<qsizetype>>("positions");
        QTest::newRow("1") << 1 << QList<qsizetype>{0};
        QTest::newRow("3") << 3 << QList<qsizetype>{0, 1, 2};
        QTest::newRow("16") << 16 << QList<qsizetype>{0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 15};
        QTest::newRow("100") << 100 << QList<qsizetype>{0, 7, 14, 21, 28, 35, 42, 49, 56, 63, 70, 77, 84, 91, 99};
    }
    void samplePositions()
    {
        QFETCH(int, count);
        QFETCH(QList<qsizetype>, positions);
        QCOMPARE(OpenAICompatibleProvider::samplePositions(count), positions);
    }

    void realCapturesTravelInOneRequestAndBecomeCards()
    {
        const qint64 start = QDateTime(QDate(2025, 3, 12), QTime(14, 0)).toSecsSinceEpoch();
        RealCaptures real(start, 90);
        LocalHarness h;
        h.jpegData = real.loader();
        // Local settings play no part for the compatible transport.
        h.setEngine(QStringLiteral("lmstudio"));
        h.settings.store.setString(QStringLiteral("llmLocalModelId"), QStringLiteral("other"));
        OpenAICompatibleProvider provider(configurationFor(h.standIn.baseUrl() + QStringLiteral("/v1"),
                                                           QStringLiteral(" sk-compat-123456 ")),
                                          h.environment());

        const TranscriptionResult transcription =
            provider.transcribeScreenshots(real.screenshots, QDateTime::fromSecsSinceEpoch(start), std::nullopt);
        QCOMPARE(h.standIn.chatRequests().size(), 1);
        const LoopbackRequest request = h.standIn.chatRequests().first();
        QCOMPARE(imageCount(request), 15);
        QCOMPARE(request.header("authorization"), QByteArray("Bearer sk-compat-123456"));
        const QJsonObject body = requestJson(request);
        QCOMPARE(body.value(QStringLiteral("model")).toString(), QStringLiteral("vision-model"));
        QCOMPARE(body.value(QStringLiteral("max_tokens")).toInt(), 8000);
        QVERIFY(!body.contains(QStringLiteral("reasoning")));
        QVERIFY(promptText(request).startsWith(
            QStringLiteral("Analyze these 15 screenshots from a 00:14:50 screen recording\n(00:00:00 to 00:14:50).")));
        QVERIFY(promptText(request).contains(QLatin1String("Screenshot at 00:14:50:")));

        QCOMPARE(transcription.observations.size(), 1);
        const Observation& observation = transcription.observations.first();
        QCOMPARE(observation.batchId, qint64(-1));
        QCOMPARE(observation.startTs, start);
        QCOMPARE(observation.endTs, start + 890);
        QCOMPARE(observation.llmModel, QStringLiteral("vision-model"));

        const QList<LLMCallDBRecord> rows = h.callRows();
        QCOMPARE(rows.size(), 1);
        QCOMPARE(rows.first().provider, QStringLiteral("openai_compatible"));
        QCOMPARE(rows.first().operation, QStringLiteral("transcribe_screenshots"));
        QVERIFY(!rows.first().requestHeadersJSON->contains(QLatin1String("sk-compat")));

        ActivityGenerationContext context;
        context.batchObservations = transcription.observations;
        context.categories = {category(QStringLiteral("Work")), category(QStringLiteral("Personal"))};
        const CardGenerationResult cards = provider.generateActivityCards(transcription.observations, context, 3);
        QCOMPARE(cards.cards.size(), 1);
        QCOMPARE(cards.cards.first().startTime, QStringLiteral("2:00 PM"));
        QCOMPARE(cards.cards.first().endTime, QStringLiteral("2:14 PM"));
        QCOMPARE(cards.cards.first().category, QStringLiteral("Work"));
        QCOMPARE(h.callRows().last().operation, QStringLiteral("generate_cards"));
    }

    void invalidAnswersAreCorrectedFromTheFirstPrompt()
    {
        LocalHarness h;
        QList<OllamaProvider::ChatRequest> seen;
        QStringList operations;
        const QStringList answers{
            QStringLiteral("{\"segments\":[{\"start\":\"00:00:00\",\"end\":\"00:00:20\",\"description\":\"  \"}]}"),
            QStringLiteral("not json"),
            QStringLiteral("```json\n{\"segments\":[{\"start\":\"00:00:00\",\"end\":\"00:00:21\",\"description\":\" Typing \"}]}\n```")};
        OpenAICompatibleProvider provider(configurationFor(QStringLiteral("http://127.0.0.1:9")), h.environment(),
                                          [&](const OllamaProvider::ChatRequest& request, const QString& operation,
                                              std::optional<qint64>) -> QString {
                                              operations.append(operation);
                                              seen.append(request);
                                              return answers.value(seen.size() - 1);
                                          });
        const TranscriptionResult result = provider.transcribeScreenshots(captures(500, 3), QDateTime::fromSecsSinceEpoch(500), 8);
        QCOMPARE(seen.size(), 3);
        QCOMPARE(operations, QStringList(3, QStringLiteral("transcribe_screenshots")));
        const QString first = userText(seen[0]);
        QCOMPARE(userText(seen[1]), first + QStringLiteral("\n\nPREVIOUS ATTEMPT FAILED. Fix: Segment description is "
                                                           "empty.\nReturn the full corrected JSON only."));
        QVERIFY(userText(seen[2]).startsWith(first + QStringLiteral("\n\nPREVIOUS ATTEMPT FAILED. Fix: The reply")));
        QCOMPARE(userText(seen[2]).count(QStringLiteral("PREVIOUS ATTEMPT FAILED")), 1);
        QCOMPARE(*h.sleeps, (QList<double>{1, 2}));
        // The segment's end is cut at the recording's 20 s.
        QCOMPARE(result.observations.first().endTs, qint64(520));
        QCOMPARE(result.observations.first().observation, QStringLiteral("Typing"));
        QCOMPARE(result.observations.first().batchId, qint64(8));
        QVERIFY(result.log.output->startsWith(QLatin1String("```json")));
        QVERIFY(h.standIn.requests().isEmpty());
    }

    void serverErrorsEndTheCallAfterThreeAttempts()
    {
        LocalHarness h;
        h.standIn.setMode(LocalModelStandIn::Mode::failEveryCall);
        OpenAICompatibleProvider provider(configurationFor(h.standIn.baseUrl()), h.environment());
        ActivityGenerationContext context;
        context.batchObservations = {observationAt(1000, 1600, QStringLiteral("x"))};
        try {
            provider.generateActivityCards(context.batchObservations, context, 1);
            QFAIL("no error");
        } catch (const ProviderError& error) {
            QCOMPARE(error.domain, QStringLiteral("OllamaProvider"));
            QCOMPARE(error.code, qint64(4));
        }
        QCOMPARE(h.standIn.chatRequests().size(), 3);
        QCOMPARE(*h.sleeps, (QList<double>{1, 2}));
        const QList<LLMCallDBRecord> rows = h.callRows();
        QCOMPARE(rows.size(), 3);
        QVERIFY(rows[0].callGroupId != rows[1].callGroupId); // each loop attempt is a call of its own
    }

    void emptyCardListIsAskedAgain()
    {
        LocalHarness h;
        int calls = 0;
        OpenAICompatibleProvider provider(configurationFor(QStringLiteral("http://127.0.0.1:9")), h.environment(),
                                          [&](const OllamaProvider::ChatRequest& request, const QString&, std::optional<qint64>) {
                                              return ++calls == 1 ? QStringLiteral("[]")
                                                                  : LocalModelStandIn::answerFor(QJsonDocument(request.toJson()).toJson(),
                                                                                                 QStringLiteral("Wrote"));
                                          });
        ActivityGenerationContext context;
        context.batchObservations = {observationAt(QDateTime(QDate(2025, 3, 12), QTime(9, 0)).toSecsSinceEpoch(),
                                                   QDateTime(QDate(2025, 3, 12), QTime(9, 12)).toSecsSinceEpoch(),
                                                   QStringLiteral("x"))};
        const CardGenerationResult result = provider.generateActivityCards(context.batchObservations, context, 1);
        QCOMPARE(calls, 2);
        QCOMPARE(result.cards.first().title, QStringLiteral("Wrote"));
        QVERIFY(result.log.input->contains(QLatin1String("PREVIOUS ATTEMPT FAILED. Fix: No cards returned.")));
    }

    void nothingToSendFailsWithoutARequest()
    {
        LocalHarness h;
        h.jpegData = [](const Screenshot&, int, double) { return std::optional<QByteArray>(); };
        OpenAICompatibleProvider provider(configurationFor(h.standIn.baseUrl()), h.environment());
        for (const auto& [list, message] : {std::pair{QList<Screenshot>{}, QStringLiteral("No screenshots to transcribe.")},
                                            std::pair{captures(0, 4), QStringLiteral("No readable screenshots to transcribe.")}}) {
            try {
                provider.transcribeScreenshots(list, QDateTime::fromSecsSinceEpoch(0), 1);
                QFAIL("no error");
            } catch (const ProviderError& error) {
                QCOMPARE(error.domain, QStringLiteral("OpenAICompatibleProvider"));
                QCOMPARE(error.localizedDescription, message);
            }
        }
        QVERIFY(h.standIn.requests().isEmpty());

        // Captures and a key are never sent over plain http off this
        // network, and the refusal is not asked again.
        OpenAICompatibleProvider remote(configurationFor(QStringLiteral("http://203.0.113.9/v1"),
                                                         QStringLiteral("sk-remote-123456")),
                                        h.environment());
        try {
            remote.generateActivityCards({}, ActivityGenerationContext{}, 1);
            QFAIL("no error");
        } catch (const ProviderError& error) {
            QVERIFY(isInsecureTransportRefusal(error));
            QVERIFY(error.localizedDescription.contains(QLatin1String("https")));
        }
        QVERIFY(h.sleeps->isEmpty());
        QVERIFY(h.callRows().isEmpty());
    }

    void gatewayAsksForLowReasoningEffort()
    {
        LocalHarness h;
        const OpenAICompatibleProvider gateway(
            OpenAICompatibleRuntimeConfiguration(OpenAICompatibleConfiguration::openRouter(QStringLiteral("m")), std::nullopt),
            h.environment());
        QCOMPARE(gateway.makeRequest({}).reasoningEffort, QStringLiteral("low"));
        QCOMPARE(gateway.transport().providerID(), LLMProviderID::openAICompatible);
        QVERIFY(gateway.transport().promptOverrides().isEmpty());
        const OpenAICompatibleProvider custom(configurationFor(h.standIn.baseUrl()), h.environment());
        QVERIFY(!custom.makeRequest({}).reasoningEffort);
        QVERIFY(!custom.transport().authorizationBearerToken());
    }
};

QTEST_MAIN(OpenAICompatibleProviderTest)
#include "tst_openai_compatible_provider.moc"
