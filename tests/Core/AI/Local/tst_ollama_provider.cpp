// The local provider against a loopback server that answers as Ollama and
// LM Studio do: the chat-completions layer (headers per engine, attempts and
// their rows, refusals before any request), card generation with its merge
// gates and corrective retries, and transcription of real captures.

#include "Core/AI/Local/LocalTestSupport.h"
#include "Platform/Logging.h"

#include <QTcpServer>

namespace {

LoopbackResponse textReply(int status, const QByteArray& body)
{
    LoopbackResponse response;
    response.status = status;
    response.headers = {{"Content-Type", "text/plain"}};
    response.body = body;
    return response;
}

LoopbackResponse chat(const QString& content) { return LoopbackResponse::json(200, LocalModelStandIn::chatReply(content)); }

const QString kSummary = QStringLiteral(
    "{\"reasoning\":\"r\",\"summary\":\"Wrote the report.\",\"category\":\" work \",\"app_sites\":{\"primary\":\" \",\"secondary\":\" gedit \"}}");

} // namespace

class OllamaProviderTest : public QObject {
    Q_OBJECT

private slots:
    // MARK: Configuration and requests

    void headersAndModelPerEngine_data()
    {
        QTest::addColumn<QString>("engine");
        QTest::addColumn<QString>("storedKey");
        QTest::addColumn<QString>("lmStudioToken");
        QTest::addColumn<QString>("authorization");
        QTest::addColumn<QString>("model");
        QTest::newRow("no engine is ollama") << QString() << "key-123456789" << "" << "" << "qwen3-vl:4b";
        QTest::newRow("ollama") << "ollama" << "key-123456789" << "" << "" << "qwen3-vl:4b";
        QTest::newRow("lmstudio default") << "lmstudio" << "key-123456789" << "" << "Bearer qp-harbor" << "Qwen3-VL-4B-Instruct";
        QTest::newRow("lmstudio setting") << "lmstudio" << "" << "lm-token-77" << "Bearer lm-token-77" << "Qwen3-VL-4B-Instruct";
        QTest::newRow("custom trimmed key") << "custom" << "  key-123456789 \n" << "" << "Bearer key-123456789" << "qwen3-vl:4b";
        QTest::newRow("custom blank key") << "custom" << "   " << "" << "" << "qwen3-vl:4b";
    }
    void headersAndModelPerEngine()
    {
        QFETCH(QString, engine);
        QFETCH(QString, storedKey);
        QFETCH(QString, lmStudioToken);
        QFETCH(QString, authorization);
        QFETCH(QString, model);
        LocalHarness h;
        if (!engine.isNull())
            h.setEngine(engine);
        h.storedLocalKey = storedKey;
        if (!lmStudioToken.isEmpty())
            h.settings.store.setString(OllamaProvider::lmStudioTokenKey(), lmStudioToken);

        const OllamaProvider provider = h.ollama();
        QCOMPARE(provider.generateText(QStringLiteral("hello"), 100).text, QStringLiteral("{}"));
        const LoopbackRequest request = h.standIn.chatRequests().value(0);
        QCOMPARE(request.path, QStringLiteral("/v1/chat/completions"));
        QCOMPARE(QString::fromUtf8(request.header("authorization")), authorization);
        QCOMPARE(request.header("content-type"), QByteArray("application/json"));
        QCOMPARE(requestJson(request).value(QStringLiteral("model")).toString(), model);
        // The credential never reaches the row.
        const LLMCallDBRecord row = h.callRows().value(0);
        QCOMPARE(row.provider, engine.isNull() ? QStringLiteral("ollama") : engine);
        QVERIFY(!row.requestHeadersJSON.value_or(QString()).contains(QLatin1String("Bearer")));
        if (!authorization.isEmpty())
            QVERIFY(!row.requestHeadersJSON.value_or(QString()).contains(authorization.mid(7)));
    }

    void settingsApplyToTheNextRequestAndModelIdIsSentAsStored()
    {
        LocalHarness h;
        const OllamaProvider provider = h.ollama();
        QCOMPARE(provider.providerID(), LLMProviderID::local);
        h.settings.store.setString(QStringLiteral("llmLocalModelId"), QStringLiteral(" my-model "));
        provider.callTextAPI(QStringLiteral("p"), QStringLiteral("generate_summary"), true, 7, 1, 4000);
        const QJsonObject body = requestJson(h.standIn.chatRequests().value(0));
        QCOMPARE(body.value(QStringLiteral("model")).toString(), QStringLiteral(" my-model "));
        QCOMPARE(body.value(QStringLiteral("max_tokens")).toInt(), 4000);
        QCOMPARE(body.value(QStringLiteral("temperature")).toDouble(), 0.7);
        QCOMPARE(body.value(QStringLiteral("stream")).toBool(true), false);
        QVERIFY(!body.contains(QStringLiteral("reasoning")));
        const QJsonArray messages = body.value(QStringLiteral("messages")).toArray();
        QCOMPARE(messages.first().toObject().value(QStringLiteral("content")).toArray().first().toObject().value(QStringLiteral("text")).toString(),
                 QStringLiteral("You are a helpful assistant. Always respond with valid JSON."));
        QCOMPARE(h.callRows().value(0).batchId, qint64(7));
    }

