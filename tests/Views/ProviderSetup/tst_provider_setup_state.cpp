#include "Core/AI/AITestSupport.h"
#include "Core/AI/LLMServiceTypes.h"
#include "Core/AI/Local/LocalProviderEnvironment.h"
#include "Views/ProviderSetup/ProviderSetupState.h"
#include "Core/Security/KeychainManager.h"
#include "Platform/SecretStore.h"
#include "helpers/GatedSecretStore.h"

#include <QRegularExpression>
#include <QSignalSpy>
#include <QTest>

namespace {

// A wizard state over its own settings file, secret store (behind a gate
// that can stop it answering) and analytics.
struct Fixture {
    TempSettings settings;
    InMemorySecretStore secrets;
    GatedSecretStore gate{secrets};
    KeychainManager keychain{gate};
    RecordedAnalytics analytics;
    QList<QUrl> opened;

    ~Fixture()
    {
        gate.open();
        KeychainQueue::waitUntilIdle();
    }

    ProviderSetupServices services()
    {
        ProviderSetupServices s;
        s.settings = &settings.store;
        s.keychain = &keychain;
        s.analytics = &analytics.service;
        s.openURL = [this](const QUrl& url) {
            opened.append(url);
            return true;
        };
        return s;
    }
    std::unique_ptr<ProviderSetupState> state(LLMProviderID provider)
    {
        auto made = std::make_unique<ProviderSetupState>(services());
        made->configureSteps(provider);
        settleKeychainQueue();
        return made;
    }
    QStringList eventNames() const { return analytics.sink->names(); }
};

// Runs a save to its end: whether it saved.
bool save(ProviderSetupState& state, LLMProviderID provider)
{
    QSignalSpy finished(&state, &ProviderSetupState::saveFinished);
    state.saveConfiguration(provider);
    if (finished.isEmpty() && !finished.wait(20000))
        return false;
    return finished.first().first().toBool();
}

QStringList stepIds(const ProviderSetupState& state)
{
    QStringList ids;
    for (const SetupStep& step : state.steps())
        ids << step.id;
    return ids;
}

// Whether Next is enabled on every step in turn, walking forward.
QList<bool> gating(ProviderSetupState& state)
{
    QList<bool> result;
    for (qsizetype i = 0; i < state.steps().size(); ++i) {
        result << state.canContinue();
        state.markCurrentStepCompleted();
        state.goNext();
    }
    return result;
}

} // namespace

class TestProviderSetupState : public QObject {
    Q_OBJECT
private slots:
    void stepListsAndNextGatingPerProvider_data()
    {
        QTest::addColumn<int>("provider");
        QTest::addColumn<QStringList>("ids");
        QTest::addColumn<QList<bool>>("untested");
        QTest::addColumn<QString>("title");
        QTest::addColumn<QString>("saved");
        QTest::newRow("gemini") << int(LLMProviderID::gemini) << QStringList{"getkey", "enterkey", "verify", "complete"}
                                << QList<bool>{true, false, false, true} << "Gemini"
                                << "All set! Gemini is now configured and ready to use with Ombrix.";
        QTest::newRow("hosted uses the Gemini list")
            << int(LLMProviderID::ombrix) << QStringList{"getkey", "enterkey", "verify", "complete"}
            << QList<bool>{true, false, false, true} << "Ombrix"
            << "All set! Gemini is now configured and ready to use with Ombrix.";
        QTest::newRow("compatible") << int(LLMProviderID::openAICompatible) << QStringList{"intro", "test", "complete"}
                                    << QList<bool>{true, false, true} << "Connect an AI endpoint"
                                    << "All set! Your OpenAI-compatible provider is ready to use with Ombrix.";
        QTest::newRow("local") << int(LLMProviderID::local)
                               << QStringList{"intro", "choose", "model", "test", "complete"}
                               << QList<bool>{true, true, true, false, true} << "Use local AI"
                               << "All set! Local AI is configured and ready to use with Ombrix.";
        QTest::newRow("chatgpt") << int(LLMProviderID::chatGPT) << QStringList{"intro", "detect", "test", "complete"}
                                 << QList<bool>{true, false, false, true} << "Connect ChatGPT"
                                 << "All set! ChatGPT is configured and ready to use with Ombrix.";
        QTest::newRow("claude") << int(LLMProviderID::claude) << QStringList{"intro", "detect", "test", "complete"}
                                << QList<bool>{true, false, false, true} << "Connect Claude"
                                << "All set! Claude is configured and ready to use with Ombrix.";
    }
    void stepListsAndNextGatingPerProvider()
    {
        QFETCH(int, provider);
        QFETCH(QStringList, ids);
        QFETCH(QList<bool>, untested);
        QFETCH(QString, title);
        QFETCH(QString, saved);
        Fixture f;
        auto state = f.state(LLMProviderID(provider));
        QCOMPARE(stepIds(*state), ids);
        QCOMPARE(state->headerTitle(), title);
        QSignalSpy reached(state.get(), &ProviderSetupState::lastStepReached);
        QCOMPARE(gating(*state), untested);
        QVERIFY(state->isLastStep());
        QCOMPARE(state->nextButtonText(), QStringLiteral("Complete setup"));
        // Reaching the last step is told with the step and the button that
        // saves; what the set-up says once saved is that step's own words.
        QCOMPARE(reached.size(), 1);
        QCOMPARE(reached.first().first().toString(), QStringLiteral("Last step, Complete. Press Complete setup to save."));
        QCOMPARE(state->savedNotice(), saved);

        // A passed test opens the test step; a failed one keeps it shut.
        const QString testId = ids.contains("verify") ? QStringLiteral("verify") : QStringLiteral("test");
        state->navigateToStep(testId);
        QCOMPARE(state->nextButtonText(), QStringLiteral("Test Required"));
        state->recordTestResult(false);
        QVERIFY(!state->canContinue());
        state->recordTestResult(true);
        QVERIFY(state->canContinue());
        QCOMPARE(state->nextButtonText(), QStringLiteral("Next"));
        // Coming back to the test step forgets the outcome.
        state->navigateToStep(ids.first());
        state->navigateToStep(testId);
        QVERIFY(!state->testSuccessful());
    }

