#include "Core/AI/LLMLogger.h"

#include "Utilities/SecretScrubber.h"
#include "Core/Storage/StorageManager.h"
#include "System/AnalyticsService.h"
#include "Utilities/TelemetryErrorSanitizer.h"
#include "Utilities/TextCounting.h"

#include <QCoreApplication>
#include <QJsonDocument>
#include <QJsonObject>
#include <QRegularExpression>
#include <QStringDecoder>
#include <QUrlQuery>

namespace {

const QString redactedMarker = QStringLiteral("<redacted>");
// Shorter values are too likely to be ordinary words to be masked everywhere.
constexpr qsizetype minimumScrubbedSecretLength = 12;

// Secret values met while redacting one call, masked wherever else they show up.
class CallSecrets {
public:
    void addValue(const QString& value)
    {
        addOne(value);
        addOne(QUrl::fromPercentEncoding(value.toUtf8()));
        // "Bearer <token>", cookies "a=b; c=d": the parts on their own too.
        static const QRegularExpression separators(QStringLiteral("[\\s;,]+"));
        for (const QString& part : value.split(separators, Qt::SkipEmptyParts)) {
            addOne(part);
            addOne(part.mid(part.indexOf(QLatin1Char('=')) + 1));
        }
    }

    // The values of this call, then every secret a provider registered.
    QString scrub(QString text, const QString& replacement = redactedMarker) const
    {
        for (const QString& secret : m_secrets)
            text.replace(secret, replacement);
        return SecretScrubber::scrub(std::move(text), replacement);
    }

private:
    void addOne(const QString& value)
    {
        if (value.size() >= minimumScrubbedSecretLength && !m_secrets.contains(value))
            m_secrets.append(value);
    }
    QStringList m_secrets;
};

// Well-known key shapes and credential fields of JSON bodies.
QString scrubPatterns(QString text)
{
    static const QList<std::pair<QRegularExpression, QString>> patterns = {
        {QRegularExpression(QStringLiteral("\\b(Bearer|Basic)\\s+[A-Za-z0-9._~+/=-]+"), QRegularExpression::CaseInsensitiveOption),
         QStringLiteral("\\1 <redacted>")},
        {QRegularExpression(QStringLiteral("AIza[0-9A-Za-z_-]{20,}")), redactedMarker},
        {QRegularExpression(QStringLiteral("\\bsk-[A-Za-z0-9_-]{16,}")), redactedMarker},
        {QRegularExpression(QStringLiteral("(\"[A-Za-z0-9_-]*(?:key|token|secret|password|authorization)\"\\s*:\\s*\")[^\"]*\""),
                            QRegularExpression::CaseInsensitiveOption),
         QStringLiteral("\\1<redacted>\"")},
    };
    for (const auto& [pattern, replacement] : patterns)
        text.replace(pattern, replacement);
    return text;
}

// Free-form assignments in error texts: "key=…", "api_key: …", "token …".
QString scrubAssignments(QString text)
{
    static const QRegularExpression assignment(
        QStringLiteral("\\b([A-Za-z0-9_-]*(?:key|token|secret|password|authorization))(\\s*[=:]\\s*)[^\\s&\"',;]+"),
        QRegularExpression::CaseInsensitiveOption);
    return text.replace(assignment, QStringLiteral("\\1\\2<redacted>"));
}

// The URL without user info and with key-like query (and fragment) items
// redacted; none when it can't be parsed.
std::optional<QString> redactedURL(const QUrl& url, CallSecrets& scrubber)
{
    if (!url.isValid() || url.isRelative())
        return std::nullopt;
    QUrl redacted = url;
    if (!url.userInfo().isEmpty()) {
        scrubber.addValue(url.userName());
        scrubber.addValue(url.password());
        redacted.setUserInfo(QString());
    }
    const auto redactItems = [&](const QString& encoded) {
        QUrlQuery query(encoded);
        QList<std::pair<QString, QString>> items = query.queryItems(QUrl::FullyDecoded);
        for (auto& [name, value] : items) {
            if (LLMLogger::looksLikeCredentialName(name)) {
                scrubber.addValue(value);
                value = redactedMarker;
            }
        }
        QUrlQuery rebuilt;
        rebuilt.setQueryItems(items);
        return rebuilt;
    };
    if (url.hasQuery()) {
        redacted.setQuery(redactItems(url.query(QUrl::FullyEncoded)));
    }
    if (url.hasFragment() && url.fragment().contains(QLatin1Char('=')))
        redacted.setFragment(redactItems(url.fragment(QUrl::FullyEncoded)).toString(QUrl::FullyEncoded), QUrl::StrictMode);
    if (!redacted.isValid())
        return std::nullopt;
    return redacted.toString(QUrl::FullyEncoded);
}

std::optional<LLMHeaderMap> filteredHeaders(const std::optional<LLMHeaderMap>& headers, CallSecrets& scrubber)
{
    if (!headers)
        return std::nullopt;
    LLMHeaderMap kept;
    for (auto it = headers->begin(); it != headers->end(); ++it) {
        if (LLMLogger::looksLikeCredentialName(it.key()))
            scrubber.addValue(it.value());
        else
            kept.insert(it.key(), it.value());
    }
    return kept;
}

std::optional<QString> scrubbed(const std::optional<QString>& text, const CallSecrets& scrubber, bool assignments = false)
{
    if (!text)
        return std::nullopt;
    QString result = scrubPatterns(scrubber.scrub(*text));
    return assignments ? scrubAssignments(result) : result;
}

std::optional<qint64> wholeNumber(const QString& text)
{
    static const QRegularExpression digits(QStringLiteral("^[+-]?[0-9]+$"));
    bool ok = false;
    const qint64 value = digits.match(text).hasMatch() ? text.toLongLong(&ok) : 0;
    return ok ? std::optional(value) : std::nullopt;
}

void addTokenUsage(QVariantMap& properties, const std::optional<LLMHeaderMap>& headers)
{
    if (!headers || headers->isEmpty())
        return;
    static const std::pair<const char*, const char*> usage[] = {
        {"x-usage-input", "usage_input_tokens"},
        {"x-usage-cached-input", "usage_cached_input_tokens"},
        {"x-usage-cache-creation-input", "usage_cache_creation_input_tokens"},
        {"x-usage-output", "usage_output_tokens"},
    };
    for (const auto& [header, property] : usage) {
        const auto it = headers->constFind(QLatin1String(header));
        if (it == headers->constEnd())
            continue;
        if (const auto value = wholeNumber(*it))
            properties.insert(QLatin1String(property), *value);
    }
}

QVariantMap baseProperties(const LLMCallContext& ctx, qint64 latencyMs, bool success)
{
    QVariantMap properties{
        {QStringLiteral("provider"), ctx.provider},
        {QStringLiteral("model"), ctx.model.value_or(QStringLiteral("unknown"))},
        {QStringLiteral("latency_ms"), latencyMs},
        {QStringLiteral("outcome"), success ? QStringLiteral("success") : QStringLiteral("error")},
        {QStringLiteral("operation"), ctx.operation},
        {QStringLiteral("attempt"), ctx.attempt},
    };
    if (ctx.batchId)
        properties.insert(QStringLiteral("batch_id"), *ctx.batchId);
    if (ctx.callGroupId)
        properties.insert(QStringLiteral("group_id"), *ctx.callGroupId);
    if (ctx.providerID)
        properties.insert(QStringLiteral("provider_id"), *ctx.providerID);
    return properties;
}

qint64 latencyBetween(const QDateTime& start, const QDateTime& end)
{
    return start.msecsTo(end);
}

} // namespace