    void serverErrorsAreRetriedWithDoublingPausesInOneGroup()
    {
        LocalHarness h;
        h.standIn.server().enqueue(textReply(500, "busy"));
        h.standIn.server().enqueue(textReply(500, "busy"));
        const OllamaProvider provider = h.ollama();
        const auto result = provider.generateText(QStringLiteral("Write the recap"), 8192);
        QCOMPARE(result.text, QStringLiteral("{}"));
        QCOMPARE(*h.sleeps, (QList<double>{2, 4}));

        const QList<LLMCallDBRecord> rows = h.callRows();
        QCOMPARE(rows.size(), 3);
        for (int i = 0; i < 3; ++i) {
            QCOMPARE(rows[i].attempt, qint64(i + 1));
            QCOMPARE(rows[i].callGroupId, rows[0].callGroupId);
            QCOMPARE(rows[i].operation, QStringLiteral("generate_text"));
            QCOMPARE(rows[i].httpStatus, qint64(i < 2 ? 500 : 200));
        }
        QCOMPARE(rows[0].status, QStringLiteral("failure"));
        QCOMPARE(rows[0].errorCode, qint64(500));
        QCOMPARE(rows[0].errorMessage, QStringLiteral("busy"));
        QCOMPARE(rows[2].status, QStringLiteral("success"));
        QCOMPARE(*result.log.input, QStringLiteral("Write the recap"));
    }

    void lastFailureIsThrownWithCodeFour()
    {
        LocalHarness h;
        h.standIn.setMode(LocalModelStandIn::Mode::failEveryCall);
        LogCapture console;
        try {
            h.ollama().callTextAPI(QStringLiteral("p"), QStringLiteral("generate_title"), false, std::nullopt, 3, 4000);
            QFAIL("no error");
        } catch (const ProviderError& error) {
            QCOMPARE(error.domain, QStringLiteral("OllamaProvider"));
            QCOMPARE(error.code, qint64(4));
            QCOMPARE(error.localizedDescription,
                     QStringLiteral("Ollama API request failed with status 500: {\"error\":\"model crashed\"}"));
        }
        QCOMPARE(*h.sleeps, (QList<double>{2, 4}));
        QCOMPARE(h.callRows().size(), 3);
        QCOMPARE(console.linesStartingWith(QStringLiteral("[OLLAMA] Request failed (attempt ")).size(), 3);
        QVERIFY(console.contains(QStringLiteral("[OLLAMA] Request failed (attempt 3/3): Ollama API request failed with "
                                                "status 500: {\"error\":\"model crashed\"}")));
    }

    void unusableRepliesAreRetried_data()
    {
        QTest::addColumn<QByteArray>("firstBody");
        QTest::newRow("malformed JSON") << QByteArray("{\"choices\": [");
        QTest::newRow("null content") << QByteArray("{\"choices\":[{\"message\":{\"content\":null}}]}");
    }
    void unusableRepliesAreRetried()
    {
        QFETCH(QByteArray, firstBody);
        LocalHarness h;
        h.standIn.server().enqueue(LoopbackResponse::json(200, firstBody));
        h.ollama().callTextAPI(QStringLiteral("p"), QStringLiteral("generate_summary"), true, 1, 3, 4000);
        const QList<LLMCallDBRecord> rows = h.callRows();
        QCOMPARE(rows.size(), 2);
        QCOMPARE(rows[0].status, QStringLiteral("failure"));
        QCOMPARE(rows[0].httpStatus, qint64(200));
        QCOMPARE(rows[0].errorDomain, QStringLiteral("OmbrixDataError"));
        QCOMPARE(rows[1].status, QStringLiteral("success"));
        QCOMPARE(rows[1].callGroupId, rows[0].callGroupId);
        QCOMPARE(*h.sleeps, QList<double>{2});
    }

