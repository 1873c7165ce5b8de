#include "Core/AI/Gemini/GeminiAPIHelper.h"

#include "Core/AI/Gemini/GeminiDirectProvider.h"
#include "Utilities/SecretScrubber.h"
#include "Platform/HttpClient.h"

#include <QCoreApplication>
#include <QJsonArray>
#include <QJsonDocument>
#include <QUuid>

namespace {

// A failed attempt with an HTTP status; never reaches the caller.
struct HTTPFailure {
    int statusCode;
    GeminiAPIHelper::APIError error;
};

std::optional<QString> extractErrorMessage(const QByteArray& body)
{
    const QJsonValue message = QJsonDocument::fromJson(body).object().value(QStringLiteral("error")).toObject().value(
        QStringLiteral("message"));
    if (message.isString() && !message.toString().trimmed().isEmpty())
        return SecretScrubber::scrub(message.toString());
    return std::nullopt;
}

} // namespace

GeminiAPIHelper::APIError::APIError(Kind kind, QString message, std::optional<GeminiModel> model)
    : kind(kind), message(std::move(message)), model(model)
{
    m_what = localizedDescription().toUtf8();
}

QString GeminiAPIHelper::APIError::localizedDescription() const
{
    switch (kind) {
    case Kind::rateLimited:
    case Kind::apiError: return message;
    case Kind::networkError: return QCoreApplication::translate("GeminiAPIHelper", "Network error: ") + message;
    case Kind::invalidAPIKey: return QCoreApplication::translate("GeminiAPIHelper", "Invalid or missing API key");
    case Kind::invalidResponse: return QCoreApplication::translate("GeminiAPIHelper", "Invalid response from server");
    }
    return {};
}

GeminiAPIHelper::GeminiAPIHelper(HttpClient* http, LLMLogger* logger, QString apiBase)
    : m_http(http ? http : &HttpClient::shared()), m_logger(logger ? logger : &LLMLogger::shared()),
      m_apiBase(apiBase.isEmpty() ? geminiAPIBase() : std::move(apiBase))
{
}

GeminiAPIHelper& GeminiAPIHelper::shared()
{
    static GeminiAPIHelper helper;
    return helper;
}

bool GeminiAPIHelper::isRateLimit(int statusCode, const QString& message)
{
    if (statusCode == 429 || statusCode == 503)
        return true;
    const QString lower = message.toLower();
    for (const char* phrase : {"quota", "rate limit", "rate-limit", "too many requests", "high demand", "overloaded",
                               "temporarily unavailable"}) {
        if (lower.contains(QLatin1String(phrase)))
            return true;
    }
    return false;
}

GeminiAPIHelper::ConnectionResult GeminiAPIHelper::testConnection(const QString& apiKey,
                                                                  const GeminiModelPreference& preference) const
{
    QString key;
    for (const QChar c : apiKey) {
        if (!c.isSpace())
            key.append(c);
    }
    if (key.isEmpty())
        throw APIError(APIError::Kind::invalidAPIKey);
    SecretScrubber::registerSecret(key);
    const QList<GeminiModel> models = preference.orderedModels();
    if (models.isEmpty())
        throw APIError(APIError::Kind::invalidResponse);

    const QByteArray body = QJsonDocument(QJsonObject{
        {QStringLiteral("contents"),
         QJsonArray{QJsonObject{{QStringLiteral("parts"),
                                 QJsonArray{QJsonObject{{QStringLiteral("text"),
                                                         QStringLiteral("Please respond with exactly: Hi from Gemini!")}}}}}}},
        {QStringLiteral("generationConfig"),
         QJsonObject{{QStringLiteral("maxOutputTokens"), 4096},
                     {QStringLiteral("thinkingConfig"), QJsonObject{{QStringLiteral("thinkingLevel"), QStringLiteral("high")}}}}}})
                                .toJson(QJsonDocument::Compact);

    for (qsizetype index = 0; index < models.size(); ++index) {
        const GeminiModel model = models.at(index);
        const QUrl url(m_apiBase + QStringLiteral("/v1beta/models/") + geminiModelID(model)
                       + QStringLiteral(":generateContent"));
        LLMCallContext ctx{std::nullopt,
                           QUuid::createUuid().toString(QUuid::WithoutBraces),
                           index + 1,
                           QStringLiteral("gemini"),
                           QStringLiteral("gemini"),
                           geminiModelID(model),
                           QStringLiteral("test_connection"),
                           QStringLiteral("POST"),
                           url,
                           LLMHeaderMap{{QStringLiteral("Content-Type"), QStringLiteral("application/json")}},
                           body,
                           QDateTime::currentDateTime()};
        HttpRequest request;
        request.method = "POST";
        request.url = url;
        request.headers = {{"Content-Type", "application/json"}, {"x-goog-api-key", key.toUtf8()}};
        request.body = body;
        request.timeoutSeconds = 60;
        const HttpResponse response = m_http->send(request);
        if (!response.isCompleted()) {
            const ProviderError error = geminiTransportError(response);
            m_logger->logFailure(ctx, std::nullopt, QDateTime::currentDateTime(), error.domain, error.code,
                                 error.localizedDescription);
            throw error;
        }
        const LLMHTTPInfo http{response.status, response.headerTexts(), response.body};
        try {
            if (response.status == 200) {
                // The key works whatever the reply holds: a reply without any
                // candidate (a blocked prompt, say) has no text.
                m_logger->logSuccess(ctx, http, QDateTime::currentDateTime());
                const QJsonArray candidates =
                    QJsonDocument::fromJson(response.body).object().value(QStringLiteral("candidates")).toArray();
                const QJsonValue text = candidates.first()
                                            .toObject()
                                            .value(QStringLiteral("content"))
                                            .toObject()
                                            .value(QStringLiteral("parts"))
                                            .toArray()
                                            .first()
                                            .toObject()
                                            .value(QStringLiteral("text"));
                return {text.isString() ? text.toString() : QString(), model};
            }
            const std::optional<QString> extracted = extractErrorMessage(response.body);
            const QString message = extracted.value_or(QStringLiteral("Status code: %1").arg(response.status));
            APIError error(APIError::Kind::networkError, message);
            if (isRateLimit(response.status, message))
                error = APIError(APIError::Kind::rateLimited, message, model);
            else if (response.status == 401 || response.status == 403)
                error = extracted ? APIError(APIError::Kind::apiError, message) : APIError(APIError::Kind::invalidAPIKey);
            m_logger->logFailure(ctx, http, QDateTime::currentDateTime(), QStringLiteral("GeminiAPIHelper"),
                                 response.status, error.localizedDescription());
            throw HTTPFailure{response.status, error};
        } catch (const HTTPFailure& failure) {
            if (GeminiDirectProvider::capacityErrorCodes().contains(failure.statusCode) && index < models.size() - 1)
                continue;
            throw failure.error;
        }
    }
    throw APIError(APIError::Kind::invalidResponse);
}
