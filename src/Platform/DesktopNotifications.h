#pragma once

#include <QDBusConnection>
#include <QString>

// Notifications shown by the desktop (org.freedesktop.Notifications on the
// session bus). A notice is sent without waiting for the desktop's answer;
// without a session bus or a notification server it is dropped (and logged).
class DesktopNotifications {
public:
    DesktopNotifications();
    // Over the given bus (tests pass their private one).
    explicit DesktopNotifications(const QDBusConnection& bus);

    // A notice with a title and a line of text (the application's own, with
    // no markup: servers may read markup in the body).
    void post(const QString& summary, const QString& body);

private:
    QDBusConnection m_bus;
};
