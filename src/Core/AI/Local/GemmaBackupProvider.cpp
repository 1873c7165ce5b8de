#include "Core/AI/Local/GemmaBackupProvider.h"

#include "Core/AI/Gemini/GeminiDirectProvider.h"
#include "Core/AI/LLMLogger.h"
#include "Core/AI/Local/LocalEndpointUtilities.h"
#include "Utilities/SecretScrubber.h"
#include "Platform/CancellationToken.h"
#include "Platform/HttpClient.h"

#include <QJsonDocument>
#include <QRegularExpression>
#include <QUuid>

ProviderError gemmaError(qint64 code, const QString& description)
{
    return ProviderError(QStringLiteral("GemmaBackupProvider"), code, description);
}

GemmaBackupProvider::GemmaBackupProvider(const QString& apiKey, QString model, LocalProviderEnvironment environment)
    : m_model(std::move(model)), m_baseURL(geminiAPIBase() + QStringLiteral("/v1beta/models")),
      m_env(std::move(environment))
{
    for (const QChar c : apiKey) {
        if (!c.isSpace())
            m_apiKey.append(c);
    }
    SecretScrubber::registerSecret(m_apiKey);
}

QString GemmaBackupProvider::callGenerateContent(const QJsonArray& parts, const QString& operation,
                                                 std::optional<qint64> batchId, double temperature,
                                                 int maxOutputTokens, bool logRequestBody) const
{
    if (m_env.cancellation && m_env.cancellation->isCancelled())
        throw geminiCancellationError();
    const QUrl url(m_baseURL + QLatin1Char('/') + m_model + QStringLiteral(":generateContent"));
    if (!url.isValid())
        throw gemmaError(15, QStringLiteral("Invalid backup model URL"));
    if (const std::optional<QString> refusal = LocalEndpointUtilities::insecureTransportMessage(url))
        throw gemmaError(17, *refusal);

    const QJsonObject body{{QStringLiteral("contents"), QJsonArray{QJsonObject{{QStringLiteral("parts"), parts}}}},
                           {QStringLiteral("generationConfig"),
                            QJsonObject{{QStringLiteral("temperature"), temperature},
                                        {QStringLiteral("maxOutputTokens"), maxOutputTokens}}}};
    HttpRequest request;
    request.method = "POST";
    request.url = url;
    request.headers = {{"Content-Type", "application/json"}, {"x-goog-api-key", m_apiKey.toUtf8()}};
    request.body = QJsonDocument(body).toJson(QJsonDocument::Compact);
    request.timeoutSeconds = m_env.requestTimeout(120);

    const LLMCallContext ctx{batchId,
                             QUuid::createUuid().toString(QUuid::WithoutBraces),
                             1,
                             QStringLiteral("gemma"),
                             std::nullopt,
                             m_model,
                             operation,
                             QStringLiteral("POST"),
                             url,
                             // The key header is a credential and stays out of the row.
                             LLMHeaderMap{{QStringLiteral("Content-Type"), QStringLiteral("application/json")}},
                             logRequestBody ? std::optional<QByteArray>(request.body) : std::nullopt,
                             QDateTime::currentDateTime()};
    const HttpResponse response = m_env.http->send(request, m_env.cancellation.get());
    if (response.outcome == HttpResponse::Outcome::cancelled)
        throw geminiCancellationError();
    if (!response.isCompleted()) {
        const ProviderError error = geminiTransportError(response);
        m_env.logger->logFailure(ctx, std::nullopt, QDateTime::currentDateTime(), error.domain, error.code,
                                 error.localizedDescription);
        throw error;
    }
    const LLMHTTPInfo info{response.status, response.headerTexts(), response.body};
    if (response.status >= 400) {
        const QString message = SecretScrubber::scrub(
            extractErrorMessage(response.body, QStringLiteral("HTTP %1 error").arg(response.status)));
        m_env.logger->logFailure(ctx, info, QDateTime::currentDateTime(), QStringLiteral("GemmaBackupProvider"),
                                 response.status, message);
        throw gemmaError(response.status, message);
    }
    const QJsonValue text = QJsonDocument::fromJson(response.body)
                                .object()
                                .value(QStringLiteral("candidates"))
                                .toArray()
                                .at(0)
                                .toObject()
                                .value(QStringLiteral("content"))
                                .toObject()
                                .value(QStringLiteral("parts"))
                                .toArray()
                                .at(0)
                                .toObject()
                                .value(QStringLiteral("text"));
    if (!text.isString()) {
        // The row keeps code 0, the thrown error code 13, as callers and
        // support tooling have always read them.
        m_env.logger->logFailure(ctx, info, QDateTime::currentDateTime(), QStringLiteral("GemmaBackupProvider"), 0,
                                 QStringLiteral("Failed to parse response"));
        throw gemmaError(13, QStringLiteral("Failed to parse response"));
    }
    m_env.logger->logSuccess(ctx, info, QDateTime::currentDateTime());
    return text.toString();
}

