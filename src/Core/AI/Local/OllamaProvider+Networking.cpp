#include "Core/AI/Local/OllamaProvider.h"

#include "Core/AI/Gemini/GeminiDirectProvider.h"
#include "Core/AI/LLMLogger.h"
#include "Core/AI/Local/LocalEndpointUtilities.h"
#include "Utilities/SecretScrubber.h"
#include "Platform/CancellationToken.h"
#include "Platform/Logging.h"
#include "Platform/HttpClient.h"

#include <QElapsedTimer>
#include <QJsonArray>
#include <QUuid>

// MARK: Records

QJsonObject OllamaProvider::MessageContent::toJson() const
{
    QJsonObject object{{QStringLiteral("type"), type}};
    if (text)
        object.insert(QStringLiteral("text"), *text);
    if (imageURL)
        object.insert(QStringLiteral("image_url"), QJsonObject{{QStringLiteral("url"), *imageURL}});
    return object;
}

QJsonObject OllamaProvider::ChatMessage::toJson() const
{
    QJsonArray parts;
    for (const MessageContent& part : content)
        parts.append(part.toJson());
    return {{QStringLiteral("role"), role}, {QStringLiteral("content"), parts}};
}

QJsonObject OllamaProvider::ChatRequest::toJson() const
{
    QJsonArray list;
    for (const ChatMessage& message : messages)
        list.append(message.toJson());
    QJsonObject object{{QStringLiteral("model"), model},
                       {QStringLiteral("messages"), list},
                       {QStringLiteral("temperature"), temperature},
                       {QStringLiteral("max_tokens"), maxTokens},
                       {QStringLiteral("stream"), stream}};
    if (reasoningEffort)
        object.insert(QStringLiteral("reasoning"), QJsonObject{{QStringLiteral("effort"), *reasoningEffort}});
    return object;
}

QByteArray OllamaProvider::ChatRequest::encoded() const { return QJsonDocument(toJson()).toJson(QJsonDocument::Compact); }

bool OllamaProvider::ChatRequest::carriesImages() const
{
    for (const ChatMessage& message : messages) {
        for (const MessageContent& part : message.content) {
            if (part.imageURL)
                return true;
        }
    }
    return false;
}

std::optional<OllamaProvider::ChatResponse> OllamaProvider::ChatResponse::fromJson(const QJsonDocument& document)
{
    const QJsonValue choices = document.object().value(QStringLiteral("choices"));
    if (!document.isObject() || !choices.isArray())
        return std::nullopt;
    ChatResponse response;
    for (const QJsonValue& choice : choices.toArray()) {
        const QJsonValue message = choice.toObject().value(QStringLiteral("message"));
        const QJsonValue content = message.toObject().value(QStringLiteral("content"));
        if (!message.isObject() || !content.isString())
            return std::nullopt;
        response.contents.append(content.toString());
    }
    return response;
}

// MARK: Calls

