#include "Views/Settings/ProvidersSettingsViewModel.h"

#include "Core/AI/Agents/LoginShellRunner.h"
#include "Core/AI/Hosted/OmbrixBackendConfiguration.h"
#include "Core/AI/LLMServiceTypes.h"
#include "Core/AI/Local/LocalModelPreset.h"
#include "Core/AI/Local/LocalProviderEnvironment.h"
#include "Core/Account/OmbrixAuthManager.h"
#include "Core/Security/KeychainManager.h"
#include "Core/Security/KeychainQueue.h"
#include "Core/Storage/ProviderKeyNames.h"
#include "Platform/Logging.h"
#include "Platform/SettingsStore.h"
#include "System/AnalyticsService.h"
#include "System/AppNotifications.h"

#include <QCoreApplication>
#include <QPointer>
#include <QTimer>

namespace {

bool isAgent(LLMProviderID id)
{
    return id == LLMProviderID::chatGPT || id == LLMProviderID::claude;
}

// Whether the provider's readiness depends on a key in the secret store.
bool needsStoredKey(LLMProviderID id)
{
    return id == LLMProviderID::gemini || id == LLMProviderID::openAICompatible;
}

bool nonBlank(const std::optional<QString>& text)
{
    return text && !text->trimmed().isEmpty();
}

// What one read of the secret store found.
struct StoredKeys {
    bool gemini = false;
    QString compatible;
    std::optional<QString> local; // none: the store could not say
};

// The stored key, empty when there is none; none when the store could not
// say (locked, not answering), which leaves what was known of it.
std::optional<QString> storedOrEmpty(const SecretStore::Lookup& lookup)
{
    if (lookup.status == SecretStore::Status::found)
        return lookup.secret.value_or(QString());
    if (lookup.status == SecretStore::Status::itemNotFound)
        return QString();
    return std::nullopt;
}

QString idText(LLMProviderID id)
{
    return llmProviderIDText(id);
}

} // namespace

QString CompactProviderInfo::providerTableName() const
{
    return ProvidersSettingsViewModel::providerDisplayName(id);
}

ProvidersSettingsEnvironment ProvidersSettingsEnvironment::standard()
{
    ProvidersSettingsEnvironment environment;
    environment.settings = &SettingsStore::standard();
    environment.keychain = &KeychainManager::shared();
    environment.analytics = &AnalyticsService::shared();
    environment.auth = &OmbrixAuthManager::shared();
    environment.isToolInstalled = [](const QString& tool) { return LoginShellRunner::isInstalled(tool); };
    environment.postNotification = [](const QString& name) { AppNotifications::shared().post(name); };
    environment.hostedServiceAvailable = [] {
        return OmbrixBackendConfiguration::endpoint(SettingsStore::standard()).has_value();
    };
    return environment;
}

ProvidersSettingsViewModel::ProvidersSettingsViewModel(ProvidersSettingsEnvironment environment, QObject* parent)
    : QObject(parent), m_env(std::move(environment))
{
    m_selectedGeminiModel = GeminiModelPreference::load(*m_env.settings).primary;
    m_savedGeminiModel = m_selectedGeminiModel;
    readLocalSettingsAtStart();
    // The compatible endpoint's fields are a read-back of what is stored.
    const std::optional<OpenAICompatibleConfiguration> stored = OpenAICompatiblePreferences::load(*m_env.settings);
    const OpenAICompatibleConfiguration configuration = stored.value_or(OpenAICompatibleConfiguration::openRouter(QString()));
    m_openAICompatiblePreset = configuration.preset;
    m_openAICompatibleBaseURL = configuration.baseURL;
    m_openAICompatibleModelID = configuration.modelID;
    for (int i = 0; i < 3; ++i) {
        m_gemini.text[i] = defaultBlock(PromptFamily::gemini, i);
        m_agent.text[i] = defaultBlock(PromptFamily::agent, i);
    }
    m_ollama.blocks = 2;
    for (int i = 0; i < 2; ++i)
        m_ollama.text[i] = defaultBlock(PromptFamily::ollama, i);
    if (m_env.auth)
        connect(m_env.auth, &OmbrixAuthManager::changed, this, &ProvidersSettingsViewModel::changed);
    reloadStoredKeys();
}

ProvidersSettingsViewModel::~ProvidersSettingsViewModel() = default;

