#include "helpers/FakeDesktopPortal.h"

#include <QDBusMessage>
#include <QUuid>

namespace {
const QString kService = QStringLiteral("org.freedesktop.portal.Desktop");
const QString kPath = QStringLiteral("/org/freedesktop/portal/desktop");
const QString kInterface = QStringLiteral("org.freedesktop.portal.Settings");
} // namespace

QDBusVariant FakePortalSettings::Read(const QString& settingsNamespace, const QString& key)
{
    if (settingsNamespace == QLatin1String("org.gnome.desktop.interface") && key == QLatin1String("enable-animations"))
        return QDBusVariant(QVariant::fromValue(QDBusVariant(QVariant(animations.load()))));
    if (!knowsKey || settingsNamespace != QLatin1String("org.freedesktop.appearance")
        || key != QLatin1String("color-scheme")) {
        sendErrorReply(QStringLiteral("org.freedesktop.portal.Error.NotFound"), QStringLiteral("Requested setting not found"));
        return {};
    }
    const QVariant value = QVariant::fromValue(colorScheme.load());
    return nested ? QDBusVariant(QVariant::fromValue(QDBusVariant(value))) : QDBusVariant(value);
}

FakeDesktopPortal::FakeDesktopPortal(const QString& address)
    : m_connectionName(QStringLiteral("fake-portal-") + QUuid::createUuid().toString(QUuid::WithoutBraces))
{
    m_bus = address.isEmpty() ? QDBusConnection::connectToBus(QDBusConnection::SessionBus, m_connectionName)
                              : QDBusConnection::connectToBus(address, m_connectionName);
    m_settings.moveToThread(&m_thread);
    m_thread.start();
}

FakeDesktopPortal::~FakeDesktopPortal()
{
    if (m_bus.isConnected())
        m_bus.unregisterObject(kPath);
    m_thread.quit();
    m_thread.wait();
    QDBusConnection::disconnectFromBus(m_connectionName);
}

bool FakeDesktopPortal::start()
{
    return m_bus.isConnected() && m_bus.registerObject(kPath, &m_settings, QDBusConnection::ExportAllSlots)
        && m_bus.registerService(kService);
}

bool FakeDesktopPortal::unregisterService() { return m_bus.unregisterService(kService); }

bool FakeDesktopPortal::sendSettingChanged(const QString& settingsNamespace, const QString& key, uint value)
{
    return sendSettingChanged(settingsNamespace, key, value, m_bus);
}

bool FakeDesktopPortal::sendSettingChanged(const QString& settingsNamespace, const QString& key, uint value,
                                           QDBusConnection& from)
{
    QDBusMessage message = QDBusMessage::createSignal(kPath, kInterface, QStringLiteral("SettingChanged"));
    message << settingsNamespace << key << QVariant::fromValue(QDBusVariant(value));
    return from.send(message);
}
