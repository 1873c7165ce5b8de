#include "Core/Surveys/SurveyEventReporter.h"

#include "Platform/Clock.h"
#include "Platform/SettingsStore.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QPointer>
#include <QSet>
#include <QThreadPool>
#include <QUuid>

#include <utility>

namespace SurveyTransport {

SurveyHttp standard(QObject* context)
{
    return [context](const HttpRequest& request, std::function<void(const HttpResponse&)> done) {
        QPointer<QObject> guard(context);
        QThreadPool::globalInstance()->start([guard, request, done] {
            const HttpResponse response = HttpClient::shared().send(request);
            if (guard)
                QMetaObject::invokeMethod(guard.data(), [guard, response, done] {
                    if (guard)
                        done(response);
                }, Qt::QueuedConnection);
        });
    };
}

} // namespace SurveyTransport

SurveyEventReporter::SurveyEventReporter(Dependencies dependencies, QObject* parent)
    : QObject(parent), m_deps(std::move(dependencies))
{
}

QList<SurveyEvent> SurveyEventReporter::pendingEvents() const
{
    const std::optional<QByteArray> data = m_deps.settings->dataValue(pendingEventsKey());
    if (!data)
        return {};
    const QJsonDocument document = QJsonDocument::fromJson(*data);
    if (!document.isArray())
        return {};
    QList<SurveyEvent> events;
    for (const QJsonValue& item : document.array()) {
        auto event = SurveyEvent::fromJson(item);
        if (!event)
            return {}; // a queue that does not decode counts as empty
        events.append(*event);
    }
    return events;
}

void SurveyEventReporter::savePendingEvents(const QList<SurveyEvent>& events)
{
    if (events.isEmpty()) {
        m_deps.settings->remove(pendingEventsKey());
        return;
    }
    QJsonArray array;
    for (const SurveyEvent& event : events)
        array.append(event.toJson());
    m_deps.settings->setData(pendingEventsKey(), QJsonDocument(array).toJson(QJsonDocument::Compact));
}

QList<SurveyEvent> SurveyEventReporter::trimmed(QList<SurveyEvent> events, int limit)
{
    for (const QString name : {QStringLiteral("failed"), QStringLiteral("eligible"), QStringLiteral("shown")}) {
        for (qsizetype i = 0; i < events.size() && events.size() > limit;) {
            if (events[i].event == name)
                events.removeAt(i);
            else
                ++i;
        }
    }
    if (events.size() > limit)
        events.remove(0, events.size() - limit);
    return events;
}

QString SurveyEventReporter::deviceId()
{
    if (const auto stored = m_deps.settings->stringValue(deviceIdKey()); stored && !stored->isEmpty())
        return *stored;
    const QString created = QUuid::createUuid().toString(QUuid::WithoutBraces).toLower();
    m_deps.settings->setString(deviceIdKey(), created);
    return created;
}

void SurveyEventReporter::record(const SurveyEvent& event)
{
    QList<SurveyEvent> events = pendingEvents();
    events.append(event);
    savePendingEvents(trimmed(events));
    QPointer<SurveyEventReporter> self(this);
    QMetaObject::invokeMethod(this, [self] {
        if (self)
            self->flush();
    }, Qt::QueuedConnection);
}

void SurveyEventReporter::flush(std::function<void()> done)
{
    if (m_isFlushing) {
        if (done)
            done();
        return;
    }
    const std::optional<QUrl> url = SurveyBackend::url(QStringLiteral("/v1/surveys/events"), *m_deps.settings);
    if (!url || !m_deps.http) {
        if (done)
            done();
        return;
    }
    m_isFlushing = true;
    if (done)
        m_waiting.append(std::move(done));
    addFailureEventsIfNeeded();
    sendNextBatch(*url);
}

void SurveyEventReporter::addFailureEventsIfNeeded()
{
    const QStringList failed = SurveyBackend::storedIdSet(*m_deps.settings, failedSurveyIdsKey());
    if (failed.isEmpty())
        return;
    m_deps.settings->remove(failedSurveyIdsKey());
    QList<SurveyEvent> events = pendingEvents();
    QSet<QString> alreadyFailed;
    for (const SurveyEvent& event : std::as_const(events))
        if (event.event == QLatin1String("failed"))
            alreadyFailed.insert(event.surveyId);
    for (const QString& id : failed)
        if (!alreadyFailed.contains(id))
            events.append(SurveyEvent::make(id, QStringLiteral("failed"), m_deps.clock->now(), std::nullopt,
                                            std::nullopt,
                                            {{QStringLiteral("source"), SurveyJSONValue::string(QStringLiteral("submit"))}}));
    savePendingEvents(trimmed(events));
}

void SurveyEventReporter::sendNextBatch(const QUrl& url)
{
    const QList<SurveyEvent> batch = pendingEvents().mid(0, batchSize);
    if (batch.isEmpty()) {
        finishFlush();
        return;
    }
    QJsonArray events;
    for (const SurveyEvent& event : batch)
        events.append(event.toJson());
    HttpRequest request;
    request.method = "POST";
    request.url = url;
    request.timeoutSeconds = 20;
    request.deadlineSeconds = 20;
    request.headers = {{"Content-Type", "application/json"}};
    request.body = QJsonDocument(QJsonObject{{QStringLiteral("device_id"), deviceId()},
                                             {QStringLiteral("events"), events}})
                       .toJson(QJsonDocument::Compact);
    QPointer<SurveyEventReporter> self(this);
    m_deps.http(request, [self, url, batch](const HttpResponse& response) {
        if (!self)
            return;
        if (response.isCompleted() && response.status >= 200 && response.status <= 299) {
            QSet<QString> delivered;
            for (const SurveyEvent& event : batch)
                delivered.insert(event.clientEventId);
            QList<SurveyEvent> remaining = self->pendingEvents();
            remaining.removeIf([&](const SurveyEvent& event) { return delivered.contains(event.clientEventId); });
            self->savePendingEvents(remaining);
            self->sendNextBatch(url);
            return;
        }
        QStringList failed = SurveyBackend::storedIdSet(*self->m_deps.settings, failedSurveyIdsKey());
        for (const SurveyEvent& event : batch)
            if (!failed.contains(event.surveyId))
                failed.append(event.surveyId);
        self->m_deps.settings->setValue(failedSurveyIdsKey(), QJsonArray::fromStringList(failed));
        if (self->m_deps.capture)
            self->m_deps.capture(QStringLiteral("survey_submit_failed"),
                                 {{QStringLiteral("pending_events"), int(self->pendingEvents().size())}});
        self->finishFlush();
    });
}

void SurveyEventReporter::finishFlush()
{
    m_isFlushing = false;
    const auto waiting = std::exchange(m_waiting, {});
    for (const auto& done : waiting)
        done();
}
