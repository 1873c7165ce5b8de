#pragma once

#include "Core/Notifications/NotificationService.h"
#include "Core/Notifications/RecordingContinuesNotice.h"
#include "Platform/DesktopNotifications.h"

#include <memory>

class AnalyticsService;
class AppShellServices;
class AppState;
class NotificationBadgeManager;
class OmbrixApp;

// What the local notifications are made with.
struct NotificationsInstallServices {
    AppState& appState;
    AnalyticsService& analytics;
    AppShellServices& services;
    NotificationBadgeManager& badges;
    OmbrixApp& ui;
};

// The desktop's notifications; without a tray, closing the window while
// recording says that recording goes on. The local notifications are the
// process's shared service: a click on the daily recap's opens Daily on its
// day, on the weekly unlock's or a support reply's the window on that tab.
struct NotificationServices {
    std::unique_ptr<DesktopNotifications> desktop;
    std::unique_ptr<RecordingContinuesNotice> recordingContinues;
    std::unique_ptr<NotificationService> service;
};
NotificationServices installNotifications(const NotificationsInstallServices& services);
