#include "Core/AI/Gemini/GeminiDirectProvider.h"

#include "Core/AI/ChatEventStream.h"
#include "Utilities/SecretScrubber.h"
#include "Platform/CancellationToken.h"
#include "Platform/HttpClient.h"
#include "Platform/StreamingThreads.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QSet>

#include <thread>

namespace {

const QString chatDomain = QStringLiteral("GeminiDashboardChat");
constexpr int maxToolRounds = 20;

QString compactJson(const QJsonObject& object, bool sortedKeys)
{
    // QJsonObject keeps its keys sorted, so both forms serialise alike here.
    Q_UNUSED(sortedKeys);
    const QByteArray bytes = QJsonDocument(object).toJson(QJsonDocument::Compact);
    return bytes.isEmpty() ? QStringLiteral("{}") : QString::fromUtf8(bytes);
}

bool isCancellation(const ProviderError& error)
{
    return error == geminiCancellationError() || error.code == -999;
}

// The candidate's first "parts" list; none when the reply has none.
std::optional<QJsonArray> firstCandidateParts(const QJsonObject& reply)
{
    const QJsonArray candidates = reply.value(QStringLiteral("candidates")).toArray();
    if (candidates.isEmpty())
        return std::nullopt;
    const QJsonValue parts = candidates.first().toObject().value(QStringLiteral("content")).toObject().value(QStringLiteral("parts"));
    return parts.isArray() ? std::optional(parts.toArray()) : std::nullopt;
}

// Adds a reply's new tool calls (and their parts) to `result`; gives the
// parts' text.
QString takeDashboardParts(const QJsonArray& parts, QSet<QString>& seen, GeminiDirectProvider::DashboardTurnResult& result)
{
    QString text;
    for (const QJsonValue& value : parts) {
        const QJsonObject part = value.toObject();
        if (part.value(QStringLiteral("text")).isString())
            text += part.value(QStringLiteral("text")).toString();
        if (const auto call = GeminiDirectProvider::parseDashboardFunctionCall(part)) {
            const QString fingerprint = GeminiDirectProvider::dashboardFunctionCallFingerprint(*call);
            if (!seen.contains(fingerprint)) {
                seen.insert(fingerprint);
                result.functionCalls.append(*call);
                result.modelFunctionCallParts.append(part);
            }
        }
    }
    return text;
}

} // namespace

// MARK: Request

const QList<GeminiModel>& GeminiDirectProvider::dashboardChatModels()
{
    static const QList<GeminiModel> models{GeminiModel::flash38, GeminiModel::flash37, GeminiModel::flash36,
                                           GeminiModel::flash35, GeminiModel::flashLite35};
    return models;
}

QJsonArray GeminiDirectProvider::dashboardChatContents(const QList<DashboardChatTurn>& history)
{
    QJsonArray contents;
    for (const DashboardChatTurn& turn : history)
        contents.append(QJsonObject{{QStringLiteral("role"), dashboardChatTurnGeminiRole(turn.role)},
                                    {QStringLiteral("parts"), QJsonArray{QJsonObject{{QStringLiteral("text"), turn.content}}}}});
    return contents;
}

QJsonObject GeminiDirectProvider::dashboardChatRequestBody(const QString& systemInstruction, const QJsonArray& contents,
                                                           bool includeThinkingConfig)
{
    QJsonObject generation{{QStringLiteral("maxOutputTokens"), 8192}};
    if (includeThinkingConfig)
        generation.insert(QStringLiteral("thinkingConfig"), QJsonObject{{QStringLiteral("thinkingLevel"), QStringLiteral("high")}});
    QJsonObject body{
        {QStringLiteral("contents"), contents},
        {QStringLiteral("tools"), QJsonArray{QJsonObject{{QStringLiteral("functionDeclarations"), GeminiDashboardTools::declarations()}}}},
        {QStringLiteral("toolConfig"),
         QJsonObject{{QStringLiteral("functionCallingConfig"), QJsonObject{{QStringLiteral("mode"), QStringLiteral("AUTO")}}}}},
        {QStringLiteral("generationConfig"), generation}};
    const QString trimmed = systemInstruction.trimmed();
    if (!trimmed.isEmpty())
        body.insert(QStringLiteral("systemInstruction"),
                    QJsonObject{{QStringLiteral("parts"), QJsonArray{QJsonObject{{QStringLiteral("text"), trimmed}}}}});
    return body;
}

