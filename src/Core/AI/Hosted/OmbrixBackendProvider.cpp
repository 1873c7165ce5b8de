#include "Core/AI/Hosted/OmbrixBackendProvider.h"

#include "Core/AI/Gemini/GeminiDirectProvider.h"
#include "Core/AI/LLMOutputLanguagePreferences.h"
#include "Core/AI/Hosted/OmbrixBackendConfiguration.h"
#include "Utilities/SecretScrubber.h"
#include "Core/Recording/ScreenshotImageLoading.h"
#include "Platform/HttpClient.h"
#include "System/AnalyticsService.h"

#include <QJsonDocument>
#include <QTimeZone>
#include <QUuid>

#include <algorithm>

// How one of the two batch operations names, counts and reports itself.
struct OmbrixBackendProvider::Kind {
    QString logName;        // "transcribe", "cards"
    QString eventStem;      // "backend_transcription", "activity_card_generation"
    QString requestIdKey;   // "transcribe_request_id", "cardgen_request_id"
    qint64 invalidURLCode;  // -30, -20
    qint64 nonHTTPCode;     // -32, -21
    qint64 decodeCode;      // -33, -22
    QString nonHTTPText;
    QString failedText;     // "Transcription failed ("
    QString decodeText;     // "Failed to decode transcription response: "
};

// One call in flight.
struct OmbrixBackendProvider::Call {
    QString requestId;
    QElapsedTimer timer;
    QVariantMap properties; // the started properties
    QUrl url;
    std::optional<int> httpStatus;
    qint64 requestBytes = 0;
    qint64 responseBytes = 0;

    qint64 latencyMs() const { return timer.elapsed(); }
};

namespace {

const QString errorDomain = QStringLiteral("OmbrixBackend");

const OmbrixBackendProvider::Kind& transcribeKind()
{
    static const OmbrixBackendProvider::Kind kind{
        QStringLiteral("transcribe"), QStringLiteral("backend_transcription"), QStringLiteral("transcribe_request_id"),
        -30, -32, -33, QStringLiteral("Transcription request returned a non-HTTP response."),
        QStringLiteral("Transcription failed ("), QStringLiteral("Failed to decode transcription response: ")};
    return kind;
}

const OmbrixBackendProvider::Kind& cardsKind()
{
    static const OmbrixBackendProvider::Kind kind{
        QStringLiteral("cards"), QStringLiteral("activity_card_generation"), QStringLiteral("cardgen_request_id"),
        -20, -21, -22, QStringLiteral("Card generation request returned a non-HTTP response."),
        QStringLiteral("Card generation failed ("), QStringLiteral("Failed to decode card generation response: ")};
    return kind;
}

ProviderError invalidEndpointError(qint64 code, const QString& storedEndpoint)
{
    return ProviderError(errorDomain, code, QStringLiteral("Invalid Ombrix backend endpoint: ") + storedEndpoint);
}

QString newRequestId()
{
    return QUuid::createUuid().toString(QUuid::WithoutBraces).toUpper();
}

QString optionalNumber(std::optional<qint64> value)
{
    return value ? QString::number(*value) : QStringLiteral("nil");
}

// A body as text for messages and console lines, with every registered
// secret masked.
QString scrubbedBody(const QByteArray& body)
{
    return SecretScrubber::scrub(OmbrixJson::bodyText(body));
}

std::optional<QJsonValue> parsedBody(const QByteArray& body)
{
    QJsonParseError error{};
    const QJsonDocument document = QJsonDocument::fromJson(body, &error);
    if (error.error != QJsonParseError::NoError || !document.isObject())
        return std::nullopt;
    return QJsonValue(document.object());
}

} // namespace

OmbrixBackendEnvironment OmbrixBackendEnvironment::standard()
{
    return {&HttpClient::shared(),
            [](const QString& event, const QVariantMap& properties) { AnalyticsService::shared().capture(event, properties); },
            [](const Screenshot& screenshot, int maxHeight, double quality) {
                return ScreenshotImageLoading::jpegData(screenshot, maxHeight, quality);
            },
            [] { return LLMOutputLanguagePreferences::normalizedOverride(); },
            [] { return QString::fromUtf8(QTimeZone::systemTimeZoneId()); }};
}

OmbrixBackendProvider::OmbrixBackendProvider(QString token, QString endpoint, OmbrixBackendEnvironment environment)
    : m_token(std::move(token)), m_endpoint(std::move(endpoint)), m_env(std::move(environment))
{
    SecretScrubber::registerSecret(m_token);
}

