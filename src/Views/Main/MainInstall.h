#pragma once

#include "Views/Main/MainView.h"
#include "Views/Main/PausePill.h"

#include <functional>
#include <memory>

class AppState;
class Clock;
class NotificationBadgeManager;
class ViewContext;

// What the main window's state is made with.
struct MainViewInstallServices {
    const Clock& clock;
    // Whether capture is granted (the notice that recording stopped shows
    // until it is).
    std::function<bool()> screenCaptureGranted;
    // Whether the day-goal flow is shown over the window.
    std::function<bool()> isGoalFlowPresented;
    NotificationBadgeManager& badges;
};

// The main window's state ("mainView") over the process's services and the
// window's clock: it shows the badges, and after a long absence returns to
// the present.
std::unique_ptr<MainView> installMainView(const MainViewInstallServices& services, ViewContext& qml);

// The pause pill ("pausePill") over the shared pause manager and recording control.
std::unique_ptr<PausePill> installPausePill(AppState& appState, ViewContext& qml);