QString GeminiDirectProvider::describeDashboardFunctionCall(const DashboardFunctionCall& call)
{
    return call.name + QLatin1Char(' ') + compactJson(call.args, false);
}

QString GeminiDirectProvider::dashboardFunctionCallFingerprint(const DashboardFunctionCall& call)
{
    return call.name + QLatin1Char('|') + compactJson(call.args, true);
}

bool GeminiDirectProvider::shouldRetryDashboardWithoutThinkingConfig(const ProviderError& error)
{
    const QString lower = error.localizedDescription.toLower();
    const bool mentions = lower.contains(QLatin1String("thinkingconfig")) || lower.contains(QLatin1String("thinking level"))
                          || lower.contains(QLatin1String("thinkinglevel")) || lower.contains(QLatin1String("generationconfig"))
                          || lower.contains(QLatin1String("invalid enum value"));
    return mentions && (error.domain == chatDomain || error.code == 400);
}

// MARK: Reply parsing

QStringList GeminiDirectProvider::extractJSONObjectStrings(const QString& text)
{
    QStringList result;
    int depth = 0;
    bool inString = false;
    bool escaped = false;
    qsizetype start = -1;
    for (qsizetype i = 0; i < text.size(); ++i) {
        const QChar c = text.at(i);
        if (inString) {
            if (escaped)
                escaped = false;
            else if (c == QLatin1Char('\\'))
                escaped = true;
            else if (c == QLatin1Char('"'))
                inString = false;
            continue;
        }
        if (c == QLatin1Char('"')) {
            inString = true;
        } else if (c == QLatin1Char('{')) {
            if (depth == 0)
                start = i;
            ++depth;
        } else if (c == QLatin1Char('}') && depth > 0) {
            if (depth == 1)
                result.append(text.mid(start, i - start + 1));
            --depth;
        }
    }
    return result;
}

QList<QJsonObject> GeminiDirectProvider::decodeDashboardSSEChunkObjects(const QString& payload)
{
    QJsonParseError error{};
    const QJsonDocument whole = QJsonDocument::fromJson(payload.toUtf8(), &error);
    if (error.error == QJsonParseError::NoError) {
        if (whole.isObject())
            return {whole.object()};
        if (whole.isArray()) {
            QList<QJsonObject> objects;
            bool allObjects = true;
            for (const QJsonValue& value : whole.array()) {
                allObjects = allObjects && value.isObject();
                objects.append(value.toObject());
            }
            if (allObjects)
                return objects;
        }
    }
    {
        QList<QJsonObject> objects;
        bool abandoned = false;
        for (const QString& piece : payload.split(QLatin1Char('\n'), Qt::SkipEmptyParts)) {
            QString line = piece.trimmed();
            if (line.isEmpty() || line == QLatin1String("[DONE]"))
                continue;
            if (line.startsWith(QLatin1String("data:"))) {
                line = line.mid(5).trimmed();
                if (line.isEmpty())
                    continue;
            }
            const QJsonDocument document = QJsonDocument::fromJson(line.toUtf8(), &error);
            if (error.error != QJsonParseError::NoError || !document.isObject()) {
                abandoned = true;
                break;
            }
            objects.append(document.object());
        }
        if (!abandoned && !objects.isEmpty())
            return objects;
    }
    QList<QJsonObject> scanned;
    for (const QString& text : extractJSONObjectStrings(payload)) {
        const QJsonDocument document = QJsonDocument::fromJson(text.toUtf8(), &error);
        if (error.error == QJsonParseError::NoError && document.isObject())
            scanned.append(document.object());
    }
    if (!scanned.isEmpty())
        return scanned;
    throw ProviderError(chatDomain, 905,
                        QStringLiteral("Failed to parse streamed Gemini chunk (len=%1).").arg(payload.size()));
}