QString ProvidersSettingsViewModel::routingLoadErrorText()
{
    return tr("Ombrix couldn't load your provider routing. Your saved providers were left unchanged.");
}

QString ProvidersSettingsViewModel::routingSaveErrorText()
{
    return tr("Ombrix couldn't save your provider routing. Your previous selection is still active.");
}

// MARK: Catalogue and names

const QList<CompactProviderInfo>& ProvidersSettingsViewModel::routingProviders() const
{
    static const QList<CompactProviderInfo> catalog{
        {LLMProviderID::ombrix, tr("Hosted cards & transcription • no API keys")},
        {LLMProviderID::claude, tr("Uses Claude Code through your existing Claude plan")},
        {LLMProviderID::chatGPT, tr("Uses Codex CLI through your existing ChatGPT plan")},
        {LLMProviderID::gemini, tr("Gemini free tier • fast & accurate")},
        {LLMProviderID::openAICompatible, tr("OpenRouter or another OpenAI Chat Completions endpoint")},
        {LLMProviderID::local, tr("Private & offline • 16GB+ RAM • less intelligent")},
    };
    return catalog;
}

QString ProvidersSettingsViewModel::providerDisplayName(LLMProviderID provider)
{
    switch (provider) {
    case LLMProviderID::ombrix: return QStringLiteral("Ombrix");
    case LLMProviderID::gemini: return QStringLiteral("Gemini");
    case LLMProviderID::chatGPT: return QStringLiteral("ChatGPT");
    case LLMProviderID::claude: return QStringLiteral("Claude");
    case LLMProviderID::openAICompatible: return QStringLiteral("OpenAI-compatible");
    case LLMProviderID::local: return tr("Local");
    }
    return QString();
}

QString ProvidersSettingsViewModel::providerDisplayName(const QString& provider) const
{
    const std::optional<LLMProviderID> id = llmProviderIDFromText(provider);
    return id ? providerDisplayName(*id) : QString();
}

// MARK: Appearing and loading

void ProvidersSettingsViewModel::handleOnAppear()
{
    if (m_env.auth)
        m_env.auth->loadStoredSessionIfNeeded();
    loadRouting();
    reloadLocalProviderSettings();
    reloadOpenAICompatibleSettings();
    refreshCLIReadiness();
    syncPreset();
    refreshUpgradeBannerState();
    loadGeminiPromptOverridesIfNeeded(false);
    loadOllamaPromptOverridesIfNeeded(false);
    if (isAgent(m_routing.primary))
        setSelectedAgentPromptProvider(m_routing.primary);
    else
        loadAgentPromptOverridesIfNeeded(false);
}

void ProvidersSettingsViewModel::loadRouting()
{
    try {
        const LLMProviderRouting loaded = LLMProviderRoutingStore::load(*m_env.settings);
        m_routing = loaded;
        m_hasLoadedRouting = true;
        m_providerRoutingErrorMessage.reset();
        emit changed();
        applyProviderChangeSideEffects(loaded.primary);
    } catch (const std::exception& error) {
        qCWarning(lcSettings) << "[ProvidersSettings] Could not load the provider routing:" << error.what();
        m_hasLoadedRouting = false;
        m_providerRoutingErrorMessage = routingLoadErrorText();
        emit changed();
    }
}

bool ProvidersSettingsViewModel::saveRouting(const LLMProviderRouting& routing)
{
    if (!canModifyRouting())
        return false;
    try {
        LLMProviderRoutingStore::save(routing, *m_env.settings);
    } catch (const std::exception& error) {
        qCWarning(lcSettings) << "[ProvidersSettings] Could not save the provider routing:" << error.what();
        m_providerRoutingErrorMessage = routingSaveErrorText();
        emit changed();
        return false;
    }
    m_routing = routing;
    m_providerRoutingErrorMessage.reset();
    emit changed();
    applyProviderChangeSideEffects(routing.primary);
    return true;
}

void ProvidersSettingsViewModel::applyProviderChangeSideEffects(LLMProviderID provider)
{
    reloadLocalProviderSettings();
    reloadOpenAICompatibleSettings();
    switch (provider) {
    case LLMProviderID::local: loadOllamaPromptOverridesIfNeeded(true); break;
    case LLMProviderID::gemini: loadGeminiPromptOverridesIfNeeded(true); break;
    case LLMProviderID::chatGPT:
    case LLMProviderID::claude:
        setSelectedAgentPromptProvider(provider);
        loadAgentPromptOverridesIfNeeded(true);
        break;
    case LLMProviderID::ombrix:
    case LLMProviderID::openAICompatible: break;
    }
    refreshUpgradeBannerState();
}

