#pragma once

#include "Core/AI/AITestSupport.h"
#include "Core/AI/LLMLogger.h"
#include "Core/AI/Local/LocalProviderEnvironment.h"
#include "Core/AI/Local/OllamaProvider.h"
#include "Core/Recording/FrameStore.h"
#include "Core/Recording/ScreenshotImageLoading.h"
#include "Platform/HttpClient.h"
#include "helpers/LocalModelStandIn.h"
#include "helpers/StorageFixture.h"

#include <QColor>
#include <QJsonArray>
#include <QJsonDocument>
#include <QPainter>
#include <QRegularExpression>

// The local, compatible and backup providers wired to a loopback model
// server, a recording logger and analytics, a sleeper that records its waits
// without waiting, and a capture loader that gives small fixed bytes unless a
// test hands in another.
struct LocalHarness : RecordedCallLog {
    LocalModelStandIn standIn;
    HttpClient http;
    TempSettings settings;
    std::shared_ptr<QList<double>> sleeps = std::make_shared<QList<double>>();
    std::function<std::optional<QByteArray>(const Screenshot&, int, double)> jpegData =
        [](const Screenshot&, int, double) { return std::optional<QByteArray>(QByteArray("\xff\xd8jpeg-bytes")); };
    std::optional<QString> storedLocalKey;

    LocalHarness() { analytics.settings.store.setBool(QStringLiteral("analyticsOptIn"), true); }

    LocalProviderEnvironment environment()
    {
        LocalProviderEnvironment env;
        env.settings = &settings.store;
        env.logger = &logger;
        env.http = &http;
        env.analytics = &analytics.service;
        env.sleep = [sleeps = sleeps](double seconds) { sleeps->append(seconds); };
        env.jpegData = [this](const Screenshot& s, int h, double q) { return jpegData(s, h, q); };
        env.localAPIKey = [this] { return storedLocalKey; };
        return env;
    }

    OllamaProvider ollama(const QString& endpoint = {})
    {
        return OllamaProvider(endpoint.isNull() ? standIn.baseUrl() : endpoint, environment());
    }

    void setEngine(const QString& engine) { settings.store.setString(QStringLiteral("llmLocalEngine"), engine); }
};

inline QJsonObject requestJson(const LoopbackRequest& request) { return QJsonDocument::fromJson(request.body).object(); }

// The text of the request's last message.
inline QString promptText(const LoopbackRequest& request)
{
    QString text;
    const QJsonArray messages = requestJson(request).value(QStringLiteral("messages")).toArray();
    for (const QJsonValue& part : messages.last().toObject().value(QStringLiteral("content")).toArray())
        text += part.toObject().value(QStringLiteral("text")).toString();
    return text;
}

inline int imageCount(const LoopbackRequest& request)
{
    int count = 0;
    for (const QJsonValue& message : requestJson(request).value(QStringLiteral("messages")).toArray()) {
        for (const QJsonValue& part : message.toObject().value(QStringLiteral("content")).toArray())
            count += part.toObject().value(QStringLiteral("type")).toString() == QLatin1String("image_url") ? 1 : 0;
    }
    return count;
}

// The backup model's generateContent: a reply holding `text`, the parts of a
// request and its prompt.
inline QByteArray generateContentReply(const QString& text)
{
    const QJsonObject part{{QStringLiteral("text"), text}};
    return QJsonDocument(QJsonObject{{QStringLiteral("candidates"),
                                      QJsonArray{QJsonObject{{QStringLiteral("content"),
                                                              QJsonObject{{QStringLiteral("parts"), QJsonArray{part}}}}}}}})
        .toJson(QJsonDocument::Compact);
}

inline QJsonArray partsOf(const LoopbackRequest& request)
{
    return requestJson(request)[QStringLiteral("contents")].toArray().first().toObject()[QStringLiteral("parts")].toArray();
}

inline QString gemmaPrompt(const LoopbackRequest& request) { return partsOf(request).first().toObject()[QStringLiteral("text")].toString(); }

// Answers every kind of backup model request (generateContent) from what it
// is asked: frame descriptions, one segment per span, summary, title, merge
// decision and merged card.
struct GemmaScript {
    double confidence = 0.9;
    int failDescribeRequestsOver = -1; // requests with more images fail with 500

