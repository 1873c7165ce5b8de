#include "Core/AI/Gemini/GeminiDirectProvider.h"

#include "Utilities/SecretScrubber.h"
#include "Platform/HttpClient.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QStringDecoder>

#include <algorithm>
#include <variant>

namespace {

// How one kind of generateContent call names, checks and reports itself.
struct RequestKind {
    QString operation;     // model-call rows
    QString prefix;        // duration and diagnostics labels
    QString failedHeader;  // first line of the failure block
    QString httpErrorLine; // "HTTP error status…: "
    bool salvage503 = false;
    qint64 parseErrorCode = 7;
    // The answer text, or the failure message and its diagnostics label.
    std::function<std::variant<QString, std::pair<QString, QString>>(const QJsonDocument&)> extract;
};

using Extracted = std::variant<QString, std::pair<QString, QString>>;

RequestKind transcribeKind()
{
    const auto outcome = [](const char* message, const char* label) {
        return Extracted(std::pair<QString, QString>(QString::fromUtf8(message),
                                                     QStringLiteral("transcribe.generateContent.") + QLatin1String(label)));
    };
    return {QStringLiteral("transcribe"), QStringLiteral("transcribe"), QStringLiteral("GEMINI TRANSCRIBE FAILED:"),
            QStringLiteral("HTTP error status: "), true, 7, [outcome](const QJsonDocument& document) {
                if (!document.isObject())
                    return outcome("Invalid JSON response", "invalidJSON");
                const QJsonValue candidatesValue = document.object().value(QStringLiteral("candidates"));
                const QJsonArray candidates = candidatesValue.toArray();
                if (candidates.isEmpty() || !std::all_of(candidates.begin(), candidates.end(),
                                                         [](const QJsonValue& v) { return v.isObject(); }))
                    return outcome("No candidates in response", "noCandidates");
                const QJsonValue content = candidates.first().toObject().value(QStringLiteral("content"));
                if (!content.isObject())
                    return outcome("No content in candidate", "noContent");
                const QJsonArray parts = content.toObject().value(QStringLiteral("parts")).toArray();
                if (parts.isEmpty() || !parts.first().isObject()
                    || !parts.first().toObject().value(QStringLiteral("text")).isString())
                    return outcome("Empty content - no parts array", "emptyContent");
                return Extracted(parts.first().toObject().value(QStringLiteral("text")).toString());
            }};
}

RequestKind cardsKind()
{
    return {QStringLiteral("generate_activity_cards"), QStringLiteral("cards"),
            QStringLiteral("GEMINI CARDS REQUEST FAILED:"), QStringLiteral("HTTP error status for cards: "), false, 9,
            [](const QJsonDocument& document) {
                const QJsonArray candidates = document.object().value(QStringLiteral("candidates")).toArray();
                const QJsonValue content = candidates.isEmpty() ? QJsonValue()
                                                                : candidates.first().toObject().value(QStringLiteral("content"));
                if (!document.isObject() || !candidates.first().isObject() || !content.isObject())
                    return Extracted(std::pair<QString, QString>(
                        QStringLiteral("Invalid response format - missing candidates or content"),
                        QStringLiteral("cards.generateContent.invalidFormat")));
                const QJsonArray parts = content.toObject().value(QStringLiteral("parts")).toArray();
                if (parts.isEmpty() || !parts.first().toObject().value(QStringLiteral("text")).isString())
                    return Extracted(std::pair<QString, QString>(
                        QStringLiteral("Schema validation likely failed - no content parts in response"),
                        QStringLiteral("cards.generateContent.emptyContent")));
                return Extracted(parts.first().toObject().value(QStringLiteral("text")).toString());
            }};
}

QString describeURLErrorCode(qint64 code)
{
    switch (code) {
    case -1001: return QStringLiteral("timedOut");
    case -1003: return QStringLiteral("cannotFindHost");
    case -1004: return QStringLiteral("cannotConnectToHost");
    case -1005: return QStringLiteral("networkConnectionLost");
    case -1009: return QStringLiteral("notConnectedToInternet");
    case -1011: return QStringLiteral("badServerResponse");
    case -999: return QStringLiteral("cancelled");
    case -1200: return QStringLiteral("secureConnectionFailed");
    default: return QStringLiteral("unknown");
    }
}

QString urlErrorHint(qint64 code)
{
    switch (code) {
    case -1001: return QStringLiteral("   REQUEST TIMED OUT");
    case -1009: return QStringLiteral("   NO INTERNET CONNECTION");
    case -1005: return QStringLiteral("   NETWORK CONNECTION LOST");
    case -1003: return QStringLiteral("   CANNOT FIND HOST");
    case -1004: return QStringLiteral("   CANNOT CONNECT TO HOST");
    case -1011: return QStringLiteral("   BAD SERVER RESPONSE");
    default: return {};
    }
}

} // namespace

