#include "App/NotificationsInstall.h"

#include "App/AppShellServices.h"
#include "App/MainWindowController.h"
#include "App/OmbrixApp.h"
#include "Core/Notifications/NotificationBadgeManager.h"
#include "System/AnalyticsService.h"
#include "System/AppState.h"
#include "Views/Main/PendingNotificationNavigation.h"

namespace {

void openNotification(const NotificationService::Tap& tap)
{
    if (tap.type == QLatin1String("weekly_unlock") || tap.type == QLatin1String("support_reply")) {
        PendingNotificationNavigation::setPendingDestination(tap.type == QLatin1String("weekly_unlock")
                                                                 ? PendingNotificationNavigationDestination::weekly()
                                                                 : PendingNotificationNavigationDestination::support());
        MainWindowController::shared().showMainWindow();
        PendingNotificationNavigation::dispatchPendingNotificationNavigation(0.1);
        return;
    }
    if (tap.type != QLatin1String("daily_recap"))
        return;
    const QString day = tap.userInfo.value(QStringLiteral("day")).toString();
    PendingNotificationNavigation::setPendingDestination(
        PendingNotificationNavigationDestination::daily(day.isEmpty() ? std::nullopt : std::optional<QString>(day)));
    PendingNotificationNavigation::dispatchPendingNotificationNavigation(0.1);
}

} // namespace

NotificationServices installNotifications(const NotificationsInstallServices& services)
{
    NotificationServices notifications;
    notifications.desktop = std::make_unique<DesktopNotifications>();
    DesktopNotifications& desktop = *notifications.desktop;
    notifications.recordingContinues = std::make_unique<RecordingContinuesNotice>(RecordingContinuesNotice::Dependencies{
        [&appState = services.appState] { return appState.isRecording(); },
        [&shell = services.services] { return shell.hasTrayHost(); },
        [&desktop](const QString& summary, const QString& body) { desktop.post(summary, body); }});
    RecordingContinuesNotice& recordingContinues = *notifications.recordingContinues;
    OmbrixApp& ui = services.ui;
    QObject::connect(&ui, &OmbrixApp::mainWindowClosed, &ui, [&recordingContinues] { recordingContinues.windowClosed(); });
    NotificationBadgeManager& badges = services.badges;
    notifications.service = std::make_unique<NotificationService>(NotificationService::Dependencies{
        &desktop,
        [&analytics = services.analytics](const QString& event, const QVariantMap& properties) {
            analytics.capture(event, properties);
        },
        openNotification, [&badges](const QString& day) { badges.registerDailyRecapReady(day); },
        [&badges] { return badges.supportUnreadCount(); }});
    NotificationService::setShared(notifications.service.get());
    return notifications;
}
