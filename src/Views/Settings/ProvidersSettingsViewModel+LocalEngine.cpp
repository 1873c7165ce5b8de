#include "Views/Settings/ProvidersSettingsViewModel.h"

#include "Core/AI/Local/LocalModelPreset.h"
#include "Core/AI/Local/LocalProviderEnvironment.h"
#include "Core/Security/KeychainManager.h"
#include "Core/Security/KeychainQueue.h"
#include "Core/Storage/ProviderKeyNames.h"
#include "Platform/SettingsStore.h"
#include "System/AnalyticsService.h"

#include <QPointer>
#include <QTimer>

void ProvidersSettingsViewModel::readLocalSettingsAtStart()
{
    SettingsStore& settings = *m_env.settings;
    m_localEngine = localEngineFromText(settings.stringValue(ProviderKeyNames::localEngine()).value_or(QString())).value_or(LocalEngine::ollama);
    m_localBaseURL = settings.stringValue(ProviderKeyNames::localBaseURL()).value_or(localEngineDefaultBaseURL(LocalEngine::ollama));
    const QString storedModel = settings.stringValue(ProviderKeyNames::localModelId()).value_or(QString());
    m_localModelId = storedModel.trimmed().isEmpty() ? LocalModelPresets::modelId(LocalModelPreset::qwen3VL4B, m_localEngine)
                                                      : storedModel;
    // The key is kept in the secret store; it arrives with the first read of
    // the stored keys.
    m_localTestBaseURL = m_localBaseURL;
    m_localTestModelID = m_localModelId;
    m_localTestAPIKey = m_localAPIKey;
}

void ProvidersSettingsViewModel::syncPreset()
{
    LocalModelPreferences::syncPreset(m_localEngine, m_localModelId, *m_env.settings);
}

void ProvidersSettingsViewModel::setLocalEngine(LocalEngine engine)
{
    if (m_localEngine == engine)
        return;
    m_localEngine = engine;
    emit changed();
    m_env.settings->setString(ProviderKeyNames::localEngine(), localEngineText(engine));
    syncPreset();
    refreshUpgradeBannerState();
}

void ProvidersSettingsViewModel::setLocalEngineText(const QString& text)
{
    if (const std::optional<LocalEngine> engine = localEngineFromText(text))
        setLocalEngine(*engine);
}

void ProvidersSettingsViewModel::setLocalBaseURL(const QString& url)
{
    if (m_localBaseURL == url)
        return;
    m_localBaseURL = url;
    emit changed();
    m_env.settings->setString(ProviderKeyNames::localBaseURL(), url);
}

void ProvidersSettingsViewModel::setLocalModelId(const QString& id)
{
    if (m_localModelId == id)
        return;
    m_localModelId = id;
    emit changed();
    m_env.settings->setString(ProviderKeyNames::localModelId(), id);
    syncPreset();
    refreshUpgradeBannerState();
}

void ProvidersSettingsViewModel::setLocalAPIKey(const QString& key)
{
    if (m_localAPIKey == key)
        return;
    m_localAPIKey = key;
    emit changed();
    persistLocalAPIKey(key);
}

void ProvidersSettingsViewModel::persistLocalAPIKey(const QString& key)
{
    const QString trimmed = key.trimmed();
    KeychainManager* keychain = m_env.keychain;
    KeychainQueue::async([keychain, trimmed] {
        if (trimmed.isEmpty())
            keychain->remove(LocalAPIKeyStorage::keychainName());
        else
            keychain->store(trimmed, LocalAPIKeyStorage::keychainName());
    });
    // What the store now holds is read again after the write.
    reloadStoredKeys();
}

void ProvidersSettingsViewModel::setLocalTestValues(const QString& baseURL, const QString& modelID, const QString& apiKey)
{
    m_localTestBaseURL = baseURL;
    m_localTestModelID = modelID;
    m_localTestAPIKey = apiKey;
    emit changed();
}

void ProvidersSettingsViewModel::setIsShowingLocalModelUpgradeSheet(bool showing)
{
    if (m_isShowingLocalModelUpgradeSheet == showing)
        return;
    m_isShowingLocalModelUpgradeSheet = showing;
    emit changed();
}

void ProvidersSettingsViewModel::reloadLocalProviderSettings()
{
    SettingsStore& settings = *m_env.settings;
    setLocalBaseURL(settings.stringValue(ProviderKeyNames::localBaseURL()).value_or(m_localBaseURL));
    setLocalModelId(settings.stringValue(ProviderKeyNames::localModelId()).value_or(m_localModelId));
    const QString engineText = settings.stringValue(ProviderKeyNames::localEngine()).value_or(localEngineText(m_localEngine));
    setLocalEngine(localEngineFromText(engineText).value_or(m_localEngine));
    setLocalTestValues(m_localBaseURL, m_localModelId, m_localAPIKey);
    syncPreset();
    reloadStoredKeys();
}

