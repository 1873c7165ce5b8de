#pragma once

#include "Platform/LatestResultRunner.h"
#include "Core/AI/Gemini/GeminiModelPreference.h"
#include "Core/AI/LLMProviderRouting.h"
#include "Core/Storage/LLMTypes.h"
#include "Core/AI/Local/LocalEngine.h"
#include "Core/AI/Local/OpenAICompatibleConfiguration.h"

#include <QObject>
#include <QString>
#include <QStringList>
#include <QVariantList>
#include <QVariantMap>

#include <atomic>
#include <functional>
#include <memory>
#include <optional>

class AnalyticsService;
class KeychainManager;
class OmbrixAuthManager;
class SettingsStore;

// For which role the set-up wizard was opened.
enum class ProviderRoutingRole { primary, secondary, setupOnly };

// One row of the provider catalogue the Providers tab lists.
struct CompactProviderInfo {
    LLMProviderID id;
    QString summary;
    // The provider's name in the failover list.
    QString providerTableName() const;
};

// What the providers model reads and calls besides its own fields; tests
// hand in their own.
struct ProvidersSettingsEnvironment {
    SettingsStore* settings = nullptr;
    KeychainManager* keychain = nullptr;
    AnalyticsService* analytics = nullptr;
    OmbrixAuthManager* auth = nullptr; // none: never signed in
    // Whether a command-line tool ("codex", "claude") is installed; runs off
    // the GUI thread.
    std::function<bool(const QString& tool)> isToolInstalled;
    // Posts an application notification ("openAccountSettings").
    std::function<void(const QString& name)> postNotification;
    // Whether this build can reach a hosted service at all; unset counts as yes.
    std::function<bool()> hostedServiceAvailable;
    // How long the upgrade's status message stays.
    int upgradeMessageMilliseconds = 4000;

    static ProvidersSettingsEnvironment standard();
};