    void refusedConnectionsAreLoggedWithoutAReply()
    {
        LocalHarness h;
        QTcpServer closed; // a port of this machine that nothing answers on
        QVERIFY(closed.listen(QHostAddress::LocalHost));
        const quint16 port = closed.serverPort();
        closed.close();
        try {
            h.ollama(QStringLiteral("http://127.0.0.1:%1").arg(port))
                .callTextAPI(QStringLiteral("p"), QStringLiteral("generate_summary"), true, 1, 2, 10);
            QFAIL("no error");
        } catch (const ProviderError& error) {
            QCOMPARE(error.domain, QStringLiteral("NSURLErrorDomain"));
            QCOMPARE(error.code, qint64(-1004));
        }
        const QList<LLMCallDBRecord> rows = h.callRows();
        QCOMPARE(rows.size(), 2);
        QVERIFY(!rows[0].httpStatus);
        QCOMPARE(rows[0].errorCode, qint64(-1004));
        QCOMPARE(rows[1].callGroupId, rows[0].callGroupId);
        QCOMPARE(*h.sleeps, QList<double>{2});
    }

    void timedOutAttemptsAreLoggedWithoutAReplyAndRetried()
    {
        LocalHarness h;
        LoopbackResponse silent;
        silent.hang = true;
        h.standIn.server().enqueue(silent);
        LocalProviderEnvironment environment = h.environment();
        environment.requestTimeoutSeconds = 0.5;
        const OllamaProvider provider(h.standIn.baseUrl(), environment);
        QCOMPARE(provider.callTextAPI(QStringLiteral("p"), QStringLiteral("generate_summary"), true, 1, 3, 4000),
                 QStringLiteral("{}"));
        const QList<LLMCallDBRecord> rows = h.callRows();
        QCOMPARE(rows.size(), 2);
        QCOMPARE(rows[0].status, QStringLiteral("failure"));
        QVERIFY(!rows[0].httpStatus);
        QCOMPARE(rows[0].errorDomain, QStringLiteral("NSURLErrorDomain"));
        QCOMPARE(rows[0].errorCode, qint64(-1001));
        QCOMPARE(rows[1].status, QStringLiteral("success"));
        QCOMPARE(rows[1].callGroupId, rows[0].callGroupId);
        QCOMPARE(*h.sleeps, QList<double>{2});
    }

    void emptyChoicesAreAnEmptyAnswerNotAFailure()
    {
        LocalHarness h;
        h.standIn.server().enqueue(LoopbackResponse::json(200, "{\"choices\": []}"));
        const auto result = h.ollama().generateText(QStringLiteral("p"), 10);
        QCOMPARE(result.text, QString());
        QCOMPARE(*result.log.output, QString());
        QCOMPARE(h.callRows().size(), 1);
        QVERIFY(h.sleeps->isEmpty());
    }

    void refusalsComeBeforeAnyRequest_data()
    {
        QTest::addColumn<QString>("endpoint");
        QTest::addColumn<QString>("engine");
        QTest::addColumn<bool>("sendsCapture"); // a frame description, else a text prompt
        QTest::addColumn<qint64>("code");
        QTest::newRow("blank base") << "   " << "ollama" << false << qint64(15);
        QTest::newRow("unreadable base") << "http://exa mple" << "ollama" << false << qint64(15);
        QTest::newRow("key over plain http off the network") << "http://203.0.113.9:11434" << "custom" << false << qint64(17);
        // Captures never go over plain http off the network, key or not.
        QTest::newRow("capture over plain http off the network, no key")
            << "http://203.0.113.9:11434" << "ollama" << true << qint64(17);
        QTest::newRow("capture over plain http to a public name, no key")
            << "http://models.example.com/v1" << "ollama" << true << qint64(17);
    }
    void refusalsComeBeforeAnyRequest()
    {
        QFETCH(QString, endpoint);
        QFETCH(QString, engine);
        QFETCH(bool, sendsCapture);
        QFETCH(qint64, code);
        LocalHarness h;
        h.setEngine(engine);
        h.storedLocalKey = QStringLiteral("custom-key-0987654321");
        LogCapture console;
        try {
            const OllamaProvider provider = h.ollama(endpoint);
            QVERIFY(engine == QLatin1String("custom") || !provider.authorizationBearerToken());
            if (sendsCapture)
                provider.getSimpleFrameDescription("aGVsbG8=", 40, 3);
            else
                provider.generateText(QStringLiteral("p"), 10);
            QFAIL("no error");
        } catch (const ProviderError& error) {
            QCOMPARE(error.domain, QStringLiteral("OllamaProvider"));
            QCOMPARE(error.code, code);
            QVERIFY(!error.localizedDescription.contains(QLatin1String("custom-key")));
        }
        QVERIFY(h.callRows().isEmpty());
        QVERIFY(h.sleeps->isEmpty());
        QVERIFY(console.linesStartingWith(QStringLiteral("[OLLAMA]")).isEmpty());
    }

