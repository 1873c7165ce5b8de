#include "Core/AI/Gemini/GeminiDirectProvider.h"

#include "Core/AI/AnalysisLogging.h"
#include "Utilities/SecretScrubber.h"
#include "Platform/Logging.h"
#include "Platform/HttpClient.h"
#include "Platform/SettingsStore.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QStringDecoder>

#include <cmath>

GeminiDirectProvider::RetryStrategy GeminiDirectProvider::classifyError(const ProviderError& error)
{
    if (error.domain == QLatin1String("DecodingError"))
        return RetryStrategy::immediate;
    if (error.domain == QLatin1String("NSURLErrorDomain")) {
        switch (error.code) {
        case -1001:
        case -1003:
        case -1004:
        case -1005:
        case -1009: return RetryStrategy::shortBackoff;
        default: return RetryStrategy::noRetry;
        }
    }
    if (error.domain != QLatin1String("GeminiError"))
        return RetryStrategy::shortBackoff;
    const qint64 code = error.code;
    if (code == 429)
        return RetryStrategy::longBackoff;
    if (code >= 500 && code <= 599)
        return RetryStrategy::shortBackoff;
    if (code == 7 || code == 9 || code == 10)
        return RetryStrategy::immediate;
    if (code >= 400 && code <= 499)
        return RetryStrategy::noRetry;
    return RetryStrategy::shortBackoff;
}

QString GeminiDirectProvider::retryStrategyName(RetryStrategy strategy)
{
    switch (strategy) {
    case RetryStrategy::immediate: return QStringLiteral("immediate");
    case RetryStrategy::shortBackoff: return QStringLiteral("shortBackoff");
    case RetryStrategy::longBackoff: return QStringLiteral("longBackoff");
    case RetryStrategy::enhancedPrompt: return QStringLiteral("enhancedPrompt");
    case RetryStrategy::noRetry: return QStringLiteral("noRetry");
    }
    return {};
}

double GeminiDirectProvider::retryDelay(RetryStrategy strategy, int attemptIndex)
{
    switch (strategy) {
    case RetryStrategy::shortBackoff: return 2.0 * std::pow(2.0, attemptIndex);
    case RetryStrategy::longBackoff: return attemptIndex + 1.0;
    case RetryStrategy::enhancedPrompt: return 1.0;
    default: return 0;
    }
}

QString GeminiDirectProvider::fallbackReason(qint64 status)
{
    switch (status) {
    case 403: return QStringLiteral("forbidden_quota_403");
    case 404: return QStringLiteral("model_unavailable_404");
    case 429: return QStringLiteral("rate_limit_429");
    case 503: return QStringLiteral("service_unavailable_503");
    default: return QStringLiteral("http_") + QString::number(status);
    }
}

void GeminiDirectProvider::logCallDuration(const QString& operation, double seconds, std::optional<int> status)
{
    QString line = QStringLiteral("[Gemini] ") + operation + QLatin1Char(' ') + QString::asprintf("%.2f", seconds)
                   + QLatin1Char('s');
    if (status)
        line += QStringLiteral(" status=") + QString::number(*status);
    qCInfo(lcProviders).noquote() << line;
}

QString GeminiDirectProvider::truncate(const QString& text, int max) const
{
    const bool clip = m_env.settings && m_env.settings->boolValue(QStringLiteral("geminiDebugClipLogs"), false);
    if (!clip || text.size() <= max)
        return text;
    return text.left(max) + QStringLiteral("…(truncated)");
}

std::optional<QString> GeminiDirectProvider::extractFirstJSONObject(const QString& text)
{
    qsizetype start = 0;
    while (start < text.size() && text.at(start).isSpace())
        ++start;
    if (start >= text.size() || text.at(start) != QLatin1Char('{'))
        return std::nullopt;
    int depth = 0;
    bool inString = false;
    bool escaped = false;
    for (qsizetype i = start; i < text.size(); ++i) {
        const QChar c = text.at(i);
        if (inString) {
            if (escaped)
                escaped = false;
            else if (c == QLatin1Char('\\'))
                escaped = true;
            else if (c == QLatin1Char('"'))
                inString = false;
        } else if (c == QLatin1Char('"')) {
            inString = true;
        } else if (c == QLatin1Char('{')) {
            ++depth;
        } else if (c == QLatin1Char('}') && --depth == 0) {
            return text.mid(start, i - start + 1);
        }
    }
    return std::nullopt;
}