    void geminiKeyStepCountsCharactersWithoutWhitespace_data()
    {
        QTest::addColumn<QString>("typed");
        QTest::addColumn<bool>("stored");
        QTest::addColumn<bool>("canContinue");
        QTest::addColumn<QString>("mark");
        QTest::newRow("21 with a space inside") << "AIzaSyA1234 5678901234567" << false << true << "valid";
        QTest::newRow("20 characters: Next shut, and why") << "AIzaSyA1234567890123" << false << false << "short";
        QTest::newRow("11 characters: Next shut, and why") << "AIzaSyA1234" << false << false << "short";
        QTest::newRow("10 characters") << "AIzaSyA123" << false << false << "invalid";
        QTest::newRow("empty, nothing stored") << "" << false << false << "none";
        QTest::newRow("empty, a key stored") << "" << true << true << "none";
        QTest::newRow("only spaces, a key stored") << "   " << true << true << "none";
    }
    void geminiKeyStepCountsCharactersWithoutWhitespace()
    {
        QFETCH(QString, typed);
        QFETCH(bool, stored);
        QFETCH(bool, canContinue);
        QFETCH(QString, mark);
        Fixture f;
        if (stored)
            f.keychain.store(QStringLiteral("AIzaStoredKey0123456789"), QStringLiteral("gemini"));
        auto state = f.state(LLMProviderID::gemini);
        state->navigateToStep(QStringLiteral("enterkey"));
        state->setApiKey(typed);
        QCOMPARE(state->canContinue(), canContinue);
        QCOMPARE(state->geminiKeyValidation(typed), mark);
        // Next is shut only with a reason shown (or nothing typed).
        const QString hint = state->geminiKeyHint(typed);
        QCOMPARE(hint.isEmpty(), mark == QLatin1String("valid") || mark == QLatin1String("none"));
        if (mark == QLatin1String("short"))
            QVERIFY2(hint.contains(QLatin1String("21 characters")), qPrintable(hint));
    }

    // The advice over the model picker names only models the picker offers,
    // the first of them the default choice.
    void geminiModelAdviceNamesOfferedModels()
    {
        Fixture f;
        auto state = f.state(LLMProviderID::gemini);
        const QString advice = state->geminiModelAdvice();
        QVERIFY(advice.startsWith(QLatin1String("Choose your Gemini model. We recommend ")));
        QVERIFY2(advice.contains(state->geminiModelLabels().first() + u','), qPrintable(advice));
        const QRegularExpression named(QStringLiteral("\\d\\.\\d Flash(-Lite)?"));
        for (const QRegularExpressionMatch& match : named.globalMatch(advice))
            QVERIFY2(state->geminiModelLabels().contains(match.captured()), qPrintable(match.captured()));
    }

