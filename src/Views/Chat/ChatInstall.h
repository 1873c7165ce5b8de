#pragma once

#include "Core/Chat/ChatService.h"
#include "Views/Chat/ChatViewModel.h"

#include <memory>

class AnalyticsService;
class SettingsStore;
class StorageManager;
class ViewContext;

// The dashboard chat and its tab ("chatView"); the batch count, the login
// shell's checks and the keychain are read off the GUI thread.
struct ChatTab {
    std::unique_ptr<ChatService> service;
    std::unique_ptr<ChatViewModel> view;
};
ChatTab installChat(StorageManager& storage, SettingsStore& settings, AnalyticsService& analytics, ViewContext& qml);
