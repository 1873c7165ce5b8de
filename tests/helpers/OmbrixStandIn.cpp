#include "helpers/OmbrixStandIn.h"

#include <QDateTime>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLocale>
#include <QTimeZone>

namespace {

QByteArray compact(const QJsonObject& object)
{
    return QJsonDocument(object).toJson(QJsonDocument::Compact);
}

QJsonObject callLog()
{
    return {{QStringLiteral("timestamp"), QStringLiteral("2024-05-01T12:00:00.250Z")},
            {QStringLiteral("latency_seconds"), 1.5}};
}

QString bearerOf(const LoopbackRequest& request)
{
    const QByteArray header = request.header("authorization");
    return header.startsWith("Bearer ") ? QString::fromUtf8(header.mid(7)) : QString();
}

} // namespace

OmbrixStandIn::OmbrixStandIn()
{
    m_server.setHandler([state = m_state](const LoopbackRequest& request) { return answer(*state, request); });
}

QList<LoopbackRequest> OmbrixStandIn::requestsTo(const QString& path) const
{
    QList<LoopbackRequest> matching;
    for (const LoopbackRequest& request : m_server.requests()) {
        if (request.path == path)
            matching.append(request);
    }
    return matching;
}

QString OmbrixStandIn::issuedToken() const
{
    QMutexLocker locker(&m_state->mutex);
    return m_state->lastToken;
}

void OmbrixStandIn::acceptToken(const QString& token)
{
    QMutexLocker locker(&m_state->mutex);
    m_state->validTokens.append(token);
}

void OmbrixStandIn::revokeTokens()
{
    QMutexLocker locker(&m_state->mutex);
    m_state->validTokens.clear();
}

void OmbrixStandIn::setCardTitle(const QString& title)
{
    QMutexLocker locker(&m_state->mutex);
    m_state->cardTitle = title;
}

void OmbrixStandIn::script(const QString& path, const LoopbackResponse& response)
{
    QMutexLocker locker(&m_state->mutex);
    m_state->scripted.insert(path, response);
}

void OmbrixStandIn::unscript(const QString& path)
{
    QMutexLocker locker(&m_state->mutex);
    m_state->scripted.remove(path);
}

