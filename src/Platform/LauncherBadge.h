#pragma once

#include <QDBusConnection>
#include <QString>
#include <QVariantMap>

// The count on the application's launcher icon: docks and panels that show
// counts listen for com.canonical.Unity.LauncherEntry's "Update" signal,
// keyed by the desktop entry ("application://ombrix.desktop"). A count below
// 1 hides the badge. Without a session bus nothing is sent.
class LauncherBadge {
public:
    LauncherBadge();
    explicit LauncherBadge(const QDBusConnection& bus);

    static QString appUri() { return QStringLiteral("application://ombrix.desktop"); }
    static QString objectPath() { return QStringLiteral("/org/ombrix/LauncherEntry"); }
    static QString interfaceName() { return QStringLiteral("com.canonical.Unity.LauncherEntry"); }
    // The properties the signal carries for a count.
    static QVariantMap properties(int count);

    void setCount(int count);

private:
    QDBusConnection m_bus;
};
