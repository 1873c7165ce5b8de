// The Providers tab's model over a real settings file, an in-memory secret
// store and a recording analytics client: routing changes and their events,
// failed loads and writes, the configured test of each provider, the local
// engine's fields with the upgrade offer, and the prompt overrides.

#include "Core/AI/Gemini/GeminiPromptPreferences.h"
#include "Core/AI/LLMServiceTypes.h"
#include "Core/AI/Local/LocalModelPreset.h"
#include "Core/AI/Local/OllamaPromptPreferences.h"
#include "Core/AI/ProviderPreferences.h"
#include "Core/Security/KeychainManager.h"
#include "Platform/SecretStore.h"
#include "Platform/SettingsStore.h"
#include "System/AnalyticsService.h"
#include "Views/Settings/LocalModelUpgradeSheetModel.h"
#include "Views/Settings/ProvidersSettingsViewModel.h"
#include "helpers/ProvidersSettingsFixture.h"

#include <QAtomicInt>
#include <QDir>
#include <QTemporaryDir>
#include <QRegularExpression>
#include <QTest>

#include <memory>

namespace {

using ID = LLMProviderID;

QString routingText(const LLMProviderRouting& routing)
{
    return ProvidersSettingsFixture::routingText(routing);
}

} // namespace

class ProvidersSettingsTests : public QObject {
    Q_OBJECT

private slots:
    void routingActions_data()
    {
        QTest::addColumn<QString>("before");
        QTest::addColumn<QString>("action");
        QTest::addColumn<QString>("after");
        QTest::addColumn<QStringList>("events");

        QTest::newRow("new primary keeps the backup") << "gemini/claude" << "primary:local" << "local/claude"
                                                      << QStringList{"provider_primary_updated"};
        QTest::newRow("backup as primary swaps") << "gemini/claude" << "primary:claude" << "claude/gemini"
                                                 << QStringList{"provider_backup_updated", "provider_primary_updated"};
        QTest::newRow("primary again sends nothing") << "gemini/-" << "primary:gemini" << "gemini/-" << QStringList{};
        QTest::newRow("primary as backup swaps") << "gemini/local" << "secondary:gemini" << "local/gemini"
                                                 << QStringList{"provider_backup_updated", "provider_secondary_updated"};
        QTest::newRow("primary as backup without one") << "gemini/-" << "secondary:gemini" << "gemini/-" << QStringList{};
        QTest::newRow("new backup") << "gemini/-" << "secondary:chatgpt" << "gemini/chatgpt"
                                    << QStringList{"provider_backup_updated", "provider_secondary_updated"};
        QTest::newRow("backup again sends nothing") << "gemini/local" << "secondary:local" << "gemini/local" << QStringList{};
        QTest::newRow("clear backup") << "gemini/local" << "clear" << "gemini/-" << QStringList{"provider_backup_updated"};
        QTest::newRow("clear without backup") << "gemini/-" << "clear" << "gemini/-" << QStringList{};
    }

    void routingActions()
    {
        QFETCH(QString, before);
        QFETCH(QString, action);
        QFETCH(QString, after);
        QFETCH(QStringList, events);
        ProvidersSettingsFixture f;
        f.configureAll();
        f.storeRouting(before);
        auto model = f.model();
        f.appear(*model);
        f.client->clear();

        const QString verb = action.section(QLatin1Char(':'), 0, 0);
        const QString provider = action.section(QLatin1Char(':'), 1);
        if (verb == QLatin1String("primary"))
            model->setPrimaryOrSetup(provider);
        else if (verb == QLatin1String("secondary"))
            model->setSecondaryOrSetup(provider);
        else
            model->clearBackupProvider();

        QCOMPARE(routingText(model->routing()), after);
        QCOMPARE(f.storedRouting(), after);
        const QStringList providerEvents = f.client->eventNames().filter(QRegularExpression(QStringLiteral("^provider_")));
        QCOMPARE(providerEvents, events);
        QVERIFY(!model->setupModalProvider());
        if (action == QLatin1String("primary:claude")) {
            const QVariantMap primary = f.client->propertiesOf(QStringLiteral("provider_primary_updated")).value(0);
            QCOMPARE(primary.value("from_provider").toString(), QStringLiteral("gemini"));
            QCOMPARE(primary.value("swapped_with_secondary").toBool(), true);
        }
        if (action == QLatin1String("secondary:gemini") && !events.isEmpty())
            QCOMPARE(f.client->propertiesOf(QStringLiteral("provider_secondary_updated")).value(0).value("mode").toString(),
                     QStringLiteral("swap_with_primary"));
    }

