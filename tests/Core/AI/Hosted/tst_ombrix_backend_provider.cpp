// The hosted provider against a loopback stand-in: where the base URL comes
// from, the paths, headers and bodies of the three requests, how answers and
// failures map to results and error codes, and that neither the token nor
// the request id leaves where it belongs.

#include "Core/AI/Hosted/OmbrixBackendConfiguration.h"
#include "Core/AI/Hosted/OmbrixBackendProvider.h"
#include "Core/AI/ProviderPreferences.h"
#include "Core/Recording/ScreenshotImageLoading.h"
#include "Platform/Logging.h"
#include "Platform/HttpClient.h"
#include "Platform/SettingsStore.h"
#include "helpers/OmbrixStandIn.h"

#include <QBuffer>
#include <QImage>
#include <QImageReader>
#include <QJsonArray>
#include <QJsonDocument>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QTest>
#include <QTimeZone>

#include <algorithm>

namespace {

const QString kToken = QStringLiteral("sess-provider-test-5d81c2a9");

struct Event {
    QString name;
    QVariantMap properties;
};

// A provider over the stand-in whose captures are small JPEG pictures (none
// for the ids in `unreadable`), recording its analytics events.
struct Harness {
    OmbrixStandIn service;
    HttpClient http;
    QList<Event> events;
    QSet<qint64> unreadable;
    std::optional<QString> language;

    Harness() { service.acceptToken(kToken); }

    OmbrixBackendEnvironment environment()
    {
        OmbrixBackendEnvironment env;
        env.http = &http;
        env.capture = [this](const QString& name, const QVariantMap& properties) { events.append({name, properties}); };
        env.jpegData = [this](const Screenshot& screenshot, int, double) -> std::optional<QByteArray> {
            if (unreadable.contains(screenshot.id))
                return std::nullopt;
            QImage image(32, 18, QImage::Format_RGB32);
            image.fill(QColor::fromHsv(int(screenshot.id * 20 % 360), 200, 200));
            QByteArray bytes;
            QBuffer buffer(&bytes);
            buffer.open(QIODevice::WriteOnly);
            image.save(&buffer, "JPEG", 85);
            return bytes;
        };
        env.outputLanguage = [this] { return language; };
        env.timeZoneId = [] { return QStringLiteral("America/New_York"); };
        return env;
    }

    OmbrixBackendProvider provider(const QString& endpoint = {}, const QString& token = kToken)
    {
        return OmbrixBackendProvider(token, endpoint.isNull() ? service.baseUrl() : endpoint, environment());
    }