    void credentialsInTheBaseAddressAreNeverLogged()
    {
        LocalHarness h;
        const QString password = QStringLiteral("pw-secret-4242");
        QString base = h.standIn.baseUrl();
        base.replace(QStringLiteral("://"), QStringLiteral("://someone:") + password + QLatin1Char('@'));
        LogCapture console;
        h.ollama(base).generateText(QStringLiteral("p"), 10);
        QCOMPARE(h.standIn.chatRequests().size(), 1);
        const LLMCallDBRecord row = h.callRows().value(0);
        QVERIFY(row.requestURL);
        QVERIFY(row.requestURL->endsWith(QLatin1String("/v1/chat/completions")));
        for (const auto& text : {row.requestURL, row.requestHeadersJSON, row.requestBody, row.responseBody})
            QVERIFY(!text.value_or(QString()).contains(password) && !text.value_or(QString()).contains(QLatin1String("someone")));
        for (const QString& line : console.lines())
            QVERIFY(!line.contains(password));
    }

    // A server that echoes the credentials back, as given or URL-encoded,
    // has them masked in the error the person reads.
    void echoedCredentialsAreMaskedInTheError()
    {
        LocalHarness h;
        h.setEngine(QStringLiteral("custom"));
        const QString key = QStringLiteral("custom/key+0987654321");
        const QString password = QStringLiteral("pw/secret+4242");
        h.storedLocalKey = key;
        const QString encodedKey = QString::fromLatin1(QUrl::toPercentEncoding(key));
        const QString encodedPassword = QString::fromLatin1(QUrl::toPercentEncoding(password));
        QString base = h.standIn.baseUrl();
        base.replace(QStringLiteral("://"), QStringLiteral("://someone:") + encodedPassword + QLatin1Char('@'));
        const QString echo = QStringLiteral("{\"error\": \"bad key %1 (%2) for someone:%3 (%4)\"}")
                                 .arg(key, encodedKey, password, encodedPassword);
        for (int attempt = 0; attempt < 3; ++attempt)
            h.standIn.server().enqueue(LoopbackResponse::json(401, echo.toUtf8()));
        try {
            h.ollama(base).generateText(QStringLiteral("p"), 10);
            QFAIL("no error");
        } catch (const ProviderError& error) {
            const QString shown = error.localizedDescription;
            QVERIFY2(shown.contains(QLatin1String("bad key <redacted> (<redacted>) for someone:<redacted> (<redacted>)")),
                     qPrintable(shown));
        }
        QCOMPARE(h.standIn.chatRequests().size(), 3);
    }

    void frameDescriptionRowsKeepNoBody()
    {
        LocalHarness h;
        const OllamaProvider provider = h.ollama();
        QCOMPARE(*provider.getSimpleFrameDescription("aGVsbG8=", 40, 3),
                 QStringLiteral("A text editor with report.txt open, editing one line after another."));
        provider.callTextAPI(QStringLiteral("p"), QStringLiteral("generate_title"), false, 3, 1, 10);
        const QList<LLMCallDBRecord> rows = h.callRows();
        QCOMPARE(rows.size(), 2);
        QVERIFY(!rows[0].requestBody);
        QVERIFY(rows[1].requestBody->contains(QLatin1String("\"model\"")));
        // No system message and an image data URL for a frame.
        const QJsonArray messages = requestJson(h.standIn.chatRequests().value(0)).value(QStringLiteral("messages")).toArray();
        QCOMPARE(messages.size(), 1);
        QCOMPARE(messages.first().toObject().value(QStringLiteral("content")).toArray().at(1).toObject()
                     .value(QStringLiteral("image_url")).toObject().value(QStringLiteral("url")).toString(),
                 QStringLiteral("data:image/jpeg;base64,aGVsbG8="));
    }

    // MARK: Card generation

    void noObservationsFailWithoutARequest()
    {
        LocalHarness h;
        OllamaProvider provider = h.ollama();
        try {
            provider.generateActivityCards({}, ActivityGenerationContext{}, 1);
            QFAIL("no error");
        } catch (const ProviderError& error) {
            QCOMPARE(error.code, qint64(16));
            QCOMPARE(error.localizedDescription, QStringLiteral("Cannot generate activity cards: no observations provided"));
        }
        QVERIFY(h.standIn.requests().isEmpty());
    }

