#pragma once

#include "Core/Support/SupportChatSession.h"
#include "Views/Support/FeedbackPageModel.h"
#include "Views/Support/SupportChatConnection.h"

#include <memory>

class AnalyticsService;
class NotificationBadgeManager;
class NotificationService;
class SettingsStore;
class ViewContext;
struct AppBuild;

// What the Support tab is made with.
struct SupportInstallServices {
    SettingsStore& settings;
    NotificationBadgeManager& badges;
    NotificationService& notifications;
    AnalyticsService& analytics;
    // The build's version, support chat page and contacts.
    const AppBuild& build;
};

// The support chat (a page whose address the build gives; "supportChat") and
// the Support tab ("supportPage"). The chat starts when the shell asks for it.
struct SupportTab {
    std::unique_ptr<SupportChatSession> chat;
    std::unique_ptr<SupportChatConnection> connection;
    std::unique_ptr<FeedbackPageFactory> page;
};
SupportTab installSupport(const SupportInstallServices& services, ViewContext& qml);
