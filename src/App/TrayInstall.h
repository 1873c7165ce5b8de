#pragma once

#include "Core/Notifications/NotificationBadgeManager.h"
#include "Platform/LauncherBadge.h"

#include <memory>

class AppDelegate;
class AppShellServices;
class AppState;
class SettingsStore;
class StorageManager;
class UpdaterManager;

// What the tray and the badges are made with.
struct TrayInstallServices {
    SettingsStore& settings;
    AppState& appState;
    StorageManager& storage;
    UpdaterManager& updater;
    AppDelegate& delegate;
    AppShellServices& services;
};

// The badges (a ready daily recap and unread support replies) on the
// sidebar, the tray icon and the launcher, and what the tray menu acts on;
// the delegate creates the tray icon when launching.
struct TrayBadges {
    std::unique_ptr<NotificationBadgeManager> badges;
    std::unique_ptr<LauncherBadge> launcherBadge;
};
TrayBadges installTray(const TrayInstallServices& services);