LoopbackResponse OmbrixStandIn::answer(State& state, const LoopbackRequest& request)
{
    QMutexLocker locker(&state.mutex);
    if (state.scripted.contains(request.path))
        return state.scripted.value(request.path);
    const QJsonObject body = QJsonDocument::fromJson(request.body).object();
    const auto unauthorized = [] { return LoopbackResponse::json(401, R"({"detail":"Not authenticated"})"); };
    const QJsonObject user{{QStringLiteral("id"), QStringLiteral("user-7c1e")},
                           {QStringLiteral("email"), QStringLiteral("ada@example.com")}};

    if (request.method == "POST" && request.path == QLatin1String("/v1/auth/code/start"))
        return LoopbackResponse::json(200, R"({"ok":true,"expires_in_seconds":600})");
    if (request.method == "POST" && request.path == QLatin1String("/v1/auth/code/verify")) {
        if (body.value(QStringLiteral("code")).toString() != code())
            return LoopbackResponse::json(400, R"({"detail":"That code is not right."})");
        state.lastToken = QStringLiteral("sess-%1-9f2b7d4e1a").arg(++state.issued);
        state.validTokens.append(state.lastToken);
        QJsonObject signedIn = user;
        signedIn.insert(QStringLiteral("email"), body.value(QStringLiteral("email")).toString());
        return LoopbackResponse::json(200, compact({{QStringLiteral("session_token"), state.lastToken},
                                                    {QStringLiteral("user"), signedIn}}));
    }
    if (request.method == "GET" && request.path == QLatin1String("/v1/me")) {
        if (!state.validTokens.contains(bearerOf(request)))
            return unauthorized();
        return LoopbackResponse::json(200, compact({{QStringLiteral("user"), user}}));
    }
    if (request.method == "POST" && request.path == QLatin1String("/v1/auth/logout")) {
        if (!state.validTokens.removeOne(bearerOf(request)))
            return unauthorized();
        return LoopbackResponse::json(200, R"({"ok":true})");
    }
    if (request.method != "POST")
        return LoopbackResponse::json(404, R"({"detail":"Not Found"})");
    if (!state.validTokens.contains(bearerOf(request)))
        return unauthorized();

    if (request.path == QLatin1String("/v1/ombrix/transcribe")) {
        const QJsonArray screenshots = body.value(QStringLiteral("screenshots")).toArray();
        if (screenshots.isEmpty())
            return LoopbackResponse::json(422, R"({"detail":"No screenshots"})");
        const qint64 first = screenshots.first().toObject().value(QStringLiteral("captured_at")).toInteger();
        const qint64 last = screenshots.last().toObject().value(QStringLiteral("captured_at")).toInteger();
        const QJsonObject observation{{QStringLiteral("start_ts"), first},
                                      {QStringLiteral("end_ts"), std::max(last, first + 60)},
                                      {QStringLiteral("observation"), QStringLiteral("Writes notes in a text editor.")}};
        return LoopbackResponse::json(200, compact({{QStringLiteral("observations"), QJsonArray{observation}},
                                                    {QStringLiteral("provider"), QStringLiteral("stand-in")},
                                                    {QStringLiteral("model"), QStringLiteral("stand-in-1")},
                                                    {QStringLiteral("log"), callLog()}}));
    }
    if (request.path == QLatin1String("/v1/ombrix/generate-cards")) {
        const QJsonArray observations = body.value(QStringLiteral("observations")).toArray();
        QJsonArray cards;
        if (!observations.isEmpty()) {
            const QTimeZone zone(body.value(QStringLiteral("timezone")).toString().toUtf8());
            const auto clock = [&zone](qint64 seconds) {
                const QDateTime at = QDateTime::fromSecsSinceEpoch(seconds, zone.isValid() ? zone : QTimeZone::systemTimeZone());
                return QLocale(QLocale::English, QLocale::UnitedStates).toString(at.time(), QStringLiteral("h:mm AP"));
            };
            qint64 start = std::numeric_limits<qint64>::max();
            qint64 end = 0;
            for (const QJsonValue item : observations) {
                start = std::min(start, item.toObject().value(QStringLiteral("start_ts")).toInteger());
                end = std::max(end, item.toObject().value(QStringLiteral("end_ts")).toInteger());
            }
            cards.append(QJsonObject{{QStringLiteral("startTime"), clock(start)},
                                     {QStringLiteral("endTime"), clock(end)},
                                     {QStringLiteral("category"), QStringLiteral("Work")},
                                     {QStringLiteral("subcategory"), QStringLiteral("Writing")},
                                     {QStringLiteral("title"), state.cardTitle},
                                     {QStringLiteral("summary"), QStringLiteral("Wrote notes.")},
                                     {QStringLiteral("detailedSummary"), QStringLiteral("Wrote notes in a text editor.")}});
        }
        return LoopbackResponse::json(200, compact({{QStringLiteral("cards"), cards},
                                                    {QStringLiteral("provider"), QStringLiteral("stand-in")},
                                                    {QStringLiteral("model"), QStringLiteral("stand-in-1")},
                                                    {QStringLiteral("log"), callLog()}}));
    }
    if (request.path == QLatin1String("/v1/daily")) {
        return LoopbackResponse::json(
            200, compact({{QStringLiteral("day"), body.value(QStringLiteral("day")).toString()},
                          {QStringLiteral("highlights"), QJsonArray{QStringLiteral("Shipped the notes")}},
                          {QStringLiteral("unfinished"), QJsonArray{}},
                          {QStringLiteral("blockers"), QJsonArray{}}}));
    }
    return LoopbackResponse::json(404, R"({"detail":"Not Found"})");
}
