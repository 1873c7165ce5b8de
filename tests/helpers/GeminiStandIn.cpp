#include "helpers/GeminiStandIn.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QRegularExpression>

namespace {

QByteArray candidate(const QString& text)
{
    const QJsonObject part{{QStringLiteral("text"), text}};
    const QJsonObject content{{QStringLiteral("parts"), QJsonArray{part}}, {QStringLiteral("role"), QStringLiteral("model")}};
    const QJsonObject body{{QStringLiteral("candidates"), QJsonArray{QJsonObject{{QStringLiteral("content"), content},
                                                                                  {QStringLiteral("finishReason"), QStringLiteral("STOP")}}}}};
    return QJsonDocument(body).toJson(QJsonDocument::Compact);
}

// The text of the request's last part: the prompt.
QString promptOf(const LoopbackRequest& request)
{
    const QJsonArray contents = QJsonDocument::fromJson(request.body).object().value(QStringLiteral("contents")).toArray();
    const QJsonArray parts = contents.isEmpty() ? QJsonArray() : contents.last().toObject().value(QStringLiteral("parts")).toArray();
    for (qsizetype i = parts.size() - 1; i >= 0; --i) {
        const QString text = parts.at(i).toObject().value(QStringLiteral("text")).toString();
        if (!text.isEmpty())
            return text;
    }
    return QString();
}

// The key the request carries, in its header or its query.
QString keyOf(const LoopbackRequest& request)
{
    const QByteArray header = request.header("x-goog-api-key");
    return header.isEmpty() ? request.query.queryItemValue(QStringLiteral("key")) : QString::fromUtf8(header);
}

} // namespace

GeminiStandIn::GeminiStandIn()
{
    const QString base = m_server.baseUrl();
    m_server.setHandler([state = m_state, base](const LoopbackRequest& request) { return answer(*state, base, request); });
}

GeminiStandIn::~GeminiStandIn()
{
    releaseHeldReplies(); // before the server's thread is stopped
}

void GeminiStandIn::releaseHeldReplies()
{
    QMutexLocker locker(&m_state->mutex);
    m_state->holding = false;
    m_state->heldReleased.wakeAll();
}

void GeminiStandIn::setCardTitle(const QString& title)
{
    QMutexLocker locker(&m_state->mutex);
    m_state->cardTitle = title;
}

int GeminiStandIn::generateContentCount() const
{
    int count = 0;
    for (const LoopbackRequest& request : m_server.requests())
        count += request.path.endsWith(QLatin1String(":generateContent")) ? 1 : 0;
    return count;
}

