#include "Core/AI/StandardTimelineProviderFactory.h"

#include "Core/AI/ClaudeProvider.h"
#include "Core/AI/CodexProvider.h"
#include "Core/AI/GeminiDirectProvider.h"
#include "Core/AI/OmbrixBackendConfiguration.h"
#include "Core/AI/OmbrixBackendProvider.h"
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

static AgentCLIEnvironment agentEnvironment(SettingsStore* settings)
{
    AgentCommandLine::ensureWorkingDirectory();
    AgentCLIEnvironment environment = AgentCLIEnvironment::standard();
    environment.settings = settings;
    return environment;
}

std::shared_ptr<TimelineProvider> StandardTimelineProviderFactory::makeCodex()
{
    return std::make_shared<CodexProvider>(agentEnvironment(m_settings));
}

std::shared_ptr<TimelineProvider> StandardTimelineProviderFactory::makeClaude()
{
    return std::make_shared<ClaudeProvider>(agentEnvironment(m_settings));
}

std::shared_ptr<CommandLineChatProvider> StandardTimelineProviderFactory::makeCodexChat()
{
    return std::make_shared<CodexProvider>(agentEnvironment(m_settings));
}

std::shared_ptr<CommandLineChatProvider> StandardTimelineProviderFactory::makeClaudeChat()
{
    return std::make_shared<ClaudeProvider>(agentEnvironment(m_settings));
}

std::optional<QString> StandardTimelineProviderFactory::resolveOmbrixEndpoint(const std::optional<QString>& savedEndpoint)
{
    return OmbrixBackendConfiguration::endpoint(savedEndpoint);
}

std::shared_ptr<TimelineProvider> StandardTimelineProviderFactory::makeOmbrix(const QString& token, const QString& endpoint)
{
    return std::make_shared<OmbrixBackendProvider>(token, endpoint);
}
