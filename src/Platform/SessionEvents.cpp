#include "Platform/SessionEvents.h"

#include "Platform/Logging.h"

#include <QCoreApplication>
#include <QDBusInterface>
#include <QDBusObjectPath>
#include <QDBusReply>

namespace {
const QString kLogin1 = QStringLiteral("org.freedesktop.login1");
const QString kLogin1Path = QStringLiteral("/org/freedesktop/login1");
const QString kManager = QStringLiteral("org.freedesktop.login1.Manager");
const QString kSession = QStringLiteral("org.freedesktop.login1.Session");
const QString kScreenSaver = QStringLiteral("org.freedesktop.ScreenSaver");
} // namespace

SessionEvents::SessionEvents(const QDBusConnection& systemBus, const QDBusConnection& sessionBus, QObject* parent)
    : QObject(parent), m_system(systemBus), m_session(sessionBus)
{
    // Naming the service makes the bus deliver only signals sent by its owner.
    m_system.connect(kLogin1, kLogin1Path, kManager, QStringLiteral("PrepareForSleep"), this,
                     SLOT(onPrepareForSleep(bool)));
    m_sessionPath = findSessionPath();
    if (!m_sessionPath.isEmpty()) {
        m_system.connect(kLogin1, m_sessionPath, kSession, QStringLiteral("Lock"), this, SLOT(onLock()));
        m_system.connect(kLogin1, m_sessionPath, kSession, QStringLiteral("Unlock"), this, SLOT(onUnlock()));
        m_system.connect(kLogin1, m_sessionPath, QStringLiteral("org.freedesktop.DBus.Properties"),
                         QStringLiteral("PropertiesChanged"), this,
                         SLOT(onSessionPropertiesChanged(QString, QVariantMap, QStringList)));
    } else {
        qCInfo(lcPlatform) << "[SessionEvents] No login session found; screen locks are seen through the screensaver only";
    }
    for (const QString& path : {QStringLiteral("/org/freedesktop/ScreenSaver"), QStringLiteral("/ScreenSaver")})
        m_session.connect(kScreenSaver, path, kScreenSaver, QStringLiteral("ActiveChanged"), this,
                          SLOT(onScreensaverActiveChanged(bool)));
}

SessionEvents* SessionEvents::createDefault(QObject* parent)
{
    return new SessionEvents(QDBusConnection::systemBus(), QDBusConnection::sessionBus(), parent);
}

QString SessionEvents::findSessionPath()
{
    if (!m_system.isConnected())
        return {};
    QDBusInterface manager(kLogin1, kLogin1Path, kManager, m_system);
    if (!manager.isValid())
        return {};
    const QString sessionId = qEnvironmentVariable("XDG_SESSION_ID");
    if (!sessionId.isEmpty()) {
        const QDBusReply<QDBusObjectPath> reply = manager.call(QStringLiteral("GetSession"), sessionId);
        if (reply.isValid())
            return reply.value().path();
    }
    const QDBusReply<QDBusObjectPath> byPid =
        manager.call(QStringLiteral("GetSessionByPID"), static_cast<uint>(QCoreApplication::applicationPid()));
    return byPid.isValid() ? byPid.value().path() : QString();
}

void SessionEvents::onPrepareForSleep(bool start)
{
    if (start)
        emit willSleep();
    else
        emit didWake();
}

void SessionEvents::onLock()
{
    if (m_locked)
        return;
    m_locked = true;
    emit screenLocked();
}

void SessionEvents::onUnlock()
{
    if (!m_locked)
        return;
    m_locked = false;
    emit screenUnlocked();
}

void SessionEvents::onSessionPropertiesChanged(const QString& interface, const QVariantMap& changed, const QStringList&)
{
    // Lock screens that do not send Lock/Unlock still set LockedHint.
    if (interface != kSession || !changed.contains(QStringLiteral("LockedHint")))
        return;
    if (changed.value(QStringLiteral("LockedHint")).toBool())
        onLock();
    else
        onUnlock();
}

void SessionEvents::onScreensaverActiveChanged(bool active)
{
    if (active)
        emit screensaverStarted();
    else
        emit screensaverStopped();
}