// The Providers tab's model: the routing (primary and backup provider), the
// set-up of each provider, the local engine's settings and the offer of the
// newer local model, the Gemini model and the prompt overrides of each
// provider family. Every change is stored at once; a failed routing write
// leaves the routing as it was and says so. GUI thread only. The look for the
// command-line tools runs on a worker, and every secret-store read and write
// runs on the keychain queue: until the first read has come back the rows that
// depend on a stored key show a checking state.
class ProvidersSettingsViewModel : public QObject {
    Q_OBJECT
    // Routing
    Q_PROPERTY(QString primaryProvider READ primaryProviderText NOTIFY changed)
    Q_PROPERTY(QString secondaryProvider READ secondaryProviderText NOTIFY changed)
    Q_PROPERTY(bool hasLoadedRouting READ hasLoadedRouting NOTIFY changed)
    Q_PROPERTY(bool canModifyRouting READ canModifyRouting NOTIFY changed)
    Q_PROPERTY(QString setupModalProvider READ setupModalProviderText NOTIFY changed)
    Q_PROPERTY(QString providerRoutingErrorMessage READ providerRoutingErrorMessage NOTIFY changed)
    Q_PROPERTY(bool hasCodexOrClaudeProviderInRouting READ hasCodexOrClaudeProviderInRouting NOTIFY changed)
    Q_PROPERTY(QString connectionHealthLabel READ connectionHealthLabel NOTIFY changed)
    Q_PROPERTY(QVariantList routingRows READ routingRows NOTIFY changed)
    Q_PROPERTY(QVariantList summaryRows READ summaryRows NOTIFY changed)
    Q_PROPERTY(bool codexCLIInstalled READ codexCLIInstalled NOTIFY changed)
    Q_PROPERTY(bool claudeCLIInstalled READ claudeCLIInstalled NOTIFY changed)
    Q_PROPERTY(bool isCheckingCLIReadiness READ isCheckingCLIReadiness NOTIFY changed)
    // Gemini model
    Q_PROPERTY(QString selectedGeminiModel READ selectedGeminiModelID WRITE setSelectedGeminiModelID NOTIFY changed)
    Q_PROPERTY(QVariantList geminiModels READ geminiModels CONSTANT)
    Q_PROPERTY(QString geminiFallbackSummary READ geminiFallbackSummary NOTIFY changed)
    // Local engine and upgrade
    Q_PROPERTY(QString localEngine READ localEngineText_ WRITE setLocalEngineText NOTIFY changed)
    Q_PROPERTY(QString localBaseURL READ localBaseURL WRITE setLocalBaseURL NOTIFY changed)
    Q_PROPERTY(QString localModelId READ localModelId WRITE setLocalModelId NOTIFY changed)
    Q_PROPERTY(QString localAPIKey READ localAPIKey WRITE setLocalAPIKey NOTIFY changed)
    Q_PROPERTY(QString localTestBaseURL MEMBER m_localTestBaseURL NOTIFY changed)
    Q_PROPERTY(QString localTestModelID MEMBER m_localTestModelID NOTIFY changed)
    Q_PROPERTY(QString localTestAPIKey MEMBER m_localTestAPIKey NOTIFY changed)
    Q_PROPERTY(bool showLocalModelUpgradeBanner READ showLocalModelUpgradeBanner NOTIFY changed)
    Q_PROPERTY(bool showsUpgradeBannerInTab READ showsUpgradeBannerInTab NOTIFY changed)
    Q_PROPERTY(bool isShowingLocalModelUpgradeSheet READ isShowingLocalModelUpgradeSheet WRITE
                   setIsShowingLocalModelUpgradeSheet NOTIFY changed)
    Q_PROPERTY(QString upgradeStatusMessage READ upgradeStatusMessage NOTIFY changed)
    Q_PROPERTY(bool usingRecommendedLocalModel READ usingRecommendedLocalModel NOTIFY changed)
    Q_PROPERTY(QString localModelActionTitle READ localModelActionTitle NOTIFY changed)
    Q_PROPERTY(QString upgradeTitle READ upgradeTitle CONSTANT)
    Q_PROPERTY(QStringList upgradeHighlights READ upgradeHighlights CONSTANT)
    Q_PROPERTY(QString openAICompatiblePreset READ openAICompatiblePresetText_ NOTIFY changed)
    Q_PROPERTY(QString openAICompatibleBaseURL READ openAICompatibleBaseURL NOTIFY changed)
    Q_PROPERTY(QString openAICompatibleModelID READ openAICompatibleModelID NOTIFY changed)
    // Prompt overrides
    Q_PROPERTY(bool geminiPromptOverridesLoaded READ geminiPromptOverridesLoaded NOTIFY promptsChanged)
    Q_PROPERTY(bool useCustomGeminiTitlePrompt READ useCustomGeminiTitlePrompt WRITE setUseCustomGeminiTitlePrompt NOTIFY promptsChanged)
    Q_PROPERTY(bool useCustomGeminiSummaryPrompt READ useCustomGeminiSummaryPrompt WRITE setUseCustomGeminiSummaryPrompt NOTIFY promptsChanged)
    Q_PROPERTY(bool useCustomGeminiDetailedPrompt READ useCustomGeminiDetailedPrompt WRITE setUseCustomGeminiDetailedPrompt NOTIFY promptsChanged)
    Q_PROPERTY(QString geminiTitlePromptText READ geminiTitlePromptText WRITE setGeminiTitlePromptText NOTIFY promptsChanged)
    Q_PROPERTY(QString geminiSummaryPromptText READ geminiSummaryPromptText WRITE setGeminiSummaryPromptText NOTIFY promptsChanged)
    Q_PROPERTY(QString geminiDetailedPromptText READ geminiDetailedPromptText WRITE setGeminiDetailedPromptText NOTIFY promptsChanged)
    Q_PROPERTY(bool ollamaPromptOverridesLoaded READ ollamaPromptOverridesLoaded NOTIFY promptsChanged)
    Q_PROPERTY(bool useCustomOllamaTitlePrompt READ useCustomOllamaTitlePrompt WRITE setUseCustomOllamaTitlePrompt NOTIFY promptsChanged)
    Q_PROPERTY(bool useCustomOllamaSummaryPrompt READ useCustomOllamaSummaryPrompt WRITE setUseCustomOllamaSummaryPrompt NOTIFY promptsChanged)
    Q_PROPERTY(QString ollamaTitlePromptText READ ollamaTitlePromptText WRITE setOllamaTitlePromptText NOTIFY promptsChanged)
    Q_PROPERTY(QString ollamaSummaryPromptText READ ollamaSummaryPromptText WRITE setOllamaSummaryPromptText NOTIFY promptsChanged)
    Q_PROPERTY(bool agentPromptOverridesLoaded READ agentPromptOverridesLoaded NOTIFY promptsChanged)
    Q_PROPERTY(bool useCustomAgentTitlePrompt READ useCustomAgentTitlePrompt WRITE setUseCustomAgentTitlePrompt NOTIFY promptsChanged)
    Q_PROPERTY(bool useCustomAgentSummaryPrompt READ useCustomAgentSummaryPrompt WRITE setUseCustomAgentSummaryPrompt NOTIFY promptsChanged)
    Q_PROPERTY(bool useCustomAgentDetailedPrompt READ useCustomAgentDetailedPrompt WRITE setUseCustomAgentDetailedPrompt NOTIFY promptsChanged)
    Q_PROPERTY(QString agentTitlePromptText READ agentTitlePromptText WRITE setAgentTitlePromptText NOTIFY promptsChanged)
    Q_PROPERTY(QString agentSummaryPromptText READ agentSummaryPromptText WRITE setAgentSummaryPromptText NOTIFY promptsChanged)
    Q_PROPERTY(QString agentDetailedPromptText READ agentDetailedPromptText WRITE setAgentDetailedPromptText NOTIFY promptsChanged)
    Q_PROPERTY(QString selectedAgentPromptProvider READ selectedAgentPromptProviderText WRITE
                   setSelectedAgentPromptProviderText NOTIFY promptsChanged)
    Q_PROPERTY(QVariantMap defaultPromptTexts READ defaultPromptTexts NOTIFY promptsChanged)

public:
    explicit ProvidersSettingsViewModel(ProvidersSettingsEnvironment environment, QObject* parent = nullptr);
    ~ProvidersSettingsViewModel() override;

