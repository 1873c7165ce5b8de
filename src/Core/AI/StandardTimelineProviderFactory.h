#pragma once

#include "Core/AI/LLMService.h"

class SettingsStore;

// The providers of the application. Providers that are not built yet give
// null, which the model service reports as "no provider".
class StandardTimelineProviderFactory : public TimelineProviderFactory {
public:
    // Preferences are read from `settings` (the standard store when null).
    explicit StandardTimelineProviderFactory(SettingsStore* settings = nullptr);

    std::shared_ptr<TimelineProvider> makeGemini(const QString& apiKey) override;
    // The command-line agents; each creation makes sure the agents' working
    // folder exists.
    std::shared_ptr<TimelineProvider> makeCodex() override;
    std::shared_ptr<TimelineProvider> makeClaude() override;
    std::shared_ptr<CommandLineChatProvider> makeCodexChat() override;
    std::shared_ptr<CommandLineChatProvider> makeClaudeChat() override;
    // The hosted service: the build's base URL, else the saved override.
    std::optional<QString> resolveOmbrixEndpoint(const std::optional<QString>& savedEndpoint) override;
    std::shared_ptr<TimelineProvider> makeOmbrix(const QString& token, const QString& endpoint) override;

private:
    SettingsStore* m_settings;
};