LoopbackResponse GeminiStandIn::answer(State& state, const QString& base, const LoopbackRequest& request)
{
    // The resumable upload: start, then the bytes with "upload, finalize".
    if (request.path == QLatin1String("/upload/v1beta/files")) {
        if (!request.query.hasQueryItem(QStringLiteral("upload_id"))) {
            const int id = ++state.uploads;
            LoopbackResponse response = LoopbackResponse::json(200, "{}");
            response.headers.append(
                qMakePair(QByteArray("X-Goog-Upload-URL"), (base + QStringLiteral("/upload/v1beta/files?upload_id=u%1").arg(id)).toUtf8()));
            return response;
        }
        const QString id = request.query.queryItemValue(QStringLiteral("upload_id")).mid(1);
        return LoopbackResponse::json(
            200, QStringLiteral(R"({"file":{"uri":"%1/v1beta/files/f%2","state":"ACTIVE"}})").arg(base, id).toUtf8());
    }
    if (request.method == "GET" && request.path.startsWith(QLatin1String("/v1beta/files/")))
        return LoopbackResponse::json(200, R"({"state":"ACTIVE"})");
    if (request.method == "DELETE")
        return LoopbackResponse::json(200, "{}");
    if (request.body.contains("functionDeclarations"))
        return chatAnswer(state, request);
    if (!request.path.endsWith(QLatin1String(":generateContent")))
        return LoopbackResponse::json(404, R"({"error":{"code":404,"message":"Not found","status":"NOT_FOUND"}})");

    const int limit = state.cardAnswerLimit.load();
    const bool brokenDown = limit >= 0 && state.cardAnswers.load() >= limit;
    switch (brokenDown ? Mode::failEveryCall : state.mode.load()) {
    case Mode::failEveryCall:
        return LoopbackResponse::json(500, R"({"error":{"code":500,"message":"Internal error encountered.","status":"INTERNAL"}})");
    case Mode::failEchoingKey: {
        const QJsonObject error{{QStringLiteral("code"), 500},
                                {QStringLiteral("message"), QStringLiteral("Internal error for key ") + keyOf(request)},
                                {QStringLiteral("status"), QStringLiteral("INTERNAL")}};
        return LoopbackResponse::json(500, QJsonDocument(QJsonObject{{QStringLiteral("error"), error}}).toJson(QJsonDocument::Compact));
    }
    case Mode::answerWithoutCandidates:
        return LoopbackResponse::json(200, R"({"promptFeedback":{"blockReason":"OTHER"},"modelVersion":"stand-in"})");
    case Mode::answer: break;
    }

    const QString prompt = promptOf(request);
    if (prompt.startsWith(QLatin1String("# Daily Recap Prompt")))
        return LoopbackResponse::json(
            200, candidate(QStringLiteral(R"({"done":["Finished the Gemini recap notes"],"next":null})")));
    static const QRegularExpression videoLength(QStringLiteral("This video is exactly (\\d+:\\d\\d) long"));
    if (const QRegularExpressionMatch match = videoLength.match(prompt); match.hasMatch()) {
        const QJsonArray observations{QJsonObject{{QStringLiteral("startTimestamp"), QStringLiteral("00:00")},
                                                  {QStringLiteral("endTimestamp"), match.captured(1)},
                                                  {QStringLiteral("description"),
                                                   QStringLiteral("Edits report.txt in a text editor, line by line.")}}};
        return LoopbackResponse::json(200, candidate(QString::fromUtf8(QJsonDocument(observations).toJson(QJsonDocument::Compact))));
    }
    const qsizetype observationsAt = prompt.indexOf(QLatin1String("New observations:"));
    if (observationsAt >= 0) {
        // One card from the first observation's start to the last one's end.
        static const QRegularExpression clock(QStringLiteral("\\b(\\d{1,2}:\\d\\d [AP]M)\\b"));
        QStringList times;
        const qsizetype formatAt = prompt.indexOf(QLatin1String("Return ONLY"), observationsAt);
        auto matches = clock.globalMatch(prompt.mid(observationsAt, formatAt < 0 ? -1 : formatAt - observationsAt));
        while (matches.hasNext())
            times.append(matches.next().captured(1));
        if (times.isEmpty())
            return LoopbackResponse::json(200, candidate(QStringLiteral("[]")));
        QString title;
        {
            QMutexLocker locker(&state.mutex);
            title = state.cardTitle;
        }
        ++state.cardAnswers;
        const QJsonObject card{{QStringLiteral("startTime"), times.first()},
                               {QStringLiteral("endTime"), times.last()},
                               {QStringLiteral("category"), QStringLiteral("Work")},
                               {QStringLiteral("subcategory"), QStringLiteral("Writing")},
                               {QStringLiteral("title"), title},
                               {QStringLiteral("summary"), QStringLiteral("Worked through the report line by line.")},
                               {QStringLiteral("detailedSummary"), QStringLiteral("Edited report.txt.")},
                               {QStringLiteral("distractions"), QJsonArray()},
                               {QStringLiteral("appSites"), QJsonObject{{QStringLiteral("primary"), QStringLiteral("gedit")}}}};
        QJsonArray cards;
        if (state.echoesPreviousCards) {
            // The previous cards stand as a JSON array just before the observations.
            const QLatin1String marker("Previous cards: ");
            const qsizetype previousAt = prompt.lastIndexOf(marker, observationsAt);
            if (previousAt >= 0) {
                const qsizetype from = previousAt + marker.size();
                cards = QJsonDocument::fromJson(prompt.mid(from, observationsAt - from).toUtf8()).array();
            }
        }
        cards.append(card);
        return LoopbackResponse::json(200, candidate(QString::fromUtf8(QJsonDocument(cards).toJson(QJsonDocument::Compact))));
    }
    return LoopbackResponse::json(200, candidate(QStringLiteral("OK")));
}