    void unconfiguredProviderOpensTheWizardAndCompletionAssigns()
    {
        ProvidersSettingsFixture f;
        f.storeRouting(QStringLiteral("gemini/-"));
        auto model = f.model();
        f.appear(*model);
        model->setSecondaryOrSetup(ID::local);
        QCOMPARE(model->setupModalProvider(), std::optional<ID>(ID::local));
        QCOMPARE(model->pendingSetupRole(), std::optional<ProviderRoutingRole>(ProviderRoutingRole::secondary));
        QCOMPARE(routingText(model->routing()), QStringLiteral("gemini/-"));

        // The wizard stores the configuration, then reports.
        f.settings->setString(QStringLiteral("llmLocalBaseURL"), QStringLiteral("http://127.0.0.1:1234"));
        f.settings->setString(QStringLiteral("llmLocalModelId"), QStringLiteral("m"));
        QVERIFY(model->handleProviderSetupCompletion(ID::local));
        QCOMPARE(f.storedRouting(), QStringLiteral("gemini/local"));
        settleKeychainQueue(); // the event waits for the stored keys, read again
        QCOMPARE(f.client->eventNames().last(), QStringLiteral("provider_setup_completed"));
        QCOMPARE(f.client->propertiesOf("provider_setup_completed").value(0).value("model_id").toString(), QStringLiteral("m"));
        model->cancelProviderSetup();
        QVERIFY(!model->setupModalProvider());

        // Set-up only assigns nothing but still counts.
        model->beginProviderSetup(ID::chatGPT, ProviderRoutingRole::setupOnly);
        f.client->clear();
        QVERIFY(model->handleProviderSetupCompletion(ID::chatGPT));
        QCOMPARE(f.storedRouting(), QStringLiteral("gemini/local"));
        settleKeychainQueue();
        QCOMPARE(f.client->eventNames(), QStringList{"provider_setup_completed"});
    }

    void hostedProviderNeedsTheAccount()
    {
        ProvidersSettingsFixture f;
        f.storeRouting(QStringLiteral("gemini/-"));
        auto model = f.model();
        f.appear(*model);
        QVERIFY(!model->assignPrimaryProvider(ID::ombrix, false));
        model->setSecondaryOrSetup(ID::ombrix);
        model->editProviderConfiguration(ID::ombrix);
        QCOMPARE(f.posted, QStringList(3, QStringLiteral("openAccountSettings")));
        QVERIFY(!model->setupModalProvider());
        QCOMPARE(f.storedRouting(), QStringLiteral("gemini/-"));
    }

    void hostedProviderIsNotOfferedWithoutAHostedService()
    {
        ProvidersSettingsFixture f;
        f.hostedServiceAvailable = false;
        f.storeRouting(QStringLiteral("gemini/-"));
        auto model = f.model();
        f.appear(*model);
        const QVariantMap row = model->routingRows().first().toMap();
        QCOMPARE(row.value("provider").toString(), QStringLiteral("ombrix"));
        QCOMPARE(row.value("statusBadge").toString(), QStringLiteral("NOT AVAILABLE"));
        QCOMPARE(row.value("summary").toString(), QStringLiteral("Not available in this build"));
        QVERIFY(!row.value("setPrimaryEnabled").toBool());
        QVERIFY(!row.value("setSecondaryEnabled").toBool());
        model->setPrimaryOrSetup(ID::ombrix);
        model->setSecondaryOrSetup(ID::ombrix);
        QVERIFY(!model->assignPrimaryProvider(ID::ombrix, false));
        QVERIFY(!model->assignSecondaryProvider(ID::ombrix, false));
        // Nothing to sign in to: not even the account page opens.
        QVERIFY(f.posted.isEmpty());
        QVERIFY(!model->setupModalProvider());
        QCOMPARE(f.storedRouting(), QStringLiteral("gemini/-"));
    }

    void failedRoutingWriteKeepsTheRouting()
    {
        ProvidersSettingsFixture f;
        f.configureAll();
        f.storeRouting(QStringLiteral("gemini/claude"));
        auto model = f.model();
        f.appear(*model);
        f.client->clear();
        QVERIFY(f.breakSettingsFile());

        QVERIFY(!model->assignPrimaryProvider(ID::claude, true));
        QCOMPARE(routingText(model->routing()), QStringLiteral("gemini/claude"));
        QCOMPARE(model->providerRoutingErrorMessage(), ProvidersSettingsViewModel::routingSaveErrorText());
        QVERIFY(f.client->events().isEmpty());
        // What the store holds is still the old routing.
        QCOMPARE(f.storedRouting(), QStringLiteral("gemini/claude"));
    }

    void unreadableRoutingRefusesEveryChange()
    {
        ProvidersSettingsFixture f;
        f.configureAll();
        f.settings->setData(LLMProviderRoutingStore::storageKey(), "{not json");
        auto model = f.model();
        f.appear(*model);
        QVERIFY(!model->hasLoadedRouting());
        QCOMPARE(model->providerRoutingErrorMessage(), ProvidersSettingsViewModel::routingLoadErrorText());
        QCOMPARE(routingText(model->routing()), QStringLiteral("gemini/-"));
        QVERIFY(!model->assignPrimaryProvider(ID::local, true));
        model->setSecondaryOrSetup(ID::local);
        QVERIFY(!model->canAssignSecondary(ID::local));
        QCOMPARE(f.settings->dataValue(LLMProviderRoutingStore::storageKey()), QByteArray("{not json"));
        QVERIFY(f.client->named("provider_primary_updated").isEmpty());
    }

