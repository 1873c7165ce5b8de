#include "Core/Support/ReleaseSurveyClient.h"

#include "Core/AI/Hosted/OmbrixBackendConfiguration.h"
#include "Platform/HttpClient.h"

#include <QJsonDocument>
#include <QJsonObject>

QByteArray ReleaseSurveyPayload::toJson() const
{
    QJsonObject object{{QStringLiteral("response_id"), responseID},
                       {QStringLiteral("survey_key"), surveyKey},
                       {QStringLiteral("version"), version},
                       {QStringLiteral("app_version"), appVersion},
                       {QStringLiteral("analytics_opt_in"), analyticsOptIn},
                       {QStringLiteral("provider_label"), providerLabel}};
    if (selectedOption)
        object.insert(QStringLiteral("pro_interest"), *selectedOption);
    if (improvementText)
        object.insert(QStringLiteral("pro_price"), *improvementText);
    return QJsonDocument(object).toJson(QJsonDocument::Compact);
}

namespace ReleaseSurveyClient {

std::optional<QString> resolvedEndpoint()
{
    return OmbrixBackendConfiguration::endpoint(std::nullopt);
}

std::optional<QUrl> releaseSurveyURL(const std::optional<QString>& base)
{
    const std::optional<QString> normalized = OmbrixBackendConfiguration::normalized(base);
    if (!normalized)
        return std::nullopt;
    return OmbrixBackendConfiguration::requestURL(*normalized, QStringLiteral("/v1/release-survey"));
}

ReleaseSurveyResult submit(const ReleaseSurveyPayload& payload, const std::optional<QString>& base)
{
    const std::optional<QUrl> url = releaseSurveyURL(base);
    if (!url)
        return {ReleaseSurveyResult::Outcome::badURL, QStringLiteral("No release survey address")};
    HttpRequest request;
    request.method = "POST";
    request.url = *url;
    request.headers = {{"Content-Type", "application/json"}};
    request.body = payload.toJson();
    request.timeoutSeconds = 60;
    request.deadlineSeconds = 60;
    const HttpResponse response = HttpClient::shared().send(request);
    // A connection closed before any status line is no answer at all.
    if (!response.isCompleted() || response.status == 0)
        return {ReleaseSurveyResult::Outcome::networkError, response.errorString};
    if (response.status < 200 || response.status > 299)
        return {ReleaseSurveyResult::Outcome::badServerResponse, QStringLiteral("HTTP %1").arg(response.status)};
    return {ReleaseSurveyResult::Outcome::accepted, {}};
}

} // namespace ReleaseSurveyClient