// MARK: Routing operations

bool ProvidersSettingsViewModel::isSignedIn() const
{
    return m_env.auth && m_env.auth->isSignedIn();
}

bool ProvidersSettingsViewModel::isHostedServiceAvailable() const
{
    return !m_env.hostedServiceAvailable || m_env.hostedServiceAvailable();
}

bool ProvidersSettingsViewModel::refuseHosted(LLMProviderID provider)
{
    if (provider != LLMProviderID::ombrix)
        return false;
    // Without a hosted service there is nothing to sign in to.
    if (!isHostedServiceAvailable())
        return true;
    if (isSignedIn())
        return false;
    if (m_env.postNotification)
        m_env.postNotification(AppNotifications::openAccountSettingsName());
    return true;
}

void ProvidersSettingsViewModel::setPrimaryOrSetup(LLMProviderID provider)
{
    if (!canModifyRouting() || refuseHosted(provider))
        return;
    if (isProviderConfigured(provider))
        assignPrimaryProvider(provider, true);
    else
        beginProviderSetup(provider, ProviderRoutingRole::primary);
}

void ProvidersSettingsViewModel::setSecondaryOrSetup(LLMProviderID provider)
{
    if (!canModifyRouting() || refuseHosted(provider))
        return;
    if (isProviderConfigured(provider))
        assignSecondaryProvider(provider, true);
    else
        beginProviderSetup(provider, ProviderRoutingRole::secondary);
}

void ProvidersSettingsViewModel::setPersonProperties(LLMProviderID provider)
{
    if (m_env.analytics)
        m_env.analytics->setPersonProperties({{QStringLiteral("current_llm_provider"), llmProviderAnalyticsName(provider)},
                                              {QStringLiteral("current_llm_provider_id"), idText(provider)}});
}

void ProvidersSettingsViewModel::capture(const QString& event, const QVariantMap& properties)
{
    if (m_env.analytics)
        m_env.analytics->capture(event, properties);
}

bool ProvidersSettingsViewModel::assignPrimaryProvider(LLMProviderID provider, bool requiresReadinessCheck)
{
    if (!canModifyRouting() || refuseHosted(provider))
        return false;
    if (m_routing.primary == provider)
        return true;
    if (requiresReadinessCheck && !isProviderConfigured(provider))
        return false;
    const LLMProviderID oldPrimary = m_routing.primary;
    const bool swapped = m_routing.secondary == provider;
    const std::optional<LLMProviderID> secondary = swapped ? std::optional<LLMProviderID>(oldPrimary) : m_routing.secondary;
    if (!saveRouting(LLMProviderRouting(LLMProviderRouting::currentSchemaVersion, provider, secondary)))
        return false;
    if (provider == LLMProviderID::gemini) {
        m_selectedGeminiModel = GeminiModelPreference::load(*m_env.settings).primary;
        m_savedGeminiModel = m_selectedGeminiModel;
        emit changed();
    }
    setPersonProperties(provider);
    if (swapped)
        capture(QStringLiteral("provider_backup_updated"), {{QStringLiteral("backup_provider"), idText(oldPrimary)},
                                                            {QStringLiteral("provider_id"), idText(oldPrimary)},
                                                            {QStringLiteral("primary_provider"), idText(provider)}});
    capture(QStringLiteral("provider_primary_updated"), {{QStringLiteral("from_provider"), idText(oldPrimary)},
                                                         {QStringLiteral("to_provider"), idText(provider)},
                                                         {QStringLiteral("underlying_provider"), idText(provider)},
                                                         {QStringLiteral("provider_id"), idText(provider)},
                                                         {QStringLiteral("swapped_with_secondary"), swapped}});
    return true;
}