    void configuredTest_data()
    {
        QTest::addColumn<QString>("setup");
        QTest::addColumn<QString>("provider");
        QTest::addColumn<bool>("configured");
        QTest::newRow("gemini key") << "geminiKey" << "gemini" << true;
        QTest::newRow("gemini blank key") << "geminiBlank" << "gemini" << false;
        QTest::newRow("codex flag, no tool") << "codexFlag,noTools" << "chatgpt" << false;
        QTest::newRow("codex tool, no flag") << "" << "chatgpt" << false;
        QTest::newRow("codex tool and flag") << "codexFlag" << "chatgpt" << true;
        QTest::newRow("custom endpoint without key") << "custom" << "openai_compatible" << true;
        QTest::newRow("gateway without key") << "gateway" << "openai_compatible" << false;
        QTest::newRow("gateway with key") << "gateway,compatibleKey" << "openai_compatible" << true;
        QTest::newRow("local complete") << "local" << "local" << true;
        QTest::newRow("local blank model") << "localBlank" << "local" << false;
        QTest::newRow("hosted signed out") << "" << "ombrix" << false;
    }

    void configuredTest()
    {
        QFETCH(QString, setup);
        QFETCH(QString, provider);
        QFETCH(bool, configured);
        ProvidersSettingsFixture f;
        const QStringList steps = setup.split(QLatin1Char(','));
        f.toolsInstalled = !steps.contains(QStringLiteral("noTools"));
        if (steps.contains("geminiKey"))
            f.keychain->store(QStringLiteral("k"), QStringLiteral("gemini"));
        if (steps.contains("geminiBlank"))
            f.keychain->store(QStringLiteral(" \n"), QStringLiteral("gemini"));
        if (steps.contains("codexFlag"))
            LLMProviderSetupPreferences::markComplete(ID::chatGPT, *f.settings);
        if (steps.contains("custom"))
            OpenAICompatiblePreferences::save({OpenAICompatiblePreset::custom, "http://127.0.0.1:9/v1", "m"}, *f.settings);
        if (steps.contains("gateway"))
            OpenAICompatiblePreferences::save(OpenAICompatibleConfiguration::openRouter("m"), *f.settings);
        if (steps.contains("compatibleKey"))
            f.keychain->store(QStringLiteral("sk"), QStringLiteral("openai_compatible"));
        if (steps.contains("local") || steps.contains("localBlank")) {
            f.settings->setString("llmLocalBaseURL", "http://127.0.0.1:11434");
            f.settings->setString("llmLocalModelId", steps.contains("local") ? "m" : "  ");
        }
        auto model = f.model();
        f.appear(*model);
        QCOMPARE(model->isProviderConfigured(*llmProviderIDFromText(provider)), configured);
    }

    void statusTexts_data()
    {
        QTest::addColumn<QString>("modelId");
        QTest::addColumn<QString>("expected");
        QTest::newRow("30 characters whole") << QString(30, 'a') << "Ollama - " + QString(30, 'a');
        QTest::newRow("31 characters cut") << QString(31, 'a') << "Ollama - " + QString(27, 'a') + "...";
        QTest::newRow("empty model") << "" << "Ollama - qwen2.5vl:3b";
    }

    void statusTexts()
    {
        QFETCH(QString, modelId);
        QFETCH(QString, expected);
        ProvidersSettingsFixture f;
        f.storeRouting(QStringLiteral("local/-"));
        f.settings->setString("llmLocalModelId", modelId);
        auto model = f.model();
        f.appear(*model);
        model->setLocalModelId(modelId);
        QCOMPARE(model->statusText(ID::local), std::optional<QString>(expected));
        QCOMPARE(model->statusText(ID::gemini), std::nullopt);
        QCOMPARE(model->connectionHealthLabel(), QStringLiteral("Local API"));
    }

    void toolCheckRunsOnceAtATime()
    {
        ProvidersSettingsFixture f;
        auto model = f.model();
        settleKeychainQueue();
        model->refreshCLIReadiness();
        model->refreshCLIReadiness();
        QVERIFY(model->isProviderReadinessChecking(ID::claude));
        QVERIFY(!model->isProviderReadinessChecking(ID::gemini));
        QCOMPARE(model->cliStatusLabel(ID::chatGPT), QStringLiteral("Checking installation…"));
        QTRY_VERIFY_WITH_TIMEOUT(!model->isCheckingCLIReadiness(), 10000);
        QCOMPARE(f.toolChecks.loadRelaxed(), 2);
        QCOMPARE(model->cliStatusLabel(ID::claude), QStringLiteral("Claude Code detected"));
    }