std::optional<DashboardFunctionCall> GeminiDirectProvider::parseDashboardFunctionCall(const QJsonObject& part)
{
    const QJsonValue callValue = part.value(QStringLiteral("functionCall"));
    if (!callValue.isObject())
        return std::nullopt;
    const QJsonObject call = callValue.toObject();
    const QJsonValue name = call.value(QStringLiteral("name"));
    if (!name.isString() || name.toString().isEmpty())
        throw ProviderError(chatDomain, 906, QStringLiteral("Function call is missing a name."));
    DashboardFunctionCall result{name.toString(), {}};
    const QJsonValue args = call.value(QStringLiteral("args"));
    if (args.isObject()) {
        result.args = args.toObject();
    } else if (args.isString()) {
        QJsonParseError error{};
        const QJsonDocument document = QJsonDocument::fromJson(args.toString().toUtf8(), &error);
        if (error.error != QJsonParseError::NoError)
            throw ProviderError(QStringLiteral("NSCocoaErrorDomain"), 3840,
                                QStringLiteral("The function call's arguments are not valid JSON."));
        if (document.isObject())
            result.args = document.object();
    }
    return result;
}

std::optional<QString> GeminiDirectProvider::extractGeminiErrorMessage(const QByteArray& data)
{
    const QJsonDocument document = QJsonDocument::fromJson(data);
    const QJsonValue message = document.object().value(QStringLiteral("error")).toObject().value(QStringLiteral("message"));
    if (!message.isString() || message.toString().isEmpty())
        return std::nullopt;
    return SecretScrubber::scrub(message.toString());
}

GeminiDirectProvider::DashboardTurnResult GeminiDirectProvider::parseDashboardResponseData(const QByteArray& data)
{
    QJsonParseError error{};
    const QJsonDocument document = QJsonDocument::fromJson(data, &error);
    if (error.error != QJsonParseError::NoError)
        throw ProviderError(QStringLiteral("NSCocoaErrorDomain"), 3840,
                            QStringLiteral("The data couldn’t be read because it isn’t in the correct format."));
    const auto parts = firstCandidateParts(document.object());
    if (!parts)
        throw ProviderError(chatDomain, 904, QStringLiteral("Invalid Gemini response format."));
    DashboardTurnResult result;
    QSet<QString> seen;
    result.text = takeDashboardParts(*parts, seen, result).trimmed();
    return result;
}

// MARK: Turns

GeminiDirectProvider::DashboardTurnResult GeminiDirectProvider::streamDashboardTurn(GeminiModel model,
                                                                                    const QString& systemInstruction,
                                                                                    const QJsonArray& contents,
                                                                                    bool includeThinkingConfig,
                                                                                    ChatEventStream& stream)
{
    checkCancelled();
    HttpRequest request;
    request.method = "POST";
    request.url = QUrl(m_apiBase + QStringLiteral("/v1beta/models/") + geminiModelID(model)
                       + QStringLiteral(":streamGenerateContent?alt=sse"));
    request.headers = {{"Content-Type", "application/json"}, {"x-goog-api-key", m_apiKey.toUtf8()}};
    request.body = QJsonDocument(dashboardChatRequestBody(systemInstruction, contents, includeThinkingConfig))
                       .toJson(QJsonDocument::Compact);
    request.timeoutSeconds = 180;

    DashboardTurnResult result;
    QString lastSeenCandidateText;
    QSet<QString> seen;
    QStringList pending;
    std::optional<ProviderError> failure;

    auto processObject = [&](const QJsonObject& object) {
        const auto parts = firstCandidateParts(object);
        if (!parts)
            return;
        const QString chunkText = takeDashboardParts(*parts, seen, result);
        if (!result.functionCalls.isEmpty() || chunkText.isEmpty())
            return;
        const QString delta = chunkText.startsWith(lastSeenCandidateText) ? chunkText.mid(lastSeenCandidateText.size()) : chunkText;
        if (!delta.isEmpty()) {
            result.text += delta;
            stream.push(ChatStreamEvent::textDelta(delta));
        }
        lastSeenCandidateText = chunkText;
    };
    auto processPayload = [&](const QString& raw) {
        const QString payload = raw.trimmed();
        if (payload.isEmpty() || payload == QLatin1String("[DONE]"))
            return;
        QList<QJsonObject> objects;
        try {
            objects = decodeDashboardSSEChunkObjects(payload);
        } catch (const ProviderError& error) {
            say(QStringLiteral("GEMINI DEBUG: context=dashboard_chat.stream.parse_chunk error=") + error.localizedDescription);
            throw;
        }
        if (objects.size() > 1)
            say(QStringLiteral("GEMINI DEBUG: dashboard_chat.stream.parse_chunk decodedObjects=%1").arg(objects.size()));
        for (const QJsonObject& object : objects)
            processObject(object);
    };
    auto flushPending = [&] {
        if (pending.isEmpty())
            return;
        const QString joined = pending.join(QLatin1Char('\n'));
        pending.clear();
        processPayload(joined);
    };

    const HttpResponse response = m_env.http->stream(
        request,
        [&](const QByteArray& bytes) {
            if (failure)
                return false;
            const QString line = QString::fromUtf8(bytes);
            try {
                if (line.startsWith(QLatin1String("data:"))) {
                    QString data = line.mid(5);
                    while (!data.isEmpty() && data.front().isSpace() && data.front() != QLatin1Char('\n'))
                        data.remove(0, 1);
                    while (!data.isEmpty() && data.back().isSpace() && data.back() != QLatin1Char('\n'))
                        data.chop(1);
                    if (!data.isEmpty())
                        pending.append(data);
                } else if (line.trimmed().isEmpty()) {
                    flushPending();
                }
            } catch (const ProviderError& error) {
                failure = error;
                return false;
            }
            return true;
        },
        m_env.cancellation.get());
    if (failure && response.outcome == HttpResponse::Outcome::cancelled
        && !(m_env.cancellation && m_env.cancellation->isCancelled()))
        throw *failure;
    if (!response.isCompleted())
        throw geminiTransportError(response);
    if (response.status < 200 || response.status > 299) {
        // The lines of an error reply went through the reader too; they hold no
        // "data:" events, and what they sent is undone here.
        const QString message = extractGeminiErrorMessage(response.body)
                                    .value_or(QStringLiteral("Gemini stream request failed with HTTP %1.").arg(response.status));
        throw ProviderError(chatDomain, response.status, message);
    }
    if (failure)
        throw *failure;
    flushPending();
    return result;
}