bool ProvidersSettingsViewModel::assignSecondaryProvider(LLMProviderID provider, bool requiresReadinessCheck)
{
    if (!canModifyRouting() || refuseHosted(provider))
        return false;
    if (requiresReadinessCheck && !isProviderConfigured(provider))
        return false;
    if (m_routing.secondary == provider)
        return true;
    if (m_routing.primary == provider) {
        if (!m_routing.secondary)
            return false;
        const LLMProviderID newPrimary = *m_routing.secondary;
        if (!saveRouting(LLMProviderRouting(LLMProviderRouting::currentSchemaVersion, newPrimary, provider)))
            return false;
        setPersonProperties(newPrimary);
        capture(QStringLiteral("provider_backup_updated"), {{QStringLiteral("backup_provider"), idText(provider)},
                                                            {QStringLiteral("provider_id"), idText(provider)},
                                                            {QStringLiteral("primary_provider"), idText(newPrimary)}});
        capture(QStringLiteral("provider_secondary_updated"), {{QStringLiteral("secondary_provider"), idText(provider)},
                                                               {QStringLiteral("provider_id"), idText(provider)},
                                                               {QStringLiteral("mode"), QStringLiteral("swap_with_primary")}});
        return true;
    }
    const LLMProviderID primary = m_routing.primary;
    if (!saveRouting(LLMProviderRouting(LLMProviderRouting::currentSchemaVersion, primary, provider)))
        return false;
    capture(QStringLiteral("provider_backup_updated"), {{QStringLiteral("backup_provider"), idText(provider)},
                                                        {QStringLiteral("underlying_provider"), idText(provider)},
                                                        {QStringLiteral("provider_id"), idText(provider)},
                                                        {QStringLiteral("primary_provider"), idText(primary)}});
    capture(QStringLiteral("provider_secondary_updated"), {{QStringLiteral("secondary_provider"), idText(provider)},
                                                           {QStringLiteral("underlying_provider"), idText(provider)},
                                                           {QStringLiteral("provider_id"), idText(provider)},
                                                           {QStringLiteral("mode"), QStringLiteral("set")}});
    return true;
}

bool ProvidersSettingsViewModel::canAssignSecondary(LLMProviderID provider) const
{
    if (!canModifyRouting() || !isProviderConfigured(provider))
        return false;
    if (provider != m_routing.primary)
        return true;
    return m_routing.secondary.has_value();
}

bool ProvidersSettingsViewModel::isBackupProvider(LLMProviderID provider) const
{
    return m_routing.secondary == provider;
}

void ProvidersSettingsViewModel::clearBackupProvider()
{
    if (!canModifyRouting() || !m_routing.secondary)
        return;
    const LLMProviderID primary = m_routing.primary;
    if (!saveRouting(LLMProviderRouting(LLMProviderRouting::currentSchemaVersion, primary)))
        return;
    capture(QStringLiteral("provider_backup_updated"), {{QStringLiteral("backup_provider"), QStringLiteral("none")},
                                                        {QStringLiteral("provider_id"), QStringLiteral("none")},
                                                        {QStringLiteral("primary_provider"), idText(primary)},
                                                        {QStringLiteral("primary_provider_id"), idText(primary)}});
}

bool ProvidersSettingsViewModel::hasCodexOrClaudeProviderInRouting() const
{
    return isAgent(m_routing.primary) || (m_routing.secondary && isAgent(*m_routing.secondary));
}

std::optional<QString> ProvidersSettingsViewModel::storedString(const QString& key) const
{
    return m_env.settings->stringValue(key);
}

bool ProvidersSettingsViewModel::hasStoredCompatibleKey() const
{
    return !m_openAICompatibleAPIKey.trimmed().isEmpty();
}

bool ProvidersSettingsViewModel::isProviderConfigured(LLMProviderID provider) const
{
    switch (provider) {
    case LLMProviderID::ombrix: return isHostedServiceAvailable() && isSignedIn();
    case LLMProviderID::gemini: return m_hasGeminiKey;
    case LLMProviderID::chatGPT:
        return m_codexCLIInstalled && LLMProviderSetupPreferences::isComplete(LLMProviderID::chatGPT, *m_env.settings);
    case LLMProviderID::claude:
        return m_claudeCLIInstalled && LLMProviderSetupPreferences::isComplete(LLMProviderID::claude, *m_env.settings);
    case LLMProviderID::openAICompatible: {
        const std::optional<OpenAICompatibleConfiguration> configuration = OpenAICompatiblePreferences::load(*m_env.settings);
        if (!configuration || !configuration->isComplete())
            return false;
        return configuration->preset == OpenAICompatiblePreset::custom || hasStoredCompatibleKey();
    }
    case LLMProviderID::local: return nonBlank(storedString(ProviderKeyNames::localBaseURL())) && nonBlank(storedString(ProviderKeyNames::localModelId()));
    }
    return false;
}