    static QString routingLoadErrorText();
    static QString routingSaveErrorText();

    // MARK: Routing and set-up

    const LLMProviderRouting& routing() const { return m_routing; }
    LLMProviderID currentProvider() const { return m_routing.primary; }
    bool hasLoadedRouting() const { return m_hasLoadedRouting; }
    bool canModifyRouting() const { return m_hasLoadedRouting; }
    std::optional<LLMProviderID> setupModalProvider() const { return m_setupModalProvider; }
    std::optional<ProviderRoutingRole> pendingSetupRole() const { return m_pendingSetupRole; }
    QString providerRoutingErrorMessage() const { return m_providerRoutingErrorMessage.value_or(QString()); }
    bool hasCodexOrClaudeProviderInRouting() const;
    const QList<CompactProviderInfo>& routingProviders() const;

    Q_INVOKABLE void handleOnAppear();
    void loadRouting();
    void applyProviderChangeSideEffects(LLMProviderID provider);
    void setPrimaryOrSetup(LLMProviderID provider);
    void setSecondaryOrSetup(LLMProviderID provider);
    bool assignPrimaryProvider(LLMProviderID provider, bool requiresReadinessCheck);
    bool assignSecondaryProvider(LLMProviderID provider, bool requiresReadinessCheck);
    bool canAssignSecondary(LLMProviderID provider) const;
    Q_INVOKABLE void clearBackupProvider();
    bool isBackupProvider(LLMProviderID provider) const;
    bool isProviderConfigured(LLMProviderID provider) const;
    void beginProviderSetup(LLMProviderID provider, ProviderRoutingRole role);
    void editProviderConfiguration(LLMProviderID provider);
    Q_INVOKABLE void cancelProviderSetup();
    bool handleProviderSetupCompletion(LLMProviderID provider);
    Q_INVOKABLE void refreshCLIReadiness();
    bool isProviderReadinessChecking(LLMProviderID provider) const;
    // The stored keys have not been read yet.
    bool isCheckingStoredKeys() const { return !m_keysKnown; }
    // False when this build has no hosted service to reach.
    bool isHostedServiceAvailable() const;
    bool codexCLIInstalled() const { return m_codexCLIInstalled; }
    bool claudeCLIInstalled() const { return m_claudeCLIInstalled; }
    bool isCheckingCLIReadiness() const { return m_isCheckingCLIReadiness; }

    std::optional<QString> statusText(LLMProviderID provider) const;
    QString cliStatusLabel(LLMProviderID provider) const;
    QString connectionHealthLabel() const;
    static QString providerDisplayName(LLMProviderID provider);

