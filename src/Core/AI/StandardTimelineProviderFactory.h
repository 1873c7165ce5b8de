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

private:
    SettingsStore* m_settings;
};