// MARK: Set-up

void ProvidersSettingsViewModel::beginProviderSetup(LLMProviderID provider, ProviderRoutingRole role)
{
    if (refuseHosted(provider))
        return;
    m_pendingSetupRole = role;
    m_setupModalProvider = provider;
    emit changed();
}

void ProvidersSettingsViewModel::editProviderConfiguration(LLMProviderID provider)
{
    if (provider == LLMProviderID::ombrix) {
        // The hosted provider is managed on the Account tab.
        if (m_env.postNotification)
            m_env.postNotification(AppNotifications::openAccountSettingsName());
        return;
    }
    m_pendingSetupRole = ProviderRoutingRole::setupOnly;
    m_setupModalProvider = provider;
    emit changed();
}

void ProvidersSettingsViewModel::cancelProviderSetup()
{
    m_pendingSetupRole.reset();
    if (!m_setupModalProvider)
        return;
    m_setupModalProvider.reset();
    emit changed();
}

bool ProvidersSettingsViewModel::handleProviderSetupCompletion(LLMProviderID provider)
{
    // What the set-up put into the secret store, or took out of it, is read
    // again: the summary and whether the provider counts as set up follow it.
    reloadStoredKeys();
    switch (provider) {
    case LLMProviderID::gemini:
        m_selectedGeminiModel = GeminiModelPreference::load(*m_env.settings).primary;
        m_savedGeminiModel = m_selectedGeminiModel;
        emit changed();
        break;
    case LLMProviderID::chatGPT:
        m_codexCLIInstalled = true;
        emit changed();
        refreshCLIReadiness();
        break;
    case LLMProviderID::claude:
        m_claudeCLIInstalled = true;
        emit changed();
        refreshCLIReadiness();
        break;
    case LLMProviderID::openAICompatible: reloadOpenAICompatibleSettings(); break;
    case LLMProviderID::local: reloadLocalProviderSettings(); break;
    case LLMProviderID::ombrix: break;
    }
    if (m_pendingSetupRole == ProviderRoutingRole::primary) {
        if (!assignPrimaryProvider(provider, false))
            return false;
    } else if (m_pendingSetupRole == ProviderRoutingRole::secondary) {
        if (!assignSecondaryProvider(provider, false))
            return false;
    }
    m_pendingSetupRole.reset();
    // The event tells whether a key was stored: it waits for the keys read
    // again above.
    QPointer<ProvidersSettingsViewModel> self(this);
    whenStoredKeysLoaded([self, provider] {
        if (self)
            self->recordProviderSetupCompleted(provider);
    });
    return true;
}

void ProvidersSettingsViewModel::recordProviderSetupCompleted(LLMProviderID provider)
{
    QVariantMap properties{{QStringLiteral("provider"), llmProviderAnalyticsName(provider)},
                           {QStringLiteral("provider_id"), idText(provider)}};
    switch (provider) {
    case LLMProviderID::chatGPT: properties.insert(QStringLiteral("chat_cli_tool"), QStringLiteral("codex")); break;
    case LLMProviderID::claude: properties.insert(QStringLiteral("chat_cli_tool"), QStringLiteral("claude")); break;
    case LLMProviderID::openAICompatible:
        properties.insert(QStringLiteral("endpoint_kind"), m_openAICompatiblePreset == OpenAICompatiblePreset::custom
                                                               ? QStringLiteral("custom")
                                                               : QStringLiteral("openrouter"));
        properties.insert(QStringLiteral("has_api_key"), !m_openAICompatibleAPIKey.trimmed().isEmpty());
        break;
    case LLMProviderID::local:
        properties.insert(QStringLiteral("local_engine"), storedString(ProviderKeyNames::localEngine()).value_or(QStringLiteral("ollama")));
        properties.insert(QStringLiteral("model_id"), storedString(ProviderKeyNames::localModelId()).value_or(QStringLiteral("unknown")));
        // The local key lives in the secret store, not in the settings file.
        properties.insert(QStringLiteral("has_api_key"), !m_localAPIKey.trimmed().isEmpty());
        break;
    case LLMProviderID::ombrix:
    case LLMProviderID::gemini: break;
    }
    capture(QStringLiteral("provider_setup_completed"), properties);
}

// MARK: Command-line tools