    void editingTheKeyClearsTheOutcomeAndTheBanner()
    {
        Fixture f;
        auto state = f.state(LLMProviderID::gemini);
        state->recordTestResult(true);
        state->editApiKey(QStringLiteral(" AIza key\n"));
        QCOMPARE(state->apiKey(), QStringLiteral("AIzakey"));
        QVERIFY(!state->hasTestedConnection());
        QVERIFY(!state->testSuccessful());
    }

    void freshStateReadsDefaultsAndStoredValues()
    {
        Fixture f;
        {
            ProviderSetupState state(f.services());
            QCOMPARE(state.localEngine(), LocalEngine::lmstudio);
            QCOMPARE(state.localBaseURL(), QStringLiteral("http://127.0.0.1:1234"));
            QCOMPARE(state.localModelId(), QStringLiteral("Qwen3-VL-4B-Instruct"));
            QCOMPARE(state.openAICompatiblePreset(), OpenAICompatiblePreset::openRouter);
            QCOMPARE(state.openAICompatibleBaseURL(), OpenAICompatibleConfiguration::openRouterBaseURL());
            QVERIFY(state.openAICompatibleModelID().isEmpty());
        }
        f.settings.store.setString(QStringLiteral("llmLocalEngine"), QStringLiteral("ollama"));
        f.settings.store.setString(QStringLiteral("llmLocalBaseURL"), QStringLiteral("   "));
        f.keychain.store(QStringLiteral("sk-local"), LocalAPIKeyStorage::keychainName());
        f.keychain.store(QStringLiteral("sk-or"), QStringLiteral("openai_compatible"));
        ProviderSetupState state(f.services());
        settleKeychainQueue();
        QCOMPARE(state.localBaseURL(), QStringLiteral("http://127.0.0.1:11434"));
        QCOMPARE(state.localModelId(), QStringLiteral("qwen3-vl:4b"));
        QCOMPARE(state.localAPIKey(), QStringLiteral("sk-local"));
        QCOMPARE(state.openAICompatibleAPIKey(), QStringLiteral("sk-or"));
    }

    void engineAndPresetChoicesRewriteTheirValues()
    {
        Fixture f;
        auto state = f.state(LLMProviderID::local);
        state->setLocalBaseURL(QStringLiteral("http://10.0.0.5:8080"));
        state->recordTestResult(true);
        state->selectEngine(LocalEngine::custom);
        QCOMPARE(state->localBaseURL(), QStringLiteral("http://10.0.0.5:8080"));
        QCOMPARE(state->localModelId(), QStringLiteral("qwen3-vl:4b"));
        QVERIFY(!state->testSuccessful());
        state->selectEngine(LocalEngine::ollama);
        QCOMPARE(state->localBaseURL(), QStringLiteral("http://127.0.0.1:11434"));
        QCOMPARE(f.eventNames().count(QStringLiteral("local_engine_selected")), 2);

        state->setOpenAICompatibleBaseURL(QStringLiteral("https://llm.example.com/v1"));
        state->choosePreset(QStringLiteral("custom"));
        QCOMPARE(state->openAICompatibleBaseURL(), QStringLiteral("https://llm.example.com/v1"));
        state->choosePreset(QStringLiteral("openrouter"));
        QCOMPARE(state->openAICompatibleBaseURL(), OpenAICompatibleConfiguration::openRouterBaseURL());
    }

    void geminiModelChoiceIsReportedOncePerChange()
    {
        Fixture f;
        auto state = f.state(LLMProviderID::gemini);
        state->recordTestResult(true);
        state->selectGeminiModelAt(2);
        QVERIFY(!state->testSuccessful());
        state->selectGeminiModelAt(2);
        state->selectGeminiModelAt(0);
        QTRY_COMPARE(f.eventNames().count(QStringLiteral("gemini_model_selected")), 2);
        QCOMPARE(state->geminiFallbackSummary(),
                 QStringLiteral("Falls back to 3.7 Flash, then 3.6 Flash, then 3.5 Flash, then 3.5 Flash-Lite if needed"));
        state->selectGeminiModelAt(4);
        QCOMPARE(state->geminiFallbackSummary(), QStringLiteral("Always uses 3.5 Flash-Lite"));
    }