    // The same by provider text ("gemini", "chatgpt" …), for the tab; an
    // unknown text does nothing.
    Q_INVOKABLE void setPrimaryOrSetup(const QString& provider);
    Q_INVOKABLE void setSecondaryOrSetup(const QString& provider);
    Q_INVOKABLE void beginProviderSetupOnly(const QString& provider);
    Q_INVOKABLE void editProviderConfiguration(const QString& provider);
    Q_INVOKABLE bool handleProviderSetupCompletion(const QString& provider);
    Q_INVOKABLE QString statusText(const QString& provider) const;
    Q_INVOKABLE QString providerDisplayName(const QString& provider) const;

    // Rows of the failover list: provider, name, summary, the badges, which
    // buttons show and which are enabled.
    QVariantList routingRows() const;
    // Rows of the current configuration: label, value, badge, accented, divider.
    QVariantList summaryRows() const;

    QString primaryProviderText() const { return llmProviderIDText(m_routing.primary); }
    QString secondaryProviderText() const { return m_routing.secondary ? llmProviderIDText(*m_routing.secondary) : QString(); }
    QString setupModalProviderText() const { return m_setupModalProvider ? llmProviderIDText(*m_setupModalProvider) : QString(); }

    // MARK: Gemini model

    GeminiModel selectedGeminiModel() const { return m_selectedGeminiModel; }
    void setSelectedGeminiModel(GeminiModel model);
    GeminiModel savedGeminiModel() const { return m_savedGeminiModel; }
    void persistGeminiModelSelection(GeminiModel model, const QString& source);
    Q_INVOKABLE void persistGeminiModelSelection(const QString& modelID, const QString& source);
    QString selectedGeminiModelID() const { return geminiModelID(m_selectedGeminiModel); }
    void setSelectedGeminiModelID(const QString& id);
    QVariantList geminiModels() const;
    QString geminiFallbackSummary() const;

    // MARK: Local engine and compatible endpoint

    LocalEngine localEngine() const { return m_localEngine; }
    void setLocalEngine(LocalEngine engine);
    QString localEngineText_() const { return localEngineText(m_localEngine); }
    void setLocalEngineText(const QString& text);
    QString localBaseURL() const { return m_localBaseURL; }
    void setLocalBaseURL(const QString& url);
    QString localModelId() const { return m_localModelId; }
    void setLocalModelId(const QString& id);
    QString localAPIKey() const { return m_localAPIKey; }
    void setLocalAPIKey(const QString& key);
    QString localTestBaseURL() const { return m_localTestBaseURL; }
    QString localTestModelID() const { return m_localTestModelID; }
    QString localTestAPIKey() const { return m_localTestAPIKey; }
    void setLocalTestValues(const QString& baseURL, const QString& modelID, const QString& apiKey);
    bool showLocalModelUpgradeBanner() const { return m_showLocalModelUpgradeBanner; }
    bool showsUpgradeBannerInTab() const { return m_showLocalModelUpgradeBanner && m_routing.primary == LLMProviderID::local; }
    bool isShowingLocalModelUpgradeSheet() const { return m_isShowingLocalModelUpgradeSheet; }
    void setIsShowingLocalModelUpgradeSheet(bool showing);
    QString upgradeStatusMessage() const { return m_upgradeStatusMessage.value_or(QString()); }
    bool usingRecommendedLocalModel() const;
    QString localModelActionTitle() const;
    // The banner's offer of the recommended model: "Upgrade to …" and its highlights.
    static QString upgradeTitle();
    static QStringList upgradeHighlights();
    OpenAICompatiblePreset openAICompatiblePreset() const { return m_openAICompatiblePreset; }
    QString openAICompatiblePresetText_() const { return openAICompatiblePresetText(m_openAICompatiblePreset); }
    QString openAICompatibleBaseURL() const { return m_openAICompatibleBaseURL; }
    QString openAICompatibleModelID() const { return m_openAICompatibleModelID; }
    QString openAICompatibleAPIKey() const { return m_openAICompatibleAPIKey; }

    void reloadLocalProviderSettings();
    void reloadOpenAICompatibleSettings();
    Q_INVOKABLE void handleLocalTestCompletion(bool success);
    void refreshUpgradeBannerState();
    Q_INVOKABLE void markUpgradeBannerKeepLegacy();
    Q_INVOKABLE void markUpgradeBannerUpgrade();
    void handleUpgradeSuccess(LocalEngine engine, const QString& baseURL, const QString& modelId, const QString& apiKey);
    Q_INVOKABLE void handleUpgradeSuccess(const QString& engine, const QString& baseURL, const QString& modelId,
                                          const QString& apiKey);

