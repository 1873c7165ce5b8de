#pragma once

#include "Core/AI/AITestSupport.h"
#include "Core/AI/Gemini/GeminiDirectProvider.h"
#include "Platform/HttpClient.h"
#include "helpers/LoopbackHttpServer.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QTemporaryDir>

// A Gemini provider wired to a loopback server, a recording logger and
// analytics, and a sleeper that records its waits without waiting (the
// monotonic clock moves on by each wait instead).
struct GeminiHarness : RecordedCallLog {
    static inline const QString key = QStringLiteral("AIzaTESTKEY0123456789secret");

    LoopbackHttpServer server;
    HttpClient http;
    TempSettings settings;
    QTemporaryDir temporaryRoot;
    QList<double> sleeps;
    double clock = 1000;
    std::function<std::optional<QImage>(const Screenshot&)> loadImage;

    GeminiEnvironment environment()
    {
        GeminiEnvironment env;
        env.settings = &settings.store;
        env.logger = &logger;
        env.analytics = &analytics.service;
        env.http = &http;
        env.apiBase = server.baseUrl();
        env.sleep = [this](double seconds) {
            sleeps.append(seconds);
            clock += seconds;
        };
        env.monotonicSeconds = [this] { return clock; };
        env.loadImage = [this](const Screenshot& s) { return loadImage ? loadImage(s) : std::nullopt; };
        env.temporaryRoot = temporaryRoot.path();
        return env;
    }

    GeminiDirectProvider provider(GeminiModel primary = GeminiModel::flash38, const QString& apiKey = key)
    {
        return GeminiDirectProvider(apiKey, GeminiModelPreference{primary}, environment());
    }

    // The generateContent requests, in order.
    QList<LoopbackRequest> generateRequests() const
    {
        QList<LoopbackRequest> found;
        for (const LoopbackRequest& request : server.requests()) {
            if (request.path.endsWith(QLatin1String(":generateContent")))
                found.append(request);
        }
        return found;
    }
};

inline QByteArray candidateBody(const QString& text)
{
    return QJsonDocument(QJsonObject{
                             {QStringLiteral("candidates"),
                              QJsonArray{QJsonObject{
                                  {QStringLiteral("content"),
                                   QJsonObject{{QStringLiteral("parts"), QJsonArray{QJsonObject{{QStringLiteral("text"), text}}}}}}}}}})
        .toJson(QJsonDocument::Compact);
}

inline QByteArray errorBody(int code, const QString& message, const QString& status)
{
    return QJsonDocument(QJsonObject{{QStringLiteral("error"), QJsonObject{{QStringLiteral("code"), code},
                                                                            {QStringLiteral("message"), message},
                                                                            {QStringLiteral("status"), status}}}})
        .toJson(QJsonDocument::Compact);
}

// The model id in a generateContent path ("/v1beta/models/<id>:generateContent").
inline QString requestedModel(const LoopbackRequest& request)
{
    return request.path.section(QLatin1Char('/'), -1).section(QLatin1Char(':'), 0, 0);
}

inline QString promptOf(const LoopbackRequest& request)
{
    const QJsonArray parts = QJsonDocument::fromJson(request.body)
                                 .object()
                                 .value(QStringLiteral("contents"))
                                 .toArray()
                                 .first()
                                 .toObject()
                                 .value(QStringLiteral("parts"))
                                 .toArray();
    return parts.last().toObject().value(QStringLiteral("text")).toString();
}

inline ActivityCardData card(const QString& start, const QString& end, const QString& title = QStringLiteral("Work"))
{
    ActivityCardData c;
    c.startTime = start;
    c.endTime = end;
    c.category = QStringLiteral("Work");
    c.title = title;
    return c;
}

inline QString cardsJson(const QList<ActivityCardData>& cards)
{
    QJsonArray array;
    for (const ActivityCardData& c : cards)
        array.append(c.toJson());
    return QString::fromUtf8(QJsonDocument(array).toJson(QJsonDocument::Compact));
}