    void switchingAgentToolCarriesCompletionByPosition()
    {
        Fixture f;
        auto state = f.state(LLMProviderID::chatGPT);
        QCOMPARE(state->preferredCLITool(), std::optional(CLITool::codex));
        state->markCurrentStepCompleted();
        state->goNext();
        state->markCurrentStepCompleted();
        state->recordTestResult(true);
        state->selectPreferredCLITool(CLITool::claude);
        QCOMPARE(state->configuredProviderID(), std::optional(LLMProviderID::claude));
        QCOMPARE(state->headerTitle(), QStringLiteral("Connect Claude"));
        QVERIFY(state->steps().at(0).body.contains(QStringLiteral("Claude Code")));
        QVERIFY(state->steps().at(0).isCompleted && state->steps().at(1).isCompleted);
        QCOMPARE(state->currentStepIndex(), 1);
        QVERIFY(!state->testSuccessful());
        state->selectPreferredCLITool(CLITool::claude);
        QCOMPARE(f.eventNames().count(QStringLiteral("chat_cli_tool_selected")), 1);
    }

    // The last step is told each time it is reached, by Next or from the
    // list, and not again while it stays the current one.
    void theLastStepIsToldEachTimeItIsReached()
    {
        Fixture f;
        auto state = f.state(LLMProviderID::openAICompatible);
        QSignalSpy reached(state.get(), &ProviderSetupState::lastStepReached);
        state->navigateToStep(QStringLiteral("complete"));
        state->navigateToStep(QStringLiteral("complete"));
        QCOMPARE(reached.size(), 1);
        state->goBack();
        state->goNext();
        state->goNext();
        QCOMPARE(reached.size(), 2);
        state->navigateToStep(QStringLiteral("intro"));
        QCOMPARE(reached.size(), 2);
    }

    void sidebarLookOfSteps()
    {
        Fixture f;
        auto state = f.state(LLMProviderID::local);
        state->navigateToStep(QStringLiteral("model"));
        QVERIFY(state->stepLooksCompleted(QStringLiteral("intro"))); // before the current step, flag unset
        QVERIFY(!state->stepLooksCompleted(QStringLiteral("model")));
        state->markCurrentStepCompleted();
        state->navigateToStep(QStringLiteral("intro"));
        QVERIFY(state->stepLooksCompleted(QStringLiteral("model"))); // after it, flag set
        QVERIFY(!state->stepLooksCompleted(QStringLiteral("test")));
    }

    // MARK: Saving

    void savingNeedsAPassedTest()
    {
        Fixture f;
        auto state = f.state(LLMProviderID::gemini);
        state->setApiKey(QStringLiteral("AIzaSyA12345678901234567"));
        QVERIFY(!save(*state, LLMProviderID::gemini));
        QCOMPARE(state->saveErrorMessage(), std::optional<QString>("Test this provider successfully before completing setup."));
        QVERIFY(!f.keychain.retrieve(QStringLiteral("gemini")));
        QVERIFY(!LLMProviderSetupPreferences::isComplete(LLMProviderID::gemini, f.settings.store));
    }

    void keychainFailureShowsTheAlertAndWritesNothing_data()
    {
        QTest::addColumn<int>("provider");
        QTest::newRow("gemini") << int(LLMProviderID::gemini);
        QTest::newRow("local") << int(LLMProviderID::local);
        QTest::newRow("compatible") << int(LLMProviderID::openAICompatible);
    }
    void keychainFailureShowsTheAlertAndWritesNothing()
    {
        QFETCH(int, provider);
        const LLMProviderID id = LLMProviderID(provider);
        Fixture f;
        auto state = f.state(id);
        state->setApiKey(QStringLiteral("AIzaSyA12345678901234567"));
        state->setLocalAPIKey(QStringLiteral("sk-local"));
        state->setOpenAICompatibleModelID(QStringLiteral("openai/gpt-5"));
        state->setOpenAICompatibleAPIKey(QStringLiteral("sk-or"));
        state->recordTestResult(true);
        const QJsonObject before = f.settings.store.snapshot();
        f.secrets.setAvailable(false);
        QVERIFY(!save(*state, id));
        QVERIFY(state->saveErrorMessage().has_value());
        if (id == LLMProviderID::gemini)
            QCOMPARE(state->geminiAPIKeySaveError(), state->saveErrorMessage());
        QCOMPARE(f.settings.store.snapshot(), before);
        f.secrets.setAvailable(true);
        QVERIFY(!f.keychain.retrieve(QStringLiteral("gemini")));
        QVERIFY(!f.keychain.retrieve(QStringLiteral("openai_compatible")));
        QVERIFY(!f.keychain.retrieve(LocalAPIKeyStorage::keychainName()));
    }

