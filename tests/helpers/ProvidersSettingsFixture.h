#pragma once

#include "Core/AI/LLMProviderRouting.h"
#include "Core/AI/LLMServiceTypes.h"
#include "Core/AI/Local/OpenAICompatibleConfiguration.h"
#include "Core/Security/KeychainManager.h"
#include "Platform/SecretStore.h"
#include "Platform/SettingsStore.h"
#include "System/AnalyticsService.h"
#include "Views/Settings/ProvidersSettingsViewModel.h"
#include "helpers/GatedSecretStore.h"
#include "helpers/GlobalPoolDrain.h"
#include "helpers/RecordingAnalyticsClient.h"

#include <QAtomicInt>
#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QTest>

#include <memory>

// A providers model over a settings file in a temp folder, an in-memory secret
// store behind a gate (closed, it stands for a Secret Service that does not
// answer), a recording analytics client, a stand-in for the command-line tool
// check and a list of the notifications it posted.
struct ProvidersSettingsFixture {
    QTemporaryDir dir;
    std::unique_ptr<SettingsStore> settings;
    InMemorySecretStore secrets;
    GatedSecretStore gate{secrets};
    std::unique_ptr<KeychainManager> keychain;
    std::unique_ptr<AnalyticsService> analytics;
    std::shared_ptr<RecordingAnalyticsClient> client = std::make_shared<RecordingAnalyticsClient>();
    QStringList posted;
    QAtomicInt toolChecks;
    bool toolsInstalled = true;
    bool hostedServiceAvailable = true;

    ProvidersSettingsFixture()
    {
        settings = std::make_unique<SettingsStore>(path());
        keychain = std::make_unique<KeychainManager>(gate);
        analytics = std::make_unique<AnalyticsService>(*settings);
        analytics->setClient(client);
    }
    // The keychain queue's jobs use this fixture's store, and the command-line
    // tool checks a model leaves on the global pool count in `toolChecks`:
    // both end before the fixture goes.
    ~ProvidersSettingsFixture()
    {
        gate.open();
        KeychainQueue::waitUntilIdle();
        drainGlobalPool();
    }
    QString path() const { return dir.filePath(QStringLiteral("settings.json")); }

    std::unique_ptr<ProvidersSettingsViewModel> model(int messageMilliseconds = 4000)
    {
        ProvidersSettingsEnvironment environment;
        environment.settings = settings.get();
        environment.keychain = keychain.get();
        environment.analytics = analytics.get();
        environment.isToolInstalled = [this](const QString&) {
            toolChecks.fetchAndAddOrdered(1);
            return toolsInstalled;
        };
        environment.postNotification = [this](const QString& name) { posted.append(name); };
        environment.hostedServiceAvailable = [this] { return hostedServiceAvailable; };
        environment.upgradeMessageMilliseconds = messageMilliseconds;
        return std::make_unique<ProvidersSettingsViewModel>(environment);
    }

    // Every provider but the hosted one set up.
    void configureAll()
    {
        keychain->store(QStringLiteral("AIza-key"), QStringLiteral("gemini"));
        LLMProviderSetupPreferences::markComplete(LLMProviderID::chatGPT, *settings);
        LLMProviderSetupPreferences::markComplete(LLMProviderID::claude, *settings);
        OpenAICompatiblePreferences::save({OpenAICompatiblePreset::custom, QStringLiteral("http://127.0.0.1:9/v1"),
                                           QStringLiteral("m")},
                                          *settings);
        settings->setString(QStringLiteral("llmLocalBaseURL"), QStringLiteral("http://127.0.0.1:11434"));
        settings->setString(QStringLiteral("llmLocalModelId"), QStringLiteral("qwen3-vl:4b"));
    }

    void storeRouting(const QString& text) { LLMProviderRoutingStore::save(routingFrom(text), *settings); }
    QString storedRouting() { return routingText(LLMProviderRoutingStore::load(*settings)); }

    // "primary/secondary" ("-" for none), e.g. "gemini/claude".
    static QString routingText(const LLMProviderRouting& routing)
    {
        return llmProviderIDText(routing.primary) + QLatin1Char('/')
            + (routing.secondary ? llmProviderIDText(*routing.secondary) : QStringLiteral("-"));
    }
    static LLMProviderRouting routingFrom(const QString& text)
    {
        const QStringList parts = text.split(QLatin1Char('/'));
        const auto secondary = parts.value(1) == QLatin1String("-") ? std::nullopt : llmProviderIDFromText(parts.value(1));
        return LLMProviderRouting(2, *llmProviderIDFromText(parts[0]), secondary);
    }

    // The settings file can no longer be written: a folder takes its name.
    bool breakSettingsFile() { return QFile::remove(path()) && QDir().mkdir(path()); }

    // Shows the model as the panel does and waits for the tool check and
    // the read of the stored keys.
    static void appear(ProvidersSettingsViewModel& model)
    {
        model.handleOnAppear();
        QTRY_VERIFY_WITH_TIMEOUT(!model.isCheckingCLIReadiness(), 10000);
        settleKeychainQueue();
    }
};

