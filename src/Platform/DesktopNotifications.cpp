#include "Platform/DesktopNotifications.h"

#include "Platform/Logging.h"

#include <QDBusMessage>
#include <QDBusPendingCallWatcher>
#include <QDBusPendingReply>
#include <QStringList>
#include <QVariantMap>

namespace {
const QString kService = QStringLiteral("org.freedesktop.Notifications");
const QString kPath = QStringLiteral("/org/freedesktop/Notifications");
const QString kInterface = QStringLiteral("org.freedesktop.Notifications");
constexpr int kDefaultExpiry = -1; // the server's own
} // namespace

DesktopNotifications::DesktopNotifications() : DesktopNotifications(QDBusConnection::sessionBus()) {}

DesktopNotifications::DesktopNotifications(const QDBusConnection& bus) : m_bus(bus) {}

void DesktopNotifications::post(const QString& summary, const QString& body)
{
    if (!m_bus.isConnected()) {
        qCInfo(lcPlatform) << "[Notifications] No session bus; not shown:" << summary;
        return;
    }
    QDBusMessage message = QDBusMessage::createMethodCall(kService, kPath, kInterface, QStringLiteral("Notify"));
    message << QStringLiteral("Ombrix") << uint(0) << QStringLiteral("ombrix") << summary << body
            << QStringList() << QVariantMap{{QStringLiteral("desktop-entry"), QStringLiteral("ombrix")}}
            << kDefaultExpiry;
    auto* watcher = new QDBusPendingCallWatcher(m_bus.asyncCall(message));
    QObject::connect(watcher, &QDBusPendingCallWatcher::finished, [summary](QDBusPendingCallWatcher* call) {
        call->deleteLater();
        const QDBusPendingReply<uint> reply = *call;
        if (reply.isError())
            qCInfo(lcPlatform) << "[Notifications] Not shown:" << summary << "-" << reply.error().message();
    });
}