    // What is written, and how a failed write is undone, is the saver's
    // (tests/Core/ProviderSetup); here the wizard hands over what it holds.
    void theWizardSavesTheValuesItHolds()
    {
        Fixture f;
        auto state = f.state(LLMProviderID::local);
        state->selectEngine(LocalEngine::custom);
        state->setLocalBaseURL(QStringLiteral("http://127.0.0.1:9000"));
        state->setLocalModelId(QStringLiteral("qwen3-vl:4b"));
        state->setLocalAPIKey(QStringLiteral("sk-new key"));
        state->recordTestResult(true);
        QVERIFY(save(*state, LLMProviderID::local));
        QCOMPARE(f.keychain.retrieve(LocalAPIKeyStorage::keychainName()), std::optional<QString>("sk-new key"));
        QCOMPARE(f.settings.store.value(QStringLiteral("llmLocalBaseURL")).toString(), QStringLiteral("http://127.0.0.1:9000"));
        QCOMPARE(f.settings.store.value(QStringLiteral("llmLocalEngine")).toString(), QStringLiteral("custom"));
        QCOMPARE(f.settings.store.value(QStringLiteral("llmLocalModelId")).toString(), QStringLiteral("qwen3-vl:4b"));
        QVERIFY(LLMProviderSetupPreferences::isComplete(LLMProviderID::local, f.settings.store));
    }

    void saveFailureBanners_data()
    {
        QTest::addColumn<int>("failure");
        QTest::addColumn<int>("opened");
        QTest::addColumn<QString>("message");
        const QString keyring = QStringLiteral("Couldn't save your API key to the system keyring. Please unlock the keyring and try again.");
        const QString endpoint =
            QStringLiteral("Ombrix couldn't save this endpoint configuration. Your previous configuration is still active.");
        QTest::newRow("keyring, gemini") << int(ProviderSetupSaveFailure::secretStoreRefused) << int(LLMProviderID::gemini) << keyring;
        QTest::newRow("keyring, endpoint")
            << int(ProviderSetupSaveFailure::secretStoreRefused) << int(LLMProviderID::openAICompatible) << endpoint;
        const QString noKeyring = QStringLiteral("Couldn't save your API key: no keyring service, such as GNOME Keyring or "
                                                 "KWallet, is running. Please start one and try again.");
        QTest::newRow("no keyring, gemini") << int(ProviderSetupSaveFailure::noSecretService) << int(LLMProviderID::gemini)
                                            << noKeyring;
        QTest::newRow("no keyring, local") << int(ProviderSetupSaveFailure::noSecretService) << int(LLMProviderID::local)
                                           << noKeyring;
        QTest::newRow("no keyring, endpoint")
            << int(ProviderSetupSaveFailure::noSecretService) << int(LLMProviderID::openAICompatible) << endpoint;
        QTest::newRow("incomplete endpoint")
            << int(ProviderSetupSaveFailure::incompleteEndpoint) << int(LLMProviderID::openAICompatible) << endpoint;
        QTest::newRow("endpoint not saved")
            << int(ProviderSetupSaveFailure::endpointNotSaved) << int(LLMProviderID::openAICompatible) << endpoint;
        QTest::newRow("set-up flag") << int(ProviderSetupSaveFailure::setupNotMarked) << int(LLMProviderID::gemini)
                                     << QStringLiteral("Ombrix couldn't finish saving this provider. Please try again.");
    }
    void saveFailureBanners()
    {
        QFETCH(int, failure);
        QFETCH(int, opened);
        QFETCH(QString, message);
        QCOMPARE(ProviderSetupState::saveFailureMessage(ProviderSetupSaveFailure(failure), LLMProviderID(opened)), message);
    }

