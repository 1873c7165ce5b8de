#include "App/NotificationsInstall.h"

#include "App/AppShellServices.h"
#include "App/MainWindowController.h"
#include "App/OmbrixApp.h"
#include "Core/Notifications/NotificationBadgeManager.h"
#include "System/AnalyticsService.h"
#include "System/AppState.h"
#include "Views/Main/PendingNotificationNavigation.h"

namespace {

// A click on one of our notices: its page is remembered, the window comes
// forward (also from the tray with the window closed), then the page opens.
void openNotification(const NotificationService::Tap& tap)
{
    std::optional<PendingNotificationNavigationDestination> destination;
    if (tap.type == QLatin1String("weekly_unlock")) {
        destination = PendingNotificationNavigationDestination::weekly();
    } else if (tap.type == QLatin1String("support_reply")) {
        destination = PendingNotificationNavigationDestination::support();
    } else if (tap.type == QLatin1String("daily_recap")) {
        const QString day = tap.userInfo.value(QStringLiteral("day")).toString();
        destination = PendingNotificationNavigationDestination::daily(day.isEmpty() ? std::nullopt
                                                                                    : std::optional<QString>(day));
    }
    if (!destination)
        return;
    PendingNotificationNavigation::setPendingDestination(*destination);
    MainWindowController::shared().showMainWindow();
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
    // Tied to the notices' own lifetime: the window outlives them at exit.
    QObject::connect(&ui, &OmbrixApp::mainWindowClosed, &desktop, [&recordingContinues] { recordingContinues.windowClosed(); });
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
