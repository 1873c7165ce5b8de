#include "App/FocusModeInstall.h"

#include "App/AppShellServices.h"
#include "App/OmbrixApp.h"
#include "Platform/Clock.h"
#include "System/AppNotifications.h"

std::unique_ptr<FocusMode> installFocusMode(SettingsStore& settings, OmbrixApp& ui, AppShellServices& services)
{
    auto focus = std::make_unique<FocusMode>(settings, Clock::system(), [&ui] {
        ui.showMainWindow();
        AppNotifications::shared().post(AppNotifications::navigateToFlowName());
    });
    services.setFlowOverlay([&focus = *focus] { focus.start(); });
    return focus;
}
