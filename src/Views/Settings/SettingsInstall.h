#pragma once

#include "Views/Settings/SettingsPanelModel.h"

#include <QString>

#include <functional>
#include <memory>

class AnalyticsService;
class AppState;
class Clock;
class SettingsStore;
class StorageManager;
class ViewContext;

// What the Settings panels are made with.
struct SettingsInstallServices {
    SettingsStore& settings;
    StorageManager& storage;
    AppState& appState;
    AnalyticsService& analytics;
    // The window's clock: "today" of the export's default days.
    const Clock& clock;
    // Whether recording can start (capture permitted or to be asked, and readable).
    std::function<bool()> screenCaptureGranted;
    // The application's short version.
    QString version;
    // The desktop's save dialog (title, proposed path, filter): the path
    // chosen, empty when cancelled.
    std::function<QString(const QString& title, const QString& proposedPath, const QString& filter)> saveFileDialog;
    // Whether the build names a crash-report endpoint or a usage-data project.
    bool sendsTelemetry = false;
};

// The Settings item's panels ("settingsPanels"): each visit makes a new panel
// with its own tab models.
std::unique_ptr<SettingsPanelFactory> installSettings(const SettingsInstallServices& services, ViewContext& qml);
