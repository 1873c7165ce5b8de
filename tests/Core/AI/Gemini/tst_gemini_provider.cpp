#include "Core/AI/Gemini/GeminiAPIHelper.h"
#include "Core/AI/Gemini/GeminiTestSupport.h"
#include "Core/AI/LLMService.h"
#include "Core/AI/StandardTimelineProviderFactory.h"
#include "Core/Security/KeychainManager.h"
#include "Platform/SecretStore.h"

#include <QTest>

class TestGeminiProvider : public QObject {
    Q_OBJECT

private slots:
    void modelPreferenceIsStoredAsJSONBytes()
    {
        TempSettings settings;
        QCOMPARE(GeminiModelPreference::load(settings.store), GeminiModelPreference{});
        QCOMPARE(settings.store.dataValue(GeminiModelPreference::settingsKey).value_or(""),
                 QByteArray("{\"primary\":\"gemini-3.8-flash\"}"));

        settings.store.setData(GeminiModelPreference::settingsKey, "{\"primary\":\"gemini-2.0-pro\"}");
        QCOMPARE(GeminiModelPreference::load(settings.store).primary, GeminiModel::flash38);
        QCOMPARE(settings.store.dataValue(GeminiModelPreference::settingsKey).value_or(""),
                 QByteArray("{\"primary\":\"gemini-3.8-flash\"}"));

        GeminiModelPreference{GeminiModel::flash36}.save(settings.store);
        const GeminiModelPreference loaded = GeminiModelPreference::load(settings.store);
        QCOMPARE(loaded.orderedModels(), (QList<GeminiModel>{GeminiModel::flash36, GeminiModel::flash35, GeminiModel::flashLite35}));
        QCOMPARE(GeminiModelPreference{GeminiModel::flashLite35}.orderedModels(), QList<GeminiModel>{GeminiModel::flashLite35});
    }

    void keyIsCleanedAndTravelsOnlyInTheHeader()
    {
        GeminiHarness h;
        h.server.enqueue(LoopbackResponse::json(200, candidateBody(QStringLiteral("  a recap \n"))));
        GeminiDirectProvider provider = h.provider(GeminiModel::flash38, QStringLiteral(" AIza KEY\n"));
        QCOMPARE(provider.apiKey(), QStringLiteral("AIzaKEY"));

        const GeminiDirectProvider::TextResult result = provider.generateText(QStringLiteral("Write it"), 8192);

        QCOMPARE(result.text, QStringLiteral("a recap"));
        QCOMPARE(result.log.output, std::optional<QString>(QStringLiteral("  a recap \n")));
        const LoopbackRequest request = h.server.requests().value(0);
        QCOMPARE(request.header("x-goog-api-key"), QByteArray("AIzaKEY"));
        QCOMPARE(request.target, QByteArray("/v1beta/models/gemini-3.8-flash:generateContent"));
        const QJsonObject config = QJsonDocument::fromJson(request.body).object().value(QStringLiteral("generationConfig")).toObject();
        QCOMPARE(config.value(QStringLiteral("maxOutputTokens")).toInt(), 8192);
        QVERIFY(h.callRows().isEmpty()); // text generation keeps no model-call rows
    }

    void textGenerationFallsBackAndRetries_data()
    {
        QTest::addColumn<int>("status");
        QTest::addColumn<int>("primary");
        QTest::addColumn<QStringList>("models");
        QTest::addColumn<QList<double>>("waits");
        QTest::newRow("429 walks four models without waiting")
            << 429 << int(GeminiModel::flash38)
            << QStringList{"gemini-3.8-flash", "gemini-3.7-flash", "gemini-3.6-flash", "gemini-3.5-flash"} << QList<double>{};
        QTest::newRow("429 on the last model waits 1, 2, 3 s")
            << 429 << int(GeminiModel::flashLite35) << QStringList(4, QStringLiteral("gemini-3.5-flash-lite"))
            << QList<double>{1, 2, 3};
        QTest::newRow("401 fails at once") << 401 << int(GeminiModel::flash38) << QStringList{"gemini-3.8-flash"}
                                           << QList<double>{};
    }
    void textGenerationFallsBackAndRetries()
    {
        QFETCH(int, status);
        QFETCH(int, primary);
        QFETCH(QStringList, models);
        QFETCH(QList<double>, waits);
        GeminiHarness h;
        h.server.setHandler([status](const LoopbackRequest&) {
            return LoopbackResponse::json(status, errorBody(status, QStringLiteral("Nope"), QStringLiteral("X")));
        });
        GeminiDirectProvider provider = h.provider(GeminiModel(primary));
        try {
            provider.generateText(QStringLiteral("p"), 8192);
            QFAIL("expected a failure");
        } catch (const ProviderError& error) {
            QCOMPARE(error.code, status);
            QCOMPARE(error.localizedDescription, QStringLiteral("Nope"));
        }
        QStringList requested;
        for (const LoopbackRequest& request : h.server.requests())
            requested.append(requestedModel(request));
        QCOMPARE(requested, models);
        QCOMPARE(h.sleeps, waits);
    }

