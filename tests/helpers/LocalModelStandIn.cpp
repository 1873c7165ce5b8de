#include "helpers/LocalModelStandIn.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QRegularExpression>

namespace {

// The texts of the last message and whether it carries an image.
struct Asked {
    QString text;
    bool image = false;
};

Asked askedOf(const QByteArray& body)
{
    const QJsonArray messages = QJsonDocument::fromJson(body).object().value(QStringLiteral("messages")).toArray();
    Asked asked;
    for (const QJsonValue& part : messages.last().toObject().value(QStringLiteral("content")).toArray()) {
        const QJsonObject object = part.toObject();
        if (object.value(QStringLiteral("type")).toString() == QLatin1String("image_url"))
            asked.image = true;
        else
            asked.text += object.value(QStringLiteral("text")).toString();
    }
    return asked;
}

QString json(const QJsonValue& value)
{
    return QString::fromUtf8(QJsonDocument(QJsonArray{value}).toJson(QJsonDocument::Compact)).chopped(1).mid(1);
}

} // namespace

LocalModelStandIn::LocalModelStandIn()
{
    m_server.setHandler([state = m_state](const LoopbackRequest& request) {
        if (request.path == QLatin1String("/api/tags"))
            return LoopbackResponse::json(200, R"({"models":[{"name":"qwen3-vl:4b","model":"qwen3-vl:4b"}]})");
        if (request.path == QLatin1String("/v1/models"))
            return LoopbackResponse::json(200, R"({"object":"list","data":[{"id":"Qwen3-VL-4B-Instruct","object":"model"}]})");
        if (!request.path.endsWith(QLatin1String("/chat/completions")) || request.method != "POST")
            return LoopbackResponse::json(404, R"({"error":"not found"})");
        const int number = ++state->chatRequests;
        if (state->unansweredFrom > 0 && number >= state->unansweredFrom) {
            LoopbackResponse unanswered;
            unanswered.hang = true;
            return unanswered;
        }
        LoopbackResponse answer;
        if (state->mode == Mode::failEveryCall) {
            answer = LoopbackResponse::json(500, R"({"error":"model crashed"})");
        } else {
            QMutexLocker locker(&state->mutex);
            answer = LoopbackResponse::json(200, chatReply(answerFor(request.body, state->cardTitle)));
            answer.delayMs = state->answerDelayMs;
        }
        answer.held = state->holding;
        return answer;
    });
}

void LocalModelStandIn::releaseHeldAnswers()
{
    // Answers decided from now on are not held; the server then sends those
    // that were (both happen on its thread, in that order).
    m_state->holding = false;
    m_server.releaseHeld();
}

void LocalModelStandIn::setCardTitle(const QString& title)
{
    QMutexLocker locker(&m_state->mutex);
    m_state->cardTitle = title;
}

QList<LoopbackRequest> LocalModelStandIn::chatRequests() const
{
    QList<LoopbackRequest> found;
    for (const LoopbackRequest& request : m_server.requests()) {
        if (request.path.endsWith(QLatin1String("/chat/completions")))
            found.append(request);
    }
    return found;
}

QByteArray LocalModelStandIn::chatReply(const QString& content)
{
    const QJsonObject message{{QStringLiteral("role"), QStringLiteral("assistant")}, {QStringLiteral("content"), content}};
    const QJsonObject body{{QStringLiteral("id"), QStringLiteral("chatcmpl-1")},
                           {QStringLiteral("object"), QStringLiteral("chat.completion")},
                           {QStringLiteral("choices"), QJsonArray{QJsonObject{{QStringLiteral("index"), 0},
                                                                              {QStringLiteral("message"), message},
                                                                              {QStringLiteral("finish_reason"), QStringLiteral("stop")}}}}};
    return QJsonDocument(body).toJson(QJsonDocument::Compact);
}

QString LocalModelStandIn::answerFor(const QByteArray& requestBody, const QString& cardTitle)
{
    const Asked asked = askedOf(requestBody);
    const auto match = [&asked](const QString& pattern) {
        return QRegularExpression(pattern).match(asked.text);
    };
    // The compatible provider's transcription: one segment over the recording.
    if (const auto m = match(QStringLiteral(R"(Analyze these \d+ screenshots from a (\d\d:\d\d:\d\d) screen)")); m.hasMatch())
        return json(QJsonObject{{QStringLiteral("segments"),
                                 QJsonArray{QJsonObject{{QStringLiteral("start"), QStringLiteral("00:00:00")},
                                                        {QStringLiteral("end"), m.captured(1)},
                                                        {QStringLiteral("description"),
                                                         QStringLiteral("Text editor: editing report.txt line by line")}}}}});
    if (asked.image)
        return QStringLiteral("A text editor with report.txt open, editing one line after another.");
    // The daily recap: what was done and what comes next.
    if (asked.text.startsWith(QLatin1String("# Daily Recap Prompt")))
        return json(QJsonObject{{QStringLiteral("done"), QJsonArray{QStringLiteral("Finished the local recap notes")}},
                                {QStringLiteral("next"), QStringLiteral("Send the notes to the team")}});
    if (const auto m = match(QStringLiteral(R"(snapshots from a (\d+:\d\d) screen recording)")); m.hasMatch())
        return json(QJsonObject{{QStringLiteral("reasoning"), QStringLiteral("One task throughout.")},
                                {QStringLiteral("segments"),
                                 QJsonArray{QJsonObject{{QStringLiteral("startTimestamp"), QStringLiteral("00:00")},
                                                        {QStringLiteral("endTimestamp"), m.captured(1)},
                                                        {QStringLiteral("description"),
                                                         QStringLiteral("Edited report.txt in a text editor")}}}}});
    if (asked.text.contains(QLatin1String("Create a summary that captures")))
        return json(QJsonObject{{QStringLiteral("reasoning"), QStringLiteral("Editing all along.")},
                                {QStringLiteral("summary"), QStringLiteral("Edited report.txt line by line in a text editor.")},
                                {QStringLiteral("category"), QStringLiteral("Work")},
                                {QStringLiteral("app_sites"), QJsonObject{{QStringLiteral("primary"), QStringLiteral("gedit")}}}});
    if (asked.text.contains(QLatin1String("Write one activity title")))
        return cardTitle;
    if (asked.text.contains(QLatin1String("Decide if two consecutive activity cards")))
        return QStringLiteral(R"({"combine": false, "reason": "Different work."})");
    if (asked.text.contains(QLatin1String("Create a single activity card")))
        return QStringLiteral(R"({"title": "Merged work", "summary": "Kept editing."})");
    // The compatible provider's cards: one card over the observations.
    static const QRegularExpression span(QStringLiteral(R"(\[(\d{1,2}:\d\d [AP]M) - (\d{1,2}:\d\d [AP]M)\])"));
    QStringList times;
    for (auto it = span.globalMatch(asked.text); it.hasNext();) {
        const auto m = it.next();
        times << m.captured(1) << m.captured(2);
    }
    if (!times.isEmpty())
        return json(QJsonArray{QJsonObject{{QStringLiteral("startTime"), times.first()},
                                           {QStringLiteral("endTime"), times.last()},
                                           {QStringLiteral("category"), QStringLiteral("Work")},
                                           {QStringLiteral("subcategory"), QStringLiteral("Writing")},
                                           {QStringLiteral("title"), cardTitle},
                                           {QStringLiteral("summary"), QStringLiteral("Edited report.txt.")},
                                           {QStringLiteral("detailedSummary"), QStringLiteral("Edited report.txt line by line.")}}});
    return QStringLiteral("{}");
}