    QStringList eventNames() const
    {
        QStringList names;
        for (const Event& event : events)
            names.append(event.name);
        return names;
    }
    QVariantMap lastEvent() const { return events.isEmpty() ? QVariantMap() : events.last().properties; }
};

QList<Screenshot> captures(int count, qint64 start = 1'714'560'000)
{
    QList<Screenshot> list;
    for (int i = 0; i < count; ++i)
        list.append({i + 1, start + i * 10, QStringLiteral("/nowhere/%1.jpg").arg(i), std::nullopt, std::nullopt, false, std::nullopt});
    return list;
}

Observation observation(qint64 start, qint64 end, qint64 batchId = 7)
{
    return {std::nullopt, batchId, start, end, QStringLiteral("Typing"), std::nullopt, std::nullopt, std::nullopt};
}

QJsonObject bodyOf(const LoopbackRequest& request)
{
    return QJsonDocument::fromJson(request.body).object();
}

ActivityGenerationContext emptyContext()
{
    return {{}, {}, QDateTime::currentDateTime(), {}, false};
}

OmbrixDailyGenerationRequest dailyRequest()
{
    return {QStringLiteral("2024-05-01"), QStringLiteral("cards"), QStringLiteral("obs"), QString(), QStringLiteral("{}"),
            std::nullopt};
}

// Runs one of the three operations; the error it threw, if any.
std::optional<ProviderError> run(OmbrixBackendProvider& provider, const QString& operation)
{
    try {
        if (operation == QLatin1String("transcribe"))
            provider.transcribeScreenshots(captures(3), QDateTime::currentDateTime(), 7);
        else if (operation == QLatin1String("cards"))
            provider.generateActivityCards({observation(100, 200)}, emptyContext(), 7);
        else
            provider.generateDaily(dailyRequest());
    } catch (const ProviderError& error) {
        return error;
    }
    return std::nullopt;
}

} // namespace

class OmbrixBackendProviderTest : public QObject {
    Q_OBJECT

private slots:
    void baseURLResolution_data()
    {
        QTest::addColumn<QString>("built");
        QTest::addColumn<QString>("saved"); // null: none saved
        QTest::addColumn<QString>("expected"); // null: none
        QTest::newRow("build value trimmed of blanks and slashes") << " https://api.example.com/base// " << QString() << "https://api.example.com/base";
        QTest::newRow("unexpanded build value falls back to the override") << "$(OMBRIX_BACKEND_URL)" << "https://o.example.com/" << "https://o.example.com";
        QTest::newRow("blank build value, no override") << "   " << QString() << QString();
        QTest::newRow("build value wins over the override") << "https://b.example.com" << "https://o.example.com" << "https://b.example.com";
        QTest::newRow("blank override") << "" << "   " << QString();
        QTest::newRow("loopback http override for a stand-in") << "" << "http://127.0.0.1:8080/" << "http://127.0.0.1:8080";
        QTest::newRow("localhost http override") << "" << "http://localhost:9000/api/" << "http://localhost:9000/api";
        QTest::newRow("plain http to another host is ignored") << "" << "http://example.com" << QString();
        QTest::newRow("other schemes are ignored") << "" << "ftp://example.com" << QString();
        QTest::newRow("credentials in the override are ignored") << "" << "https://user:pw@example.com" << QString();
    }
    void baseURLResolution()
    {
        QFETCH(QString, built);
        QFETCH(QString, saved);
        QFETCH(QString, expected);
        const std::optional<QString> savedValue = saved.isNull() ? std::nullopt : std::optional(saved);
        QCOMPARE(OmbrixBackendConfiguration::endpoint(savedValue, built),
                 expected.isNull() ? std::nullopt : std::optional(expected));
    }

    void overrideIsReadFromTheSettingsAsSaved()
    {
        QTemporaryDir dir;
        SettingsStore settings(dir.filePath(QStringLiteral("settings.json")));
        settings.setValue(QStringLiteral("ombrixProviderEndpointV2"), QJsonArray{1, 2});
        QVERIFY(settings.contains(QStringLiteral("ombrixProviderEndpointV2")));
        QCOMPARE(OmbrixEndpointPreferences::load(settings), std::nullopt);
        OmbrixEndpointPreferences::saveVerified(QStringLiteral(" http://127.0.0.1:1/ "), settings);
        QCOMPARE(OmbrixEndpointPreferences::load(settings), std::optional<QString>(QStringLiteral("http://127.0.0.1:1/")));
        QCOMPARE(OmbrixBackendConfiguration::endpoint(OmbrixEndpointPreferences::load(settings), QString()),
                 std::optional<QString>(QStringLiteral("http://127.0.0.1:1")));
    }

