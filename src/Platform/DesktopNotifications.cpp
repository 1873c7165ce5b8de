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

DesktopNotifications::DesktopNotifications(const QDBusConnection& bus, QObject* parent) : QObject(parent), m_bus(bus)
{
    if (!m_bus.isConnected())
        return;
    // Signals are taken only from the current owner of the notification name.
    m_bus.connect(kService, kPath, kInterface, QStringLiteral("ActionInvoked"), this,
                  SLOT(onActionInvoked(uint, QString)));
    m_bus.connect(kService, kPath, kInterface, QStringLiteral("NotificationClosed"), this,
                  SLOT(onNotificationClosed(uint, uint)));
}

void DesktopNotifications::post(const QString& summary, const QString& body)
{
    post(summary, body, {}, {});
}

void DesktopNotifications::post(const QString& summary, const QString& body, const QStringList& actions,
                                const std::function<void(uint id)>& posted, uint replacesId)
{
    if (!m_bus.isConnected()) {
        qCInfo(lcPlatform) << "[Notifications] No session bus; not shown:" << summary;
        if (posted)
            posted(0);
        return;
    }
    QDBusMessage message = QDBusMessage::createMethodCall(kService, kPath, kInterface, QStringLiteral("Notify"));
    message << QStringLiteral("Ombrix") << replacesId << QStringLiteral("ombrix") << summary << body << actions
            << QVariantMap{{QStringLiteral("desktop-entry"), QStringLiteral("ombrix")}} << kDefaultExpiry;
    auto* watcher = new QDBusPendingCallWatcher(m_bus.asyncCall(message), this);
    connect(watcher, &QDBusPendingCallWatcher::finished, this, [summary, posted](QDBusPendingCallWatcher* call) {
        call->deleteLater();
        const QDBusPendingReply<uint> reply = *call;
        if (reply.isError())
            qCInfo(lcPlatform) << "[Notifications] Not shown:" << summary << "-" << reply.error().message();
        if (posted)
            posted(reply.isError() ? 0 : reply.value());
    });
}

void DesktopNotifications::close(uint id)
{
    if (!m_bus.isConnected() || id == 0)
        return;
    QDBusMessage message =
        QDBusMessage::createMethodCall(kService, kPath, kInterface, QStringLiteral("CloseNotification"));
    message << id;
    m_bus.asyncCall(message);
}

void DesktopNotifications::checkServerAvailable(const std::function<void(bool available)>& done)
{
    if (!m_bus.isConnected()) {
        done(false);
        return;
    }
    const QDBusMessage message =
        QDBusMessage::createMethodCall(kService, kPath, kInterface, QStringLiteral("GetServerInformation"));
    auto* watcher = new QDBusPendingCallWatcher(m_bus.asyncCall(message, 25000), this);
    connect(watcher, &QDBusPendingCallWatcher::finished, this, [done](QDBusPendingCallWatcher* call) {
        call->deleteLater();
        done(!call->isError());
    });
}

void DesktopNotifications::onActionInvoked(uint id, const QString& actionKey) { emit actionInvoked(id, actionKey); }

void DesktopNotifications::onNotificationClosed(uint id, uint reason) { emit notificationClosed(id, reason); }