    // MARK: Prompt overrides (ProvidersSettingsViewModel+PromptOverrides.cpp)

    bool geminiPromptOverridesLoaded() const { return m_gemini.loaded; }
    bool isUpdatingGeminiPromptState() const { return m_gemini.updating; }
    bool useCustomGeminiTitlePrompt() const { return m_gemini.use[0]; }
    bool useCustomGeminiSummaryPrompt() const { return m_gemini.use[1]; }
    bool useCustomGeminiDetailedPrompt() const { return m_gemini.use[2]; }
    QString geminiTitlePromptText() const { return m_gemini.text[0]; }
    QString geminiSummaryPromptText() const { return m_gemini.text[1]; }
    QString geminiDetailedPromptText() const { return m_gemini.text[2]; }
    void setUseCustomGeminiTitlePrompt(bool on) { setPromptSwitch(m_gemini, 0, on); }
    void setUseCustomGeminiSummaryPrompt(bool on) { setPromptSwitch(m_gemini, 1, on); }
    void setUseCustomGeminiDetailedPrompt(bool on) { setPromptSwitch(m_gemini, 2, on); }
    void setGeminiTitlePromptText(const QString& text) { setPromptText(m_gemini, 0, text); }
    void setGeminiSummaryPromptText(const QString& text) { setPromptText(m_gemini, 1, text); }
    void setGeminiDetailedPromptText(const QString& text) { setPromptText(m_gemini, 2, text); }

    // The local family's blocks are kept in the order title, summary.
    bool ollamaPromptOverridesLoaded() const { return m_ollama.loaded; }
    bool isUpdatingOllamaPromptState() const { return m_ollama.updating; }
    bool useCustomOllamaTitlePrompt() const { return m_ollama.use[0]; }
    bool useCustomOllamaSummaryPrompt() const { return m_ollama.use[1]; }
    QString ollamaTitlePromptText() const { return m_ollama.text[0]; }
    QString ollamaSummaryPromptText() const { return m_ollama.text[1]; }
    void setUseCustomOllamaTitlePrompt(bool on) { setPromptSwitch(m_ollama, 0, on); }
    void setUseCustomOllamaSummaryPrompt(bool on) { setPromptSwitch(m_ollama, 1, on); }
    void setOllamaTitlePromptText(const QString& text) { setPromptText(m_ollama, 0, text); }
    void setOllamaSummaryPromptText(const QString& text) { setPromptText(m_ollama, 1, text); }

    bool agentPromptOverridesLoaded() const { return m_agent.loaded; }
    bool isUpdatingAgentPromptState() const { return m_agent.updating; }
    bool useCustomAgentTitlePrompt() const { return m_agent.use[0]; }
    bool useCustomAgentSummaryPrompt() const { return m_agent.use[1]; }
    bool useCustomAgentDetailedPrompt() const { return m_agent.use[2]; }
    QString agentTitlePromptText() const { return m_agent.text[0]; }
    QString agentSummaryPromptText() const { return m_agent.text[1]; }
    QString agentDetailedPromptText() const { return m_agent.text[2]; }
    void setUseCustomAgentTitlePrompt(bool on) { setPromptSwitch(m_agent, 0, on); }
    void setUseCustomAgentSummaryPrompt(bool on) { setPromptSwitch(m_agent, 1, on); }
    void setUseCustomAgentDetailedPrompt(bool on) { setPromptSwitch(m_agent, 2, on); }
    void setAgentTitlePromptText(const QString& text) { setPromptText(m_agent, 0, text); }
    void setAgentSummaryPromptText(const QString& text) { setPromptText(m_agent, 1, text); }
    void setAgentDetailedPromptText(const QString& text) { setPromptText(m_agent, 2, text); }

    LLMProviderID selectedAgentPromptProvider() const { return m_selectedAgentPromptProvider; }
    void setSelectedAgentPromptProvider(LLMProviderID provider);
    QString selectedAgentPromptProviderText() const { return llmProviderIDText(m_selectedAgentPromptProvider); }
    void setSelectedAgentPromptProviderText(const QString& text);
    // The built-in blocks the editors show as placeholders: geminiTitle,
    // geminiSummary, geminiDetailed, ollamaSummary, ollamaTitle, agentTitle
    // (of the selected agent), agentSummary, agentDetailed.
    QVariantMap defaultPromptTexts() const;