GeminiDirectProvider::DashboardTurnResult GeminiDirectProvider::generateDashboardTurnNonStreaming(
    GeminiModel model, const QString& systemInstruction, const QJsonArray& contents, bool includeThinkingConfig)
{
    const QUrl url(m_apiBase + QStringLiteral("/v1beta/models/") + geminiModelID(model) + QStringLiteral(":generateContent"));
    const QByteArray body =
        QJsonDocument(dashboardChatRequestBody(systemInstruction, contents, includeThinkingConfig)).toJson(QJsonDocument::Compact);
    const HttpResponse response = send("POST", url, body, {{"Content-Type", "application/json"}}, 180);
    if (!response.isCompleted())
        throw geminiTransportError(response);
    if (response.status < 200 || response.status > 299) {
        const QString message = extractGeminiErrorMessage(response.body)
                                    .value_or(QStringLiteral("Gemini request failed with HTTP %1.").arg(response.status));
        throw ProviderError(chatDomain, response.status, message);
    }
    return parseDashboardResponseData(response.body);
}

GeminiDirectProvider::DashboardTurnResult GeminiDirectProvider::runDashboardTurn(GeminiModel model,
                                                                                 const QString& systemInstruction,
                                                                                 const QJsonArray& contents,
                                                                                 ChatEventStream& stream)
{
    auto describe = [](const ProviderError& error) {
        return error.domain + QLatin1Char('#') + QString::number(error.code) + QStringLiteral(": ") + error.localizedDescription;
    };
    bool withoutThinking = false;
    try {
        return streamDashboardTurn(model, systemInstruction, contents, true, stream);
    } catch (const ProviderError& error) {
        checkCancelled();
        if (error.code == -999)
            throw;
        withoutThinking = shouldRetryDashboardWithoutThinkingConfig(error);
        if (withoutThinking)
            say(QStringLiteral("GEMINI DEBUG: dashboard_chat retrying without thinkingConfig"));
        say(QStringLiteral("GEMINI DEBUG: context=dashboard_chat.stream.attempt1 error=") + describe(error));
    }
    try {
        return streamDashboardTurn(model, systemInstruction, contents, !withoutThinking, stream);
    } catch (const ProviderError& error) {
        checkCancelled();
        if (error.code == -999)
            throw;
        say(QStringLiteral("GEMINI DEBUG: context=dashboard_chat.stream.attempt2 error=") + describe(error));
    }
    return generateDashboardTurnNonStreaming(model, systemInstruction, contents, !withoutThinking);
}

