#include "Core/AI/StandardTimelineProviderFactory.h"

#include "Core/AI/Agents/ClaudeProvider.h"
#include "Core/AI/Agents/CodexProvider.h"
#include "Core/AI/Gemini/GeminiDirectProvider.h"
#include "Core/AI/Local/GemmaBackupProvider.h"
#include "Core/AI/Local/OllamaProvider.h"
#include "Core/AI/Local/OpenAICompatibleProvider.h"
#include "Core/Security/KeychainManager.h"
#include "Core/AI/Hosted/OmbrixBackendConfiguration.h"
#include "Core/AI/Hosted/OmbrixBackendProvider.h"
#include "Platform/SettingsStore.h"

StandardTimelineProviderFactory::StandardTimelineProviderFactory(SettingsStore* settings, KeychainManager* keychain)
    : m_settings(settings ? settings : &SettingsStore::standard()),
      m_keychain(keychain ? keychain : &KeychainManager::shared())
{
}

LocalProviderEnvironment StandardTimelineProviderFactory::localEnvironment() const
{
    LocalProviderEnvironment environment = LocalProviderEnvironment::standard(m_cancellation);
    environment.settings = m_settings;
    environment.localAPIKey = [keychain = m_keychain] { return keychain->retrieve(LocalAPIKeyStorage::keychainName()); };
    if (m_localHook)
        m_localHook(environment);
    return environment;
}

std::shared_ptr<TimelineProvider> StandardTimelineProviderFactory::makeGemmaBackup(const QString& apiKey,
                                                                                   const QString& model)
{
    return std::make_shared<GemmaBackupProvider>(apiKey, model, localEnvironment());
}

bool StandardTimelineProviderFactory::hasCompleteOpenAICompatibleConfiguration()
{
    const std::optional<OpenAICompatibleConfiguration> configuration = OpenAICompatiblePreferences::load(*m_settings);
    return configuration && configuration->isComplete();
}

std::shared_ptr<TimelineProvider> StandardTimelineProviderFactory::makeOpenAICompatible(
    const std::optional<QString>& bearerToken)
{
    const std::optional<OpenAICompatibleConfiguration> configuration = OpenAICompatiblePreferences::load(*m_settings);
    if (!configuration || !configuration->isComplete())
        return nullptr;
    return std::make_shared<OpenAICompatibleProvider>(OpenAICompatibleRuntimeConfiguration(*configuration, bearerToken),
                                                      localEnvironment());
}

std::shared_ptr<TimelineProvider> StandardTimelineProviderFactory::makeOllama(const QString& endpoint)
{
    LocalAPIKeyStorage::moveIntoSecretStore(*m_settings, *m_keychain);
    return std::make_shared<OllamaProvider>(endpoint, localEnvironment());
}

std::shared_ptr<TimelineProvider> StandardTimelineProviderFactory::makeGemini(const QString& apiKey)
{
    GeminiEnvironment environment = GeminiEnvironment::standard(m_cancellation);
    environment.settings = m_settings;
    return std::make_shared<GeminiDirectProvider>(apiKey, GeminiModelPreference::load(*m_settings), environment);
}

static AgentCLIEnvironment agentEnvironment(SettingsStore* settings, std::shared_ptr<CancellationToken> cancellation)
{
    AgentCommandLine::ensureWorkingDirectory();
    AgentCLIEnvironment environment = AgentCLIEnvironment::standard(std::move(cancellation));
    environment.settings = settings;
    return environment;
}

std::shared_ptr<TimelineProvider> StandardTimelineProviderFactory::makeCodex()
{
    return std::make_shared<CodexProvider>(agentEnvironment(m_settings, m_cancellation));
}

std::shared_ptr<TimelineProvider> StandardTimelineProviderFactory::makeClaude()
{
    return std::make_shared<ClaudeProvider>(agentEnvironment(m_settings, m_cancellation));
}

// A chat's run is ended by its own stream.
std::shared_ptr<CommandLineChatProvider> StandardTimelineProviderFactory::makeCodexChat()
{
    return std::make_shared<CodexProvider>(agentEnvironment(m_settings, nullptr));
}

std::shared_ptr<CommandLineChatProvider> StandardTimelineProviderFactory::makeClaudeChat()
{
    return std::make_shared<ClaudeProvider>(agentEnvironment(m_settings, nullptr));
}

std::optional<QString> StandardTimelineProviderFactory::resolveOmbrixEndpoint(const std::optional<QString>& savedEndpoint)
{
    return OmbrixBackendConfiguration::endpoint(savedEndpoint);
}

std::shared_ptr<TimelineProvider> StandardTimelineProviderFactory::makeOmbrix(const QString& token, const QString& endpoint)
{
    return std::make_shared<OmbrixBackendProvider>(token, endpoint);
}
