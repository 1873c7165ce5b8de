#include "Core/AI/Hosted/OmbrixBackendProvider.h"

#include "Core/AI/Gemini/GeminiDirectProvider.h"
#include "Core/AI/Hosted/OmbrixBackendConfiguration.h"
#include "Utilities/SecretScrubber.h"
#include "Core/Security/KeychainManager.h"
#include "System/AnalyticsService.h"
#include "Platform/HttpClient.h"
#include "Utilities/TextCounting.h"

#include <QElapsedTimer>
#include <QJsonDocument>
#include <QUuid>

QString OmbrixBackendProvider::dailyRecapToken()
{
    return dailyRecapToken(storedSessionToken(SecretStore::shared()),
                           [] { return AnalyticsService::shared().backendAuthToken(); });
}

OmbrixDailyGenerationResponse OmbrixBackendProvider::generateDaily(const OmbrixDailyGenerationRequest& request)
{
    const QString domain = QStringLiteral("OmbrixBackend");
    const QString requestId = QUuid::createUuid().toString(QUuid::WithoutBraces).toUpper();
    QElapsedTimer timer;
    timer.start();
    const QString base = resolvedEndpointString();
    const QString host = endpointHost(base);
    QVariantMap properties{{QStringLiteral("daily_request_id"), requestId},
                           {QStringLiteral("day"), request.day},
                           {QStringLiteral("endpoint_host"), host},
                           {QStringLiteral("cards_text_chars"), qint64(graphemeCount(request.cardsText))},
                           {QStringLiteral("observations_text_chars"), qint64(graphemeCount(request.observationsText))},
                           {QStringLiteral("prior_daily_text_chars"), qint64(graphemeCount(request.priorDailyText))},
                           {QStringLiteral("preferences_text_chars"), qint64(graphemeCount(request.preferencesText))}};
    capture(QStringLiteral("daily_generation_request_started"), properties);

    std::optional<int> httpStatus;
    qint64 responseBytes = 0;
    try {
        const std::optional<QUrl> url = requestURL(base, QStringLiteral("/v1/daily"));
        if (!url)
            throw ProviderError(domain, -10, QStringLiteral("Invalid Ombrix backend endpoint: ") + m_endpoint);
        const QByteArray body = QJsonDocument(request.toJson()).toJson(QJsonDocument::Compact);
        qCInfo(lcHostedService).noquote() << QStringLiteral("[OmbrixBackendProvider] daily request_id=") + requestId + QStringLiteral(" day=")
                                             + request.day + QStringLiteral(" url=") + url->toString() + QStringLiteral(" endpoint_host=") + host
                                             + QStringLiteral(" auth_id_length=") + QString::number(m_token.size());
        const qint64 requestBytes = body.size();
        const HttpResponse response = m_env.http->send(makeRequest(*url, body));
        if (!response.isCompleted())
            throw geminiTransportError(response);
        responseBytes = response.body.size();
        httpStatus = response.status;
        qCInfo(lcHostedService).noquote() << QStringLiteral("[OmbrixBackendProvider] daily response request_id=") + requestId
                                             + QStringLiteral(" status=") + QString::number(response.status) + QStringLiteral(" bytes=")
                                             + QString::number(responseBytes);
        const QString text = SecretScrubber::scrub(OmbrixJson::bodyText(response.body));
        if (response.status < 200 || response.status > 299) {
            qCInfo(lcHostedService).noquote() << QStringLiteral("[OmbrixBackendProvider] daily http error request_id=") + requestId
                                                 + QStringLiteral(" status=") + QString::number(response.status) + QStringLiteral(" body=") + text;
            throw ProviderError(domain, response.status,
                                QStringLiteral("Daily generation failed (") + QString::number(response.status)
                                    + QStringLiteral("): ") + text);
        }
        const QJsonDocument document = QJsonDocument::fromJson(response.body);
        const std::optional<OmbrixDailyGenerationResponse> answer =
            document.isObject() ? OmbrixDailyGenerationResponse::fromJson(document.object()) : std::nullopt;
        if (!answer) {
            qCInfo(lcHostedService).noquote() << QStringLiteral("[OmbrixBackendProvider] daily decode error request_id=") + requestId
                                                 + QStringLiteral(" body=") + text;
            throw ProviderError(domain, -12, QStringLiteral("Failed to decode daily generation response: ") + text);
        }
        properties.insert(QVariantMap{{QStringLiteral("latency_ms"), timer.elapsed()},
                                      {QStringLiteral("http_status"), response.status},
                                      {QStringLiteral("request_bytes"), requestBytes},
                                      {QStringLiteral("response_bytes"), responseBytes},
                                      {QStringLiteral("highlights_count"), qint64(answer->highlights.size())},
                                      {QStringLiteral("unfinished_count"), qint64(answer->unfinished.size())},
                                      {QStringLiteral("blockers_count"), qint64(answer->blockers.size())}});
        capture(QStringLiteral("daily_generation_request_succeeded"), properties);
        return *answer;
    } catch (const ProviderError& error) {
        properties.insert(QVariantMap{{QStringLiteral("latency_ms"), timer.elapsed()},
                                      {QStringLiteral("response_bytes"), responseBytes},
                                      {QStringLiteral("error_domain"), error.domain},
                                      {QStringLiteral("error_code"), error.code}});
        if (httpStatus)
            properties.insert(QStringLiteral("http_status"), *httpStatus);
        else if (error.code >= 100 && error.code <= 599)
            properties.insert(QStringLiteral("http_status"), error.code);
        qCInfo(lcHostedService).noquote() << QStringLiteral("[OmbrixBackendProvider] daily failure request_id=") + requestId
                                             + QStringLiteral(" error_domain=") + error.domain + QStringLiteral(" error_code=")
                                             + QString::number(error.code) + QStringLiteral(" error_message=")
                                             + SecretScrubber::scrub(error.localizedDescription);
        capture(QStringLiteral("daily_generation_request_failed"), properties);
        throw;
    }
}