    void geminiModelChoiceIsStoredOnce()
    {
        ProvidersSettingsFixture f;
        auto model = f.model();
        model->persistGeminiModelSelection(GeminiModel::flash38, QStringLiteral("settings"));
        QVERIFY(f.client->events().isEmpty());
        model->persistGeminiModelSelection(GeminiModel::flash36, QStringLiteral("settings"));
        model->persistGeminiModelSelection(GeminiModel::flash36, QStringLiteral("settings"));
        QCOMPARE(GeminiModelPreference::load(*f.settings).primary, GeminiModel::flash36);
        QCOMPARE(f.client->named("gemini_model_selected").size(), 1);
        QCOMPARE(f.client->propertiesOf("gemini_model_selected").value(0).value("model").toString(),
                 QStringLiteral("gemini-3.6-flash"));
        QCOMPARE(GeminiModelPreference{GeminiModel::flash36}.fallbackSummary(),
                 QStringLiteral("Falls back to 3.5 Flash, then 3.5 Flash-Lite if needed"));
        QCOMPARE(GeminiModelPreference{GeminiModel::flashLite35}.fallbackSummary(), QStringLiteral("Always uses 3.5 Flash-Lite"));
    }

    // MARK: Local engine

    void freshModelWritesNothingUntilItAppears()
    {
        ProvidersSettingsFixture f;
        auto model = f.model();
        QCOMPARE(model->localEngine(), LocalEngine::ollama);
        QCOMPARE(model->localBaseURL(), localEngineDefaultBaseURL(LocalEngine::ollama));
        QCOMPARE(model->localModelId(), QStringLiteral("qwen3-vl:4b"));
        QCOMPARE(model->localAPIKey(), QString());
        for (const char* key : {"llmLocalEngine", "llmLocalBaseURL", "llmLocalModelId", "llmLocalModelPreset"})
            QVERIFY2(!f.settings->contains(QLatin1String(key)), key);
        f.appear(*model);
        QCOMPARE(f.settings->stringValue("llmLocalModelPreset"), std::optional<QString>("qwen3_vl_4b"));
    }

    void localKeyLivesInTheSecretStore()
    {
        ProvidersSettingsFixture f;
        f.settings->setString("llmLocalAPIKey", "older-clear-key");
        auto model = f.model();
        // A key left in the settings file by an older version moves out of it.
        settleKeychainQueue();
        QCOMPARE(model->localAPIKey(), QStringLiteral("older-clear-key"));
        QVERIFY(!f.settings->contains("llmLocalAPIKey"));

        model->setLocalAPIKey(QStringLiteral("  secret \n"));
        settleKeychainQueue();
        QCOMPARE(f.keychain->retrieve("llmLocalAPIKey"), std::optional<QString>("secret"));
        model->setLocalAPIKey(QStringLiteral("   "));
        settleKeychainQueue();
        QCOMPARE(f.keychain->retrieve("llmLocalAPIKey"), std::nullopt);
        QVERIFY(!f.settings->snapshot().contains("llmLocalAPIKey"));
    }

    void sameModelIdWritesNothing()
    {
        ProvidersSettingsFixture f;
        auto model = f.model();
        int writes = 0;
        connect(f.settings.get(), &SettingsStore::changed, this, [&writes] { ++writes; });
        model->setLocalModelId(model->localModelId());
        QCOMPARE(writes, 0);
    }

    void upgradeBanner_data()
    {
        QTest::addColumn<QString>("primary");
        QTest::addColumn<QString>("modelId");
        QTest::addColumn<bool>("dismissed");
        QTest::addColumn<bool>("shown");
        QTest::newRow("local on the older model") << "local" << "qwen2.5vl:3b" << false << true;
        QTest::newRow("gemini primary") << "gemini" << "qwen2.5vl:3b" << false << false;
        QTest::newRow("dismissed") << "local" << "qwen2.5vl:3b" << true << false;
        QTest::newRow("recommended model") << "local" << "qwen3-vl:4b" << false << false;
        QTest::newRow("another model") << "local" << "llava:7b" << false << false;
    }

    void upgradeBanner()
    {
        QFETCH(QString, primary);
        QFETCH(QString, modelId);
        QFETCH(bool, dismissed);
        QFETCH(bool, shown);
        ProvidersSettingsFixture f;
        f.storeRouting(primary + QStringLiteral("/-"));
        f.settings->setString("llmLocalEngine", "ollama");
        f.settings->setString("llmLocalModelId", modelId);
        if (dismissed)
            LocalModelPreferences::markUpgradeDismissed(true, *f.settings);
        auto model = f.model();
        f.appear(*model);
        QCOMPARE(model->showLocalModelUpgradeBanner(), shown);
        QCOMPARE(model->showsUpgradeBannerInTab(), shown);
    }

