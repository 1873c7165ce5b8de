#pragma once

#include "Core/Storage/StorageModels.h"

#include <QByteArray>
#include <QDateTime>
#include <QMap>
#include <QString>
#include <QUrl>
#include <QVariantMap>

#include <functional>
#include <optional>

class AnalyticsService;

using LLMHeaderMap = QMap<QString, QString>;

// The request side of one model call, as the provider describes it.
struct LLMCallContext {
    std::optional<qint64> batchId;
    std::optional<QString> callGroupId;
    qint64 attempt = 1;
    QString provider;
    std::optional<QString> providerID; // raw LLMProviderID value; analytics only
    std::optional<QString> model;
    QString operation;
    std::optional<QString> requestMethod;
    std::optional<QUrl> requestURL;
    std::optional<LLMHeaderMap> requestHeaders;
    std::optional<QByteArray> requestBody;
    QDateTime startedAt;
};

// The response side of one model call.
struct LLMHTTPInfo {
    std::optional<qint64> httpStatus;
    std::optional<LLMHeaderMap> responseHeaders;
    std::optional<QByteArray> responseBody;
};

// What the logger is built from.
struct LLMLoggerEnvironment {
    // Inserts one "llm_calls" row synchronously (the storage's insertLLMCall).
    std::function<void(const LLMCallDBRecord&)> recordCall;
    AnalyticsService* analytics = nullptr;
    // The telemetry sanitiser of error texts and of a failed command's output;
    // while unset, no error text and no output properties reach analytics.
    std::function<std::optional<QString>(const QString&)> sanitizeErrorText;
    std::function<QVariantMap(const std::optional<QString>& output, const QString& prefix)> failureOutputProperties;

    // Sets both hooks to the telemetry error sanitiser, as the shared logger has them.
    void redactWithTelemetrySanitizer();
};

// Records every model call twice: one row of the model-call table and one
// "llm_api_call" analytics event sent later on the main thread. Credentials
// never reach either: credential-like headers (request and response) are left
// out, key-like query items and user info are redacted from the URL, and the
// secret values found there, every secret registered with SecretScrubber, key
// patterns and credential assignments are masked in the bodies and the error
// text. Bodies are cut to 65,536 bytes.
// Never fails towards the caller; callable from any thread.
class LLMLogger {
public:
    explicit LLMLogger(LLMLoggerEnvironment environment);
    // Over the shared storage and analytics.
    static LLMLogger& shared();

    void logSuccess(const LLMCallContext& ctx, const LLMHTTPInfo& http, const QDateTime& finishedAt);
    void logFailure(const LLMCallContext& ctx, const std::optional<LLMHTTPInfo>& http, const QDateTime& finishedAt,
                    const std::optional<QString>& errorDomain, const std::optional<qint64>& errorCode,
                    const std::optional<QString>& errorMessage, const std::optional<QString>& failureStdout = std::nullopt,
                    const std::optional<QString>& failureStderr = std::nullopt);

    // The row of a call, redacted and bounded.
    static LLMCallDBRecord makeRecord(const LLMCallContext& ctx, const std::optional<LLMHTTPInfo>& http,
                                      qint64 latencyMs, bool success, const std::optional<QString>& errorDomain,
                                      const std::optional<qint64>& errorCode, const std::optional<QString>& errorMessage);

    static constexpr qsizetype bodyLimitBytes = 65536;
    static std::optional<QString> boundedBodyText(const std::optional<QByteArray>& body);
    // Compact JSON with sorted keys and escaped forward slashes.
    static std::optional<QString> headersJSON(const std::optional<LLMHeaderMap>& headers);
    static bool looksLikeCredentialName(const QString& name);

private:
    void sendEvent(QVariantMap properties);

    LLMLoggerEnvironment m_environment;
};
