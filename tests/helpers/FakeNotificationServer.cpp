#include "helpers/FakeNotificationServer.h"

#include <QDBusMessage>
#include <QMutexLocker>
#include <QUuid>

namespace {
const QString kService = QStringLiteral("org.freedesktop.Notifications");
const QString kPath = QStringLiteral("/org/freedesktop/Notifications");
} // namespace

FakeNotificationServer::FakeNotificationServer(const QString& busAddress)
    : m_connectionName(QStringLiteral("fake-notifications-") + QUuid::createUuid().toString(QUuid::WithoutBraces)),
      m_bus(QDBusConnection::connectToBus(busAddress, m_connectionName))
{
    m_thread.setObjectName(QStringLiteral("fake-notifications"));
    m_thread.start();
    // Calls reach an exported object in the thread it lives in.
    m_endpoint = new NotificationServerEndpoint(*this);
    m_endpoint->moveToThread(&m_thread);
    m_registered = m_bus.isConnected() && m_bus.registerObject(kPath, m_endpoint, QDBusConnection::ExportAllSlots)
        && m_bus.registerService(kService);
}

FakeNotificationServer::~FakeNotificationServer()
{
    m_bus.unregisterService(kService);
    m_bus.unregisterObject(kPath);
    QDBusConnection::disconnectFromBus(m_connectionName);
    // A call still on its way to the endpoint ends with the thread.
    QMetaObject::invokeMethod(m_endpoint, [endpoint = m_endpoint] { delete endpoint; }, Qt::BlockingQueuedConnection);
    m_thread.quit();
    m_thread.wait();
}

QList<FakeNotificationServer::Notice> FakeNotificationServer::notices() const
{
    const QMutexLocker lock(&m_mutex);
    return m_notices;
}

QList<uint> FakeNotificationServer::closedIds() const
{
    const QMutexLocker lock(&m_mutex);
    return m_closed;
}

uint FakeNotificationServer::store(const Notice& notice)
{
    const QMutexLocker lock(&m_mutex);
    bool replacesShown = false;
    for (const Notice& shown : std::as_const(m_notices))
        replacesShown = replacesShown || (notice.replacesId != 0 && shown.id == notice.replacesId);
    Notice stored = notice;
    stored.id = replacesShown ? notice.replacesId : ++m_lastId;
    m_notices.append(stored);
    return stored.id;
}

void FakeNotificationServer::storeClosed(uint id)
{
    const QMutexLocker lock(&m_mutex);
    m_closed.append(id);
}

void FakeNotificationServer::invokeAction(uint id, const QString& actionKey)
{
    QDBusMessage signal = QDBusMessage::createSignal(kPath, kService, QStringLiteral("ActionInvoked"));
    signal << id << actionKey;
    m_bus.send(signal);
}

uint NotificationServerEndpoint::Notify(const QString& appName, uint replacesId, const QString&, const QString& summary,
                                        const QString& body, const QStringList& actions, const QVariantMap& hints, int)
{
    return m_server.store({appName, summary, body, actions, 0, replacesId, hints});
}

QString NotificationServerEndpoint::GetServerInformation(QString& vendor, QString& version, QString& specVersion) const
{
    vendor = QStringLiteral("Ombrix tests");
    version = QStringLiteral("1.0");
    specVersion = QStringLiteral("1.2");
    return QStringLiteral("fake-notifications");
}

QStringList NotificationServerEndpoint::GetCapabilities() const
{
    return {QStringLiteral("body")};
}

void NotificationServerEndpoint::CloseNotification(uint id)
{
    m_server.storeClosed(id);
}