namespace {
std::optional<QString> strictUtf8(const QByteArray& bytes)
{
    QStringDecoder decoder(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
    QString text = decoder.decode(bytes);
    if (decoder.hasError())
        return std::nullopt;
    return text;
}

// candidates[0].content.parts[0].text when every step has its type.
std::optional<QString> firstCandidateText(const QJsonObject& object)
{
    const QJsonArray candidates = object.value(QStringLiteral("candidates")).toArray();
    if (candidates.isEmpty() || !candidates.first().isObject())
        return std::nullopt;
    const QJsonValue content = candidates.first().toObject().value(QStringLiteral("content"));
    const QJsonArray parts = content.toObject().value(QStringLiteral("parts")).toArray();
    if (parts.isEmpty() || !parts.first().isObject())
        return std::nullopt;
    const QJsonValue text = parts.first().toObject().value(QStringLiteral("text"));
    return text.isString() ? std::optional<QString>(text.toString()) : std::nullopt;
}
} // namespace

std::optional<QString> GeminiDirectProvider::recover503CandidateText(const QByteArray& body)
{
    const std::optional<QString> text = strictUtf8(body);
    if (!text)
        return std::nullopt;
    const std::optional<QString> object = extractFirstJSONObject(*text);
    if (!object)
        return std::nullopt;
    const QJsonDocument document = QJsonDocument::fromJson(object->toUtf8());
    if (!document.isObject())
        return std::nullopt;
    return firstCandidateText(document.object());
}

void GeminiDirectProvider::logGeminiFailure(const QString& context, std::optional<qint64> attempt,
                                            const HttpResponse* response,
                                            const std::optional<ProviderError>& error) const
{
    QStringList first{QStringLiteral("GEMINI DEBUG: context=") + context};
    if (attempt)
        first.append(QStringLiteral("attempt=") + QString::number(*attempt));
    if (response && response->isCompleted()) {
        first.append(QStringLiteral("status=") + QString::number(response->status));
        const std::optional<QByteArray> requestId =
            response->header("X-Goog-Request-Id") ? response->header("X-Goog-Request-Id") : response->header("x-request-id");
        if (requestId)
            first.append(QStringLiteral("requestId=") + QString::fromUtf8(*requestId));
        if (const std::optional<QByteArray> type = response->header("Content-Type"))
            first.append(QStringLiteral("contentType=") + QString::fromUtf8(*type));
    }
    if (error)
        first.append(QStringLiteral("error=") + error->domain + QLatin1Char('#') + QString::number(error->code)
                     + QStringLiteral(": ") + error->localizedDescription);
    say(first.join(QLatin1Char(' ')));
    if (!response || response->body.isEmpty())
        return;
    const QJsonDocument document = QJsonDocument::fromJson(response->body);
    if (document.isObject()) {
        const QJsonObject object = document.object();
        if (object.value(QStringLiteral("error")).isObject()) {
            const QJsonObject errorObject = object.value(QStringLiteral("error")).toObject();
            const QJsonValue code = errorObject.value(QStringLiteral("code"));
            say(QStringLiteral("GEMINI DEBUG: errorObject code=")
                + QString::number(code.isDouble() ? code.toInteger(-1) : -1) + QStringLiteral(" status=")
                + errorObject.value(QStringLiteral("status")).toString(QStringLiteral("<none>"))
                + QStringLiteral(" message=")
                + truncate(errorObject.value(QStringLiteral("message")).toString(QStringLiteral("<none>")), 500));
        } else {
            QStringList keys = object.keys();
            keys.sort();
            say(QStringLiteral("GEMINI DEBUG: jsonKeys=[") + keys.join(QStringLiteral(", ")) + QLatin1Char(']'));
        }
    }
    sayReplyBody(QStringLiteral("GEMINI DEBUG: bodySnippet="), *response, 1200);
}

void GeminiDirectProvider::sayDecodeFailure(const QString& function, const ProviderError& error, const QString& answer)
{
    const QString head = QStringLiteral("GEMINI DEBUG: ") + function + QStringLiteral(" JSON decode failed: ")
        + SecretScrubber::scrub(error.localizedDescription);
    qCInfo(lcProviders).noquote() << head + QStringLiteral(" bodyLength=%1 characters").arg(answer.size());
    if (lcAnalysisContent().isDebugEnabled())
        printScreenContent(SecretScrubber::scrub(head + QStringLiteral(" bodySnippet=") + answer));
}

bool GeminiDirectProvider::mayCarryModelOutput(const HttpResponse& response)
{
    return response.status < 400 || response.body.contains("\"candidates\"");
}

void GeminiDirectProvider::sayReplyBody(const QString& prefix, const HttpResponse& response, int max) const
{
    const std::optional<QString> text = strictUtf8(response.body);
    if (!text) {
        say(prefix + QStringLiteral("<non-UTF8 data length=") + QString::number(response.body.size())
            + QStringLiteral(" bytes>"));
        return;
    }
    if (!mayCarryModelOutput(response)) {
        say(prefix + truncate(*text, max));
        return;
    }
    say(prefix + QStringLiteral("<hidden: %1 bytes>").arg(response.body.size()));
    if (lcAnalysisContent().isDebugEnabled())
        printScreenContent(SecretScrubber::scrub(prefix + truncate(*text, max)));
}