    LoopbackResponse answer(const LoopbackRequest& request) const
    {
        const QString prompt = gemmaPrompt(request);
        const int images = int(partsOf(request).size()) - 1;
        if (images > 0) {
            if (failDescribeRequestsOver >= 0 && images > failDescribeRequestsOver)
                return LoopbackResponse::json(500, "{\"error\":{\"message\":\"too many images\"}}");
            QJsonArray frames;
            for (int i = 1; i <= images; ++i)
                frames.append(QJsonObject{{QStringLiteral("index"), i}, {QStringLiteral("description"), QStringLiteral("Frame %1").arg(i)}});
            return LoopbackResponse::json(200, generateContentReply(QStringLiteral("```json\n") + QString::fromUtf8(QJsonDocument(QJsonObject{{QStringLiteral("frames"), frames}}).toJson()) + QStringLiteral("```")));
        }
        if (const auto m = QRegularExpression(QStringLiteral("Create an activity log from (\\d+:\\d\\d)")).match(prompt); m.hasMatch())
            return LoopbackResponse::json(200, generateContentReply(QStringLiteral("{\"segments\":[{\"start\":\"00:00\",\"end\":\"%1\",\"description\":\"Editing the report\"}]}").arg(m.captured(1))));
        if (prompt.startsWith(QLatin1String("First extract key information")))
            return LoopbackResponse::json(200, generateContentReply(QStringLiteral("{\"apps\":[\"gedit\"],\"people\":[],\"main_task\":\"edit\",\"summary\":\"Edited the report.\",\"category\":\"idle time\",\"app_sites\":{\"primary\":\" gedit \",\"secondary\":null}}")));
        if (prompt.startsWith(QLatin1String("Create a title")))
            return LoopbackResponse::json(200, generateContentReply(QStringLiteral("{\"title\":\"Edited the report\"}")));
        if (prompt.startsWith(QLatin1String("Are these two activities")))
            return LoopbackResponse::json(200, generateContentReply(QStringLiteral("{\"combine\":true,\"confidence\":%1,\"reason\":\"same\"}").arg(confidence)));
        if (prompt.startsWith(QLatin1String("Combine these two cards")))
            return LoopbackResponse::json(200, generateContentReply(QStringLiteral("{\"title\":\"Merged report work\",\"summary\":\"Both.\"}")));
        return LoopbackResponse::json(200, generateContentReply(QStringLiteral("{}")));
    }
};

inline Screenshot capture(qint64 capturedAt, qint64 id = 0)
{
    Screenshot s;
    s.id = id;
    s.capturedAt = capturedAt;
    s.filePath = QStringLiteral("/captures/segment-%1.mp4").arg(id);
    s.frameIndex = id;
    return s;
}

inline QList<Screenshot> captures(qint64 start, int count, int interval = 10)
{
    QList<Screenshot> list;
    for (int i = 0; i < count; ++i)
        list.append(capture(start + qint64(i) * interval, i));
    return list;
}

inline Observation observationAt(qint64 start, qint64 end, const QString& text)
{
    Observation o;
    o.startTs = start;
    o.endTs = end;
    o.observation = text;
    return o;
}

inline LLMCategoryDescriptor category(const QString& name, bool idle = false,
                                      const std::optional<QString>& description = std::nullopt)
{
    LLMCategoryDescriptor d;
    d.name = name;
    d.isIdle = idle;
    d.description = description;
    return d;
}

inline ActivityCardData cardAt(const QString& start, const QString& end, const QString& title = QStringLiteral("Work"))
{
    ActivityCardData c;
    c.startTime = start;
    c.endTime = end;
    c.category = QStringLiteral("Work");
    c.title = title;
    c.summary = title + QStringLiteral(" summary");
    return c;
}

// Real captures written by the project's own segment writer: `count` frames
// `interval` seconds apart with changing text, and their stored rows.
struct RealCaptures {
    StorageFixture storage;
    std::unique_ptr<FrameStore> frames;
    QList<Screenshot> screenshots;

    RealCaptures(qint64 start, int count, int interval = 10, QSize size = QSize(1280, 800))
    {
        storage.open();
        frames = std::make_unique<FrameStore>(storage.storage());
        for (int i = 0; i < count; ++i) {
            QImage image(size, QImage::Format_RGB32);
            image.fill(QColor::fromHsv((i * 11) % 360, 50, 235));
            QPainter painter(&image);
            painter.drawText(QRect(QPoint(0, 0), size), Qt::AlignCenter, QStringLiteral("report.txt line %1").arg(i + 1));
            painter.end();
            frames->append(image, QDateTime::fromSecsSinceEpoch(start + qint64(i) * interval), std::nullopt);
        }
        frames->finishCurrentSegment();
        screenshots = storage->fetchScreenshotsInTimeRange(start, start + qint64(count) * interval);
    }

    std::function<std::optional<QByteArray>(const Screenshot&, int, double)> loader()
    {
        return [store = frames.get()](const Screenshot& s, int maxHeight, double quality) {
            return ScreenshotImageLoading::jpegData(*store, s, maxHeight, quality);
        };
    }
};
