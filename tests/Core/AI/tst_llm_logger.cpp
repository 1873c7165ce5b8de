#include "Core/AI/AITestSupport.h"

#include "Core/AI/LLMLogger.h"
#include "Utilities/SecretScrubber.h"

#include <QJsonDocument>

namespace {
struct LoggerFixture {
    RecordedAnalytics analytics;
    QList<LLMCallDBRecord> rows;
    LLMLogger logger{LLMLoggerEnvironment{[this](const LLMCallDBRecord& row) { rows.append(row); }, &analytics.service,
                                          [](const QString& text) { return std::optional<QString>(text.left(20)); }, {}}};

    QVariantMap lastEvent()
    {
        const bool arrived = QTest::qWaitFor([this] { return !analytics.sink->events().isEmpty(); });
        return arrived ? analytics.sink->events().last().properties : QVariantMap();
    }
};

LLMCallContext context()
{
    LLMCallContext ctx;
    ctx.provider = QStringLiteral("gemini");
    ctx.operation = QStringLiteral("transcribe");
    ctx.startedAt = QDateTime::fromMSecsSinceEpoch(1'700'000'000'000);
    return ctx;
}

QDateTime after(qint64 ms)
{
    return QDateTime::fromMSecsSinceEpoch(1'700'000'000'000 + ms);
}
} // namespace

class LLMLoggerTests : public QObject {
    Q_OBJECT

private slots:
    void credentialsNeverReachTheRow()
    {
        LoggerFixture f;
        const QString key = QStringLiteral("AIzaSyA-secret-key-0123456789abcdefghij");
        LLMCallContext ctx = context();
        ctx.requestMethod = QStringLiteral("POST");
        ctx.requestURL = QUrl(QStringLiteral("https://user:pa55word-long-enough@api.test/v1/models:generate?alt=json&key=") + key
                              + QStringLiteral("&API_KEY=second-secret-value"));
        ctx.requestHeaders = LLMHeaderMap{{QStringLiteral("Authorization"), QStringLiteral("Bearer tok-0123456789abcdef")},
                                          {QStringLiteral("x-goog-api-key"), key},
                                          {QStringLiteral("Content-Type"), QStringLiteral("application/json")}};
        ctx.requestBody = QByteArray("{\"contents\":[],\"api_key\":\"inline-secret-123456\"}");
        LLMHTTPInfo http;
        http.httpStatus = 401;
        http.responseHeaders = LLMHeaderMap{{QStringLiteral("Set-Cookie"), QStringLiteral("session=cookie-secret-abcdef; Path=/")},
                                            {QStringLiteral("Content-Type"), QStringLiteral("application/json")}};
        http.responseBody = QByteArray("{\"error\":\"bad key ") + key.toUtf8() + QByteArray("\"}");
        f.logger.logFailure(ctx, http, after(1500), QStringLiteral("GeminiError"), 401,
                            QStringLiteral("Request to https://api.test/?key=") + key
                                + QStringLiteral(" failed; Authorization: Bearer tok-0123456789abcdef"));

        QCOMPARE(f.rows.size(), 1);
        const LLMCallDBRecord& row = f.rows.first();
        const QString everything = QStringList{*row.requestURL, *row.requestHeadersJSON, *row.requestBody,
                                               *row.responseHeadersJSON, *row.responseBody, *row.errorMessage}
                                       .join(QLatin1Char('\n'));
        for (const QString& secret : {key, QStringLiteral("second-secret-value"), QStringLiteral("pa55word-long-enough"),
                                      QStringLiteral("tok-0123456789abcdef"), QStringLiteral("cookie-secret-abcdef"),
                                      QStringLiteral("inline-secret-123456")})
            QVERIFY2(!everything.contains(secret), qPrintable(secret));
        QCOMPARE(*row.requestURL,
                 QStringLiteral("https://api.test/v1/models:generate?alt=json&key=%3Credacted%3E&API_KEY=%3Credacted%3E"));
        QCOMPARE(*row.requestHeadersJSON, QStringLiteral("{\"Content-Type\":\"application\\/json\"}"));
        QCOMPARE(*row.responseHeadersJSON, QStringLiteral("{\"Content-Type\":\"application\\/json\"}"));
        QCOMPARE(row.status, QStringLiteral("failure"));
        QCOMPARE(row.latencyMs, std::optional<qint64>(1500));
        QCOMPARE(row.httpStatus, std::optional<qint64>(401));
        QCOMPARE(row.errorDomain, std::optional<QString>(QStringLiteral("GeminiError")));

        // The analytics text is sanitised from the masked text, never the raw one.
        const QVariantMap event = f.lastEvent();
        QVERIFY(!event.value(QStringLiteral("error_message")).toString().contains(key));
        QCOMPARE(event.value(QStringLiteral("error_message_sanitized")), QVariant(true));
    }