OllamaProvider::ChatResponse OllamaProvider::callChatAPI(const ChatRequest& request, const QString& operation,
                                                         std::optional<qint64> batchId, int maxRetries) const
{
    const std::optional<QUrl> url = LocalEndpointUtilities::chatCompletionsURL(m_endpoint);
    if (!url)
        throw ollamaError(15, QStringLiteral("Invalid local endpoint URL"));
    const std::optional<QString> token = authorizationBearerToken();
    if (token)
        SecretScrubber::registerSecret(*token);
    // A password in the base address is a credential too: the logger drops
    // the user info from the URL, and an echo of it is masked.
    if (!url->password().isEmpty())
        SecretScrubber::registerSecret(url->password());
    if (token || !url->password().isEmpty() || request.carriesImages()) {
        if (const std::optional<QString> refusal = LocalEndpointUtilities::insecureTransportMessage(*url))
            throw ollamaError(ollamaInsecureTransportCode, *refusal);
    }

    const int attempts = maxRetries > 1 ? maxRetries : 1;
    const QString groupId = QUuid::createUuid().toString(QUuid::WithoutBraces);
    const bool logBody = operation != QLatin1String("describe_frame");
    std::optional<ProviderError> lastError;

    for (int i = 0; i < attempts; ++i) {
        checkCancelled();
        HttpRequest http;
        http.method = "POST";
        http.url = *url;
        http.headers = {{"Content-Type", "application/json"}};
        if (token)
            http.headers.append({"Authorization", "Bearer " + token->toUtf8()});
        http.body = request.encoded();
        http.timeoutSeconds = m_env.requestTimeout(60);

        LLMHeaderMap requestHeaders;
        for (const auto& [name, value] : http.headers)
            requestHeaders.insert(QString::fromUtf8(name), QString::fromUtf8(value));
        const LLMCallContext ctx{batchId,
                                 groupId,
                                 i + 1,
                                 localEngine(),
                                 llmProviderIDText(providerID()),
                                 request.model,
                                 operation,
                                 QStringLiteral("POST"),
                                 *url,
                                 requestHeaders,
                                 logBody ? std::optional<QByteArray>(http.body) : std::nullopt,
                                 QDateTime::currentDateTime()};
        QElapsedTimer timer;
        timer.start();
        const HttpResponse response = m_env.http->send(http, m_env.cancellation.get());
        const double duration = double(timer.nsecsElapsed()) / 1e9;

        bool logged = false;
        ProviderError failure = ollamaError(4, QStringLiteral("Invalid response"));
        if (response.outcome == HttpResponse::Outcome::cancelled)
            throw geminiCancellationError();
        if (!response.isCompleted()) {
            failure = geminiTransportError(response);
            logCallDuration(operation, duration, std::nullopt);
        } else {
            logCallDuration(operation, duration, response.status);
            const LLMHTTPInfo info{response.status, response.headerTexts(), response.body};
            if (response.status != 200) {
                const QString bodyText =
                    SecretScrubber::scrub(JSONReply::utf8Text(response.body).value_or(QStringLiteral("Unknown error")));
                m_env.logger->logFailure(ctx, info, QDateTime::currentDateTime(), QStringLiteral("OllamaProvider"),
                                         response.status, bodyText);
                logged = true;
                failure = ollamaError(4, QStringLiteral("Ollama API request failed with status %1: %2")
                                             .arg(response.status)
                                             .arg(bodyText));
            } else {
                QJsonParseError parseError{};
                const QJsonDocument document = QJsonDocument::fromJson(response.body, &parseError);
                const std::optional<ChatResponse> decoded =
                    parseError.error == QJsonParseError::NoError ? ChatResponse::fromJson(document) : std::nullopt;
                if (decoded) {
                    m_env.logger->logSuccess(ctx, info, QDateTime::currentDateTime());
                    return *decoded;
                }
                failure = parseError.error == QJsonParseError::NoError ? JSONReply::shapeError() : JSONReply::syntaxError();
                m_env.logger->logFailure(ctx, info, QDateTime::currentDateTime(), failure.domain, failure.code,
                                         failure.localizedDescription);
                logged = true;
            }
        }

        lastError = failure;
        qCInfo(lcProviders).noquote() << QStringLiteral("[OLLAMA] Request failed (attempt %1/%2): ").arg(i + 1).arg(attempts)
                                         + failure.localizedDescription;
        if (i < attempts - 1)
            m_env.sleep(2.0 * double(1 << i));
        if (!logged)
            m_env.logger->logFailure(ctx, std::nullopt, QDateTime::currentDateTime(), failure.domain, failure.code,
                                     failure.localizedDescription);
    }
    throw *lastError;
}

QString OllamaProvider::callTextAPI(const QString& prompt, const QString& operation, bool expectJSON,
                                    std::optional<qint64> batchId, int maxRetries, int maxTokens) const
{
    ChatRequest request;
    request.model = savedModelId();
    request.messages = {
        {QStringLiteral("system"),
         {MessageContent::fromText(expectJSON ? QStringLiteral("You are a helpful assistant. Always respond with valid JSON.")
                                              : QStringLiteral("You are a helpful assistant."))}},
        {QStringLiteral("user"), {MessageContent::fromText(prompt)}}};
    request.maxTokens = maxTokens;
    return callChatAPI(request, operation, batchId, maxRetries).firstContent();
}

OllamaProvider::TextResult OllamaProvider::generateText(const QString& prompt, int maxTokens) const
{
    const CallTimer timer;
    const QString answer = callTextAPI(prompt, QStringLiteral("generate_text"), false, std::nullopt, 3, maxTokens);
    return {answer.trimmed(), timer.summary(prompt, answer)};
}