    void mergeGates_data()
    {
        QTest::addColumn<QString>("previousStart");
        QTest::addColumn<QString>("previousEnd");
        QTest::addColumn<bool>("checked");
        // The new card runs 10:00 AM to 10:15 AM (local time of the observations).
        QTest::newRow("39 min, gap 5, span 59") << "9:16 AM" << "9:55 AM" << true;
        QTest::newRow("40 min long") << "9:15 AM" << "9:55 AM" << false;
        QTest::newRow("gap 6") << "9:30 AM" << "9:54 AM" << false;
        QTest::newRow("starts before the previous end") << "9:50 AM" << "10:01 AM" << false;
        QTest::newRow("touching") << "9:50 AM" << "10:00 AM" << true;
    }
    void mergeGates()
    {
        QFETCH(QString, previousStart);
        QFETCH(QString, previousEnd);
        QFETCH(bool, checked);
        LocalHarness h;
        h.standIn.setCardTitle(QStringLiteral("Drafted the report"));
        const qint64 start = QDateTime(QDate(2025, 3, 12), QTime(10, 0)).toSecsSinceEpoch();
        ActivityGenerationContext context;
        context.batchObservations = {observationAt(start + 300, start + 900, QStringLiteral("Later")),
                                     observationAt(start, start + 300, QStringLiteral("The user edited report.txt"))};
        context.existingCards = {cardAt(QStringLiteral("8:00 AM"), QStringLiteral("8:30 AM"), QStringLiteral("Old")),
                                 cardAt(previousStart, previousEnd, QStringLiteral("Previous"))};
        context.categories = {category(QStringLiteral("Work")), category(QStringLiteral("Idle"), true)};

        OllamaProvider provider = h.ollama();
        const CardGenerationResult result = provider.generateActivityCards({}, context, 9);
        QCOMPARE(result.cards.size(), 3);
        const ActivityCardData& card = result.cards.last();
        QCOMPARE(card.startTime, QStringLiteral("10:00 AM"));
        QCOMPARE(card.endTime, QStringLiteral("10:15 AM"));
        QCOMPARE(card.title, QStringLiteral("Drafted the report"));
        QCOMPARE(card.category, QStringLiteral("Work"));
        QCOMPARE(h.standIn.chatRequests().size(), checked ? 3 : 2);
        QCOMPARE(result.log.output->count(QStringLiteral("\n\n---\n\n")), checked ? 1 : 0);
        QCOMPARE(*result.log.input, QStringLiteral("Two-pass activity card generation"));
        // The summary prompt reads observations without "The user".
        QVERIFY(promptText(h.standIn.chatRequests().value(0)).contains(QLatin1String("]:  edited report.txt")));
    }

    void mergedCardReplacesThePreviousOne()
    {
        LocalHarness h;
        const qint64 start = QDateTime(QDate(2025, 3, 12), QTime(10, 0)).toSecsSinceEpoch();
        h.standIn.server().enqueue(chat(kSummary));
        h.standIn.server().enqueue(chat(QStringLiteral("\"Title: Wrote the report\"\nsecond line")));
        h.standIn.server().enqueue(chat(QStringLiteral("Sure: {\"combine\": true, \"reason\": \"same\"} done")));
        h.standIn.server().enqueue(chat(QStringLiteral("```json\n{\"title\": \"Merged\", \"summary\": \"Both.\"}\n```")));
        ActivityGenerationContext context;
        context.batchObservations = {observationAt(start, start + 600, QStringLiteral("Editing"))};
        ActivityCardData previous = cardAt(QStringLiteral("9:40 AM"), QStringLiteral("9:58 AM"), QStringLiteral("Previous"));
        previous.category = QStringLiteral("Personal");
        previous.detailedSummary = QStringLiteral("kept");
        context.existingCards = {previous};
        context.categories = {category(QStringLiteral("Work"))};

        OllamaProvider provider = h.ollama();
        const CardGenerationResult result = provider.generateActivityCards({}, context, 1);
        QCOMPARE(result.cards.size(), 1);
        const ActivityCardData& merged = result.cards.first();
        QCOMPARE(merged.startTime, QStringLiteral("9:40 AM"));
        QCOMPARE(merged.endTime, QStringLiteral("10:10 AM"));
        QCOMPARE(merged.title, QStringLiteral("Merged"));
        QCOMPARE(merged.category, QStringLiteral("Personal"));
        QCOMPARE(merged.detailedSummary, QStringLiteral("kept"));
        QCOMPARE(merged.appSites->secondary, QStringLiteral("gedit")); // the new card's, trimmed
        QVERIFY(!merged.appSites->primary);
        QCOMPARE(result.log.output->count(QStringLiteral("\n\n---\n\n")), 2);
        QVERIFY(result.log.output->contains(QLatin1String("=== TITLE GENERATION ===\n\"Title: Wrote the report\"")));
    }