QString GeminiDirectProvider::generateContent(RequestOperation operation, const QJsonObject& body,
                                              std::optional<qint64> batchId, const QString& groupId, GeminiModel model,
                                              qint64 attempt)
{
    const RequestKind kind = operation == RequestOperation::transcribe ? transcribeKind() : cardsKind();
    const QUrl url = endpointForModel(model);
    LLMCallContext ctx{batchId,
                       groupId,
                       attempt,
                       QStringLiteral("gemini"),
                       QStringLiteral("gemini"),
                       geminiModelID(model),
                       kind.operation,
                       QStringLiteral("POST"),
                       url,
                       LLMHeaderMap{{QStringLiteral("Content-Type"), QStringLiteral("application/json")}},
                       std::nullopt,
                       QDateTime::currentDateTime()};
    try {
        const QByteArray bytes = QJsonDocument(body).toJson(QJsonDocument::Compact);
        ctx.requestBody = bytes;
        const HttpResponse response = send("POST", url, bytes, {{"Content-Type", "application/json"}}, 120);
        if (!response.isCompleted())
            throw geminiTransportError(response);
        logCallDuration(kind.prefix + QStringLiteral(".generateContent"), response.elapsedSeconds, response.status);
        const LLMHTTPInfo http{response.status, response.headerTexts(), response.body};

        if (response.status < 400) {
            QJsonParseError parseError{};
            const QJsonDocument document = QJsonDocument::fromJson(response.body, &parseError);
            if (parseError.error != QJsonParseError::NoError)
                throw ProviderError(QStringLiteral("OmbrixDataError"), 3840,
                                    QStringLiteral("The reply isn’t valid JSON."));
            const auto extracted = kind.extract(document);
            if (const QString* text = std::get_if<QString>(&extracted)) {
                m_env.logger->logSuccess(ctx, http, QDateTime::currentDateTime());
                return *text;
            }
            const auto& [message, label] = std::get<std::pair<QString, QString>>(extracted);
            m_env.logger->logFailure(ctx, http, QDateTime::currentDateTime(), QStringLiteral("ParseError"),
                                     kind.parseErrorCode, message);
            logGeminiFailure(label, attempt, &response, std::nullopt);
            throw ProviderError(QStringLiteral("GeminiError"), kind.parseErrorCode, message);
        }

        QStringDecoder decoder(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
        decoder.decode(response.body);
        const bool isUtf8 = !decoder.hasError();
        if (response.status == 503 && kind.salvage503) {
            if (const std::optional<QString> salvaged = recover503CandidateText(response.body)) {
                say(QStringLiteral("HTTP 503 received, but valid candidate payload was recovered; treating as success."));
                logGeminiFailure(kind.prefix + QStringLiteral(".http503.salvaged"), attempt, &response, std::nullopt);
                m_env.logger->logSuccess(ctx, http, QDateTime::currentDateTime());
                return *salvaged;
            }
            if (isUtf8)
                sayReplyBody(QStringLiteral("HTTP 503 contained no recoverable payload. preview="), response, 200);
            else
                say(QStringLiteral("HTTP 503 contained no recoverable payload. preview=<non-UTF8 body>"));
            logGeminiFailure(kind.prefix + QStringLiteral(".http503.unrecoverable"), attempt, &response, std::nullopt);
        }
        say(kind.httpErrorLine + QString::number(response.status));
        if (isUtf8)
            sayReplyBody(QStringLiteral("   Response Body: "), response, 2000);
        else
            say(QStringLiteral("   Response Body: <non-UTF8 data, %1 bytes>").arg(response.body.size()));
        QString message = QStringLiteral("HTTP %1 error").arg(response.status);
        const QJsonObject error = QJsonDocument::fromJson(response.body).object().value(QStringLiteral("error")).toObject();
        const auto jsonText = [](const QJsonValue& value) {
            return value.isString() ? value.toString()
                                    : QString::fromUtf8(QJsonDocument(QJsonArray{value}).toJson(QJsonDocument::Compact)
                                                            .chopped(1).mid(1));
        };
        if (error.contains(QStringLiteral("code")))
            say(QStringLiteral("   Error Code: ") + jsonText(error.value(QStringLiteral("code"))));
        if (error.value(QStringLiteral("message")).isString()) {
            message = SecretScrubber::scrub(error.value(QStringLiteral("message")).toString());
            say(QStringLiteral("   Error Message: ") + message);
        }
        if (error.contains(QStringLiteral("status")))
            say(QStringLiteral("   Error Status: ") + jsonText(error.value(QStringLiteral("status"))));
        if (error.contains(QStringLiteral("details")))
            say(QStringLiteral("   Error Details: ") + jsonText(error.value(QStringLiteral("details"))));
        m_env.logger->logFailure(ctx, http, QDateTime::currentDateTime(), QStringLiteral("HTTPError"), response.status,
                                 message);
        logGeminiFailure(kind.prefix + QStringLiteral(".httpError"), attempt, &response, std::nullopt);
        throw ProviderError(QStringLiteral("GeminiError"), response.status, message);
    } catch (const ProviderError& error) {
        if (error.domain != QLatin1String("GeminiError"))
            m_env.logger->logFailure(ctx, std::nullopt, QDateTime::currentDateTime(), error.domain, error.code,
                                     error.localizedDescription);
        say(kind.failedHeader);
        say(QStringLiteral("   Error Type: ProviderError"));
        say(QStringLiteral("   Error Description: ") + error.localizedDescription);
        if (error.domain == QLatin1String("NSURLErrorDomain")) {
            say(QStringLiteral("   URLError Code: %1 (%2)").arg(error.code).arg(describeURLErrorCode(error.code)));
            say(QStringLiteral("   Failing URL: ") + url.toString());
            if (const QString hint = urlErrorHint(error.code); !hint.isEmpty())
                say(hint);
        }
        say(QStringLiteral("   Error Domain: ") + error.domain);
        say(QStringLiteral("   Error Code: ") + QString::number(error.code));
        say(QStringLiteral("GEMINI DEBUG: context=") + kind.prefix + QStringLiteral(".generateContent.catch attempt=")
            + QString::number(attempt) + QStringLiteral(" error=") + error.domain + QLatin1Char('#')
            + QString::number(error.code) + QStringLiteral(": ") + error.localizedDescription);
        throw;
    }
}