void ProvidersSettingsViewModel::reloadOpenAICompatibleSettings()
{
    const OpenAICompatibleConfiguration configuration =
        OpenAICompatiblePreferences::load(*m_env.settings).value_or(OpenAICompatibleConfiguration::openRouter(QString()));
    // Its key comes with the next read of the stored keys.
    reloadStoredKeys();
    if (m_openAICompatiblePreset == configuration.preset && m_openAICompatibleBaseURL == configuration.baseURL
        && m_openAICompatibleModelID == configuration.modelID)
        return;
    m_openAICompatiblePreset = configuration.preset;
    m_openAICompatibleBaseURL = configuration.baseURL;
    m_openAICompatibleModelID = configuration.modelID;
    emit changed();
}

void ProvidersSettingsViewModel::handleLocalTestCompletion(bool success)
{
    if (!success)
        return;
    setLocalBaseURL(m_localTestBaseURL);
    setLocalModelId(m_localTestModelID);
    setLocalAPIKey(m_localTestAPIKey);
    m_env.settings->setString(ProviderKeyNames::localBaseURL(), m_localTestBaseURL);
    m_env.settings->setString(ProviderKeyNames::localModelId(), m_localTestModelID);
    syncPreset();
    persistLocalAPIKey(m_localTestAPIKey);
    refreshUpgradeBannerState();
}

void ProvidersSettingsViewModel::refreshUpgradeBannerState()
{
    const bool show = m_routing.primary == LLMProviderID::local
        && LocalModelPreferences::shouldShowUpgradeBanner(m_localEngine, m_localModelId, *m_env.settings);
    if (show == m_showLocalModelUpgradeBanner)
        return;
    m_showLocalModelUpgradeBanner = show;
    emit changed();
}

bool ProvidersSettingsViewModel::usingRecommendedLocalModel() const
{
    const QString recommended = LocalModelPresets::modelId(LocalModelPreset::qwen3VL4B, m_localEngine);
    if (m_localModelId.trimmed().compare(recommended, Qt::CaseInsensitive) == 0)
        return true;
    return LocalModelPreferences::currentPreset(*m_env.settings) == LocalModelPreset::qwen3VL4B;
}

QString ProvidersSettingsViewModel::localModelActionTitle() const
{
    return usingRecommendedLocalModel() ? tr("Manage local model") : tr("Upgrade local model");
}

QString ProvidersSettingsViewModel::upgradeTitle()
{
    return tr("Upgrade to %1").arg(LocalModelPresets::displayName(LocalModelPreset::qwen3VL4B));
}

QStringList ProvidersSettingsViewModel::upgradeHighlights()
{
    return LocalModelPresets::highlightBullets(LocalModelPreset::qwen3VL4B);
}

void ProvidersSettingsViewModel::markUpgradeBannerKeepLegacy()
{
    LocalModelPreferences::markUpgradeDismissed(true, *m_env.settings);
    if (!m_showLocalModelUpgradeBanner)
        return;
    m_showLocalModelUpgradeBanner = false;
    emit changed();
}

void ProvidersSettingsViewModel::markUpgradeBannerUpgrade()
{
    LocalModelPreferences::markUpgradeDismissed(false, *m_env.settings);
    setIsShowingLocalModelUpgradeSheet(true);
}

void ProvidersSettingsViewModel::handleUpgradeSuccess(LocalEngine engine, const QString& baseURL, const QString& modelId,
                                                      const QString& apiKey)
{
    const QString key = apiKey.trimmed();
    setLocalEngine(engine);
    setLocalBaseURL(baseURL);
    setLocalModelId(modelId);
    setLocalAPIKey(key);
    setLocalTestValues(baseURL, modelId, key);
    m_env.settings->setString(ProviderKeyNames::localBaseURL(), baseURL);
    m_env.settings->setString(ProviderKeyNames::localModelId(), modelId);
    m_env.settings->setString(ProviderKeyNames::localEngine(), localEngineText(engine));
    persistLocalAPIKey(key);
    LocalModelPreferences::syncPreset(engine, modelId, *m_env.settings);
    LocalModelPreferences::markUpgradeDismissed(true, *m_env.settings);
    refreshUpgradeBannerState();
    m_upgradeStatusMessage = tr("Upgraded to %1").arg(LocalModelPresets::displayName(LocalModelPreset::qwen3VL4B));
    emit changed();
    capture(QStringLiteral("local_model_upgraded"),
            {{QStringLiteral("engine"), localEngineText(engine)}, {QStringLiteral("model"), modelId}});
    QPointer<ProvidersSettingsViewModel> self(this);
    QTimer::singleShot(m_env.upgradeMessageMilliseconds, this, [self] {
        if (!self || !self->m_upgradeStatusMessage)
            return;
        self->m_upgradeStatusMessage.reset();
        emit self->changed();
    });
}

void ProvidersSettingsViewModel::handleUpgradeSuccess(const QString& engine, const QString& baseURL,
                                                      const QString& modelId, const QString& apiKey)
{
    if (const std::optional<LocalEngine> parsed = localEngineFromText(engine))
        handleUpgradeSuccess(*parsed, baseURL, modelId, apiKey);
}
