#include "Views/Main/PendingNotificationNavigation.h"

#include "System/AppNotifications.h"

#include <QCoreApplication>
#include <QTimer>

#include <cmath>

namespace {
std::optional<PendingNotificationNavigationDestination> g_pending;

int milliseconds(double seconds)
{
    return static_cast<int>(std::lround(seconds * 1000.0));
}
} // namespace

namespace PendingNotificationNavigation {

std::optional<PendingNotificationNavigationDestination> pendingDestination()
{
    return g_pending;
}

void setPendingDestination(const PendingNotificationNavigationDestination& destination)
{
    g_pending = destination;
}

void clearPendingDestination()
{
    g_pending.reset();
}

bool hasPendingNotificationNavigation()
{
    return g_pending.has_value();
}

NavigationNotification notificationFor(const PendingNotificationNavigationDestination& destination)
{
    switch (destination.kind) {
    case PendingNotificationNavigationDestination::Kind::weekly:
        return {AppNotifications::navigateToWeeklyName(), {}};
    case PendingNotificationNavigationDestination::Kind::support:
        return {AppNotifications::navigateToSupportName(), {}};
    case PendingNotificationNavigationDestination::Kind::daily:
        break;
    }
    if (destination.day && !destination.day->isEmpty())
        return {AppNotifications::navigateToDailyName(), {{QStringLiteral("day"), *destination.day}}};
    return {AppNotifications::navigateToDailyName(), {}};
}

void dispatchPendingNotificationNavigation(double delaySeconds)
{
    if (!g_pending)
        return;
    QTimer::singleShot(milliseconds(delaySeconds), QCoreApplication::instance(), [] {
        const auto destination = g_pending;
        if (!destination)
            return; // another trigger consumed it
        g_pending.reset();
        const NavigationNotification notification = notificationFor(*destination);
        AppNotifications::shared().post(notification.name, notification.userInfo);
    });
}

} // namespace PendingNotificationNavigation

LaunchRevealController::LaunchRevealController(double timeScale, QObject* parent)
    : QObject(parent), m_timeScale(timeScale)
{
}

void LaunchRevealController::launchAnimationAppeared()
{
    if (!PendingNotificationNavigation::hasPendingNotificationNavigation())
        return;
    m_revealedAtOnce = true;
    emit revealedAtOnceChanged();
    setShowVideoLaunch(false);
    reveal();
    dispatchAfter(0.1);
}

void LaunchRevealController::launchAnimationCompleted()
{
    reveal();
    QTimer::singleShot(milliseconds(0.1 * m_timeScale), this, [this] { setShowVideoLaunch(false); });
    dispatchAfter(0.3);
}

void LaunchRevealController::windowContentAppeared()
{
    if (!m_showVideoLaunch)
        dispatchAfter(0.1);
}

void LaunchRevealController::applicationBecameActive()
{
    if (!m_showVideoLaunch)
        dispatchAfter(0.1);
}

void LaunchRevealController::reveal()
{
    if (m_contentOpacity != 1.0) {
        m_contentOpacity = 1.0;
        emit contentOpacityChanged();
    }
    if (m_contentScale != 1.0) {
        m_contentScale = 1.0;
        emit contentScaleChanged();
    }
}

void LaunchRevealController::setShowVideoLaunch(bool value)
{
    if (m_showVideoLaunch == value)
        return;
    m_showVideoLaunch = value;
    emit showVideoLaunchChanged();
}

void LaunchRevealController::dispatchAfter(double seconds) const
{
    PendingNotificationNavigation::dispatchPendingNotificationNavigation(seconds * m_timeScale);
}
