#include "Platform/CrashReporterClient.h"

#include "Platform/HttpClient.h"
#include "Platform/Logging.h"
#include "Platform/SerialQueue.h"
#include "Platform/TelemetryHosts.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QRandomGenerator>

#include <atomic>
#include <future>

QString crashLevelName(CrashLevel level)
{
    switch (level) {
    case CrashLevel::Debug: return QStringLiteral("debug");
    case CrashLevel::Info: return QStringLiteral("info");
    case CrashLevel::Warning: return QStringLiteral("warning");
    case CrashLevel::Error: return QStringLiteral("error");
    case CrashLevel::Fatal: return QStringLiteral("fatal");
    }
    return QStringLiteral("info");
}

Breadcrumb Breadcrumb::make(Level level, const QString& category, const QString& message,
                            QList<QPair<QString, QVariant>> data)
{
    Breadcrumb crumb;
    crumb.level = level;
    crumb.category = category;
    crumb.message = message;
    crumb.data = std::move(data);
    return crumb;
}

QVariant Breadcrumb::dataValue(const QString& key) const
{
    for (const auto& [k, v] : data)
        if (k == key)
            return v;
    return {};
}

QStringList Breadcrumb::dataKeys() const
{
    QStringList keys;
    for (const auto& entry : data)
        keys.append(entry.first);
    return keys;
}

namespace {

QJsonObject breadcrumbJson(const Breadcrumb& crumb)
{
    QJsonObject data;
    for (const auto& [key, value] : crumb.data)
        data.insert(key, QJsonValue::fromVariant(value));
    QJsonObject object{{QStringLiteral("level"), crashLevelName(crumb.level)},
                       {QStringLiteral("category"), crumb.category},
                       {QStringLiteral("message"), crumb.message},
                       {QStringLiteral("timestamp"), crumb.timestamp.toString(Qt::ISODateWithMs)},
                       {QStringLiteral("data"), data}};
    if (!crumb.type.isEmpty())
        object.insert(QStringLiteral("type"), crumb.type);
    return object;
}

class HttpSpan final : public CrashSpan {
public:
    HttpSpan(HttpCrashReporterClient* client, QJsonObject base) : m_client(client), m_base(std::move(base)) {}
    void finish() override
    {
        if (m_finished.exchange(true))
            return;
        QJsonObject object = m_base;
        object.insert(QStringLiteral("end"), QDateTime::currentDateTimeUtc().toString(Qt::ISODateWithMs));
        m_client->post(QJsonDocument(object).toJson(QJsonDocument::Compact));
    }

private:
    HttpCrashReporterClient* m_client;
    QJsonObject m_base;
    std::atomic<bool> m_finished = false;
};

} // namespace

HttpCrashReporterClient::HttpCrashReporterClient(HttpClient* http)
    : m_http(http),
      m_queue(std::make_unique<SerialQueue>(QStringLiteral("com.ombrix.app.crash-reporter"), QualityOfService::Utility))
{
}

HttpCrashReporterClient::~HttpCrashReporterClient()
{
    m_queue.reset(); // its work uses the members below
}

QJsonObject HttpCrashReporterClient::sessionJson(const QString& sessionId, const QString& status,
                                                const QDateTime& started) const
{
    const QDateTime now = QDateTime::currentDateTimeUtc();
    QJsonObject object{{QStringLiteral("type"), QStringLiteral("session")},
                       {QStringLiteral("sid"), sessionId},
                       {QStringLiteral("status"), status},
                       {QStringLiteral("environment"), m_options.environment},
                       {QStringLiteral("release"), m_options.release},
                       {QStringLiteral("timestamp"), now.toString(Qt::ISODateWithMs)}};
    if (started.isValid()) {
        object.insert(QStringLiteral("started"), started.toUTC().toString(Qt::ISODateWithMs));
        if (status != QLatin1String("ok"))
            object.insert(QStringLiteral("duration"), double(started.msecsTo(now)) / 1000.0);
    }
    return object;
}

void HttpCrashReporterClient::start(const CrashReporterOptions& options)
{
    const QUrl url = TelemetryHosts::acceptedUrl(options.endpoint);
    QList<QJsonObject> sessions;
    {
        QMutexLocker lock(&m_mutex);
        m_options = options;
        m_url = url;
        m_started = !url.isEmpty();
        if (!m_started) {
            qCWarning(lcTelemetry) << "[CrashReporter] The crash-report endpoint is not usable; nothing will be sent";
            return;
        }
        if (options.enableAutoSessionTracking && !options.sessionId.isEmpty()) {
            // The run before this one ended without an orderly shutdown: its session crashed.
            if (options.previousSessionId && !m_previousSessionSent) {
                m_previousSessionSent = true;
                sessions.append(sessionJson(*options.previousSessionId, QStringLiteral("crashed"),
                                            options.previousSessionStarted));
            }
            if (!m_sessionStarted.isValid())
                m_sessionStarted = QDateTime::currentDateTimeUtc();
            QJsonObject current = sessionJson(options.sessionId, QStringLiteral("ok"), m_sessionStarted);
            current.insert(QStringLiteral("init"), !m_sessionAnnounced);
            m_sessionAnnounced = true;
            sessions.append(current);
        }
    }
    for (const QJsonObject& session : sessions)
        post(QJsonDocument(session).toJson(QJsonDocument::Compact));
}

