#include "Core/AI/Gemini/GeminiDirectProvider.h"

#include "Utilities/SecretScrubber.h"
#include "Platform/HttpClient.h"

#include <QJsonArray>
#include <QJsonDocument>

GeminiDirectProvider::TextResult GeminiDirectProvider::generateText(const QString& prompt, int maxOutputTokens)
{
    constexpr int maxAttempts = 4;
    const CallStart started = callStart();
    const QList<GeminiModel> chain = m_preference.orderedModels();
    qsizetype modelIndex = 0;
    const QByteArray body = QJsonDocument(QJsonObject{
        {QStringLiteral("contents"),
         QJsonArray{QJsonObject{{QStringLiteral("parts"), QJsonArray{QJsonObject{{QStringLiteral("text"), prompt}}}}}}},
        {QStringLiteral("generationConfig"),
         QJsonObject{{QStringLiteral("maxOutputTokens"), maxOutputTokens},
                     {QStringLiteral("thinkingConfig"), QJsonObject{{QStringLiteral("thinkingLevel"), QStringLiteral("high")}}}}}})
                                .toJson(QJsonDocument::Compact);

    for (int attempt = 1;; ++attempt) {
        say(QStringLiteral("generateText attempt %1/%2").arg(attempt).arg(maxAttempts));
        const GeminiModel model = chain.at(std::min(modelIndex, chain.size() - 1));
        try {
            const HttpResponse response =
                send("POST", endpointForModel(model), body, {{"Content-Type", "application/json"}}, 120);
            if (!response.isCompleted())
                throw geminiTransportError(response);
            logCallDuration(QStringLiteral("generateText"), response.elapsedSeconds, response.status);
            QJsonParseError parseError{};
            const QJsonDocument document = QJsonDocument::fromJson(response.body, &parseError);
            if (response.status >= 400) {
                const QJsonValue message =
                    document.object().value(QStringLiteral("error")).toObject().value(QStringLiteral("message"));
                throw ProviderError(QStringLiteral("GeminiError"), response.status,
                                    message.isString() ? SecretScrubber::scrub(message.toString())
                                                       : QStringLiteral("HTTP %1 error").arg(response.status));
            }
            if (parseError.error != QJsonParseError::NoError)
                throw ProviderError(QStringLiteral("OmbrixDataError"), 3840,
                                    QStringLiteral("The reply isn’t valid JSON."));
            const QJsonArray candidates = document.object().value(QStringLiteral("candidates")).toArray();
            const QJsonArray parts =
                candidates.first().toObject().value(QStringLiteral("content")).toObject().value(QStringLiteral("parts")).toArray();
            const QJsonValue text = parts.first().toObject().value(QStringLiteral("text"));
            if (candidates.isEmpty() || parts.isEmpty() || !text.isString())
                throw ProviderError(QStringLiteral("GeminiError"), 7, QStringLiteral("Failed to parse response"));
            say(QStringLiteral("generateText succeeded on attempt %1").arg(attempt));
            return {text.toString().trimmed(), callSummary(started, prompt, text.toString())};
        } catch (const ProviderError& error) {
            if (error == geminiCancellationError())
                throw;
            say(QStringLiteral("generateText attempt %1 failed: ").arg(attempt) + error.localizedDescription);
            if (error.domain == QLatin1String("GeminiError") && capacityErrorCodes().contains(error.code)
                && modelIndex < chain.size() - 1) {
                ++modelIndex;
                announceFallback(QStringLiteral("generate_text"), model, chain.at(modelIndex), error.code, std::nullopt,
                                 false);
                if (attempt == maxAttempts)
                    throw;
                continue;
            }
            const RetryStrategy strategy = classifyError(error);
            if (strategy == RetryStrategy::noRetry || attempt == maxAttempts) {
                say(QStringLiteral("Not retrying generateText: strategy=%1, attempt=%2/%3")
                        .arg(retryStrategyName(strategy))
                        .arg(attempt)
                        .arg(maxAttempts));
                throw;
            }
            waitBeforeRetry(strategy, attempt - 1);
        }
    }
}
