#include "Platform/LauncherBadge.h"

#include <QDBusMessage>

LauncherBadge::LauncherBadge() : LauncherBadge(QDBusConnection::sessionBus()) {}

LauncherBadge::LauncherBadge(const QDBusConnection& bus) : m_bus(bus) {}

QVariantMap LauncherBadge::properties(int count)
{
    const qint64 shown = count > 0 ? count : 0;
    return {{QStringLiteral("count"), shown}, {QStringLiteral("count-visible"), shown > 0}};
}

void LauncherBadge::setCount(int count)
{
    if (!m_bus.isConnected())
        return;
    QDBusMessage signal = QDBusMessage::createSignal(objectPath(), interfaceName(), QStringLiteral("Update"));
    signal << appUri() << properties(count);
    m_bus.send(signal);
}
