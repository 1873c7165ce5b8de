#include "System/AnalyticsClient.h"

#include "Platform/AppPaths.h"
#include "Platform/HttpClient.h"
#include "Platform/Logging.h"
#include "Platform/SerialQueue.h"
#include "Platform/TelemetryHosts.h"

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>
#include <QSaveFile>
#include <QUuid>

HttpBatchAnalyticsClient::HttpBatchAnalyticsClient(QString stateFolder, HttpClient* http)
    : m_idFile(QDir(stateFolder).filePath(QStringLiteral("analytics-distinct-id"))),
      m_http(http),
      m_queue(std::make_unique<SerialQueue>(QStringLiteral("com.ombrix.app.analytics-client"), QualityOfService::Utility))
{
}

HttpBatchAnalyticsClient::~HttpBatchAnalyticsClient()
{
    m_queue.reset(); // its work uses the members below
}

QUrl HttpBatchAnalyticsClient::batchUrl(const QString& host)
{
    QUrl url = TelemetryHosts::acceptedUrl(host.contains(QStringLiteral("://")) ? host : QStringLiteral("https://") + host);
    if (url.isEmpty())
        return {};
    QString path = url.path();
    if (!path.endsWith(QLatin1Char('/')))
        path += QLatin1Char('/');
    url.setPath(path + QStringLiteral("batch/"));
    return url;
}

void HttpBatchAnalyticsClient::setup(const AnalyticsClientConfiguration& configuration)
{
    const QUrl url = batchUrl(configuration.host);
    QMutexLocker lock(&m_mutex);
    m_apiKey = configuration.apiKey;
    m_url = url;
    m_optedOut = configuration.optOut;
    m_isSetUp = !url.isEmpty() && !configuration.apiKey.isEmpty();
    if (!m_isSetUp)
        qCWarning(lcTelemetry) << "[Analytics] The analytics host is not usable; nothing will be sent";
}

QString HttpBatchAnalyticsClient::distinctId() const
{
    QMutexLocker lock(&m_mutex);
    if (!m_distinctId.isEmpty())
        return m_distinctId;
    QFile file(m_idFile);
    if (file.open(QIODevice::ReadOnly))
        m_distinctId = QString::fromUtf8(file.readAll()).trimmed();
    if (m_distinctId.isEmpty()) {
        m_distinctId = QUuid::createUuid().toString(QUuid::WithoutBraces);
        AppPaths::ensurePrivateFolder(QFileInfo(m_idFile).path());
        QSaveFile out(m_idFile);
        if (out.open(QIODevice::WriteOnly)) {
            out.write(m_distinctId.toUtf8());
            out.commit();
        }
    }
    return m_distinctId;
}

void HttpBatchAnalyticsClient::identify(const QString& distinctId)
{
    QMutexLocker lock(&m_mutex);
    m_distinctId = distinctId;
}

void HttpBatchAnalyticsClient::registerSuperProperties(const QVariantMap& properties)
{
    QMutexLocker lock(&m_mutex);
    m_superProperties.insert(properties);
}

void HttpBatchAnalyticsClient::capture(const QString& event, const QVariantMap& properties)
{
    enqueue(event, properties);
}

void HttpBatchAnalyticsClient::alias(const QString& alias)
{
    enqueue(QStringLiteral("$create_alias"), {{QStringLiteral("alias"), alias}});
}

bool HttpBatchAnalyticsClient::enqueue(const QString& event, const QVariantMap& properties)
{
    {
        QMutexLocker lock(&m_mutex);
        if (!m_isSetUp || m_optedOut)
            return false; // no identity is made for an event that is dropped
    }
    const QString id = distinctId();
    bool full = false;
    {
        QMutexLocker lock(&m_mutex);
        if (!m_isSetUp || m_optedOut)
            return false;
        QVariantMap all = m_superProperties;
        all.insert(properties);
        m_pending.append(QJsonObject{
            {QStringLiteral("event"), event},
            {QStringLiteral("distinct_id"), id},
            {QStringLiteral("properties"), QJsonObject::fromVariantMap(all)},
            {QStringLiteral("timestamp"), QDateTime::currentDateTimeUtc().toString(Qt::ISODateWithMs)},
        });
        full = m_pending.size() >= batchSize;
    }
    scheduleSend(full);
    return true;
}

void HttpBatchAnalyticsClient::flush()
{
    scheduleSend(true);
}

bool HttpBatchAnalyticsClient::waitUntilIdle(QDeadlineTimer deadline)
{
    return m_queue->waitUntilIdle(deadline);
}

void HttpBatchAnalyticsClient::captureAndConfirm(const QString& event, const QVariantMap& properties,
                                                 std::function<void(AnalyticsDelivery)> done)
{
    m_queue->async([this, event, properties, done = std::move(done)] {
        AnalyticsDelivery outcome = AnalyticsDelivery::failed;
        {
            QMutexLocker lock(&m_mutex);
            if (!m_isSetUp)
                outcome = AnalyticsDelivery::noService;
            else if (m_optedOut)
                outcome = AnalyticsDelivery::optedOut;
        }
        // Sends run on this queue only, so the batch sent here holds the event.
        if (outcome == AnalyticsDelivery::failed && enqueue(event, properties) && send())
            outcome = AnalyticsDelivery::delivered;
        done(outcome);
    });
}

void HttpBatchAnalyticsClient::scheduleSend(bool now)
{
    if (now) {
        m_queue->async([this] { send(); });
        return;
    }
    {
        QMutexLocker lock(&m_mutex);
        if (m_sendScheduled)
            return;
        m_sendScheduled = true;
    }
    m_queue->asyncAfter(std::chrono::milliseconds(sendDelayMs), [this] { send(); });
}

bool HttpBatchAnalyticsClient::send()
{
    QJsonArray batch;
    QString apiKey;
    QUrl url;
    {
        QMutexLocker lock(&m_mutex);
        m_sendScheduled = false;
        batch.swap(m_pending);
        apiKey = m_apiKey;
        url = m_url;
    }
    if (batch.isEmpty() || url.isEmpty())
        return false;
    HttpRequest request;
    request.method = "POST";
    request.url = url;
    request.headers = {{"Content-Type", "application/json"}};
    request.body = QJsonDocument(QJsonObject{{QStringLiteral("api_key"), apiKey}, {QStringLiteral("batch"), batch}})
                       .toJson(QJsonDocument::Compact);
    request.timeoutSeconds = 30;
    request.deadlineSeconds = 60;
    request.maxResponseBytes = 64 * 1024;
    const HttpResponse response = (m_http ? *m_http : HttpClient::shared()).send(request);
    const bool accepted = response.isCompleted() && response.status >= 200 && response.status < 300;
    if (!accepted)
        qCInfo(lcTelemetry).noquote() << "[Analytics] A batch of" << batch.size() << "events was not accepted ("
                                      << (response.isCompleted() ? QString::number(response.status) : response.errorString)
                                      << ")";
    return accepted;
}

void HttpBatchAnalyticsClient::optIn()
{
    QMutexLocker lock(&m_mutex);
    m_optedOut = false;
}

void HttpBatchAnalyticsClient::optOut()
{
    QMutexLocker lock(&m_mutex);
    m_optedOut = true;
    m_pending = QJsonArray();
}
