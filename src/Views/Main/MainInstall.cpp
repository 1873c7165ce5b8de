#include "Views/Main/MainInstall.h"

#include "Core/Notifications/NotificationBadgeManager.h"
#include "Platform/Clock.h"
#include "Platform/ScreenCaptureAccess.h"
#include "System/InactivityMonitor.h"
#include "System/PauseManager.h"
#include "System/RecordingControl.h"
#include "Views/Components/ViewContext.h"

std::unique_ptr<MainView> installMainView(const MainViewInstallServices& services, ViewContext& qml)
{
    NotificationBadgeManager& badges = services.badges;
    MainView::Dependencies deps = MainView::Dependencies::standard(services.clock);
    deps.screenCaptureGranted = services.screenCaptureGranted;
    deps.isGoalFlowPresented = services.isGoalFlowPresented;
    deps.markInactivityHandled = [] { InactivityMonitor::shared().markHandledIfPending(); };
    deps.consumePendingDailyRecap = [&badges]() -> std::optional<std::optional<QString>> {
        if (const auto context = badges.consumePendingDailyRecapContext())
            return context->targetDay;
        return std::nullopt;
    };
    deps.clearDailyBadge = [&badges] { badges.clearDailyBadge(); };
    auto mainView = std::make_unique<MainView>(deps);
    MainView& view = *mainView;
    view.setBadgeState(badges.hasPendingDailyRecap(), badges.supportUnreadCount());
    QObject::connect(&badges, &NotificationBadgeManager::changed, &view,
                     [&view, &badges] { view.setBadgeState(badges.hasPendingDailyRecap(), badges.supportUnreadCount()); });
    // The desktop may grant capture long after the window showed (its dialog
    // on Wayland), or end it: the access notice is decided again.
    QObject::connect(&ScreenCaptureAccessChanges::shared(), &ScreenCaptureAccessChanges::changed, &view,
                     [&view] { view.handleScreenCaptureAccessChanged(); }, Qt::QueuedConnection);
    // After a long absence the window returns to the present (not while Settings is shown).
    QObject::connect(&InactivityMonitor::shared(), &InactivityMonitor::pendingResetChanged, &view,
                     [&view] { view.setInactivityPendingReset(InactivityMonitor::shared().pendingReset()); });
    qml.setContextObject(QStringLiteral("mainView"), &view);
    return mainView;
}

std::unique_ptr<PausePill> installPausePill(AppState& appState, ViewContext& qml)
{
    auto pausePill = std::make_unique<PausePill>(PausePill::Dependencies{
        &appState, &PauseManager::shared(), [](const QString& reason) { RecordingControl::shared().start(reason); }});
    qml.setContextObject(QStringLiteral("pausePill"), pausePill.get());
    return pausePill;
}
