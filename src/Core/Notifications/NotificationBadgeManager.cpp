#include "Core/Notifications/NotificationBadgeManager.h"

#include "Platform/SettingsStore.h"

#include <algorithm>

namespace {
NotificationBadgeManager* g_shared = nullptr;
}

NotificationBadgeManager* NotificationBadgeManager::shared() { return g_shared; }
void NotificationBadgeManager::setShared(NotificationBadgeManager* manager) { g_shared = manager; }

NotificationBadgeManager::NotificationBadgeManager(SettingsStore& settings, QObject* parent)
    : QObject(parent), m_settings(settings)
{
    const qint64 stored = m_settings.int64Value(supportUnreadCountKey()).value_or(0);
    m_supportUnreadCount = int(std::clamp<qint64>(stored, 0, 1'000'000));
    m_hasPendingDailyReady = m_settings.boolValue(pendingDailyReadyKey(), false);
    m_hasPendingDailyRecap = m_settings.boolValue(pendingDailyVisibleKey(), false);
    m_pendingDailyTargetDay = m_settings.stringValue(pendingDailyTargetDayKey());
    m_lastBadgeCount = badgeCount();
}

void NotificationBadgeManager::registerDailyRecapReady(const QString& day)
{
    m_hasPendingDailyReady = true;
    m_hasPendingDailyRecap = true;
    m_pendingDailyTargetDay = day.isEmpty() ? std::nullopt : std::optional<QString>(day);
    persistDailyState();
    refreshBadge();
}

void NotificationBadgeManager::clearDailyBadge()
{
    m_hasPendingDailyRecap = false;
    persistDailyState();
    refreshBadge();
}

std::optional<NotificationBadgeManager::PendingDailyRecapContext>
NotificationBadgeManager::consumePendingDailyRecapContext()
{
    if (!m_hasPendingDailyReady)
        return std::nullopt;
    PendingDailyRecapContext context{m_pendingDailyTargetDay};
    clearPendingDailyRecap();
    return context;
}

void NotificationBadgeManager::setSupportUnreadCount(int count)
{
    m_supportUnreadCount = std::max(0, count);
    m_settings.setInt64(supportUnreadCountKey(), m_supportUnreadCount);
    refreshBadge();
}

void NotificationBadgeManager::persistDailyState()
{
    m_settings.setBool(pendingDailyReadyKey(), m_hasPendingDailyReady);
    m_settings.setBool(pendingDailyVisibleKey(), m_hasPendingDailyRecap);
    if (m_pendingDailyTargetDay)
        m_settings.setString(pendingDailyTargetDayKey(), *m_pendingDailyTargetDay);
    else
        m_settings.remove(pendingDailyTargetDayKey());
}

void NotificationBadgeManager::clearPendingDailyRecap()
{
    m_hasPendingDailyReady = false;
    m_hasPendingDailyRecap = false;
    m_pendingDailyTargetDay.reset();
    persistDailyState();
    refreshBadge();
}

void NotificationBadgeManager::refreshBadge()
{
    emit changed();
    const int count = badgeCount();
    if (count == m_lastBadgeCount)
        return;
    m_lastBadgeCount = count;
    emit badgeCountChanged(count);
}