// MARK: Shared conventions

QString OmbrixBackendProvider::resolvedEndpointString() const
{
    return OmbrixBackendConfiguration::trimmedBase(m_endpoint);
}

QString OmbrixBackendProvider::endpointHost(const QString& base)
{
    const QUrl url(base, QUrl::StrictMode);
    return url.isValid() && !url.host().isEmpty() ? url.host() : QStringLiteral("invalid_host");
}

std::optional<QUrl> OmbrixBackendProvider::requestURL(const QString& base, const QString& path)
{
    return OmbrixBackendConfiguration::requestURL(base, path);
}

QString OmbrixBackendProvider::dailyRecapToken(const std::optional<QString>& sessionToken,
                                               const std::function<QString()>& installationSecret)
{
    const QString session = sessionToken.value_or(QString()).trimmed();
    if (!session.isEmpty())
        return session;
    return installationSecret ? installationSecret() : QString();
}

QList<Screenshot> OmbrixBackendProvider::evenlySampled(const QList<Screenshot>& screenshots, int maxCount)
{
    if (maxCount <= 0 || screenshots.size() <= maxCount)
        return screenshots;
    const double step = double(screenshots.size()) / double(maxCount);
    QList<Screenshot> sampled;
    sampled.reserve(maxCount);
    for (int i = 0; i < maxCount; ++i)
        sampled.append(screenshots.at(std::min<qsizetype>(screenshots.size() - 1, qsizetype(step * i))));
    return sampled;
}

QString OmbrixBackendProvider::isoString(const QDateTime& time)
{
    return time.toUTC().toString(QStringLiteral("yyyy-MM-dd'T'HH:mm:ss.zzz'Z'"));
}

void OmbrixBackendProvider::capture(const QString& event, const QVariantMap& properties) const
{
    if (m_env.capture)
        m_env.capture(event, properties);
}

HttpRequest OmbrixBackendProvider::makeRequest(const QUrl& url, const QByteArray& body) const
{
    HttpRequest request;
    request.method = "POST";
    request.url = url;
    request.headers = {{"Content-Type", "application/json"},
                       {"Accept", "application/json"},
                       {"Authorization", "Bearer " + m_token.toUtf8()}};
    request.body = body;
    request.timeoutSeconds = requestTimeoutSeconds;
    return request;
}

HttpResponse OmbrixBackendProvider::post(const Kind& kind, Call& call, const QJsonObject& body) const
{
    const QByteArray bytes = QJsonDocument(body).toJson(QJsonDocument::Compact);
    call.requestBytes = bytes.size();
    const HttpResponse response = m_env.http->send(makeRequest(call.url, bytes));
    if (!response.isCompleted())
        throw geminiTransportError(response);
    call.httpStatus = response.status;
    call.responseBytes = response.body.size();
    qCInfo(lcHostedService).noquote() << QStringLiteral("[OmbrixBackendProvider] ") + kind.logName + QStringLiteral(" response request_id=")
                                         + call.requestId + QStringLiteral(" status=") + QString::number(response.status)
                                         + QStringLiteral(" bytes=") + QString::number(response.body.size());
    if (response.status < 200 || response.status > 299) {
        const QString text = scrubbedBody(response.body);
        qCWarning(lcHostedService).noquote() << QStringLiteral("[OmbrixBackendProvider] ") + kind.logName + QStringLiteral(" failed request_id=")
                                                + call.requestId + QStringLiteral(" status=") + QString::number(response.status)
                                                + QStringLiteral(" body=") + text.left(500);
        throw ProviderError(errorDomain, response.status,
                            kind.failedText + QString::number(response.status) + QStringLiteral("): ") + text);
    }
    return response;
}

void OmbrixBackendProvider::reportFailure(const Kind& kind, Call& call, const ProviderError& error) const
{
    QVariantMap properties = call.properties;
    properties.insert(QStringLiteral("latency_ms"), call.latencyMs());
    properties.insert(QStringLiteral("response_bytes"), call.responseBytes);
    properties.insert(QStringLiteral("error_domain"), error.domain);
    properties.insert(QStringLiteral("error_code"), error.code);
    if (call.httpStatus)
        properties.insert(QStringLiteral("http_status"), *call.httpStatus);
    else if (error.code >= 100 && error.code <= 599)
        properties.insert(QStringLiteral("http_status"), error.code);
    capture(kind.eventStem + QStringLiteral("_request_failed"), properties);
    qCWarning(lcHostedService).noquote() << QStringLiteral("[OmbrixBackendProvider] ") + kind.logName + QStringLiteral(" error request_id=")
                                            + call.requestId + QStringLiteral(" domain=") + error.domain + QStringLiteral(" code=")
                                            + QString::number(error.code) + QStringLiteral(" message=")
                                            + SecretScrubber::scrub(error.localizedDescription);
}