    void loadGeminiPromptOverridesIfNeeded(bool force);
    void loadOllamaPromptOverridesIfNeeded(bool force);
    void loadAgentPromptOverridesIfNeeded(bool force);
    Q_INVOKABLE void resetGeminiPromptOverrides();
    Q_INVOKABLE void resetOllamaPromptOverrides();
    Q_INVOKABLE void resetAgentPromptOverrides();
    static std::optional<QString> normalizedOverride(const QString& text, bool enabled);

signals:
    void changed();
    void promptsChanged();

private:
    enum class PromptFamily { gemini, ollama, agent };
    struct PromptFamilyState {
        PromptFamily family;
        bool loaded = false;
        bool updating = false;
        bool use[3] = {false, false, false};
        QString text[3];
        int blocks = 3;
    };

    bool saveRouting(const LLMProviderRouting& routing);
    bool refuseHosted(LLMProviderID provider);
    // Reads the stored keys on the keychain queue; only the latest request's
    // answer is applied.
    void reloadStoredKeys();
    // Runs `then` now, or once the read in flight has been applied.
    void whenStoredKeysLoaded(std::function<void()> then);
    void recordProviderSetupCompleted(LLMProviderID provider);
    void capture(const QString& event, const QVariantMap& properties);
    void setPersonProperties(LLMProviderID provider);
    void persistLocalAPIKey(const QString& key);
    void syncPreset();
    void readLocalSettingsAtStart();
    bool hasStoredCompatibleKey() const;
    std::optional<QString> storedString(const QString& key) const;
    bool isSignedIn() const;

    void setPromptSwitch(PromptFamilyState& state, int index, bool on);
    void setPromptText(PromptFamilyState& state, int index, const QString& text);
    void persistIfReady(PromptFamilyState& state);
    void persist(PromptFamilyState& state);
    void loadFamily(PromptFamilyState& state, bool force);
    void resetFamily(PromptFamilyState& state);
    QString defaultBlock(PromptFamily family, int index) const;

    ProvidersSettingsEnvironment m_env;
    LLMProviderRouting m_routing{LLMProviderRouting::currentSchemaVersion, LLMProviderID::gemini};
    bool m_hasLoadedRouting = false;
    std::optional<LLMProviderID> m_setupModalProvider;
    std::optional<QString> m_providerRoutingErrorMessage;
    GeminiModel m_selectedGeminiModel = GeminiModel::flash38;
    GeminiModel m_savedGeminiModel = GeminiModel::flash38;
    std::optional<ProviderRoutingRole> m_pendingSetupRole;

    LocalEngine m_localEngine = LocalEngine::ollama;
    QString m_localBaseURL;
    QString m_localModelId;
    QString m_localAPIKey;
    QString m_localTestBaseURL;
    QString m_localTestModelID;
    QString m_localTestAPIKey;
    bool m_showLocalModelUpgradeBanner = false;
    bool m_isShowingLocalModelUpgradeSheet = false;
    std::optional<QString> m_upgradeStatusMessage;
    OpenAICompatiblePreset m_openAICompatiblePreset = OpenAICompatiblePreset::openRouter;
    QString m_openAICompatibleBaseURL;
    QString m_openAICompatibleModelID;
    QString m_openAICompatibleAPIKey;
    // The stored keys as last read; m_keysKnown once a read has come back.
    bool m_keysKnown = false;
    bool m_isReadingKeys = false;
    bool m_hasGeminiKey = false;
    std::shared_ptr<std::atomic<quint64>> m_keysRequest = std::make_shared<std::atomic<quint64>>(0);
    QList<std::function<void()>> m_afterKeysLoaded;

    bool m_codexCLIInstalled = false;
    bool m_claudeCLIInstalled = false;
    bool m_isCheckingCLIReadiness = false;

    PromptFamilyState m_gemini{PromptFamily::gemini};
    PromptFamilyState m_ollama{PromptFamily::ollama};
    PromptFamilyState m_agent{PromptFamily::agent};
    LLMProviderID m_selectedAgentPromptProvider = LLMProviderID::chatGPT;
    LatestResultRunner m_cliReadiness;
};