GeminiDirectProvider::DashboardTurnResult GeminiDirectProvider::runDashboardTurnWithFallback(const QString& systemInstruction,
                                                                                             const QJsonArray& contents,
                                                                                             ChatEventStream& stream)
{
    const QList<GeminiModel>& models = dashboardChatModels();
    for (qsizetype index = 0;; ++index) {
        checkCancelled();
        try {
            return runDashboardTurn(models.at(index), systemInstruction, contents, stream);
        } catch (const ProviderError& error) {
            if (isCancellation(error) || index == models.size() - 1)
                throw;
            say(QStringLiteral("Gemini dashboard chat: ") + geminiModelID(models.at(index)) + QStringLiteral(" failed; trying ")
                + geminiModelID(models.at(index + 1)));
        }
    }
}

void GeminiDirectProvider::runDashboardChatLoop(const QString& systemInstruction, const QList<DashboardChatTurn>& history,
                                                ChatEventStream& stream)
{
    QJsonArray contents = dashboardChatContents(history);
    StorageDashboardJournal storageJournal;
    DashboardJournalReading& journal = m_env.journal ? *m_env.journal : storageJournal;
    GeminiDashboardTools tools(journal);
    for (int round = 0;;) {
        const DashboardTurnResult result = runDashboardTurnWithFallback(systemInstruction, contents, stream);
        if (result.functionCalls.isEmpty()) {
            stream.push(ChatStreamEvent::complete(result.text));
            return;
        }
        QJsonArray modelParts;
        for (const QJsonObject& part : result.modelFunctionCallParts)
            modelParts.append(part);
        contents.append(QJsonObject{{QStringLiteral("role"), QStringLiteral("model")}, {QStringLiteral("parts"), modelParts}});
        QJsonArray responses;
        for (const DashboardFunctionCall& call : result.functionCalls) {
            checkCancelled();
            stream.push(ChatStreamEvent::toolStart(describeDashboardFunctionCall(call)));
            const QJsonObject response = tools.execute(call);
            const QJsonValue summary = response.value(QStringLiteral("summary"));
            stream.push(ChatStreamEvent::toolEnd(summary.isString() ? summary.toString() : QStringLiteral("Tool finished."),
                                                 response.contains(QStringLiteral("error")) ? 1 : 0));
            responses.append(QJsonObject{{QStringLiteral("functionResponse"),
                                          QJsonObject{{QStringLiteral("name"), call.name}, {QStringLiteral("response"), response}}}});
        }
        contents.append(QJsonObject{{QStringLiteral("role"), QStringLiteral("user")}, {QStringLiteral("parts"), responses}});
        if (++round == maxToolRounds)
            throw ProviderError(chatDomain, 901,
                                QStringLiteral("The assistant exceeded the maximum tool-call rounds. Please try a narrower query."));
    }
}

std::shared_ptr<ChatEventStream> GeminiDirectProvider::generateDashboardChatStreaming(const QString& systemInstruction,
                                                                                      const QList<DashboardChatTurn>& history)
{
    auto stream = std::make_shared<ChatEventStream>();
    GeminiDirectProvider run = *this;
    // The run's waits and requests end when the reader cancels the stream.
    run.m_env.cancellation =
        std::shared_ptr<CancellationToken>(stream, const_cast<CancellationToken*>(&stream->cancellation()));
    // A tracked thread: the end of the run cancels the answer and waits for it.
    const std::weak_ptr<ChatEventStream> weak = stream;
    StreamingThreads::start(
        [run = std::move(run), systemInstruction, history, stream]() mutable {
            try {
                run.runDashboardChatLoop(systemInstruction, history, *stream);
                stream->finish();
            } catch (const ProviderError& error) {
                stream->push(ChatStreamEvent::error(error.localizedDescription));
                stream->finish(error);
            } catch (const std::exception& error) {
                const ProviderError wrapped(chatDomain, -1, QString::fromUtf8(error.what()));
                stream->push(ChatStreamEvent::error(wrapped.localizedDescription));
                stream->finish(wrapped);
            }
        },
        [weak] {
            if (const auto live = weak.lock())
                live->cancel();
        });
    return stream;
}