// MARK: Transcription

TranscriptionResult OmbrixBackendProvider::transcribeScreenshots(const QList<Screenshot>& screenshots,
                                                                 const QDateTime& batchStartTime,
                                                                 std::optional<qint64> batchId)
{
    const Kind& kind = transcribeKind();
    Call call;
    call.requestId = newRequestId();
    call.timer.start();
    const QString base = resolvedEndpointString();
    const std::optional<QUrl> url = requestURL(base, QStringLiteral("/v1/ombrix/transcribe"));
    if (!url)
        throw invalidEndpointError(kind.invalidURLCode, m_endpoint);
    call.url = *url;

    QList<Screenshot> sorted = screenshots;
    std::stable_sort(sorted.begin(), sorted.end(),
                     [](const Screenshot& a, const Screenshot& b) { return a.capturedAt < b.capturedAt; });
    OmbrixTranscribeRequest request;
    for (const Screenshot& screenshot : evenlySampled(sorted, maxScreenshots)) {
        const std::optional<QByteArray> jpeg =
            m_env.jpegData ? m_env.jpegData(screenshot, maxImageHeight, jpegQuality) : std::nullopt;
        if (!jpeg)
            continue;
        request.screenshots.append({screenshot.capturedAt, QString::fromLatin1(jpeg->toBase64())});
    }
    if (request.screenshots.isEmpty())
        throw ProviderError(errorDomain, -31, QStringLiteral("No screenshots could be loaded for transcription."));
    request.batchStartTime = isoString(batchStartTime);
    request.batchId = batchId;

    call.properties = {{kind.requestIdKey, call.requestId},
                       {QStringLiteral("endpoint_host"), endpointHost(base)},
                       {QStringLiteral("screenshots_count"), qint64(screenshots.size())},
                       {QStringLiteral("loaded_screenshots_count"), qint64(request.screenshots.size())}};
    if (batchId)
        call.properties.insert(QStringLiteral("batch_id"), *batchId);
    capture(kind.eventStem + QStringLiteral("_request_started"), call.properties);
    qCInfo(lcHostedService).noquote() << QStringLiteral("[OmbrixBackendProvider] transcribe start request_id=") + call.requestId
                                         + QStringLiteral(" endpoint=") + call.url.toString() + QStringLiteral(" screenshots=")
                                         + QString::number(screenshots.size()) + QStringLiteral(" loaded=")
                                         + QString::number(request.screenshots.size()) + QStringLiteral(" batch_id=") + optionalNumber(batchId)
                                         + QStringLiteral(" token_length=") + QString::number(m_token.size());

    std::optional<OmbrixTranscribeResponse> answer;
    try {
        const HttpResponse response = post(kind, call, request.toJson());
        const std::optional<QJsonValue> json = parsedBody(response.body);
        answer = json ? OmbrixTranscribeResponse::fromJson(*json) : std::nullopt;
        if (!answer)
            throw ProviderError(errorDomain, kind.decodeCode, kind.decodeText + scrubbedBody(response.body));
    } catch (const ProviderError& error) {
        reportFailure(kind, call, error);
        throw;
    }

    const QDateTime handledAt = QDateTime::currentDateTime();
    TranscriptionResult result;
    for (const OmbrixObservationPayload& payload : answer->observations) {
        result.observations.append({std::nullopt, payload.batchId.value_or(batchId.value_or(0)), payload.startTs,
                                    payload.endTs, payload.observation, payload.metadata,
                                    payload.llmModel.value_or(answer->model), handledAt});
    }
    QVariantMap properties = call.properties;
    properties.insert(QVariantMap{{QStringLiteral("latency_ms"), call.latencyMs()},
                       {QStringLiteral("http_status"), call.httpStatus.value_or(0)},
                       {QStringLiteral("request_bytes"), call.requestBytes},
                       {QStringLiteral("response_bytes"), call.responseBytes},
                       {QStringLiteral("observations_count"), qint64(answer->observations.size())},
                       {QStringLiteral("provider"), answer->provider},
                       {QStringLiteral("model"), answer->model}});
    capture(kind.eventStem + QStringLiteral("_request_succeeded"), properties);
    qCInfo(lcHostedService).noquote() << QStringLiteral("[OmbrixBackendProvider] transcribe succeeded request_id=") + call.requestId
                                         + QStringLiteral(" observations=") + QString::number(answer->observations.size())
                                         + QStringLiteral(" provider=") + answer->provider + QStringLiteral(" model=") + answer->model;
    result.log = answer->log.toLLMCall(handledAt);
    return result;
}

