#pragma once

#include <QDBusConnection>
#include <QObject>

// What happens to the user's session that recording must follow: sleep and
// wake (logind's PrepareForSleep), the screen lock (the logind session's Lock
// and Unlock, and its LockedHint) and the screensaver
// (org.freedesktop.ScreenSaver's ActiveChanged). Signals are accepted only from
// the owners of those well-known names.
class SessionEvents : public QObject {
    Q_OBJECT
public:
    // Listens on the given buses: logind lives on the system bus, the
    // screensaver on the session bus. Tests pass a private bus for both.
    SessionEvents(const QDBusConnection& systemBus, const QDBusConnection& sessionBus, QObject* parent = nullptr);
    static SessionEvents* createDefault(QObject* parent = nullptr);

    // The logind session object that Lock and Unlock are read from; empty when
    // it could not be found.
    QString sessionPath() const { return m_sessionPath; }

signals:
    void willSleep();
    void didWake();
    void screenLocked();
    void screenUnlocked();
    void screensaverStarted();
    void screensaverStopped();

private slots:
    void onPrepareForSleep(bool start);
    void onLock();
    void onUnlock();
    void onSessionPropertiesChanged(const QString& interface, const QVariantMap& changed, const QStringList& invalidated);
    void onScreensaverActiveChanged(bool active);

private:
    QString findSessionPath();

    QDBusConnection m_system;
    QDBusConnection m_session;
    QString m_sessionPath;
    bool m_locked = false;
};