    void keepingTheOlderModelHidesTheBannerForGood()
    {
        ProvidersSettingsFixture f;
        f.storeRouting(QStringLiteral("local/-"));
        f.settings->setString("llmLocalModelId", "qwen2.5vl:3b");
        auto model = f.model();
        f.appear(*model);
        QVERIFY(model->showLocalModelUpgradeBanner());
        model->markUpgradeBannerUpgrade();
        QVERIFY(model->isShowingLocalModelUpgradeSheet());
        QVERIFY(model->showLocalModelUpgradeBanner());
        model->setIsShowingLocalModelUpgradeSheet(false);
        model->markUpgradeBannerKeepLegacy();
        QVERIFY(!model->showLocalModelUpgradeBanner());
        auto next = f.model();
        f.appear(*next);
        QVERIFY(!next->showLocalModelUpgradeBanner());
    }

    void upgradeAppliesTheTestedValues()
    {
        ProvidersSettingsFixture f;
        f.storeRouting(QStringLiteral("local/-"));
        f.settings->setString("llmLocalModelId", "qwen2.5vl:3b");
        auto model = f.model(200);
        f.appear(*model);
        model->handleUpgradeSuccess(LocalEngine::lmstudio, QStringLiteral("http://127.0.0.1:1234"),
                                    QStringLiteral("Qwen3-VL-4B-Instruct "), QStringLiteral(" key "));
        settleKeychainQueue();
        QCOMPARE(f.settings->stringValue("llmLocalEngine"), std::optional<QString>("lmstudio"));
        QCOMPARE(f.settings->stringValue("llmLocalModelId"), std::optional<QString>("Qwen3-VL-4B-Instruct "));
        QCOMPARE(f.keychain->retrieve("llmLocalAPIKey"), std::optional<QString>("key"));
        QCOMPARE(model->localTestAPIKey(), QStringLiteral("key"));
        QVERIFY(!model->showLocalModelUpgradeBanner());
        QVERIFY(model->usingRecommendedLocalModel());
        QCOMPARE(model->upgradeStatusMessage(), QStringLiteral("Upgraded to Qwen3-VL 4B"));
        QCOMPARE(f.client->propertiesOf("local_model_upgraded").value(0).value("model").toString(),
                 QStringLiteral("Qwen3-VL-4B-Instruct "));
        QTRY_COMPARE_WITH_TIMEOUT(model->upgradeStatusMessage(), QString(), 10000);
    }

    void recommendedModelTest()
    {
        ProvidersSettingsFixture f;
        auto model = f.model();
        model->setLocalModelId(QStringLiteral("QWEN3-VL:4B"));
        QVERIFY(model->usingRecommendedLocalModel());
        model->setLocalModelId(QStringLiteral("llava"));
        QVERIFY(!model->usingRecommendedLocalModel());
        LocalModelPreferences::savePreset(LocalModelPreset::qwen3VL4B, *f.settings);
        QVERIFY(model->usingRecommendedLocalModel());
    }

    void failedLocalTestChangesNothing()
    {
        ProvidersSettingsFixture f;
        auto model = f.model();
        model->setLocalTestValues(QStringLiteral("http://127.0.0.1:9"), QStringLiteral("x"), QString());
        model->handleLocalTestCompletion(false);
        QVERIFY(!f.settings->contains("llmLocalBaseURL"));
        model->handleLocalTestCompletion(true);
        QCOMPARE(f.settings->stringValue("llmLocalBaseURL"), std::optional<QString>("http://127.0.0.1:9"));
        QCOMPARE(model->localModelId(), QStringLiteral("x"));
    }

    // MARK: Prompt overrides

    void promptEditsAreStoredTrimmed()
    {
        ProvidersSettingsFixture f;
        auto model = f.model();
        // Before the family is loaded nothing is written.
        model->setUseCustomGeminiTitlePrompt(true);
        QVERIFY(!f.settings->contains(GeminiPromptPreferences::settingsKey));
        model->loadGeminiPromptOverridesIfNeeded(true);
        QVERIFY(!model->useCustomGeminiTitlePrompt());

        model->setUseCustomGeminiTitlePrompt(true);
        model->setGeminiTitlePromptText(QStringLiteral("  "));
        QVERIFY2(!f.settings->contains(GeminiPromptPreferences::settingsKey), "a blank block stores nothing");
        model->setGeminiTitlePromptText(QStringLiteral("\n My titles \n"));
        model->setGeminiSummaryPromptText(QStringLiteral("typed while off"));
        QCOMPARE(GeminiPromptPreferences::load(*f.settings).titleBlock, std::optional<QString>("My titles"));
        QCOMPARE(GeminiPromptPreferences::load(*f.settings).summaryBlock, std::nullopt);

        model->loadGeminiPromptOverridesIfNeeded(false);
        QCOMPARE(model->geminiSummaryPromptText(), QStringLiteral("typed while off"));
        model->loadGeminiPromptOverridesIfNeeded(true);
        QCOMPARE(model->geminiTitlePromptText(), QStringLiteral("My titles"));
        QCOMPARE(model->geminiSummaryPromptText(), GeminiPromptSections::defaultSummaryBlock());

        model->setUseCustomGeminiTitlePrompt(false);
        QVERIFY(!f.settings->contains(GeminiPromptPreferences::settingsKey));
    }