QString GemmaBackupProvider::extractErrorMessage(const QByteArray& body, const QString& fallback)
{
    const QJsonValue message =
        QJsonDocument::fromJson(body).object().value(QStringLiteral("error")).toObject().value(QStringLiteral("message"));
    return message.isString() ? message.toString() : fallback;
}

qint64 GemmaBackupProvider::parseVideoTimestamp(const QString& text)
{
    static const QRegularExpression integer(QStringLiteral("^[+-]?[0-9]+$"));
    const QStringList pieces = text.split(QLatin1Char(':'));
    if (pieces.size() != 2 && pieces.size() != 3)
        return 0;
    qint64 total = 0;
    for (const QString& piece : pieces) {
        bool ok = false;
        const qint64 value = integer.match(piece).hasMatch() ? piece.toLongLong(&ok) : 0;
        total = total * 60 + (ok ? value : 0);
    }
    return total;
}

QString GemmaBackupProvider::segmentPrompt(const QList<FrameDescription>& frames, const QString& durationString,
                                           int targetSegments)
{
    QStringList lines;
    for (const FrameDescription& frame : frames) {
        const qint64 seconds = qint64(frame.timestamp);
        lines.append(QStringLiteral("- ") + QString::asprintf("%02lld:%02lld", seconds / 60, seconds % 60)
                     + QStringLiteral(": ") + frame.description);
    }
    return QStringLiteral("Create an activity log from ") + durationString
           + QStringLiteral(" of screen recording.\n\nFrame descriptions:\n") + lines.join(QLatin1Char('\n'))
           + QStringLiteral("\n\nTARGET: Create EXACTLY ") + QString::number(targetSegments)
           + QStringLiteral(
               " segment(s). Not more, not less.\n"
               "\n"
               "MERGING RULES (CRITICAL):\n"
               "- Same app + same activity = ONE segment (even if 10+ minutes)\n"
               "- Same game session = ONE segment (don't split by in-game events)\n"
               "- Same video = ONE segment (don't split by video timestamps)\n"
               "- Same conversation = ONE segment (don't split by messages)\n"
               "- Quick app switches serving same goal = ONE segment\n"
               "\n"
               "FORBIDDEN SEGMENTS:\n"
               "- \"Transition\" or \"Shifted focus\" segments (just end previous, start next)\n"
               "- Segments under 2 minutes (merge with adjacent)\n"
               "- Segments describing nothing specific\n"
               "\n"
               "DESCRIPTION FORMAT:\n"
               "\"[App]: [Specific task] - [key details: files, URLs, names, outcomes]\"\n"
               "\n"
               "GOOD: \"YouTube: Watching 'Ninja CREAMi: Pacojet Killer?' review by Orlavey, evaluating ice cream makers\"\n"
               "GOOD: \"Kingdom Two Crowns: Playing snowy biome campaign, building settlement, survived multiple nights (+100 coins rewards)\"\n"
               "BAD: \"Transition: Shifted from YouTube to restaurant search\" (FORBIDDEN)\n"
               "BAD: \"YouTube: Watching video\" then \"YouTube: Continued watching\" (should be ONE segment)\n"
               "\n"
               "Output JSON only:\n"
               "{\"segments\": [{\"start\": \"00:00\", \"end\": \"MM:SS\", \"description\": \"...\"}]}");
}
