#include "Core/AI/ProvidersInstall.h"

#include "Core/AI/LLMProviderRouting.h"
#include "Core/AI/LLMService.h"
#include "Core/AI/StandardTimelineProviderFactory.h"

void installProviders()
{
    LLMService::installSharedProviderFactory(std::make_shared<StandardTimelineProviderFactory>());
}

std::optional<LLMProviderID> savedPrimaryProvider(SettingsStore& settings)
{
    try {
        return LLMProviderRoutingStore::load(settings).primary;
    } catch (...) {
        return std::nullopt; // a routing that cannot be read names no provider
    }
}