LLMLogger::LLMLogger(LLMLoggerEnvironment environment) : m_environment(std::move(environment)) {}

void LLMLoggerEnvironment::redactWithTelemetrySanitizer()
{
    sanitizeErrorText = [](const QString& text) { return TelemetryErrorSanitizer::sanitize(text); };
    failureOutputProperties = &TelemetryErrorSanitizer::failureOutputProperties;
}

LLMLogger& LLMLogger::shared()
{
    static LLMLogger logger([] {
        LLMLoggerEnvironment environment{
            [](const LLMCallDBRecord& record) { StorageManager::shared().insertLLMCall(record); },
            &AnalyticsService::shared(), {}, {}};
        environment.redactWithTelemetrySanitizer();
        return environment;
    }());
    return logger;
}

bool LLMLogger::looksLikeCredentialName(const QString& name)
{
    QString normalized = name.toLower();
    normalized.remove(QLatin1Char('-')).remove(QLatin1Char('_')).remove(QLatin1Char(' '));
    for (const char* word : {"key", "token", "secret", "password", "passwd", "auth", "cookie", "session", "signature",
                             "credential"}) {
        if (normalized.contains(QLatin1String(word)))
            return true;
    }
    return false;
}

std::optional<QString> LLMLogger::boundedBodyText(const std::optional<QByteArray>& body)
{
    if (!body)
        return std::nullopt;
    if (body->size() <= bodyLimitBytes) {
        QStringDecoder decoder(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
        const QString text = decoder.decode(*body);
        if (decoder.hasError())
            return QStringLiteral("<non-utf8 data length=%1>").arg(body->size());
        return text;
    }
    return QStringLiteral("<truncated llm body: original_bytes=%1, stored_prefix_bytes=%2>\n")
               .arg(body->size())
               .arg(bodyLimitBytes)
        + QString::fromUtf8(body->left(bodyLimitBytes));
}

std::optional<QString> LLMLogger::headersJSON(const std::optional<LLMHeaderMap>& headers)
{
    if (!headers)
        return std::nullopt;
    QJsonObject object; // keeps its keys sorted
    for (auto it = headers->begin(); it != headers->end(); ++it)
        object.insert(it.key(), it.value());
    return QString::fromUtf8(QJsonDocument(object).toJson(QJsonDocument::Compact)).replace(QLatin1Char('/'), QStringLiteral("\\/"));
}

LLMCallDBRecord LLMLogger::makeRecord(const LLMCallContext& ctx, const std::optional<LLMHTTPInfo>& http, qint64 latencyMs,
                                      bool success, const std::optional<QString>& errorDomain,
                                      const std::optional<qint64>& errorCode, const std::optional<QString>& errorMessage)
{
    CallSecrets scrubber;
    const std::optional<QString> url = ctx.requestURL ? redactedURL(*ctx.requestURL, scrubber) : std::nullopt;
    const std::optional<LLMHeaderMap> requestHeaders = filteredHeaders(ctx.requestHeaders, scrubber);
    const std::optional<LLMHeaderMap> responseHeaders =
        filteredHeaders(http ? http->responseHeaders : std::nullopt, scrubber);

    LLMCallDBRecord record;
    record.batchId = ctx.batchId;
    record.callGroupId = ctx.callGroupId;
    record.attempt = ctx.attempt;
    record.provider = ctx.provider;
    record.model = ctx.model;
    record.operation = ctx.operation;
    record.status = success ? QStringLiteral("success") : QStringLiteral("failure");
    record.latencyMs = latencyMs;
    record.httpStatus = http ? http->httpStatus : std::nullopt;
    record.requestMethod = ctx.requestMethod;
    record.requestURL = url ? std::optional(scrubber.scrub(*url, QStringLiteral("%3Credacted%3E"))) : std::nullopt;
    record.requestHeadersJSON = scrubbed(headersJSON(requestHeaders), scrubber);
    record.requestBody = scrubbed(boundedBodyText(ctx.requestBody), scrubber);
    record.responseHeadersJSON = scrubbed(headersJSON(responseHeaders), scrubber);
    record.responseBody = scrubbed(boundedBodyText(http ? http->responseBody : std::nullopt), scrubber);
    record.errorDomain = errorDomain;
    record.errorCode = errorCode;
    record.errorMessage = scrubbed(errorMessage, scrubber, true);
    return record;
}

void LLMLogger::logSuccess(const LLMCallContext& ctx, const LLMHTTPInfo& http, const QDateTime& finishedAt)
{
    const qint64 latencyMs = latencyBetween(ctx.startedAt, finishedAt);
    const LLMCallDBRecord record = makeRecord(ctx, http, latencyMs, true, std::nullopt, std::nullopt, std::nullopt);
    if (m_environment.recordCall)
        m_environment.recordCall(record);
    QVariantMap properties = baseProperties(ctx, latencyMs, true);
    addTokenUsage(properties, http.responseHeaders);
    sendEvent(std::move(properties));
}

void LLMLogger::logFailure(const LLMCallContext& ctx, const std::optional<LLMHTTPInfo>& http, const QDateTime& finishedAt,
                           const std::optional<QString>& errorDomain, const std::optional<qint64>& errorCode,
                           const std::optional<QString>& errorMessage, const std::optional<QString>& failureStdout,
                           const std::optional<QString>& failureStderr)
{
    const qint64 latencyMs = latencyBetween(ctx.startedAt, finishedAt);
    const LLMCallDBRecord record = makeRecord(ctx, http, latencyMs, false, errorDomain, errorCode, errorMessage);
    if (m_environment.recordCall)
        m_environment.recordCall(record);

    QVariantMap properties = baseProperties(ctx, latencyMs, false);
    if (errorDomain && !errorDomain->isEmpty())
        properties.insert(QStringLiteral("error_domain"), *errorDomain);
    if (errorCode)
        properties.insert(QStringLiteral("error_code"), *errorCode);
    if (errorMessage) {
        properties.insert(QStringLiteral("error_message_length"), graphemeCount(*errorMessage));
        // The sanitiser only ever sees the text with the call's secrets masked.
        if (m_environment.sanitizeErrorText && record.errorMessage) {
            if (const auto sanitized = m_environment.sanitizeErrorText(*record.errorMessage)) {
                properties.insert(QStringLiteral("error_message"), *sanitized);
                properties.insert(QStringLiteral("error_message_sanitized"), true);
            }
        }
    }
    if (m_environment.failureOutputProperties) {
        const auto masked = [](const std::optional<QString>& output) {
            return output ? std::optional(SecretScrubber::scrub(*output)) : std::nullopt;
        };
        properties.insert(m_environment.failureOutputProperties(masked(failureStdout), QStringLiteral("stdout")));
        properties.insert(m_environment.failureOutputProperties(masked(failureStderr), QStringLiteral("stderr")));
    }
    if (!http) {
        properties.insert(QStringLiteral("has_response_body"), false);
    } else {
        if (http->httpStatus)
            properties.insert(QStringLiteral("http_status"), *http->httpStatus);
        addTokenUsage(properties, http->responseHeaders);
        properties.insert(QStringLiteral("has_response_body"), http->responseBody.has_value());
        if (http->responseBody)
            properties.insert(QStringLiteral("response_body_bytes"), qint64(http->responseBody->size()));
    }
    sendEvent(std::move(properties));
}

void LLMLogger::sendEvent(QVariantMap properties)
{
    AnalyticsService* analytics = m_environment.analytics;
    if (!analytics)
        return;
    auto send = [analytics, properties = std::move(properties)] {
        analytics->capture(QStringLiteral("llm_api_call"), properties);
    };
    if (QCoreApplication* app = QCoreApplication::instance())
        QMetaObject::invokeMethod(app, std::move(send), Qt::QueuedConnection);
    else
        send();
}