    void salvagesTheFirstJSONObject_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("object");
        QTest::newRow("brace inside a string") << "  {\"a\":\"}\"} more words" << "{\"a\":\"}\"}";
        QTest::newRow("escaped quote") << "{\"a\":\"\\\"}\",\"b\":1} tail" << "{\"a\":\"\\\"}\",\"b\":1}";
        QTest::newRow("text before") << "x {\"a\":1}" << QString();
        QTest::newRow("array") << "[{\"a\":1}]" << QString();
        QTest::newRow("unbalanced") << "{\"a\":{\"b\":1}" << QString();
    }
    void salvagesTheFirstJSONObject()
    {
        QFETCH(QString, text);
        QFETCH(QString, object);
        QCOMPARE(GeminiDirectProvider::extractFirstJSONObject(text).value_or(QString()), object);
    }

    void recoversCandidateTextFromA503Body()
    {
        QCOMPARE(GeminiDirectProvider::recover503CandidateText(candidateBody(QStringLiteral("[]")) + "trailing"),
                 std::optional<QString>(QStringLiteral("[]")));
        QVERIFY(!GeminiDirectProvider::recover503CandidateText(errorBody(503, QStringLiteral("x"), QStringLiteral("y"))));
    }

    void connectionTest_data()
    {
        QTest::addColumn<int>("primary");
        QTest::addColumn<QList<LoopbackResponse>>("replies");
        QTest::addColumn<int>("errorKind"); // -1: success
        QTest::addColumn<QString>("shown");  // the model that answered, or the error's text
        QTest::addColumn<QString>("answer"); // with success
        QTest::addColumn<int>("rows");
        using K = GeminiAPIHelper::APIError::Kind;
        const auto reply = [](int status, const QByteArray& body) { return LoopbackResponse::json(status, body); };
        QTest::newRow("429 moves on to the next model")
            << int(GeminiModel::flash37)
            << QList{reply(429, errorBody(429, QStringLiteral("busy"), {})), reply(200, candidateBody(QStringLiteral("Hi")))}
            << -1 << QStringLiteral("gemini-3.6-flash") << QStringLiteral("Hi") << 2;
        QTest::newRow("200 without candidates proves the key")
            << int(GeminiModel::flashLite35) << QList{reply(200, R"({"promptFeedback":{"blockReason":"OTHER"}})")} << -1
            << QStringLiteral("gemini-3.5-flash-lite") << QString() << 1;
        QTest::newRow("400 with a message is a network error")
            << int(GeminiModel::flashLite35) << QList{reply(400, errorBody(400, QStringLiteral("API key not valid."), {}))}
            << int(K::networkError) << QStringLiteral("Network error: API key not valid.") << QString() << 1;
        QTest::newRow("quota message is a rate limit")
            << int(GeminiModel::flashLite35) << QList{reply(400, errorBody(400, QStringLiteral("Quota exceeded"), {}))}
            << int(K::rateLimited) << QStringLiteral("Quota exceeded") << QString() << 1;
        QTest::newRow("403 on the last model without message")
            << int(GeminiModel::flashLite35) << QList{reply(403, "not json")} << int(K::invalidAPIKey)
            << QStringLiteral("Invalid or missing API key") << QString() << 1;
        QTest::newRow("500 does not move on") << int(GeminiModel::flash38) << QList{reply(500, "oops")}
                                              << int(K::networkError) << QStringLiteral("Network error: Status code: 500")
                                              << QString() << 1;
    }
    void connectionTest()
    {
        QFETCH(int, primary);
        QFETCH(QList<LoopbackResponse>, replies);
        QFETCH(int, errorKind);
        QFETCH(QString, shown);
        QFETCH(QString, answer);
        QFETCH(int, rows);
        GeminiHarness h;
        for (const LoopbackResponse& response : replies)
            h.server.enqueue(response);
        GeminiAPIHelper helper(&h.http, &h.logger, h.server.baseUrl());
        try {
            const auto result = helper.testConnection(QStringLiteral("key \n"), GeminiModelPreference{GeminiModel(primary)});
            QCOMPARE(errorKind, -1);
            QCOMPARE(geminiModelID(result.model), shown);
            QCOMPARE(result.responseText, answer);
            QCOMPARE(h.callRows().last().status, QStringLiteral("success"));
        } catch (const GeminiAPIHelper::APIError& error) {
            QCOMPARE(int(error.kind), errorKind);
            QCOMPARE(error.localizedDescription(), shown);
        }
        QCOMPARE(h.callRows().size(), rows);
        for (const LLMCallDBRecord& row : h.callRows())
            QCOMPARE(row.operation, QStringLiteral("test_connection"));
        QCOMPARE(h.server.requests().first().header("x-goog-api-key"), QByteArray("key"));
    }

    void blankKeyFailsTheTestWithoutARequest()
    {
        GeminiHarness h;
        GeminiAPIHelper helper(&h.http, &h.logger, h.server.baseUrl());
        try {
            helper.testConnection(QStringLiteral("   \n"), {});
            QFAIL("expected a failure");
        } catch (const GeminiAPIHelper::APIError& error) {
            QCOMPARE(error.kind, GeminiAPIHelper::APIError::Kind::invalidAPIKey);
        }
        QVERIFY(h.server.requests().isEmpty());
    }

    void modelServiceBuildsGeminiFromTheStoredKey()
    {
        TempSettings settings;
        InMemorySecretStore secrets;
        KeychainManager keychain(secrets);
        RecordedAnalytics analytics;
        auto factory = std::make_shared<StandardTimelineProviderFactory>(&settings.store);
        LLMService service(LLMServiceEnvironment{&settings.store, &keychain, {}, factory, &analytics.service});
        QVERIFY(!service.makeGeminiProvider());
        secrets.write(KeychainManager::serviceName(QStringLiteral("gemini")), QStringLiteral("gemini"), QStringLiteral("k1"));
        GeminiModelPreference{GeminiModel::flash35}.save(settings.store);
        const auto provider = std::dynamic_pointer_cast<GeminiDirectProvider>(service.makeGeminiProvider());
        QVERIFY(provider);
        QCOMPARE(provider->apiKey(), QStringLiteral("k1"));
        QCOMPARE(provider->modelPreference().primary, GeminiModel::flash35);
    }

    void apiBaseComesFromTheEnvironmentOnly()
    {
        qputenv("OMBRIX_GEMINI_API_BASE", "http://127.0.0.1:9/");
        QCOMPARE(geminiAPIBase(), QStringLiteral("http://127.0.0.1:9"));
        qunsetenv("OMBRIX_GEMINI_API_BASE");
        QCOMPARE(geminiAPIBase(), QStringLiteral("https://generativelanguage.googleapis.com"));
        GeminiDirectProvider provider(QStringLiteral("k"), {}, GeminiEnvironment{});
        QCOMPARE(provider.fileEndpoint(), QStringLiteral("https://generativelanguage.googleapis.com/upload/v1beta/files"));
        QVERIFY(provider.isTrustedServiceURL(QUrl(QStringLiteral("https://generativelanguage.googleapis.com/upload?id=1"))));
        QVERIFY(!provider.isTrustedServiceURL(QUrl(QStringLiteral("http://generativelanguage.googleapis.com/upload"))));
        QVERIFY(!provider.isTrustedServiceURL(QUrl(QStringLiteral("https://generativelanguage.googleapis.com.evil.net/u"))));
    }
};

QTEST_GUILESS_MAIN(TestGeminiProvider)
#include "tst_gemini_provider.moc"