void HttpCrashReporterClient::close()
{
    std::optional<QJsonObject> ended;
    {
        QMutexLocker lock(&m_mutex);
        if (m_started && m_sessionStarted.isValid())
            ended = sessionJson(m_options.sessionId, QStringLiteral("exited"), m_sessionStarted);
        m_sessionStarted = {};
        m_started = false;
        m_breadcrumbs.clear();
        m_scope = {};
    }
    if (ended)
        post(QJsonDocument(*ended).toJson(QJsonDocument::Compact));
}

void HttpCrashReporterClient::addBreadcrumb(const Breadcrumb& crumb)
{
    QMutexLocker lock(&m_mutex);
    if (!m_started)
        return;
    m_breadcrumbs.push_back(crumb);
    while (int(m_breadcrumbs.size()) > std::max(0, m_options.maxBreadcrumbs))
        m_breadcrumbs.pop_front();
}

void HttpCrashReporterClient::configureScope(const std::function<void(CrashScope&)>& edit)
{
    QMutexLocker lock(&m_mutex);
    if (m_started && edit)
        edit(m_scope);
}

std::shared_ptr<CrashSpan> HttpCrashReporterClient::startTransaction(const QString& name, const QString& operation)
{
    QMutexLocker lock(&m_mutex);
    if (!m_started)
        return nullptr;
    if (QRandomGenerator::global()->generateDouble() >= m_options.tracesSampleRate)
        return std::make_shared<CrashSpan>(); // not sampled: timed, never sent
    return std::make_shared<HttpSpan>(this, QJsonObject{
                                                {QStringLiteral("type"), QStringLiteral("transaction")},
                                                {QStringLiteral("name"), name},
                                                {QStringLiteral("op"), operation},
                                                {QStringLiteral("environment"), m_options.environment},
                                                {QStringLiteral("release"), m_options.release},
                                                {QStringLiteral("start"),
                                                 QDateTime::currentDateTimeUtc().toString(Qt::ISODateWithMs)},
                                            });
}

void HttpCrashReporterClient::captureEvent(const CrashEvent& event, const std::function<void(CrashScope&)>& edit)
{
    QJsonObject object;
    {
        QMutexLocker lock(&m_mutex);
        if (!m_started)
            return;
        CrashScope scope = m_scope;
        if (edit)
            edit(scope);
        QJsonArray crumbs;
        for (const Breadcrumb& crumb : m_breadcrumbs)
            crumbs.append(breadcrumbJson(crumb));
        QJsonObject tags;
        for (auto it = scope.tags.begin(); it != scope.tags.end(); ++it)
            tags.insert(it.key(), it.value());
        QJsonArray attachments;
        for (const CrashAttachment& attachment : scope.attachments)
            attachments.append(QJsonObject{{QStringLiteral("filename"), attachment.fileName},
                                           {QStringLiteral("content_type"), attachment.contentType},
                                           {QStringLiteral("data_base64"), QString::fromLatin1(attachment.data.toBase64())}});
        object = {{QStringLiteral("type"), QStringLiteral("event")},
                  {QStringLiteral("level"), crashLevelName(event.level)},
                  {QStringLiteral("message"), event.message},
                  {QStringLiteral("environment"), m_options.environment},
                  {QStringLiteral("release"), m_options.release},
                  {QStringLiteral("timestamp"), QDateTime::currentDateTimeUtc().toString(Qt::ISODateWithMs)},
                  {QStringLiteral("breadcrumbs"), crumbs},
                  {QStringLiteral("tags"), tags},
                  {QStringLiteral("context"), QJsonObject::fromVariantMap(scope.context)},
                  {QStringLiteral("attachments"), attachments}};
    }
    post(QJsonDocument(object).toJson(QJsonDocument::Compact));
}

void HttpCrashReporterClient::captureMessage(const QString& message)
{
    captureEvent({CrashLevel::Info, message});
}

void HttpCrashReporterClient::post(const QByteArray& json)
{
    QUrl url;
    {
        QMutexLocker lock(&m_mutex);
        url = m_url;
    }
    if (url.isEmpty())
        return;
    m_queue->async([this, url, json] {
        HttpRequest request;
        request.method = "POST";
        request.url = url;
        request.headers = {{"Content-Type", "application/json"}};
        request.body = json;
        request.timeoutSeconds = 30;
        request.deadlineSeconds = 60;
        request.maxResponseBytes = 64 * 1024;
        const HttpResponse response = (m_http ? *m_http : HttpClient::shared()).send(request);
        if (!response.isCompleted() || response.status >= 300)
            qCInfo(lcTelemetry) << "[CrashReporter] A report was not accepted";
    });
}

void HttpCrashReporterClient::flush(std::chrono::milliseconds timeout)
{
    // Waits on a worker, never on the queue's own thread.
    auto done = std::make_shared<std::promise<void>>();
    auto finished = done->get_future();
    m_queue->async([done] { done->set_value(); });
    finished.wait_for(timeout);
}
