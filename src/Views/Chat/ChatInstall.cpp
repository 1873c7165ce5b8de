#include "Views/Chat/ChatInstall.h"

#include "Core/AI/Agents/LoginShellRunner.h"
#include "Core/AI/LLMService.h"
#include "Core/Security/KeychainManager.h"
#include "Core/Storage/ProviderKeyNames.h"
#include "Models/FeatureAccessRequirements.h"
#include "System/AnalyticsService.h"
#include "Views/Components/ViewContext.h"

#include <QClipboard>
#include <QGuiApplication>

ChatTab installChat(StorageManager& storage, SettingsStore& settings, AnalyticsService& analytics, ViewContext& qml)
{
    ChatTab chat;
    chat.service = std::make_unique<ChatService>(
        ChatServiceEnvironment{&LLMService::shared(), &storage, &settings, &analytics, {}});
    ChatViewEnvironment environment;
    environment.chat = chat.service.get();
    environment.settings = &settings;
    environment.capture = [&analytics](const QString& event, const QVariantMap& properties) {
        analytics.capture(event, properties);
    };
    environment.countCompletedBatches = [] { return FeatureAccessRequirements::completedBatchCount(); };
    environment.detectRuntimes = [] {
        ChatRuntimeAvailability found;
        found.codex = LoginShellRunner::isInstalled(QStringLiteral("codex"));
        found.claude = LoginShellRunner::isInstalled(QStringLiteral("claude"));
        const std::optional<QString> key = KeychainManager::shared().retrieve(ProviderKeyNames::geminiSecret());
        found.gemini = key && !key->trimmed().isEmpty();
        return found;
    };
    environment.copyText = [](const QString& text) {
        if (QClipboard* clipboard = QGuiApplication::clipboard())
            clipboard->setText(text);
    };
    chat.view = std::make_unique<ChatViewModel>(environment);
    qml.setContextObject(QStringLiteral("chatView"), chat.view.get());
    return chat;
}
