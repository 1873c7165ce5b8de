#pragma once

#include "Core/AI/AITestSupport.h"
#include "Core/AI/LLMLogger.h"
#include "Core/AI/LocalProviderEnvironment.h"
#include "Core/AI/OllamaProvider.h"
#include "Core/Recording/FrameStore.h"
#include "Core/Recording/ScreenshotImageLoading.h"
#include "Platform/HttpClient.h"
#include "helpers/LocalModelStandIn.h"
#include "helpers/StorageFixture.h"

#include <QColor>
#include <QJsonArray>
#include <QJsonDocument>
#include <QPainter>

// The local, compatible and backup providers wired to a loopback model
// server, a recording logger and analytics, a sleeper that records its waits
// without waiting, and a capture loader that gives small fixed bytes unless a
// test hands in another.
struct LocalHarness {
    LocalModelStandIn standIn;
    HttpClient http;
    RecordedAnalytics analytics;
    TempSettings settings;
    std::shared_ptr<QList<LLMCallDBRecord>> rows = std::make_shared<QList<LLMCallDBRecord>>();
    std::shared_ptr<QMutex> rowsMutex = std::make_shared<QMutex>();
    LLMLogger logger{LLMLoggerEnvironment{[rows = rows, mutex = rowsMutex](const LLMCallDBRecord& record) {
                                              QMutexLocker locker(mutex.get());
                                              rows->append(record);
                                          },
                                          &analytics.service, {}, {}}};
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

    QList<LLMCallDBRecord> callRows() const
    {
        QMutexLocker locker(rowsMutex.get());
        return *rows;
    }

    QList<RecordingAnalyticsSink::Event> events(const QString& name) const
    {
        QList<RecordingAnalyticsSink::Event> found;
        for (const auto& event : analytics.sink->events()) {
            if (event.name == name)
                found.append(event);
        }
        return found;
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