    // The shared logger's hooks: the failure event carries the redacted error
    // and the described output, never the raw text.
    void failureEventsCarryTheRedactedErrorAndOutput()
    {
        RecordedAnalytics analytics;
        LLMLoggerEnvironment environment{{}, &analytics.service, {}, {}};
        environment.redactWithTelemetrySanitizer();
        LLMLogger logger(environment);
        logger.logFailure(context(), std::nullopt, after(20), QStringLiteral("AgentError"), 1,
                          QStringLiteral("Could not read /home/alice/notes.txt, see https://help.test/x"),
                          QStringLiteral("Sure! {\"cards\": [{\"title\": \"Budget\"}]} done"),
                          QStringLiteral("mail alice@example.org failed"));
        QVERIFY(QTest::qWaitFor([&] { return !analytics.sink->events().isEmpty(); }));
        const QVariantMap event = analytics.sink->events().last().properties;
        QCOMPARE(analytics.sink->events().last().name, QStringLiteral("llm_api_call"));
        QCOMPARE(event.value(QStringLiteral("error_message")).toString(),
                 QStringLiteral("Could not read <redacted-path>, see <redacted-url>"));
        QCOMPARE(event.value(QStringLiteral("error_message_sanitized")), QVariant(true));
        QCOMPARE(event.value(QStringLiteral("stdout_json_removed")), QVariant(true));
        QCOMPARE(event.value(QStringLiteral("stdout_non_json_detail")).toString(), QStringLiteral("Sure! done"));
        QCOMPARE(event.value(QStringLiteral("stderr_json_removed")), QVariant(false));
        QCOMPARE(event.value(QStringLiteral("stderr_non_json_detail")).toString(), QStringLiteral("mail <redacted-email> failed"));
        QVERIFY(!QJsonDocument::fromVariant(event).toJson().contains("Budget"));
    }

    // A secret of no known shape, met once where the logger can tell it is
    // one, is masked wherever else it shows up in the same row.
    void secretValuesAreMaskedWhereverTheyReappear_data()
    {
        QTest::addColumn<QString>("secret");
        QTest::addColumn<QString>("where"); // how the logger learns it is a secret
        QTest::newRow("key header") << QStringLiteral("plain0value0of0header17") << "header";
        QTest::newRow("key query item") << QStringLiteral("plain0value0of0query23") << "query";
        QTest::newRow("registered by the provider") << QStringLiteral("plain0value0registered9") << "registered";
    }

    void secretValuesAreMaskedWhereverTheyReappear()
    {
        QFETCH(QString, secret);
        QFETCH(QString, where);
        LoggerFixture f;
        LLMCallContext ctx = context();
        ctx.requestURL = QUrl(QStringLiteral("https://api.test/v1/generate"));
        if (where == QLatin1String("header"))
            ctx.requestHeaders = LLMHeaderMap{{QStringLiteral("X-Goog-Api-Key"), secret}};
        else if (where == QLatin1String("query"))
            ctx.requestURL = QUrl(QStringLiteral("https://api.test/v1/generate?key=") + secret);
        else
            SecretScrubber::registerSecret(secret);
        // Echoed back in every free-text place, in forms no pattern knows.
        ctx.requestBody = QByteArray("{\"note\":\"") + secret.toUtf8() + "\"}";
        LLMHTTPInfo http;
        http.httpStatus = 500;
        http.responseHeaders = LLMHeaderMap{{QStringLiteral("X-Debug-Echo"), QStringLiteral("echo ") + secret}};
        http.responseBody = QByteArray("Internal error for caller ") + secret.toUtf8() + " (see logs)";
        f.logger.logFailure(ctx, http, after(10), QStringLiteral("GeminiError"), 500,
                            QStringLiteral("Internal error for caller ") + secret);

        const LLMCallDBRecord& row = f.rows.first();
        for (const std::optional<QString>& field : {row.requestURL, row.requestHeadersJSON, row.requestBody,
                                                    row.responseHeadersJSON, row.responseBody, row.errorMessage})
            QVERIFY2(!field.value_or(QString()).contains(secret), qPrintable(*field));
        QCOMPARE(*row.requestBody, QStringLiteral("{\"note\":\"<redacted>\"}"));
        QCOMPARE(*row.responseHeadersJSON, QStringLiteral("{\"X-Debug-Echo\":\"echo <redacted>\"}"));
        QCOMPARE(*row.responseBody, QStringLiteral("Internal error for caller <redacted> (see logs)"));
        QCOMPARE(*row.errorMessage, QStringLiteral("Internal error for caller <redacted>"));
        QCOMPARE(f.lastEvent().value(QStringLiteral("error_message_sanitized")), QVariant(true));
    }