    void unusableAnswersAreCorrectedThenGiveUp()
    {
        LocalHarness h;
        h.standIn.server().enqueue(chat(QStringLiteral("{\"summary\": \"no reasoning\"}")));
        h.standIn.server().enqueue(chat(kSummary));
        for (int i = 0; i < 3; ++i)
            h.standIn.server().enqueue(chat(QStringLiteral("  \n ")));
        LogCapture console;
        const qint64 start = QDateTime(QDate(2025, 3, 12), QTime(10, 0)).toSecsSinceEpoch();
        try {
            h.ollama().generateTitleAndSummary({observationAt(start, start + 60, QStringLiteral("x"))}, {}, 1);
            QFAIL("no error");
        } catch (const ProviderError& error) {
            QCOMPARE(error.code, qint64(12));
            QCOMPARE(error.localizedDescription, QStringLiteral("Empty title response"));
        }
        const QList<LoopbackRequest> requests = h.standIn.chatRequests();
        QCOMPARE(requests.size(), 5);
        const QString base = promptText(requests[0]);
        QVERIFY(promptText(requests[1]).startsWith(base + QStringLiteral("\n\nPREVIOUS ATTEMPT FAILED — The response was invalid (error: ")));
        QVERIFY(promptText(requests[1]).endsWith(QStringLiteral("\"category\", and \"app_sites\" fields.")));
        const QString titleBase = promptText(requests[2]);
        QCOMPARE(promptText(requests[4]),
                 titleBase + QStringLiteral("\n\nPREVIOUS ATTEMPT FAILED — The response was invalid (error: Empty title "
                                            "response).\nRespond with ONLY the title text on a single line. Do not include JSON or quotes."));
        QCOMPARE(console.linesStartingWith(QStringLiteral("[OLLAMA] generateTitle attempt ")).size(), 2);
        // Empty categories: the stored ones are offered, the idle one described.
        QVERIFY(base.contains(QStringLiteral("\"Idle\" — ")));
        QVERIFY(base.contains(QLatin1String("\"category\": \"\"Work\", \"Personal\", \"Distraction\", \"Idle\"\",")));
    }

    void textHelpers()
    {
        QCOMPARE(OllamaProvider::normalizeTitleText(QStringLiteral("  \"Fixed the build\"  ")), QStringLiteral("Fixed the build"));
        QCOMPARE(OllamaProvider::normalizeTitleText(QStringLiteral("TITLE:  Fixed it ")), QStringLiteral("Fixed it"));
        QCOMPARE(OllamaProvider::normalizeTitleText(QStringLiteral("\n\nFirst line\r\nSecond")), QStringLiteral("First line"));
        QCOMPARE(OllamaProvider::normalizeTitleText(QStringLiteral("\"")), QStringLiteral("\""));
        QCOMPARE(OllamaProvider::stripUserReferences(QStringLiteral("The user opened it. THE USER saved; a user left.")),
                 QStringLiteral(" opened it.  saved;  left."));
        QCOMPARE(OllamaProvider::calculateDurationInMinutes(QStringLiteral("11:58 PM"), QStringLiteral("12:01 AM")), qint64(3));
        QCOMPARE(OllamaProvider::calculateDurationInMinutes(QStringLiteral("10:01 AM"), QStringLiteral("10:00 AM")), qint64(1439));
        QCOMPARE(OllamaProvider::calculateDurationInMinutes(QStringLiteral("9:05:30 AM"), QStringLiteral("9:10 AM")), qint64(0));
        const QList<LLMCategoryDescriptor> categories{category(QStringLiteral("Work")), category(QStringLiteral("Idle"), true)};
        QCOMPARE(OllamaProvider::normalizeCategory(QStringLiteral("  Idle Time "), categories), QStringLiteral("Idle"));
        QCOMPARE(OllamaProvider::normalizeCategory(QStringLiteral("coding"), categories), QStringLiteral("Work"));
        QCOMPARE(OllamaProvider::normalizeCategory(QString(), {}), QString());
        QCOMPARE(OllamaProvider::normalizeCategory(QStringLiteral(" Coding "), {}), QStringLiteral("Coding"));
    }

    // MARK: Transcription

