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
    std::shared_ptr<TimelineProvider> makeGemmaBackup(const QString&, const QString&) override { return nullptr; }
    std::optional<QString> resolveOmbrixEndpoint(const std::optional<QString>&) override { return std::nullopt; }
    std::shared_ptr<TimelineProvider> makeOmbrix(const QString&, const QString&) override { return nullptr; }
    std::shared_ptr<TimelineProvider> makeCodex() override { return nullptr; }
    std::shared_ptr<TimelineProvider> makeClaude() override { return nullptr; }
    bool hasCompleteOpenAICompatibleConfiguration() override { return false; }
    std::shared_ptr<TimelineProvider> makeOpenAICompatible(const std::optional<QString>&) override { return nullptr; }
    std::shared_ptr<TimelineProvider> makeOllama(const QString&) override { return nullptr; }

private:
    SettingsStore* m_settings;
};
