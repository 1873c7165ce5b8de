#pragma once

#include <QDBusConnection>
#include <QObject>
#include <QString>
#include <QStringList>

#include <functional>

// Notifications shown by the desktop (org.freedesktop.Notifications on the
// session bus). A notice is sent without waiting for the desktop's answer;
// without a session bus or a notification server it is dropped (and logged).
// Clicks come back as actionInvoked, only from the server that owns the
// notification name.
class DesktopNotifications : public QObject {
    Q_OBJECT
public:
    DesktopNotifications();
    // Over the given bus (tests pass their private one).
    explicit DesktopNotifications(const QDBusConnection& bus, QObject* parent = nullptr);

    // A notice with a title and a line of text (the application's own, with
    // no markup: servers may read markup in the body).
    void post(const QString& summary, const QString& body);
    // The same with actions (pairs of key and label; "default" is a click on
    // the notice). `posted` gets the server's id, or 0 when it refused. With
    // `replacesId` (a shown notice's id) the server updates that notice in
    // place. Every notice names the application's desktop entry ("ombrix").
    void post(const QString& summary, const QString& body, const QStringList& actions,
              const std::function<void(uint id)>& posted, uint replacesId = 0);
    // Removes a notice the server still shows.
    void close(uint id);

    // Asks whether a server answers GetServerInformation; `done` runs on this
    // object's thread with the answer. Never blocks.
    void checkServerAvailable(const std::function<void(bool available)>& done);

    static QString defaultActionKey() { return QStringLiteral("default"); }

signals:
    void actionInvoked(uint id, const QString& actionKey);
    void notificationClosed(uint id, uint reason);

private slots:
    void onActionInvoked(uint id, const QString& actionKey);
    void onNotificationClosed(uint id, uint reason);

private:
    QDBusConnection m_bus;
};