    void blankStoredBlockLoadsEmptyAndOff()
    {
        ProvidersSettingsFixture f;
        OllamaPromptOverrides stored;
        stored.titleBlock = QStringLiteral("   ");
        stored.summaryBlock = QStringLiteral(" Sum ");
        OllamaPromptPreferences::save(stored, *f.settings);
        auto model = f.model();
        model->loadOllamaPromptOverridesIfNeeded(false);
        QVERIFY(!model->useCustomOllamaTitlePrompt());
        QCOMPARE(model->ollamaTitlePromptText(), QString());
        QVERIFY(model->useCustomOllamaSummaryPrompt());
        QCOMPARE(model->ollamaSummaryPromptText(), QStringLiteral("Sum"));
        model->resetOllamaPromptOverrides();
        QVERIFY(!f.settings->contains(QStringLiteral("ollamaPromptOverrides")));
        QCOMPARE(model->ollamaTitlePromptText(), OllamaPromptSections::defaultTitleBlock());
    }

    void agentPromptsFollowTheSelectedAgent()
    {
        ProvidersSettingsFixture f;
        CodexPromptPreferences::saveVerified({QStringLiteral("codex title"), {}, {}}, *f.settings);
        ClaudePromptPreferences::saveVerified({{}, QStringLiteral("claude summary"), {}}, *f.settings);
        auto model = f.model();
        const QString codexDefaultTitle = model->defaultPromptTexts().value("agentTitle").toString();
        model->loadAgentPromptOverridesIfNeeded(false);
        QCOMPARE(model->agentTitlePromptText(), QStringLiteral("codex title"));

        model->setSelectedAgentPromptProvider(ID::claude);
        QCOMPARE(model->agentSummaryPromptText(), QStringLiteral("claude summary"));
        QVERIFY(!model->useCustomAgentTitlePrompt());
        QVERIFY(model->agentTitlePromptText() != codexDefaultTitle);
        QCOMPARE(model->agentTitlePromptText(), model->defaultPromptTexts().value("agentTitle").toString());

        // Only the two agents can be chosen; the previous one is read again.
        model->setAgentSummaryPromptText(QStringLiteral("claude summary 2"));
        f.settings->remove(QStringLiteral("claudePromptOverrides"));
        model->setSelectedAgentPromptProvider(ID::gemini);
        QCOMPARE(model->selectedAgentPromptProvider(), ID::claude);
        QVERIFY(!model->useCustomAgentSummaryPrompt());

        // Reset touches only the selected agent's store.
        ClaudePromptPreferences::saveVerified({{}, QStringLiteral("again"), {}}, *f.settings);
        model->resetAgentPromptOverrides();
        QVERIFY(!f.settings->contains(QStringLiteral("claudePromptOverrides")));
        QCOMPARE(CodexPromptPreferences::load(*f.settings).titleBlock, std::optional<QString>("codex title"));
    }

    void primaryFamilyIsLoadedWithTheRouting()
    {
        ProvidersSettingsFixture f;
        f.configureAll();
        f.storeRouting(QStringLiteral("gemini/-"));
        ClaudePromptPreferences::saveVerified({QStringLiteral("claude title"), {}, {}}, *f.settings);
        auto model = f.model();
        f.appear(*model);
        QVERIFY(model->geminiPromptOverridesLoaded());
        QVERIFY(model->agentPromptOverridesLoaded());
        model->setPrimaryOrSetup(ID::claude);
        QCOMPARE(model->selectedAgentPromptProvider(), ID::claude);
        QCOMPARE(model->agentTitlePromptText(), QStringLiteral("claude title"));
        QVERIFY(model->hasCodexOrClaudeProviderInRouting());
    }

    void tabRows()
    {
        ProvidersSettingsFixture f;
        f.configureAll();
        f.storeRouting(QStringLiteral("gemini/-"));
        auto model = f.model();
        f.appear(*model);
        const QVariantList rows = model->routingRows();
        QCOMPARE(rows.size(), 6);
        const auto row = [&rows](int i) { return rows[i].toMap(); };
        QCOMPARE(row(0).value("provider").toString(), QStringLiteral("ombrix"));
        QCOMPARE(row(0).value("statusBadge").toString(), QStringLiteral("NOT SET"));
        QCOMPARE(row(0).value("showsEdit").toBool(), false);
        QCOMPARE(row(0).value("setSecondaryEnabled").toBool(), true);
        QCOMPARE(row(1).value("statusBadge").toString(), QStringLiteral("DETECTED"));
        QCOMPARE(row(3).value("isPrimary").toBool(), true);
        QCOMPARE(row(3).value("statusBadge").toString(), QString());
        QCOMPARE(row(3).value("showsSetPrimary").toBool(), false);
        QCOMPARE(row(3).value("setSecondaryEnabled").toBool(), false);
        QCOMPARE(row(4).value("statusBadge").toString(), QStringLiteral("CONFIGURED"));
        QCOMPARE(row(5).value("showsDivider").toBool(), false);

        const QVariantList summary = model->summaryRows();
        QCOMPARE(summary[1].toMap().value("value").toString(), QStringLiteral("Not configured"));
        QCOMPARE(summary.last().toMap().value("value").toString(), QStringLiteral("Stored safely in the system keyring"));
        QCOMPARE(summary.last().toMap().value("showsDivider").toBool(), false);
    }

