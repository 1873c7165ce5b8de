#pragma once

#include "Views/DaySummary/DaySummaryPanels.h"

#include <functional>
#include <memory>

class AnalyticsService;
class CategoryStore;
class Clock;
class SettingsStore;
class StorageManager;
class ViewContext;
struct DayGoalFlowPresentation;

// What the day panel is made with.
struct DaySummaryInstallServices {
    StorageManager& storage;
    SettingsStore& settings;
    AnalyticsService& analytics;
    const Clock& clock;
    CategoryStore& categoryStore;
    // Shows the day-goal flow over the window.
    std::function<void(const DayGoalFlowPresentation&)> showGoalFlow;
};

// The day panel beside the timeline ("daySummaryPanels").
std::unique_ptr<DaySummaryPanels> installDaySummary(const DaySummaryInstallServices& services, ViewContext& qml);