    void samplePositions_data()
    {
        QTest::addColumn<int>("count");
        QTest::addColumn<int>("sampled");
        QTest::addColumn<int>("stride");
        QTest::newRow("14") << 14 << 14 << 1;
        QTest::newRow("29") << 29 << 29 << 1;
        QTest::newRow("30") << 30 << 15 << 2;
        QTest::newRow("44") << 44 << 22 << 2;
        QTest::newRow("90") << 90 << 15 << 6;
        QTest::newRow("100") << 100 << 17 << 6;
    }
    void samplePositions()
    {
        QFETCH(int, count);
        QFETCH(int, sampled);
        QFETCH(int, stride);
        const QList<qsizetype> positions = OllamaProvider::samplePositions(count);
        QCOMPARE(positions.size(), sampled);
        QCOMPARE(positions.value(1), qsizetype(stride));
        QCOMPARE(positions.first(), qsizetype(0));
    }

    void realCapturesBecomeObservationsAndACard()
    {
        const qint64 start = QDateTime(QDate(2025, 3, 12), QTime(10, 0)).toSecsSinceEpoch();
        RealCaptures real(start, 90);
        QCOMPARE(real.screenshots.size(), 90);
        LocalHarness h;
        h.jpegData = real.loader();
        OllamaProvider provider = h.ollama();

        const TranscriptionResult transcription =
            provider.transcribeScreenshots(real.screenshots, QDateTime::fromSecsSinceEpoch(start), 5);
        QCOMPARE(transcription.observations.size(), 1);
        QCOMPARE(transcription.observations.first().startTs, start);
        QCOMPARE(transcription.observations.first().endTs, start + 840);
        QCOMPARE(transcription.observations.first().llmModel, QStringLiteral("qwen3-vl:4b"));
        QCOMPARE(*transcription.log.input, QStringLiteral("Screenshot transcription: 90 screenshots → 1 observations"));

        const QList<LoopbackRequest> requests = h.standIn.chatRequests();
        QCOMPARE(requests.size(), 16);
        for (int i = 0; i < 15; ++i) {
            QCOMPARE(imageCount(requests[i]), 1);
            // A real JPEG, at most 720 pixels high.
            const QString url = requestJson(requests[i])["messages"].toArray()[0].toObject()["content"].toArray()[1]
                                    .toObject()["image_url"].toObject()["url"].toString();
            const QImage image = QImage::fromData(QByteArray::fromBase64(url.section(QLatin1Char(','), 1).toLatin1()), "JPEG");
            QCOMPARE(image.size(), QSize(1152, 720));
        }
        QVERIFY(promptText(requests[15]).startsWith(QStringLiteral("You have 15 snapshots from a 14:00 screen recording.")));
        const QList<LLMCallDBRecord> rows = h.callRows();
        QCOMPARE(rows.size(), 16);
        QCOMPARE(rows[0].operation, QStringLiteral("describe_frame"));
        QVERIFY(!rows[0].requestBody);
        QCOMPARE(rows[15].operation, QStringLiteral("segment_video_activity"));

        ActivityGenerationContext context;
        context.batchObservations = transcription.observations;
        context.categories = {category(QStringLiteral("Work")), category(QStringLiteral("Personal"))};
        const CardGenerationResult cards = provider.generateActivityCards(transcription.observations, context, 5);
        QCOMPARE(cards.cards.size(), 1);
        QCOMPARE(cards.cards.first().title, QStringLiteral("Edited report.txt in a text editor"));
        QCOMPARE(cards.cards.first().startTime, QStringLiteral("10:00 AM"));
        QCOMPARE(cards.cards.first().endTime, QStringLiteral("10:14 AM"));
    }

    void noDescriptionsFailTheBatch()
    {
        LocalHarness h;
        h.standIn.setMode(LocalModelStandIn::Mode::failEveryCall);
        try {
            h.ollama().transcribeScreenshots(captures(1000, 3), QDateTime::fromSecsSinceEpoch(1000), 1);
            QFAIL("no error");
        } catch (const ProviderError& error) {
            QCOMPARE(error.code, qint64(11));
            QCOMPARE(error.localizedDescription,
                     QStringLiteral("Failed to describe any screenshots. Please check that Ollama/LMStudio is running."));
        }
        QCOMPARE(h.standIn.chatRequests().size(), 3); // one attempt per frame
        QVERIFY(h.sleeps->isEmpty());
        try {
            h.ollama().transcribeScreenshots({}, QDateTime::fromSecsSinceEpoch(1000), 1);
            QFAIL("no error");
        } catch (const ProviderError& error) {
            QCOMPARE(error.code, qint64(12));
        }
    }