// MARK: Dashboard chat

namespace {

QJsonObject chunkOf(const QJsonArray& parts)
{
    return {{QStringLiteral("candidates"),
             QJsonArray{QJsonObject{{QStringLiteral("content"),
                                     QJsonObject{{QStringLiteral("role"), QStringLiteral("model")}, {QStringLiteral("parts"), parts}}}}}}};
}

} // namespace

GeminiStandIn::ChatReply GeminiStandIn::textReply(const QStringList& pieces, bool cumulative)
{
    ChatReply reply;
    QString sofar;
    for (const QString& piece : pieces) {
        sofar += piece;
        reply.chunks.append(chunkOf(QJsonArray{QJsonObject{{QStringLiteral("text"), cumulative ? sofar : piece}}}));
    }
    return reply;
}

GeminiStandIn::ChatReply GeminiStandIn::toolReply(const QList<QPair<QString, QJsonObject>>& calls)
{
    QJsonArray parts;
    for (const auto& [name, args] : calls)
        parts.append(QJsonObject{{QStringLiteral("functionCall"),
                                  QJsonObject{{QStringLiteral("name"), name}, {QStringLiteral("args"), args}}}});
    ChatReply reply;
    reply.chunks.append(chunkOf(parts));
    return reply;
}

GeminiStandIn::ChatReply GeminiStandIn::errorReply(int status, const QString& message)
{
    ChatReply reply;
    reply.status = status;
    reply.errorBody = QJsonDocument(QJsonObject{{QStringLiteral("error"),
                                                 QJsonObject{{QStringLiteral("code"), status},
                                                             {QStringLiteral("message"), message}}}})
                          .toJson(QJsonDocument::Compact);
    return reply;
}

void GeminiStandIn::enqueueChatReply(const ChatReply& reply)
{
    QMutexLocker locker(&m_state->mutex);
    m_state->chatReplies.append(reply);
}

void GeminiStandIn::setChatFallback(const ChatReply& reply)
{
    QMutexLocker locker(&m_state->mutex);
    m_state->chatFallback = reply;
}

QList<LoopbackRequest> GeminiStandIn::chatRequests() const
{
    QList<LoopbackRequest> result;
    for (const LoopbackRequest& request : m_server.requests()) {
        if (request.body.contains("functionDeclarations"))
            result.append(request);
    }
    return result;
}

LoopbackResponse GeminiStandIn::chatAnswer(State& state, const LoopbackRequest& request)
{
    ChatReply reply;
    {
        QMutexLocker locker(&state.mutex);
        reply = state.chatReplies.isEmpty() ? state.chatFallback : state.chatReplies.takeFirst();
        // A test that never releases fails on what it waits for; this bound
        // only keeps the server's thread from being stuck for ever.
        const QDeadlineTimer bound(300000);
        while (reply.held && state.holding && state.heldReleased.wait(&state.mutex, bound)) {
        }
    }
    if (reply.status < 200 || reply.status > 299)
        return LoopbackResponse::json(reply.status, reply.errorBody);
    if (request.path.endsWith(QLatin1String(":streamGenerateContent"))) {
        LoopbackResponse response;
        response.headers = {{"Content-Type", "text/event-stream"}};
        for (const QJsonObject& chunk : reply.chunks)
            response.chunks.append("data: " + QJsonDocument(chunk).toJson(QJsonDocument::Compact) + "\r\n\r\n");
        response.chunkDelayMs = reply.chunkDelayMs;
        if (response.chunks.isEmpty())
            response.body = QByteArray();
        return response;
    }
    QJsonArray parts;
    for (const QJsonObject& chunk : reply.chunks) {
        const QJsonArray chunkParts = chunk.value(QStringLiteral("candidates")).toArray().first().toObject()
                                          .value(QStringLiteral("content")).toObject().value(QStringLiteral("parts")).toArray();
        for (const QJsonValue& part : chunkParts)
            parts.append(part);
    }
    return LoopbackResponse::json(200, QJsonDocument(chunkOf(parts)).toJson(QJsonDocument::Compact));
}
