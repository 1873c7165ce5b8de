#include "Platform/TrayHostWatcher.h"

#include "Platform/Logging.h"

#include <QDBusServiceWatcher>
#include <QGuiApplication>
#include <QMetaMethod>

namespace {
const QString kWatcherService = QStringLiteral("org.kde.StatusNotifierWatcher");
const QString kWatcherPath = QStringLiteral("/StatusNotifierWatcher");
const QString kWatcherInterface = QStringLiteral("org.kde.StatusNotifierWatcher");
} // namespace

TrayHostWatcher::TrayHostWatcher(QObject* parent) : TrayHostWatcher(QDBusConnection::sessionBus(), parent) {}

TrayHostWatcher::TrayHostWatcher(const QDBusConnection& bus, QObject* parent) : QObject(parent), m_bus(bus)
{
    // The X11 platform reports its tray selection's owner coming and going.
    if (auto* platform = reinterpret_cast<QObject*>(QGuiApplication::platformNativeInterface());
        platform && platform->metaObject()->indexOfSignal("systemTrayWindowChanged(QScreen*)") >= 0)
        connect(platform, SIGNAL(systemTrayWindowChanged(QScreen*)), this, SLOT(systemTrayWindowChanged()));
    if (!m_bus.isConnected())
        return;
    auto* watcher = new QDBusServiceWatcher(kWatcherService, m_bus, QDBusServiceWatcher::WatchForOwnerChange, this);
    connect(watcher, &QDBusServiceWatcher::serviceOwnerChanged, this, &TrayHostWatcher::statusNotifierHostsChanged);
    // Naming the service makes the bus deliver only signals sent by its owner.
    for (const char* name : {"StatusNotifierHostRegistered", "StatusNotifierHostUnregistered"})
        m_bus.connect(kWatcherService, kWatcherPath, kWatcherInterface, QString::fromLatin1(name), this,
                      SLOT(statusNotifierHostsChanged()));
}

void TrayHostWatcher::statusNotifierHostsChanged()
{
    qCInfo(lcPlatform) << "[Tray] The StatusNotifierItem hosts changed";
    emit trayHostsChanged();
}

void TrayHostWatcher::systemTrayWindowChanged()
{
    qCInfo(lcPlatform) << "[Tray] The X11 system tray changed";
    emit trayHostsChanged();
}