void ProvidersSettingsViewModel::refreshCLIReadiness()
{
    if (m_isCheckingCLIReadiness)
        return;
    m_isCheckingCLIReadiness = true;
    emit changed();
    const auto isInstalled = m_env.isToolInstalled;
    m_cliReadiness.run(
        [isInstalled] {
            const bool codex = isInstalled && isInstalled(QStringLiteral("codex"));
            const bool claude = isInstalled && isInstalled(QStringLiteral("claude"));
            return std::pair{codex, claude};
        },
        [this](std::pair<bool, bool> installed) {
            m_codexCLIInstalled = installed.first;
            m_claudeCLIInstalled = installed.second;
            m_isCheckingCLIReadiness = false;
            emit changed();
        });
}

bool ProvidersSettingsViewModel::isProviderReadinessChecking(LLMProviderID provider) const
{
    return (m_isCheckingCLIReadiness && isAgent(provider)) || (!m_keysKnown && needsStoredKey(provider));
}

// MARK: Stored keys

void ProvidersSettingsViewModel::reloadStoredKeys()
{
    const quint64 request = ++*m_keysRequest;
    if (!m_isReadingKeys) {
        m_isReadingKeys = true;
        emit changed();
    }
    const std::shared_ptr<std::atomic<quint64>> latest = m_keysRequest;
    KeychainManager* keychain = m_env.keychain;
    SettingsStore* settings = m_env.settings;
    KeychainQueue::run<std::optional<StoredKeys>>(
        this,
        [latest, request, keychain, settings]() -> std::optional<StoredKeys> {
            // A later request reads anyway: this one need not wait on the store.
            if (latest->load() != request)
                return std::nullopt;
            // A key an older version left in the settings file moves first.
            LocalAPIKeyStorage::moveIntoSecretStore(*settings, *keychain);
            StoredKeys keys;
            keys.gemini = nonBlank(keychain->retrieve(ProviderKeyNames::geminiSecret()));
            keys.compatible = keychain->retrieve(ProviderKeyNames::compatibleSecret()).value_or(QString());
            keys.local = storedOrEmpty(keychain->read(LocalAPIKeyStorage::keychainName()));
            return keys;
        },
        [this, request](const std::optional<StoredKeys>& keys) {
            if (!keys || request != m_keysRequest->load())
                return; // superseded by a later request
            const QString previousLocalKey = m_localAPIKey;
            m_hasGeminiKey = keys->gemini;
            m_openAICompatibleAPIKey = keys->compatible;
            m_localAPIKey = keys->local.value_or(m_localAPIKey);
            // The test field keeps what was typed into it.
            if (m_localTestAPIKey == previousLocalKey)
                m_localTestAPIKey = m_localAPIKey;
            m_keysKnown = true;
            m_isReadingKeys = false;
            emit changed();
            const QList<std::function<void()>> waiting = std::exchange(m_afterKeysLoaded, {});
            for (const std::function<void()>& run : waiting)
                run();
        });
}

void ProvidersSettingsViewModel::whenStoredKeysLoaded(std::function<void()> then)
{
    if (m_isReadingKeys)
        m_afterKeysLoaded.append(std::move(then));
    else
        then();
}

// MARK: Gemini model

void ProvidersSettingsViewModel::setSelectedGeminiModel(GeminiModel model)
{
    if (m_selectedGeminiModel == model)
        return;
    m_selectedGeminiModel = model;
    emit changed();
}

void ProvidersSettingsViewModel::setSelectedGeminiModelID(const QString& id)
{
    if (const std::optional<GeminiModel> model = geminiModelFromID(id))
        setSelectedGeminiModel(*model);
}

void ProvidersSettingsViewModel::persistGeminiModelSelection(GeminiModel model, const QString& source)
{
    if (model == m_savedGeminiModel)
        return;
    m_savedGeminiModel = model;
    GeminiModelPreference{model}.save(*m_env.settings);
    capture(QStringLiteral("gemini_model_selected"),
            {{QStringLiteral("source"), source}, {QStringLiteral("model"), geminiModelID(model)}});
}

void ProvidersSettingsViewModel::persistGeminiModelSelection(const QString& modelID, const QString& source)
{
    if (const std::optional<GeminiModel> model = geminiModelFromID(modelID))
        persistGeminiModelSelection(*model, source);
}

