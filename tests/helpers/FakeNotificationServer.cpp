#include "helpers/FakeNotificationServer.h"

#include <QDBusMessage>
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

uint FakeNotificationServer::Notify(const QString& appName, uint replacesId, const QString&, const QString& summary,
                                    const QString& body, const QStringList& actions, const QVariantMap& hints, int)
{
    bool replacesShown = false;
    for (const Notice& notice : std::as_const(m_notices))
        replacesShown = replacesShown || (replacesId != 0 && notice.id == replacesId);
    const uint id = replacesShown ? replacesId : ++m_lastId;
    m_notices.append({appName, summary, body, actions, id, replacesId, hints});
    return id;
}

QString FakeNotificationServer::GetServerInformation(QString& vendor, QString& version, QString& specVersion) const
{
    vendor = QStringLiteral("Ombrix tests");
    version = QStringLiteral("1.0");
    specVersion = QStringLiteral("1.2");
    return QStringLiteral("fake-notifications");
}

void FakeNotificationServer::CloseNotification(uint id)
{
    m_closed.append(id);
}

void FakeNotificationServer::invokeAction(uint id, const QString& actionKey)
{
    QDBusMessage signal = QDBusMessage::createSignal(kPath, kService, QStringLiteral("ActionInvoked"));
    signal << id << actionKey;
    m_bus.send(signal);
}

QStringList FakeNotificationServer::GetCapabilities() const
{
    return {QStringLiteral("body")};
}
