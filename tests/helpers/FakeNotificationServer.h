#pragma once

#include <QDBusConnection>
#include <QList>
#include <QObject>
#include <QString>
#include <QStringList>
#include <QVariantMap>

// A desktop notification server (org.freedesktop.Notifications) in the test's
// own process, on the bus at `busAddress` (a sandbox's private session bus):
// it keeps every notice sent to it. A notice that replaces a shown one keeps
// its id, as real servers do. Calls are answered while the test's event
// loop runs (QTRY_… waits run it).
class FakeNotificationServer : public QObject {
    Q_OBJECT
    Q_CLASSINFO("D-Bus Interface", "org.freedesktop.Notifications")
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
    QList<Notice> notices() const { return m_notices; }
    QList<uint> closedIds() const { return m_closed; }
    // Sends ActionInvoked for a notice, as a click on it does ("default").
    void invokeAction(uint id, const QString& actionKey = QStringLiteral("default"));

public slots:
    uint Notify(const QString& appName, uint replacesId, const QString& appIcon, const QString& summary,
                const QString& body, const QStringList& actions, const QVariantMap& hints, int expireTimeout);
    QStringList GetCapabilities() const;
    QString GetServerInformation(QString& vendor, QString& version, QString& specVersion) const;
    void CloseNotification(uint id);

private:
    QString m_connectionName;
    QDBusConnection m_bus;
    bool m_registered = false;
    QList<Notice> m_notices;
    QList<uint> m_closed;
    uint m_lastId = 0;
};
