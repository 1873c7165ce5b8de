#pragma once

#include "Views/Inspector/ActivityCardModel.h"
#include "Views/Inspector/RetryCoordinator.h"

#include <memory>

class AnalyticsService;
class AppState;
class CategoryStore;
class MainView;
class SettingsStore;
class ViewContext;

// What the card inspector is made with.
struct InspectorInstallServices {
    MainView& mainView;
    SettingsStore& settings;
    AppState& appState;
    CategoryStore& categoryStore;
    AnalyticsService& analytics;
};

// The card inspector beside the timeline ("cardInspector") and the retry of
// failed batches ("retryCoordinator") that it, the day canvas and the week
// grid share; when a run ends the day canvas and the week grid reload, so
// that their cards show the final status lines.
struct InspectorModels {
    std::unique_ptr<RetryCoordinator> retryCoordinator;
    std::unique_ptr<ActivityCardModel> cardInspector;
};
InspectorModels installInspector(const InspectorInstallServices& services, ViewContext& qml);
