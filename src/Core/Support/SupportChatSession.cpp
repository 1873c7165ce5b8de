#include "Core/Support/SupportChatSession.h"

#include "Core/Notifications/NotificationBadgeManager.h"
#include "Core/Notifications/NotificationService.h"
#include "Platform/SettingsStore.h"

#include <algorithm>
#include <cmath>

SupportChatSession::SupportChatSession(SettingsStore& settings, NotificationBadgeManager& badges,
                                       NotificationService& notifications, QObject* parent)
    : QObject(parent), m_settings(settings), m_badges(badges), m_notifications(notifications)
{
}

void SupportChatSession::receiveReplies(const QVariantMap& body)
{
    // Only a whole number counts: text, fractions and other values are 0.
    const QVariant unreadValue = body.value(QStringLiteral("unread"));
    int unread = 0;
    if (unreadValue.typeId() == QMetaType::Int || unreadValue.typeId() == QMetaType::LongLong) {
        unread = int(std::clamp<qint64>(unreadValue.toLongLong(), -1, 1'000'000));
    } else if (unreadValue.typeId() == QMetaType::Double) {
        const double value = unreadValue.toDouble();
        if (std::trunc(value) == value && std::abs(value) <= 1'000'000)
            unread = int(value);
    }
    m_badges.setSupportUnreadCount(unread);
    if (unread <= 0) {
        m_notifications.clearSupportReplyNotification();
        return;
    }
    const QVariant latest = body.value(QStringLiteral("latestID"));
    if (latest.typeId() != QMetaType::QString || latest.toString().isEmpty())
        return;
    const QString latestId = latest.toString();
    if (m_settings.stringValue(lastNotifiedReplyKey()) == latestId)
        return;
    m_settings.setString(lastNotifiedReplyKey(), latestId);
    m_notifications.notifySupportReply();
}