QVariantList ProvidersSettingsViewModel::geminiModels() const
{
    QVariantList models;
    for (const GeminiModel model : allGeminiModels())
        models.append(QVariantMap{{QStringLiteral("id"), geminiModelID(model)},
                                  {QStringLiteral("name"), geminiModelDisplayName(model)}});
    return models;
}

QString ProvidersSettingsViewModel::geminiFallbackSummary() const
{
    return GeminiModelPreference{m_selectedGeminiModel}.fallbackSummary();
}

// MARK: Status texts

std::optional<QString> ProvidersSettingsViewModel::statusText(LLMProviderID provider) const
{
    if (provider != m_routing.primary)
        return std::nullopt;
    switch (provider) {
    case LLMProviderID::gemini: return geminiModelDisplayName(m_selectedGeminiModel);
    case LLMProviderID::chatGPT:
    case LLMProviderID::claude: return cliStatusLabel(provider);
    case LLMProviderID::openAICompatible:
        return m_openAICompatibleModelID.isEmpty() ? tr("OpenAI-compatible endpoint") : m_openAICompatibleModelID;
    case LLMProviderID::local: {
        QString model = m_localModelId.isEmpty() ? QStringLiteral("qwen2.5vl:3b") : m_localModelId;
        if (model.size() > 30)
            model = model.left(27) + QStringLiteral("...");
        return localEngineDisplayName(m_localEngine) + QStringLiteral(" - ") + model;
    }
    case LLMProviderID::ombrix:
        if (!isSignedIn())
            return tr("Not signed in");
        return tr("Signed in as %1").arg(m_env.auth->displayIdentity());
    }
    return std::nullopt;
}

QString ProvidersSettingsViewModel::statusText(const QString& provider) const
{
    const std::optional<LLMProviderID> id = llmProviderIDFromText(provider);
    return id ? statusText(*id).value_or(QString()) : QString();
}

QString ProvidersSettingsViewModel::cliStatusLabel(LLMProviderID provider) const
{
    if (isProviderReadinessChecking(provider))
        return tr("Checking installation…");
    if (provider == LLMProviderID::claude)
        return m_claudeCLIInstalled ? tr("Claude Code detected") : tr("Claude Code not detected");
    if (provider == LLMProviderID::chatGPT)
        return m_codexCLIInstalled ? tr("Codex CLI detected") : tr("Codex CLI not detected");
    return tr("Not applicable");
}

QString ProvidersSettingsViewModel::connectionHealthLabel() const
{
    switch (m_routing.primary) {
    case LLMProviderID::ombrix: return tr("Ombrix Backend");
    case LLMProviderID::gemini: return tr("Gemini API");
    case LLMProviderID::chatGPT: return tr("Codex CLI");
    case LLMProviderID::claude: return tr("Claude Code");
    case LLMProviderID::openAICompatible: return tr("OpenAI-compatible API");
    case LLMProviderID::local: return tr("Local API");
    }
    return QString();
}

QVariantList ProvidersSettingsViewModel::routingRows() const
{
    QVariantList rows;
    const QList<CompactProviderInfo>& catalog = routingProviders();
    for (qsizetype i = 0; i < catalog.size(); ++i) {
        const LLMProviderID p = catalog[i].id;
        const bool configured = isProviderConfigured(p);
        const bool checking = isProviderReadinessChecking(p);
        const bool primary = p == m_routing.primary;
        const bool backup = isBackupProvider(p);
        const bool unavailable = p == LLMProviderID::ombrix && !isHostedServiceAvailable();
        const bool backupAllowed =
            !unavailable && canModifyRouting() && (canAssignSecondary(p) || (!configured && !primary));
        QString status;
        if (unavailable) {
            status = tr("NOT AVAILABLE");
        } else if (checking) {
            if (!primary && !backup)
                status = tr("CHECKING");
        } else if (configured) {
            if (!primary && !backup)
                status = isAgent(p) ? QStringLiteral("DETECTED") : QStringLiteral("CONFIGURED");
        } else {
            status = (primary || backup) ? tr("NEEDS ATTENTION") : tr("NOT SET");
        }
        rows.append(QVariantMap{
            {QStringLiteral("provider"), idText(p)},
            {QStringLiteral("name"), catalog[i].providerTableName()},
            {QStringLiteral("summary"), unavailable ? tr("Not available in this build") : catalog[i].summary},
            {QStringLiteral("isPrimary"), primary},
            {QStringLiteral("isBackup"), backup},
            {QStringLiteral("statusBadge"), status},
            {QStringLiteral("showsSetup"), p != LLMProviderID::ombrix && !configured},
            {QStringLiteral("showsEdit"), p != LLMProviderID::ombrix},
            {QStringLiteral("showsSetPrimary"), !primary},
            {QStringLiteral("setPrimaryEnabled"), !unavailable && canModifyRouting()},
            {QStringLiteral("showsUnsetSecondary"), backup},
            {QStringLiteral("showsSetSecondary"), !backup},
            {QStringLiteral("setSecondaryEnabled"), backupAllowed},
            {QStringLiteral("showsDivider"), i + 1 < catalog.size()},
        });
    }
    return rows;
}

