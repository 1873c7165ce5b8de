#pragma once

#include "Core/Surveys/SurveyModels.h"
#include "Platform/HttpClient.h"

#include <QObject>

#include <functional>

class Clock;
class SettingsStore;

// Sends one request off the main thread and answers on the main thread.
using SurveyHttp = std::function<void(const HttpRequest& request, std::function<void(const HttpResponse&)> done)>;

namespace SurveyTransport {
// Through the shared HTTP client on the thread pool; the answer is queued to
// `context`'s thread and dropped when `context` is gone.
SurveyHttp standard(QObject* context);
} // namespace SurveyTransport

// Delivers survey events to the hosted service. Each event is first kept in
// a queue in the settings store (capped at 300), then posted in batches of
// 50; what was delivered leaves the queue, the rest waits for the next try.
// The surveys of a batch that failed get a "failed" event at the next try.
// Main thread only.
class SurveyEventReporter : public QObject {
    Q_OBJECT
public:
    static constexpr int maxQueued = 300;
    static constexpr int batchSize = 50;
    static QString pendingEventsKey() { return QStringLiteral("surveyPendingEvents"); }
    static QString failedSurveyIdsKey() { return QStringLiteral("surveyFailedSurveyIds"); }
    static QString deviceIdKey() { return QStringLiteral("surveyDeviceId"); }

    struct Dependencies {
        SettingsStore* settings = nullptr;
        const Clock* clock = nullptr;
        SurveyHttp http;
        std::function<void(const QString& event, const QVariantMap& properties)> capture;
    };

    explicit SurveyEventReporter(Dependencies dependencies, QObject* parent = nullptr);

    // Queues the event and starts a delivery.
    void record(const SurveyEvent& event);
    // Delivers the queue as far as it can; `done` runs when that delivery
    // ends, or at once when one is already under way or there is no address.
    void flush(std::function<void()> done = {});
    bool isFlushing() const { return m_isFlushing; }

    QList<SurveyEvent> pendingEvents() const;
    // Drops "failed", then "eligible", then "shown" events, oldest first,
    // then the oldest of any, until at most `limit` remain.
    static QList<SurveyEvent> trimmed(QList<SurveyEvent> events, int limit = maxQueued);
    QString deviceId();

private:
    void savePendingEvents(const QList<SurveyEvent>& events);
    void addFailureEventsIfNeeded();
    void sendNextBatch(const QUrl& url);
    void finishFlush();

    Dependencies m_deps;
    bool m_isFlushing = false;
    QList<std::function<void()>> m_waiting;
};
