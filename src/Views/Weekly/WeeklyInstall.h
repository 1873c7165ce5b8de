#pragma once

#include "Core/Notifications/WeeklyUnlockNotice.h"
#include "Core/Weekly/WeeklyDashboardLoader.h"
#include "Views/Weekly/WeeklyGraphicExporter.h"
#include "Views/Weekly/WeeklyPageModel.h"
#include "Views/Weekly/WeeklySankeyViewModel.h"
#include "Views/Weekly/WeeklySectionsViewModel.h"

#include <functional>
#include <memory>

class CategoryStore;
class Clock;
class NotificationService;
class SettingsStore;
class StorageManager;
class ViewContext;

// What the Weekly tab's dashboard is made with.
struct WeeklyModelsInstallServices {
    StorageManager& storage;
    CategoryStore& categoryStore;
    const Clock& clock;
    // The desktop's save dialog (title, proposed path, filter): the path
    // chosen, empty when cancelled.
    std::function<QString(const QString& title, const QString& proposedPath, const QString& filter)> saveFileDialog;
    std::function<void()> beep;
};

// The Weekly tab's dashboard, read and built off the GUI thread: the week's
// Sankey and sections ("weeklySankey", "weeklySections"), the lock screen's
// sample week ("weeklyPreviewSankey", "weeklyPreviewSections") and the
// graphic's download ("weeklyExporter").
struct WeeklyModels {
    std::unique_ptr<WeeklyDashboardLoader> loader;
    std::unique_ptr<WeeklySankeyViewModel> sankey;
    std::unique_ptr<WeeklySectionsViewModel> sections;
    std::unique_ptr<WeeklySankeyViewModel> previewSankey;
    std::unique_ptr<WeeklySectionsViewModel> previewSections;
    std::unique_ptr<WeeklyGraphicExporter> exporter;
};
WeeklyModels installWeeklyModels(const WeeklyModelsInstallServices& services, ViewContext& qml);

// What the Weekly page is made with.
struct WeeklyPageInstallServices {
    StorageManager& storage;
    SettingsStore& settings;
    CategoryStore& categoryStore;
    const Clock& clock;
    NotificationService& notifications;
    WeeklyDashboardLoader& loader;
};

// The Weekly page ("weeklyPageModel") and its "Weekly view is ready" notice
// at the time the lock screen asks for, kept across restarts.
struct WeeklyPage {
    std::unique_ptr<WeeklyUnlockNotice> unlockNotice;
    std::unique_ptr<WeeklyPageModel> pageModel;
};
WeeklyPage installWeeklyPage(const WeeklyPageInstallServices& services, ViewContext& qml);