QVariantList ProvidersSettingsViewModel::summaryRows() const
{
    QVariantList rows;
    const auto row = [&rows](const QString& label, const QString& value, bool divider, const QString& badge = QString(),
                             bool accented = false) {
        rows.append(QVariantMap{{QStringLiteral("label"), label},
                                {QStringLiteral("value"), value},
                                {QStringLiteral("showsDivider"), divider},
                                {QStringLiteral("badge"), badge},
                                {QStringLiteral("accented"), accented}});
    };
    const auto keyState = [this](bool stored) {
        if (!m_keysKnown)
            return tr("Checking…");
        return stored ? tr("Stored safely in the system keyring") : tr("Not set");
    };
    row(tr("Primary provider"), providerDisplayName(m_routing.primary), true, tr("PRIMARY"), true);
    if (m_routing.secondary)
        row(tr("Secondary provider"), providerDisplayName(*m_routing.secondary), true, tr("SECONDARY"));
    else
        row(tr("Secondary provider"), tr("Not configured"), true);
    switch (m_routing.primary) {
    case LLMProviderID::ombrix: row(tr("Status"), statusText(LLMProviderID::ombrix).value_or(QString()), false); break;
    case LLMProviderID::gemini:
        row(tr("Model preference"), geminiModelDisplayName(m_selectedGeminiModel), true);
        row(tr("API key"), keyState(m_hasGeminiKey), false);
        break;
    case LLMProviderID::chatGPT:
    case LLMProviderID::claude: row(tr("CLI"), cliStatusLabel(m_routing.primary), true); break;
    case LLMProviderID::openAICompatible:
        row(tr("Preset"), m_openAICompatiblePreset == OpenAICompatiblePreset::openRouter ? QStringLiteral("OpenRouter")
                                                                                           : tr("Custom"),
            true);
        row(tr("Model"), m_openAICompatibleModelID.isEmpty() ? tr("Not configured") : m_openAICompatibleModelID, true);
        row(tr("Endpoint"), m_openAICompatibleBaseURL, true);
        row(tr("API key"), keyState(hasStoredCompatibleKey()), false);
        break;
    case LLMProviderID::local:
        row(tr("Engine"), localEngineDisplayName(m_localEngine), true);
        row(tr("Model"), m_localModelId.isEmpty() ? tr("Not configured") : m_localModelId, true);
        row(tr("Endpoint"), m_localBaseURL, true);
        row(tr("API key"), keyState(!m_localAPIKey.trimmed().isEmpty()), false);
        break;
    }
    return rows;
}

// MARK: Text forms for the tab

void ProvidersSettingsViewModel::setPrimaryOrSetup(const QString& provider)
{
    if (const std::optional<LLMProviderID> id = llmProviderIDFromText(provider))
        setPrimaryOrSetup(*id);
}

void ProvidersSettingsViewModel::setSecondaryOrSetup(const QString& provider)
{
    if (const std::optional<LLMProviderID> id = llmProviderIDFromText(provider))
        setSecondaryOrSetup(*id);
}

void ProvidersSettingsViewModel::beginProviderSetupOnly(const QString& provider)
{
    if (const std::optional<LLMProviderID> id = llmProviderIDFromText(provider))
        beginProviderSetup(*id, ProviderRoutingRole::setupOnly);
}

void ProvidersSettingsViewModel::editProviderConfiguration(const QString& provider)
{
    if (const std::optional<LLMProviderID> id = llmProviderIDFromText(provider))
        editProviderConfiguration(*id);
}

bool ProvidersSettingsViewModel::handleProviderSetupCompletion(const QString& provider)
{
    const std::optional<LLMProviderID> id = llmProviderIDFromText(provider);
    return id && handleProviderSetupCompletion(*id);
}