    void poorGroupingFallsBackToOneObservationPerFrame()
    {
        LocalHarness h;
        // Frames at 0, 60 and 120 s; each grouping answer covers 75 %.
        h.standIn.server().setHandler([](const LoopbackRequest& request) {
            if (imageCount(request) > 0)
                return chat(QStringLiteral("  Frame  "));
            return chat(QStringLiteral("Here: {\"reasoning\":\"r\",\"segments\":[{\"startTimestamp\":\"00:00\","
                                       "\"endTimestamp\":\"01:30\",\"description\":\"Editing\"}]}"));
        });
        const TranscriptionResult result =
            h.ollama().transcribeScreenshots(captures(1000, 3, 60), QDateTime::fromSecsSinceEpoch(1000), 4);
        QCOMPARE(result.observations.size(), 3);
        QCOMPARE(result.observations[0].startTs, qint64(1000));
        QCOMPARE(result.observations[0].endTs, qint64(1010));
        QCOMPARE(result.observations[2].startTs, qint64(1120));
        QCOMPARE(result.observations[2].endTs, qint64(1120)); // the last frame ends the span
        QVERIFY(!result.observations[0].llmModel);
        QCOMPARE(result.observations[0].observation, QStringLiteral("Frame"));

        const QList<LoopbackRequest> requests = h.standIn.chatRequests();
        QCOMPARE(requests.size(), 5);
        QVERIFY(promptText(requests[4]).endsWith(QStringLiteral(
            "PREVIOUS ATTEMPT FAILED — Your segments only covered 75% of the 02:00 video.\nMerge adjacent snapshots or "
            "extend segment boundaries so the segments cover at least 80% of the runtime without inventing events.")));
        const auto events = h.events(QStringLiteral("llm_validation_failed"));
        QCOMPARE(events.size(), 2);
        QCOMPARE(events[1].properties.value(QStringLiteral("attempt")).toInt(), 2);
        QCOMPARE(events[0].properties.value(QStringLiteral("validation_type")).toString(), QStringLiteral("coverage"));
        QCOMPARE(events[0].properties.value(QStringLiteral("provider_id")).toString(), QStringLiteral("local"));
        QCOMPARE(events[0].properties.value(QStringLiteral("error_detail")).toString(),
                 QStringLiteral("Coverage only 75% (expected >80%)"));
        QCOMPARE(events[0].properties.value(QStringLiteral("error_detail_sanitized")).toBool(), true);
    }

    void segmentAnswers_data()
    {
        QTest::addColumn<QString>("answer");
        QTest::addColumn<int>("segments"); // -1: fails with code 9
        const QString segment = QStringLiteral("{\"startTimestamp\":\"00:00\",\"endTimestamp\":\"05:00\",\"description\":\"d\"}");
        QTest::newRow("object in prose") << QStringLiteral("Sure! {\"reasoning\":\"r\",\"segments\":[") + segment + QStringLiteral("]} Bye") << 1;
        QTest::newRow("bare array") << QStringLiteral("[") + segment + QLatin1Char(',') + segment + QLatin1Char(']') << 2;
        QTest::newRow("object without reasoning") << QStringLiteral("{\"segments\":[") + segment + QStringLiteral("]}") << 1;
        QTest::newRow("nothing") << QStringLiteral("I cannot help") << -1;
    }
    void segmentAnswers()
    {
        QFETCH(QString, answer);
        QFETCH(int, segments);
        try {
            QCOMPARE(OllamaProvider::decodeSegmentResponse(answer).first.size(), segments);
        } catch (const ProviderError& error) {
            QCOMPARE(segments, -1);
            QCOMPARE(error.code, qint64(9));
        }
    }

    void segmentConversionBounds()
    {
        const QDateTime start = QDateTime::fromSecsSinceEpoch(1000);
        const auto segment = [](const QString& from, const QString& to) {
            return OllamaProvider::VideoSegment{from, to, QStringLiteral("d")};
        };
        const auto [kept, coverage] = OllamaProvider::convertSegmentsToObservations(
            {segment(QStringLiteral("00:00"), QStringLiteral("05:31")), segment(QStringLiteral("00:00"), QStringLiteral("05:30"))},
            start, 300, QStringLiteral("05:00"), QStringLiteral("m"));
        QCOMPARE(kept.size(), 1);
        QCOMPARE(kept.first().endTs, qint64(1330));
        QCOMPARE(coverage, 1.1);
        QList<OllamaProvider::VideoSegment> six(6, segment(QStringLiteral("00:00"), QStringLiteral("00:50")));
        try {
            OllamaProvider::convertSegmentsToObservations(six, start, 300, QStringLiteral("05:00"), QStringLiteral("m"));
            QFAIL("no error");
        } catch (const ProviderError& error) {
            QCOMPARE(error.code, qint64(13));
        }
    }
};

QTEST_MAIN(OllamaProviderTest)
#include "tst_ollama_provider.moc"
