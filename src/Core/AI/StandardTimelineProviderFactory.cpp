#include "Core/AI/StandardTimelineProviderFactory.h"

#include "Core/AI/GeminiDirectProvider.h"
#include "Platform/SettingsStore.h"

StandardTimelineProviderFactory::StandardTimelineProviderFactory(SettingsStore* settings)
    : m_settings(settings ? settings : &SettingsStore::standard())
{
}

std::shared_ptr<TimelineProvider> StandardTimelineProviderFactory::makeGemini(const QString& apiKey)
{
    GeminiEnvironment environment = GeminiEnvironment::standard();
    environment.settings = m_settings;
    return std::make_shared<GeminiDirectProvider>(apiKey, GeminiModelPreference::load(*m_settings), environment);
}
