#pragma once

#include <QDBusConnection>
#include <QList>
#include <QMutex>
#include <QObject>
#include <QString>
#include <QStringList>
#include <QThread>
#include <QVariantMap>

class NotificationServerEndpoint;

// A desktop notification server (org.freedesktop.Notifications) in the test's
// own process, on the bus at `busAddress` (a sandbox's private session bus):
// it keeps every notice sent to it. A notice that replaces a shown one keeps
// its id, as real servers do. Calls are answered on a thread of its own, so
// the program gets its answers while the test waits on something else (a
// child process, a blocking helper), as from a real server.
class FakeNotificationServer : public QObject {
    Q_OBJECT
public:
    struct Notice {
        QString appName;
        QString summary;
        QString body;
        QStringList actions;
        uint id = 0;
        uint replacesId = 0; // what the sender asked to replace
        QVariantMap hints;
    };

    explicit FakeNotificationServer(const QString& busAddress);
    ~FakeNotificationServer() override;

    // False when the bus could not be reached or the name was taken.
    bool isRegistered() const { return m_registered; }
    QList<Notice> notices() const;
    QList<uint> closedIds() const;
    // Sends ActionInvoked for a notice, as a click on it does ("default").
    void invokeAction(uint id, const QString& actionKey = QStringLiteral("default"));

private:
    friend class NotificationServerEndpoint;
    uint store(const Notice& notice);
    void storeClosed(uint id);

    QString m_connectionName;
    QDBusConnection m_bus;
    QThread m_thread;
    NotificationServerEndpoint* m_endpoint = nullptr;
    bool m_registered = false;
    mutable QMutex m_mutex;
    QList<Notice> m_notices;
    QList<uint> m_closed;
    uint m_lastId = 0;
};

// The object the bus calls; it lives on the server's thread.
class NotificationServerEndpoint : public QObject {
    Q_OBJECT
    Q_CLASSINFO("D-Bus Interface", "org.freedesktop.Notifications")
public:
    explicit NotificationServerEndpoint(FakeNotificationServer& server) : m_server(server) {}

public slots:
    uint Notify(const QString& appName, uint replacesId, const QString& appIcon, const QString& summary,
                const QString& body, const QStringList& actions, const QVariantMap& hints, int expireTimeout);
    QStringList GetCapabilities() const;
    QString GetServerInformation(QString& vendor, QString& version, QString& specVersion) const;
    void CloseNotification(uint id);

private:
    FakeNotificationServer& m_server;
};