// MARK: Card generation

CardGenerationResult OmbrixBackendProvider::generateActivityCards(const QList<Observation>& observations,
                                                                  const ActivityGenerationContext& context,
                                                                  std::optional<qint64> batchId)
{
    const Kind& kind = cardsKind();
    Call call;
    call.requestId = newRequestId();
    call.timer.start();
    const QString base = resolvedEndpointString();
    const std::optional<QUrl> url = requestURL(base, QStringLiteral("/v1/ombrix/generate-cards"));
    if (!url)
        throw invalidEndpointError(kind.invalidURLCode, m_endpoint);
    call.url = *url;

    OmbrixGenerateCardsRequest request;
    for (const Observation& observation : observations) {
        request.observations.append({observation.startTs, observation.endTs, observation.observation,
                                     observation.metadata, observation.llmModel, observation.batchId});
    }
    request.existingCards = context.existingCards;
    for (const LLMCategoryDescriptor& category : context.categories)
        request.categories.append({category.name, category.description, category.isIdle});
    request.batchId = batchId;
    request.preferredOutputLanguage = m_env.outputLanguage ? m_env.outputLanguage() : std::nullopt;
    request.timezone = m_env.timeZoneId ? m_env.timeZoneId() : QString::fromUtf8(QTimeZone::systemTimeZoneId());

    call.properties = {{kind.requestIdKey, call.requestId},
                       {QStringLiteral("endpoint_host"), endpointHost(base)},
                       {QStringLiteral("observations_count"), qint64(observations.size())},
                       {QStringLiteral("existing_cards_count"), qint64(context.existingCards.size())},
                       {QStringLiteral("categories_count"), qint64(context.categories.size())}};
    capture(kind.eventStem + QStringLiteral("_request_started"), call.properties);
    qCInfo(lcHostedService).noquote() << QStringLiteral("[OmbrixBackendProvider] cards start request_id=") + call.requestId
                                         + QStringLiteral(" endpoint=") + call.url.toString() + QStringLiteral(" observations=")
                                         + QString::number(observations.size()) + QStringLiteral(" existing_cards=")
                                         + QString::number(context.existingCards.size()) + QStringLiteral(" categories=")
                                         + QString::number(context.categories.size()) + QStringLiteral(" batch_id=") + optionalNumber(batchId)
                                         + QStringLiteral(" token_length=") + QString::number(m_token.size());

    std::optional<OmbrixGenerateCardsResponse> answer;
    try {
        const HttpResponse response = post(kind, call, request.toJson());
        const std::optional<QJsonValue> json = parsedBody(response.body);
        answer = json ? OmbrixGenerateCardsResponse::fromJson(*json) : std::nullopt;
        if (!answer)
            throw ProviderError(errorDomain, kind.decodeCode, kind.decodeText + scrubbedBody(response.body));
    } catch (const ProviderError& error) {
        reportFailure(kind, call, error);
        throw;
    }

    QVariantMap properties = call.properties;
    properties.insert(QVariantMap{{QStringLiteral("latency_ms"), call.latencyMs()},
                       {QStringLiteral("http_status"), call.httpStatus.value_or(0)},
                       {QStringLiteral("request_bytes"), call.requestBytes},
                       {QStringLiteral("response_bytes"), call.responseBytes},
                       {QStringLiteral("cards_count"), qint64(answer->cards.size())},
                       {QStringLiteral("provider"), answer->provider},
                       {QStringLiteral("model"), answer->model}});
    capture(kind.eventStem + QStringLiteral("_request_succeeded"), properties);
    qCInfo(lcHostedService).noquote() << QStringLiteral("[OmbrixBackendProvider] cards succeeded request_id=") + call.requestId
                                         + QStringLiteral(" cards=") + QString::number(answer->cards.size()) + QStringLiteral(" provider=")
                                         + answer->provider + QStringLiteral(" model=") + answer->model;
    return {answer->cards, answer->log.toLLMCall(QDateTime::currentDateTime())};
}
