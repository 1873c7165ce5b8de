#include "helpers/FakeNotificationServer.h"

#include <QUuid>

namespace {
const QString kService = QStringLiteral("org.freedesktop.Notifications");
const QString kPath = QStringLiteral("/org/freedesktop/Notifications");
} // namespace

FakeNotificationServer::FakeNotificationServer(const QString& busAddress)
    : m_connectionName(QStringLiteral("fake-notifications-") + QUuid::createUuid().toString(QUuid::WithoutBraces)),
      m_bus(QDBusConnection::connectToBus(busAddress, m_connectionName))
{
    m_registered = m_bus.isConnected() && m_bus.registerObject(kPath, this, QDBusConnection::ExportAllSlots)
        && m_bus.registerService(kService);
}

FakeNotificationServer::~FakeNotificationServer()
{
    m_bus.unregisterService(kService);
    m_bus.unregisterObject(kPath);
    QDBusConnection::disconnectFromBus(m_connectionName);
}

uint FakeNotificationServer::Notify(const QString& appName, uint, const QString&, const QString& summary,
                                    const QString& body, const QStringList&, const QVariantMap&, int)
{
    m_notices.append({appName, summary, body});
    return uint(m_notices.size());
}

QStringList FakeNotificationServer::GetCapabilities() const
{
    return {QStringLiteral("body")};
}