    void switchedAgentProviderIsMarkedComplete()
    {
        Fixture f;
        auto state = f.state(LLMProviderID::chatGPT);
        state->selectPreferredCLITool(CLITool::claude);
        state->recordTestResult(true);
        QVERIFY(save(*state, LLMProviderID::chatGPT));
        QVERIFY(LLMProviderSetupPreferences::isComplete(LLMProviderID::claude, f.settings.store));
        QVERIFY(!LLMProviderSetupPreferences::isComplete(LLMProviderID::chatGPT, f.settings.store));
        state->reportRoutingFailure();
        QVERIFY(state->saveErrorMessage()->startsWith(QStringLiteral("The provider is configured, but Ombrix couldn't")));
    }

    void editingATestedValueForgetsTheTest_data()
    {
        QTest::addColumn<QString>("property");
        for (const char* name : {"localBaseURL", "localModelId", "localAPIKey", "openAICompatibleBaseURL",
                                 "openAICompatibleModelID", "openAICompatibleAPIKey"})
            QTest::newRow(name) << QString::fromLatin1(name);
    }
    void editingATestedValueForgetsTheTest()
    {
        QFETCH(QString, property);
        Fixture f;
        auto state = f.state(LLMProviderID::local);
        state->recordTestResult(true);
        state->setProperty(property.toLatin1(), state->property(property.toLatin1()));
        QVERIFY2(state->testSuccessful(), "the same value is no change");
        state->setProperty(property.toLatin1(), QStringLiteral("http://10.1.1.1:1"));
        QVERIFY(!state->testSuccessful());
        QVERIFY(!save(*state, LLMProviderID::local));
    }

    void secretStoreIsNeverAskedOnTheGuiThread()
    {
        Fixture f;
        f.keychain.store(QStringLiteral("AIzaStoredKey0123456789"), QStringLiteral("gemini"));
        f.keychain.store(QStringLiteral("sk-or-stored"), QStringLiteral("openai_compatible"));
        const int before = f.gate.callsOnTheGuiThread();
        f.gate.close(); // the Secret Service stops answering

        ProviderSetupState state(f.services());
        state.configureSteps(LLMProviderID::gemini);
        state.navigateToStep(QStringLiteral("enterkey"));
        QVERIFY(!state.canContinue()); // whether a key is stored is not known yet
        state.setOpenAICompatibleAPIKey(QStringLiteral("sk-typed"));
        QCOMPARE(f.gate.callsOnTheGuiThread(), before);
        f.gate.open();
        settleKeychainQueue();
        QVERIFY(state.hasStoredGeminiAPIKey());
        QVERIFY(state.canContinue());
        QCOMPARE(state.openAICompatibleAPIKey(), QStringLiteral("sk-typed")); // what was typed stays

        // Saving waits on the queue too; the window learns the end by a signal.
        f.gate.close();
        state.editApiKey(QStringLiteral("AIzaSyA12345678901234567"));
        state.recordTestResult(true);
        QSignalSpy finished(&state, &ProviderSetupState::saveFinished);
        state.saveConfiguration(LLMProviderID::gemini);
        QVERIFY(state.isSaving());
        QCOMPARE(state.nextButtonText(), QStringLiteral("Saving…"));
        QCOMPARE(f.gate.callsOnTheGuiThread(), before);
        QVERIFY(finished.isEmpty());
        f.gate.open();
        QVERIFY(finished.wait(20000));
        QCOMPARE(finished.first(), (QVariantList{true, QStringLiteral("gemini")}));
        QVERIFY(!state.isSaving());
        QCOMPARE(f.secrets.read(QStringLiteral("com.kelvane.ombrix.apikeys.gemini"), QStringLiteral("gemini")),
                 std::optional<QString>("AIzaSyA12345678901234567"));
    }

    void pagesOpenThroughTheDesktop()
    {
        Fixture f;
        auto state = f.state(LLMProviderID::local);
        state->chooseLMStudioAndOpenDownload();
        QCOMPARE(state->localEngine(), LocalEngine::lmstudio);
        state->openPage(QStringLiteral("lmStudioModel"));
        state->openPage(QStringLiteral("codex"));
        QCOMPARE(f.opened.size(), 3);
        QCOMPARE(f.opened.at(1).path(), QStringLiteral("/download/lmstudio-community/Qwen3-VL-4B-Instruct-GGUF"));
        QCOMPARE(f.opened.at(2).path(), QStringLiteral("/codex/cli/"));
    }
};

QTEST_GUILESS_MAIN(TestProviderSetupState)
#include "tst_provider_setup_state.moc"
