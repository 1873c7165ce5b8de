#pragma once

#include "Core/Storage/LLMTypes.h"

#include <optional>

class SettingsStore;

// The providers of the application behind the shared language-model service
// (made when the service is first used).
void installProviders();

// The saved routing's primary provider; none when the routing cannot be read.
std::optional<LLMProviderID> savedPrimaryProvider(SettingsStore& settings);