    // A set-up opened from "Edit configuration" stores (or takes out) the
    // provider's key, then reports: the summary's key row, and whether the
    // provider counts as set up, follow what the secret store now holds.
    void summaryFollowsTheKeyASetUpStored_data()
    {
        QTest::addColumn<QString>("provider");
        QTest::addColumn<QString>("secret");
        QTest::addColumn<QString>("before"); // stored before; empty: none
        QTest::addColumn<QString>("after");  // left by the set-up; empty: taken out
        QTest::newRow("Gemini key stored") << "gemini" << "gemini" << "" << "AIza-new-key";
        QTest::newRow("endpoint key stored") << "openai_compatible" << "openai_compatible" << "" << "sk-new";
        QTest::newRow("endpoint key taken out") << "openai_compatible" << "openai_compatible" << "sk-old" << "";
        QTest::newRow("local key stored") << "local" << "llmLocalAPIKey" << "" << "local-new";
        QTest::newRow("local key taken out") << "local" << "llmLocalAPIKey" << "local-old" << "";
    }

    void summaryFollowsTheKeyASetUpStored()
    {
        QFETCH(QString, provider);
        QFETCH(QString, secret);
        QFETCH(QString, before);
        QFETCH(QString, after);
        ProvidersSettingsFixture f;
        f.configureAll();
        f.keychain->remove(QStringLiteral("gemini"));
        if (!before.isEmpty())
            QVERIFY(f.keychain->store(before, secret));
        f.storeRouting(provider + QStringLiteral("/-"));
        auto model = f.model();
        f.appear(*model);
        const auto keyRow = [&model] { return model->summaryRows().last().toMap().value("value").toString(); };
        const QString stored = QStringLiteral("Stored safely in the system keyring");
        const QString none = QStringLiteral("Not set");
        QCOMPARE(keyRow(), before.isEmpty() ? none : stored);

        model->editProviderConfiguration(provider);
        QVERIFY(after.isEmpty() ? f.keychain->remove(secret) : f.keychain->store(after, secret));
        QVERIFY(model->handleProviderSetupCompletion(provider));
        settleKeychainQueue();
        QCOMPARE(keyRow(), after.isEmpty() ? none : stored);
        QVERIFY(model->isProviderConfigured(*llmProviderIDFromText(provider)));
        QCOMPARE(f.storedRouting(), provider + QStringLiteral("/-"));
    }

    // MARK: The secret store off the GUI thread

    void secretStoreIsNeverAskedOnTheGuiThread()
    {
        ProvidersSettingsFixture f;
        f.configureAll();
        OpenAICompatiblePreferences::save(OpenAICompatibleConfiguration::openRouter(QStringLiteral("m")), *f.settings);
        f.keychain->store(QStringLiteral("sk-or"), QStringLiteral("openai_compatible"));
        f.storeRouting(QStringLiteral("gemini/-"));
        const int before = f.gate.callsOnTheGuiThread();
        f.gate.close(); // the Secret Service stops answering

        auto model = f.model();
        model->handleOnAppear();
        QTRY_VERIFY_WITH_TIMEOUT(!model->isCheckingCLIReadiness(), 10000);
        const QVariantList rows = model->routingRows();
        const QVariantList summary = model->summaryRows();
        model->setLocalAPIKey(QStringLiteral("typed"));
        model->setPrimaryOrSetup(ID::local);
        QCOMPARE(f.gate.callsOnTheGuiThread(), before);
        // The reads run on the keychain thread: wait until one is held at the gate.
        QTRY_VERIFY2_WITH_TIMEOUT(f.gate.callsWaiting() > 0, "no secret-store call reached the closed gate", 20000);

        // What depends on a stored key shows that it is being checked.
        QCOMPARE(summary.last().toMap().value("value").toString(), QStringLiteral("Checking…"));
        QCOMPARE(rows.at(4).toMap().value("provider").toString(), QStringLiteral("openai_compatible"));
        QCOMPARE(rows.at(4).toMap().value("statusBadge").toString(), QStringLiteral("CHECKING"));
        QVERIFY(model->isCheckingStoredKeys());

        // The answers come back to the GUI thread.
        f.gate.open();
        settleKeychainQueue();
        QVERIFY(!model->isCheckingStoredKeys());
        QCOMPARE(model->routingRows().at(4).toMap().value("statusBadge").toString(), QStringLiteral("CONFIGURED"));
        QCOMPARE(f.keychain->retrieve(QStringLiteral("llmLocalAPIKey")), std::optional<QString>("typed"));
        model->setPrimaryOrSetup(ID::gemini);
        QCOMPARE(model->summaryRows().last().toMap().value("value").toString(), QStringLiteral("Stored safely in the system keyring"));
    }

