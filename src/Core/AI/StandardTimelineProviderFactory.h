#pragma once

#include "Core/AI/TimelineProvider.h"
#include "Core/AI/Local/LocalProviderEnvironment.h"

#include <functional>

class KeychainManager;
class SettingsStore;

// The providers of the application. Providers that can't be built give null,
// which the model service reports as "no provider".
class StandardTimelineProviderFactory : public TimelineProviderFactory {
public:
    // Preferences are read from `settings` and keys from `keychain` (the
    // standard ones when null).
    explicit StandardTimelineProviderFactory(SettingsStore* settings = nullptr, KeychainManager* keychain = nullptr);

    // Adjusts the environment the local, compatible and backup providers are
    // built with (tests hand in their logger and capture loader).
    void setLocalEnvironmentHook(std::function<void(LocalProviderEnvironment&)> hook) { m_localHook = std::move(hook); }
    void setCancellation(std::shared_ptr<CancellationToken> cancellation) override
    {
        m_cancellation = std::move(cancellation);
    }

    std::shared_ptr<TimelineProvider> makeGemini(const QString& apiKey) override;
    // The command-line agents; each creation makes sure the agents' working
    // folder exists.
    std::shared_ptr<TimelineProvider> makeCodex() override;
    std::shared_ptr<TimelineProvider> makeClaude() override;
    std::shared_ptr<TimelineProvider> makeGemmaBackup(const QString& apiKey, const QString& model) override;
    bool hasCompleteOpenAICompatibleConfiguration() override;
    std::shared_ptr<TimelineProvider> makeOpenAICompatible(const std::optional<QString>& bearerToken) override;
    // The local server's key moves out of the settings file first.
    std::shared_ptr<TimelineProvider> makeOllama(const QString& endpoint) override;
    std::shared_ptr<CommandLineChatProvider> makeCodexChat() override;
    std::shared_ptr<CommandLineChatProvider> makeClaudeChat() override;
    // The hosted service: the build's base URL, else the saved override.
    std::optional<QString> resolveOmbrixEndpoint(const std::optional<QString>& savedEndpoint) override;
    std::shared_ptr<TimelineProvider> makeOmbrix(const QString& token, const QString& endpoint) override;

private:
    SettingsStore* m_settings;
    KeychainManager* m_keychain;
    std::function<void(LocalProviderEnvironment&)> m_localHook;
    std::shared_ptr<CancellationToken> m_cancellation;

    LocalProviderEnvironment localEnvironment() const;
};