    void headersAndQueryItems()
    {
        LoggerFixture f;
        LLMCallContext ctx = context();
        ctx.requestURL = QUrl(QStringLiteral("https://api.test/x?alt=sse"));
        ctx.requestHeaders = LLMHeaderMap{{QStringLiteral("Authorization"), QStringLiteral("Bearer abc")}};
        f.logger.logSuccess(ctx, LLMHTTPInfo{200, LLMHeaderMap{{QStringLiteral("x-usage-output"), QStringLiteral("42")},
                                                               {QStringLiteral("x-usage-input"), QStringLiteral("12 tokens")}},
                                             QByteArray("ok")},
                            after(250));
        const LLMCallDBRecord& row = f.rows.first();
        QCOMPARE(*row.requestURL, QStringLiteral("https://api.test/x?alt=sse"));
        QCOMPARE(*row.requestHeadersJSON, QStringLiteral("{}"));
        QCOMPARE(*row.responseHeadersJSON, QStringLiteral("{\"x-usage-input\":\"12 tokens\",\"x-usage-output\":\"42\"}"));
        QCOMPARE(row.status, QStringLiteral("success"));
        QVERIFY(!row.errorMessage);

        const QVariantMap event = f.lastEvent();
        QCOMPARE(f.analytics.sink->names(), QStringList{QStringLiteral("llm_api_call")});
        QCOMPARE(event.value(QStringLiteral("usage_output_tokens")).toLongLong(), 42);
        QVERIFY(!event.contains(QStringLiteral("usage_input_tokens")));
        QCOMPARE(event.value(QStringLiteral("model")).toString(), QStringLiteral("unknown"));
        QCOMPARE(event.value(QStringLiteral("outcome")).toString(), QStringLiteral("success"));
        QCOMPARE(event.value(QStringLiteral("latency_ms")).toLongLong(), 250);
        QVERIFY(!row.model);
    }

    void bodiesAreBounded_data()
    {
        QTest::addColumn<QByteArray>("body");
        QTest::addColumn<QString>("stored");
        const QByteArray limit(65536, 'a');
        QTest::newRow("exactly the limit") << limit << QString::fromLatin1(limit);
        QTest::newRow("one byte more") << limit + "b"
                                       << QStringLiteral("<truncated llm body: original_bytes=65537, stored_prefix_bytes=65536>\n")
                + QString::fromLatin1(limit);
        QTest::newRow("not UTF-8") << QByteArray("\xff\xfe\x00\x01\x02\x03\x04\x05\x06\x07", 10)
                                   << QStringLiteral("<non-utf8 data length=10>");
        QByteArray cut = QByteArray(65535, 'a') + "\xc3\xa9";
        QTest::newRow("character cut at the limit")
            << cut << QStringLiteral("<truncated llm body: original_bytes=65537, stored_prefix_bytes=65536>\n")
                + QString(65535, QLatin1Char('a')) + QChar(0xFFFD);
    }

    void bodiesAreBounded()
    {
        QFETCH(QByteArray, body);
        QFETCH(QString, stored);
        QCOMPARE(LLMLogger::boundedBodyText(body), std::optional(stored));
    }

    void failureWithoutResponse()
    {
        LoggerFixture f;
        LLMCallContext ctx = context();
        ctx.model = QStringLiteral("gemini-pro");
        ctx.batchId = 7;
        f.logger.logFailure(ctx, std::nullopt, after(-5), QString(), std::nullopt, QStringLiteral("héllo"));
        const QVariantMap event = f.lastEvent();
        QCOMPARE(event.value(QStringLiteral("has_response_body")), QVariant(false));
        QVERIFY(!event.contains(QStringLiteral("http_status")));
        QVERIFY(!event.contains(QStringLiteral("error_domain")));
        QCOMPARE(event.value(QStringLiteral("error_message_length")).toLongLong(), 5);
        QCOMPARE(event.value(QStringLiteral("batch_id")).toLongLong(), 7);
        QCOMPARE(event.value(QStringLiteral("outcome")).toString(), QStringLiteral("error"));
        QCOMPARE(f.rows.first().latencyMs, std::optional<qint64>(-5));
        QCOMPARE(f.rows.first().model, std::optional<QString>(QStringLiteral("gemini-pro")));
    }
};

QTEST_GUILESS_MAIN(LLMLoggerTests)
#include "tst_llm_logger.moc"