    // The three requests: path, method, headers, body; no request id on the
    // wire; the token only in the Authorization header.
    void requestsUseTheirPathsAndTheBearer()
    {
        Harness h;
        LogCapture console;
        OmbrixBackendProvider provider = h.provider(QStringLiteral("  ") + h.service.baseUrl() + QStringLiteral("/// "));

        const QDateTime start = QDateTime::fromSecsSinceEpoch(1'714'560'000, QTimeZone(QByteArrayLiteral("Europe/Paris")))
                                    .addMSecs(123);
        const TranscriptionResult transcription = provider.transcribeScreenshots(captures(3), start, 42);
        const CardGenerationResult cards =
            provider.generateActivityCards(transcription.observations, emptyContext(), 42);
        const OmbrixDailyGenerationResponse daily = provider.generateDaily(dailyRequest());

        const QList<LoopbackRequest> requests = h.service.requests();
        QCOMPARE(requests.size(), 3);
        const QStringList paths{QStringLiteral("/v1/ombrix/transcribe"), QStringLiteral("/v1/ombrix/generate-cards"),
                                QStringLiteral("/v1/daily")};
        for (int i = 0; i < 3; ++i) {
            QCOMPARE(requests[i].method, QByteArray("POST"));
            QCOMPARE(requests[i].target, paths[i].toUtf8());
            QCOMPARE(requests[i].header("authorization"), "Bearer " + kToken.toUtf8());
            QCOMPARE(requests[i].header("content-type"), QByteArray("application/json"));
            QCOMPARE(requests[i].header("accept"), QByteArray("application/json"));
        }

        const QJsonObject transcribe = bodyOf(requests[0]);
        QCOMPARE(transcribe.value(QStringLiteral("batch_start_time")).toString(), QStringLiteral("2024-05-01T10:40:00.123Z"));
        QCOMPARE(transcribe.value(QStringLiteral("batch_id")).toInteger(), 42);
        const QJsonArray shots = transcribe.value(QStringLiteral("screenshots")).toArray();
        QCOMPARE(shots.size(), 3);
        QCOMPARE(shots[0].toObject().value(QStringLiteral("captured_at")).toInteger(), 1'714'560'000);
        QVERIFY(QImage::fromData(QByteArray::fromBase64(shots[0].toObject().value(QStringLiteral("image_base64")).toString().toLatin1()), "JPEG").width() == 32);

        QCOMPARE(transcription.observations.size(), 1);
        QCOMPARE(transcription.observations[0].batchId, 42); // the call's id when the answer has none
        QCOMPARE(transcription.observations[0].llmModel, std::optional<QString>(QStringLiteral("stand-in-1")));
        QCOMPARE(transcription.log.latency, std::optional<double>(1.5));
        QCOMPARE(transcription.log.timestamp->toMSecsSinceEpoch(),
                 QDateTime::fromString(QStringLiteral("2024-05-01T12:00:00.250Z"), Qt::ISODateWithMs).toMSecsSinceEpoch());

        const QJsonObject cardBody = bodyOf(requests[1]);
        QCOMPARE(cardBody.value(QStringLiteral("existing_cards")).toArray(), QJsonArray());
        QCOMPARE(cardBody.value(QStringLiteral("categories")).toArray(), QJsonArray());
        QCOMPARE(cardBody.value(QStringLiteral("timezone")).toString(), QStringLiteral("America/New_York"));
        QVERIFY(!cardBody.contains(QStringLiteral("preferred_output_language")));
        QCOMPARE(cardBody.value(QStringLiteral("observations")).toArray()[0].toObject().value(QStringLiteral("batch_id")).toInteger(), 42);
        QCOMPARE(cards.cards.size(), 1);
        QCOMPARE(daily.highlights, QStringList{QStringLiteral("Shipped the notes")});
        QVERIFY(!bodyOf(requests[2]).contains(QStringLiteral("preferred_output_language")));
        QCOMPARE(bodyOf(requests[2]).value(QStringLiteral("prior_daily_text")), QJsonValue(QString()));

        // The request ids of the console lines never reach the service.
        static const QRegularExpression ids(QStringLiteral("request_id=([0-9A-F-]{36})"));
        QSet<QString> seen;
        for (const QString& line : console.lines()) {
            QVERIFY2(!line.contains(kToken), qPrintable(line));
            if (const auto match = ids.match(line); match.hasMatch())
                seen.insert(match.captured(1));
        }
        QCOMPARE(seen.size(), 3);
        for (const LoopbackRequest& request : requests) {
            for (const QString& id : seen) {
                QVERIFY(!request.body.contains(id.toUtf8()) && !request.body.contains(id.toLower().toUtf8()));
                for (const QByteArray& value : request.headers)
                    QVERIFY(!value.contains(id.toUtf8()));
            }
        }
        const QStringList startLines = console.linesStartingWith(QStringLiteral("[OmbrixBackendProvider] transcribe start request_id="));
        QCOMPARE(startLines.size(), 1);
        QVERIFY2(startLines[0].endsWith(QStringLiteral("/v1/ombrix/transcribe screenshots=3 loaded=3 batch_id=42 token_length=")
                                        + QString::number(kToken.size())),
                 qPrintable(startLines[0]));
        QCOMPARE(h.eventNames(), (QStringList{"backend_transcription_request_started", "backend_transcription_request_succeeded",
                                             "activity_card_generation_request_started", "activity_card_generation_request_succeeded",
                                             "daily_generation_request_started", "daily_generation_request_succeeded"}));
        QCOMPARE(h.events[1].properties.value(QStringLiteral("observations_count")).toInt(), 1);
        QCOMPARE(h.events[1].properties.value(QStringLiteral("endpoint_host")).toString(), QStringLiteral("127.0.0.1"));
        QCOMPARE(h.events[3].properties.value(QStringLiteral("http_status")).toInt(), 200);
    }

    void answersMapToTheOperationsCodes_data()
    {
        QTest::addColumn<QString>("operation");
        QTest::addColumn<int>("status");
        QTest::addColumn<QByteArray>("body");
        QTest::addColumn<int>("code");
        QTest::addColumn<QString>("description");
        const QByteArray garbled = "{\"observations\": [ oops";
        QTest::newRow("transcribe 401") << "transcribe" << 401 << QByteArray("unauthorized") << 401 << "Transcription failed (401): unauthorized";
        QTest::newRow("transcribe 500") << "transcribe" << 500 << QByteArray("boom") << 500 << "Transcription failed (500): boom";
        QTest::newRow("transcribe garbled") << "transcribe" << 200 << garbled << -33 << "Failed to decode transcription response: " + QString::fromUtf8(garbled);
        QTest::newRow("transcribe observation without a time") << "transcribe" << 200
            << QByteArray(R"({"observations":[{"end_ts":2,"observation":"x"}],"provider":"p","model":"m","log":{"timestamp":"t","latency_seconds":1}})")
            << -33 << QString();
        QTest::newRow("transcribe not UTF-8") << "transcribe" << 200 << QByteArray("\xff\xfe\xfd") << -33 << "Failed to decode transcription response: ";
        QTest::newRow("cards 401") << "cards" << 401 << QByteArray("unauthorized") << 401 << "Card generation failed (401): unauthorized";
        QTest::newRow("cards 500") << "cards" << 500 << QByteArray("{\"detail\":\"x\"}") << 500 << "Card generation failed (500): {\"detail\":\"x\"}";
        QTest::newRow("cards garbled") << "cards" << 200 << garbled << -22 << "Failed to decode card generation response: " + QString::fromUtf8(garbled);
        QTest::newRow("cards card without a title") << "cards" << 200
            << QByteArray(R"({"cards":[{"startTime":"9:00 AM","endTime":"9:30 AM","category":"c","subcategory":"s","summary":"s","detailedSummary":"d"}],"provider":"p","model":"m","log":{"timestamp":"t","latency_seconds":1}})")
            << -22 << QString();
        QTest::newRow("daily 401") << "daily" << 401 << QByteArray("unauthorized") << 401 << "Daily generation failed (401): unauthorized";
        QTest::newRow("daily 500") << "daily" << 500 << QByteArray("down") << 500 << "Daily generation failed (500): down";
        QTest::newRow("daily without blockers") << "daily" << 200 << QByteArray(R"({"day":"d","highlights":[],"unfinished":[]})")
                                                << -12 << R"(Failed to decode daily generation response: {"day":"d","highlights":[],"unfinished":[]})";
        QTest::newRow("daily 204 empty") << "daily" << 204 << QByteArray() << -12 << "Failed to decode daily generation response: ";
    }
    void answersMapToTheOperationsCodes()
    {
        QFETCH(QString, operation);
        QFETCH(int, status);
        QFETCH(QByteArray, body);
        QFETCH(int, code);
        QFETCH(QString, description);
        Harness h;
        const QString path = operation == QLatin1String("transcribe") ? QStringLiteral("/v1/ombrix/transcribe")
            : operation == QLatin1String("cards")                    ? QStringLiteral("/v1/ombrix/generate-cards")
                                                                      : QStringLiteral("/v1/daily");
        h.service.script(path, LoopbackResponse::json(status, body));
        OmbrixBackendProvider provider = h.provider();
        const std::optional<ProviderError> error = run(provider, operation);
        QVERIFY(error);
        QCOMPARE(error->domain, QStringLiteral("OmbrixBackend"));
        QCOMPARE(error->code, code);
        if (!description.isNull())
            QCOMPARE(error->localizedDescription, description);
        QVERIFY(h.eventNames().last().endsWith(QLatin1String("_request_failed")));
        const QVariantMap failed = h.lastEvent();
        QCOMPARE(failed.value(QStringLiteral("http_status")).toInt(), status);
        QCOMPARE(failed.value(QStringLiteral("error_code")).toInt(), code);
        QCOMPARE(failed.value(QStringLiteral("response_bytes")).toLongLong(), body.size());
    }

    // The whole body goes into the error, the console shows 500 characters.
    void longErrorBodiesAreClippedOnTheConsoleOnly()
    {
        Harness h;
        const QByteArray body(1200, 'x');
        h.service.script(QStringLiteral("/v1/ombrix/transcribe"), LoopbackResponse::json(500, body));
        LogCapture console;
        OmbrixBackendProvider provider = h.provider();
        const std::optional<ProviderError> error = run(provider, QStringLiteral("transcribe"));
        QVERIFY(error);
        QVERIFY(error->localizedDescription.endsWith(QString::fromLatin1(body)));
        const QStringList failed = console.linesStartingWith(QStringLiteral("[OmbrixBackendProvider] transcribe failed request_id="));
        QCOMPARE(failed.size(), 1);
        QVERIFY(failed[0].endsWith(QStringLiteral(" status=500 body=") + QString(500, QLatin1Char('x'))));
    }

    // A server that echoes the token sees it masked in the error and the console.
    void anEchoedTokenIsMaskedEverywhere()
    {
        Harness h;
        h.service.script(QStringLiteral("/v1/ombrix/generate-cards"),
                         LoopbackResponse::json(403, "bad token " + kToken.toUtf8()));
        LogCapture console;
        OmbrixBackendProvider provider = h.provider();
        const std::optional<ProviderError> error = run(provider, QStringLiteral("cards"));
        QVERIFY(error);
        QCOMPARE(error->code, 403);
        QVERIFY(!error->localizedDescription.contains(kToken));
        for (const QString& line : console.lines())
            QVERIFY2(!line.contains(kToken), qPrintable(line));
        for (const Event& event : h.events)
            QVERIFY(!QJsonDocument(QJsonObject::fromVariantMap(event.properties)).toJson().contains(kToken.toUtf8()));
    }

    void invalidEndpointsFailBeforeAnyRequest_data()
    {
        QTest::addColumn<QString>("operation");
        QTest::addColumn<int>("code");
        QTest::addColumn<int>("events");
        QTest::newRow("transcribe") << "transcribe" << -30 << 0;
        QTest::newRow("cards") << "cards" << -20 << 0;
        QTest::newRow("daily sends its started event") << "daily" << -10 << 2;
    }
    void invalidEndpointsFailBeforeAnyRequest()
    {
        QFETCH(QString, operation);
        QFETCH(int, code);
        QFETCH(int, events);
        Harness h;
        OmbrixBackendProvider provider = h.provider(QStringLiteral(" not a url "));
        const std::optional<ProviderError> error = run(provider, operation);
        QVERIFY(error);
        QCOMPARE(error->code, code);
        QCOMPARE(error->localizedDescription, QStringLiteral("Invalid Ombrix backend endpoint:  not a url "));
        QCOMPARE(h.events.size(), events);
        if (events) {
            QCOMPARE(h.events[0].properties.value(QStringLiteral("endpoint_host")).toString(), QStringLiteral("invalid_host"));
            QCOMPARE(h.lastEvent().value(QStringLiteral("response_bytes")).toInt(), 0);
            QVERIFY(!h.lastEvent().contains(QStringLiteral("http_status")));
        }
        QVERIFY(h.service.requests().isEmpty());
    }

    void aDroppedConnectionPassesTheTransportErrorThrough()
    {
        Harness h;
        LoopbackResponse drop;
        drop.dropConnection = true;
        h.service.script(QStringLiteral("/v1/ombrix/transcribe"), drop);
        OmbrixBackendProvider provider = h.provider();
        const std::optional<ProviderError> error = run(provider, QStringLiteral("transcribe"));
        QVERIFY(error);
        QCOMPARE(error->domain, QStringLiteral("NSURLErrorDomain"));
        QCOMPARE(h.lastEvent().value(QStringLiteral("response_bytes")).toInt(), 0);
        QVERIFY(!h.lastEvent().contains(QStringLiteral("http_status")));
    }

    void transcriptionSamplesFifteenCapturesOldestFirst()
    {
        QList<Screenshot> sixteen = captures(16);
        std::reverse(sixteen.begin(), sixteen.end());
        Harness h;
        OmbrixBackendProvider provider = h.provider();
        provider.transcribeScreenshots(sixteen, QDateTime::currentDateTime(), std::nullopt);
        const QJsonObject body = bodyOf(h.service.requests().value(0));
        QVERIFY(!body.contains(QStringLiteral("batch_id")));
        QList<qint64> sent;
        for (const QJsonValue shot : body.value(QStringLiteral("screenshots")).toArray())
            sent.append(shot.toObject().value(QStringLiteral("captured_at")).toInteger());
        QList<qint64> expected;
        for (int i = 0; i < 15; ++i)
            expected.append(1'714'560'000 + i * 10); // the newest is left out
        QCOMPARE(sent, expected);

        const QList<Screenshot> forty = captures(40);
        QList<qint64> indexes;
        for (const Screenshot& screenshot : OmbrixBackendProvider::evenlySampled(forty, 15))
            indexes.append(screenshot.id - 1);
        QCOMPARE(indexes, (QList<qint64>{0, 2, 5, 8, 10, 13, 16, 18, 21, 24, 26, 29, 32, 34, 37}));
    }

    void unreadableCapturesAreSkippedAndNoneFailsWithoutARequest()
    {
        Harness h;
        h.unreadable = {2};
        OmbrixBackendProvider provider = h.provider();
        const TranscriptionResult result = provider.transcribeScreenshots(captures(3), QDateTime::currentDateTime(), std::nullopt);
        QCOMPARE(bodyOf(h.service.requests().value(0)).value(QStringLiteral("screenshots")).toArray().size(), 2);
        QCOMPARE(h.events[0].properties.value(QStringLiteral("screenshots_count")).toInt(), 3);
        QCOMPARE(h.events[0].properties.value(QStringLiteral("loaded_screenshots_count")).toInt(), 2);
        QCOMPARE(result.observations.value(0).batchId, 0); // no batch id anywhere

        h.service.clearRequests();
        h.events.clear();
        h.unreadable = {1, 2, 3};
        const std::optional<ProviderError> error = run(provider, QStringLiteral("transcribe"));
        QVERIFY(error);
        QCOMPARE(error->code, -31);
        QCOMPARE(error->localizedDescription, QStringLiteral("No screenshots could be loaded for transcription."));
        QVERIFY(h.service.requests().isEmpty());
        QVERIFY(h.events.isEmpty());
    }

    // A real capture file: a 1920×1080 picture goes out 1280×720.
    void tallCapturesGoOutAt720Pixels()
    {
        QTemporaryDir dir;
        const QString path = dir.filePath(QStringLiteral("capture.jpg"));
        QImage image(1920, 1080, QImage::Format_RGB32);
        image.fill(Qt::darkCyan);
        QVERIFY(image.save(path, "JPEG"));
        Harness h;
        OmbrixBackendEnvironment env = h.environment();
        env.jpegData = OmbrixBackendEnvironment::standard().jpegData;
        OmbrixBackendProvider provider(kToken, h.service.baseUrl(), env);
        provider.transcribeScreenshots({{1, 1'714'560'000, path, std::nullopt, std::nullopt, false, std::nullopt}},
                                       QDateTime::currentDateTime(), 1);
        const QJsonArray shots = bodyOf(h.service.requests().value(0)).value(QStringLiteral("screenshots")).toArray();
        const QImage sent = QImage::fromData(QByteArray::fromBase64(shots[0].toObject().value(QStringLiteral("image_base64")).toString().toLatin1()));
        QCOMPARE(sent.size(), QSize(1280, 720));
    }

    void cardRequestsCarryContextAndAnswersComeBackAsGiven()
    {
        Harness h;
        h.language = QStringLiteral("German");
        h.service.script(QStringLiteral("/v1/ombrix/generate-cards"), LoopbackResponse::json(200, R"({
            "cards":[{"startTime":"9:30 AM","endTime":"9:45 AM","category":"Work","subcategory":"s","title":"Second","summary":"s","detailedSummary":"d",
                      "distractions":[{"startTime":"9:31 AM","endTime":"9:32 AM","title":"t","summary":"s"}]},
                     {"startTime":"9:00 AM","endTime":"9:40 AM","category":"Work","subcategory":"s","title":"First","summary":"s","detailedSummary":"d"}],
            "provider":"p","model":"m","extra":true,"log":{"timestamp":"2024-05-01T12:00:00Z","latency_seconds":2}})"));
        ActivityGenerationContext context = emptyContext();
        ActivityCardData existing{QStringLiteral("8:00 AM"), QStringLiteral("8:30 AM"), QStringLiteral("Work"), QStringLiteral("s"),
                                  QStringLiteral("Earlier"), QStringLiteral("s"), QStringLiteral("d"), std::nullopt, std::nullopt};
        context.existingCards = {existing};
        LLMCategoryDescriptor idle;
        idle.name = QStringLiteral("Idle");
        idle.isIdle = true;
        LLMCategoryDescriptor work;
        work.name = QStringLiteral("Work");
        work.description = QStringLiteral("Focused work");
        context.categories = {work, idle};
        OmbrixBackendProvider provider = h.provider();
        const CardGenerationResult result = provider.generateActivityCards({observation(1, 2, 9)}, context, std::nullopt);

        const QJsonObject body = bodyOf(h.service.requests().value(0));
        QCOMPARE(body.value(QStringLiteral("preferred_output_language")).toString(), QStringLiteral("German"));
        QVERIFY(!body.contains(QStringLiteral("batch_id")));
        const QJsonObject sentCard = body.value(QStringLiteral("existing_cards")).toArray()[0].toObject();
        QVERIFY(!sentCard.contains(QStringLiteral("distractions")) && !sentCard.contains(QStringLiteral("appSites")));
        const QJsonArray categories = body.value(QStringLiteral("categories")).toArray();
        QCOMPARE(categories[0].toObject(), (QJsonObject{{"name", "Work"}, {"description", "Focused work"}, {"is_idle", false}}));
        QCOMPARE(categories[1].toObject(), (QJsonObject{{"name", "Idle"}, {"is_idle", true}}));

        QCOMPARE(result.cards.size(), 2);
        QCOMPARE(result.cards[0].title, QStringLiteral("Second")); // the service's order
        QVERIFY(!result.cards[0].distractions->first().id.isNull()); // a fresh id
        QCOMPARE(result.log.timestamp->toSecsSinceEpoch(), QDateTime::fromString(QStringLiteral("2024-05-01T12:00:00Z"), Qt::ISODate).toSecsSinceEpoch());

        // A log time that is not ISO 8601 becomes the time of handling.
        h.service.script(QStringLiteral("/v1/ombrix/generate-cards"), LoopbackResponse::json(200,
            R"({"cards":[],"provider":"p","model":"m","log":{"timestamp":"yesterday","latency_seconds":2}})"));
        const QDateTime before = QDateTime::currentDateTime();
        const CardGenerationResult empty = provider.generateActivityCards({}, emptyContext(), 1);
        QVERIFY(empty.cards.isEmpty());
        QVERIFY(*empty.log.timestamp >= before.addSecs(-1));
    }

    void dailyRecapTokenPrefersTheSession()
    {
        const auto installation = [] { return QStringLiteral("install-secret"); };
        QCOMPARE(OmbrixBackendProvider::dailyRecapToken(QStringLiteral(" sess \n"), installation), QStringLiteral("sess"));
        QCOMPARE(OmbrixBackendProvider::dailyRecapToken(QStringLiteral("  "), installation), QStringLiteral("install-secret"));
        QCOMPARE(OmbrixBackendProvider::dailyRecapToken(std::nullopt, installation), QStringLiteral("install-secret"));

        Harness h;
        h.service.acceptToken(QString());
        LogCapture console;
        OmbrixBackendProvider provider = h.provider({}, QString());
        provider.generateDaily(dailyRequest());
        QCOMPARE(h.service.requests().value(0).header("authorization"), QByteArray("Bearer"));
        QCOMPARE(console.linesStartingWith(QStringLiteral("[OmbrixBackendProvider] daily request_id=")).value(0).right(17),
                 QStringLiteral(" auth_id_length=0"));
    }
};

QTEST_GUILESS_MAIN(OmbrixBackendProviderTest)
#include "tst_ombrix_backend_provider.moc"