    void lateAnswerOfASupersededReadIsDropped()
    {
        ProvidersSettingsFixture f;
        f.keychain->store(QStringLiteral("old-key"), QStringLiteral("llmLocalAPIKey"));
        f.gate.close();
        auto model = f.model(); // its first read waits at the gate
        QTRY_COMPARE_WITH_TIMEOUT(f.gate.callsWaiting(), 1, 10000);
        model->setLocalAPIKey(QStringLiteral("new-key"));
        QStringList seen;
        connect(model.get(), &ProvidersSettingsViewModel::changed, this, [&] { seen << model->localAPIKey(); });
        f.gate.open();
        settleKeychainQueue();
        QVERIFY2(!seen.contains(QStringLiteral("old-key")), qPrintable(seen.join(QLatin1Char(','))));
        QCOMPARE(model->localAPIKey(), QStringLiteral("new-key"));
        QCOMPARE(f.keychain->retrieve(QStringLiteral("llmLocalAPIKey")), std::optional<QString>("new-key"));
    }

    // MARK: Upgrade sheet

    void sheetStartingValues_data()
    {
        QTest::addColumn<QString>("engine");
        QTest::addColumn<QString>("baseURL");
        QTest::addColumn<QString>("expectedURL");
        QTest::addColumn<QString>("expectedModel");
        QTest::newRow("LM Studio without address") << "lmstudio" << "" << "http://127.0.0.1:1234" << "Qwen3-VL-4B-Instruct";
        QTest::newRow("Ollama with address") << "ollama" << "http://box:11434" << "http://box:11434" << "qwen3-vl:4b";
        QTest::newRow("custom with address") << "custom" << "http://gpu:8000" << "http://gpu:8000" << "qwen3-vl:4b";
    }

    void sheetStartingValues()
    {
        QFETCH(QString, engine);
        QFETCH(QString, baseURL);
        QFETCH(QString, expectedURL);
        QFETCH(QString, expectedModel);
        LocalModelUpgradeSheetModel sheet(LocalModelPreset::qwen3VL4B, *localEngineFromText(engine), baseURL,
                                          QStringLiteral("qwen2.5vl:3b"), QStringLiteral("k"));
        QCOMPARE(sheet.candidateBaseURL(), expectedURL);
        QCOMPARE(sheet.candidateModelId(), expectedModel);
        QCOMPARE(sheet.candidateAPIKey(), QStringLiteral("k"));
    }

    void sheetEngineChangesAndOneHandOver()
    {
        LocalModelUpgradeSheetModel sheet(LocalModelPreset::qwen3VL4B, LocalEngine::custom, QStringLiteral("http://gpu:8000"),
                                          QString(), QStringLiteral("key"));
        QCOMPARE(sheet.instructions().value("command").toString(), QStringLiteral("ollama pull qwen3-vl:4b"));
        QVERIFY(!sheet.instructions().contains("buttonTitle"));
        sheet.setSelectedEngine(LocalEngine::lmstudio);
        QCOMPARE(sheet.candidateBaseURL(), QStringLiteral("http://127.0.0.1:1234"));
        QCOMPARE(sheet.candidateModelId(), QStringLiteral("Qwen3-VL-4B-Instruct"));
        QCOMPARE(sheet.candidateAPIKey(), QString());
        QVERIFY(!sheet.instructions().contains("command"));
        QCOMPARE(sheet.instructions().value("buttonTitle").toString(), QStringLiteral("Open download in LM Studio"));
        sheet.setSelectedEngine(LocalEngine::ollama);
        sheet.setProperty("candidateBaseURL", QStringLiteral(" http://typed:1 "));
        sheet.setProperty("candidateAPIKey", QStringLiteral("k2"));
        sheet.setSelectedEngine(LocalEngine::custom);
        QCOMPARE(sheet.candidateBaseURL(), QStringLiteral(" http://typed:1 "));
        QCOMPARE(sheet.candidateAPIKey(), QStringLiteral("k2"));

        QStringList handed;
        connect(&sheet, &LocalModelUpgradeSheetModel::upgradeSucceeded, this,
                [&handed](const QString& engine, const QString& url, const QString& model, const QString& key) {
                    handed << engine << url << model << key;
                });
        sheet.testCompleted(false);
        QVERIFY(handed.isEmpty());
        sheet.testCompleted(true);
        sheet.testCompleted(true);
        QCOMPARE(handed, (QStringList{"custom", " http://typed:1 ", "qwen3-vl:4b", "k2"}));
    }
};

QTEST_GUILESS_MAIN(ProvidersSettingsTests)
#include "tst_providers_settings.moc"
