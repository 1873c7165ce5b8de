#include "Core/AI/AITestSupport.h"
#include "Core/AI/LLMServiceTypes.h"
#include "Core/AI/Local/LocalProviderEnvironment.h"
#include "Core/ProviderSetup/ProviderSetupSaver.h"
#include "Core/Security/KeychainManager.h"
#include "Core/Security/KeychainQueue.h"
#include "Platform/SecretStore.h"

#include <QTest>

namespace {

using Failure = ProviderSetupSaveFailure;

// A settings file and a secret store of their own.
struct Fixture {
    TempSettings settings;
    InMemorySecretStore secrets;
    KeychainManager keychain{secrets};

    ~Fixture() { KeychainQueue::waitUntilIdle(); }

    // Runs a save to its end.
    Failure save(const ProviderSetupSaveRequest& request)
    {
        QObject context;
        std::optional<Failure> outcome;
        ProviderSetupSaver::save(settings.store, keychain, request, &context,
                                 [&outcome](Failure failure) { outcome = failure; });
        [&] { QTRY_VERIFY_WITH_TIMEOUT(outcome.has_value(), 20000); }();
        return outcome.value_or(Failure::none);
    }
};

// A store whose reads fail as a locked keyring's do; writes go through.
class LockedForReading final : public SecretStore {
public:
    Lookup lookup(const QString&, const QString&) override { return {Status::interactionNotAllowed, std::nullopt, 0}; }
    std::optional<QString> read(const QString&, const QString&) override { return std::nullopt; }
    bool write(const QString& service, const QString& account, const QString& secret) override
    {
        return items.write(service, account, secret);
    }
    bool remove(const QString& service, const QString& account) override { return items.remove(service, account); }

    InMemorySecretStore items;
};

ProviderSetupSaveRequest request(LLMProviderID provider)
{
    ProviderSetupSaveRequest made;
    made.opened = provider;
    made.provider = provider;
    return made;
}

} // namespace

class TestProviderSetupSaver : public QObject {
    Q_OBJECT
private slots:
    void geminiKeyGoesToTheSecretStoreOnly()
    {
        Fixture f;
        ProviderSetupSaveRequest gemini = request(LLMProviderID::gemini);
        gemini.geminiAPIKey = QStringLiteral(" AIzaSyA1234\n5678901234567 ");
        gemini.geminiModel = GeminiModel::flash37;
        QCOMPARE(f.save(gemini), Failure::none);
        QCOMPARE(f.keychain.retrieve(QStringLiteral("gemini")), std::optional<QString>("AIzaSyA12345678901234567"));
        QCOMPARE(GeminiModelPreference::load(f.settings.store).primary, GeminiModel::flash37);
        QVERIFY(LLMProviderSetupPreferences::isComplete(LLMProviderID::gemini, f.settings.store));
        QFile file(f.settings.store.filePath());
        QVERIFY(file.open(QIODevice::ReadOnly));
        QVERIFY(!file.readAll().contains("AIzaSyA1234"));

        // No key typed: the stored one stays.
        gemini.geminiAPIKey = QStringLiteral("  ");
        QCOMPARE(f.save(gemini), Failure::none);
        QCOMPARE(f.keychain.retrieve(QStringLiteral("gemini")), std::optional<QString>("AIzaSyA12345678901234567"));
    }

    void aRefusedKeyWritesNothing_data()
    {
        QTest::addColumn<int>("provider");
        QTest::newRow("gemini") << int(LLMProviderID::gemini);
        QTest::newRow("local") << int(LLMProviderID::local);
        QTest::newRow("compatible") << int(LLMProviderID::openAICompatible);
    }
    void aRefusedKeyWritesNothing()
    {
        QFETCH(int, provider);
        Fixture f;
        ProviderSetupSaveRequest refused = request(LLMProviderID(provider));
        refused.geminiAPIKey = QStringLiteral("AIzaSyA12345678901234567");
        refused.localAPIKey = QStringLiteral("sk-local");
        refused.compatible = OpenAICompatibleConfiguration::openRouter(QStringLiteral("openai/gpt-5"));
        refused.compatibleAPIKey = QStringLiteral("sk-or");
        const QJsonObject before = f.settings.store.snapshot();
        f.secrets.setAvailable(false);
        QCOMPARE(f.save(refused), Failure::secretStoreRefused);
        QCOMPARE(f.settings.store.snapshot(), before);
        f.secrets.setAvailable(true);
        QVERIFY(!f.keychain.retrieve(QStringLiteral("gemini")));
        QVERIFY(!f.keychain.retrieve(QStringLiteral("openai_compatible")));
        QVERIFY(!f.keychain.retrieve(LocalAPIKeyStorage::keychainName()));
    }

    void anIncompleteEndpointEndsBeforeAnyWrite()
    {
        Fixture f;
        f.keychain.store(QStringLiteral("sk-previous"), QStringLiteral("openai_compatible"));
        ProviderSetupSaveRequest compatible = request(LLMProviderID::openAICompatible);
        compatible.compatible = {OpenAICompatiblePreset::custom, QStringLiteral("http://127.0.0.1:9/v1"), QStringLiteral("  ")};
        compatible.compatibleAPIKey = QStringLiteral("sk-new");
        QCOMPARE(f.save(compatible), Failure::incompleteEndpoint);
        QCOMPARE(f.keychain.retrieve(QStringLiteral("openai_compatible")), std::optional<QString>("sk-previous"));
        QVERIFY(!OpenAICompatiblePreferences::load(f.settings.store));
    }

    void failedEndpointSaveRestoresThePreviousKey()
    {
        Fixture f;
        f.keychain.store(QStringLiteral("sk-previous"), QStringLiteral("openai_compatible"));
        ProviderSetupSaveRequest compatible = request(LLMProviderID::openAICompatible);
        compatible.compatible = OpenAICompatibleConfiguration::openRouter(QStringLiteral(" openai/gpt-5 "));
        compatible.compatibleAPIKey = QStringLiteral("  ");
        // The configuration does not stick, so the deleted key comes back.
        SettingsWriteRefuser refuser(f.settings.store, {OpenAICompatiblePreferences::storageKey()});
        QCOMPARE(f.save(compatible), Failure::endpointNotSaved);
        QCOMPARE(f.keychain.retrieve(QStringLiteral("openai_compatible")), std::optional<QString>("sk-previous"));
        QVERIFY(!LLMProviderSetupPreferences::isComplete(LLMProviderID::openAICompatible, f.settings.store));
    }

    void failedSetupFlagPutsBackKeyAndSettings()
    {
        Fixture f;
        f.keychain.store(QStringLiteral("AIzaOldKey"), QStringLiteral("gemini"));
        ProviderSetupSaveRequest gemini = request(LLMProviderID::gemini);
        gemini.geminiAPIKey = QStringLiteral("AIzaSyA12345678901234567");
        gemini.geminiModel = allGeminiModels().at(3);
        const QJsonValue previousModel = f.settings.store.value(GeminiModelPreference::settingsKey);
        SettingsWriteRefuser refuser(f.settings.store, {llmProviderSetupFlagKey(LLMProviderID::gemini)});
        QCOMPARE(f.save(gemini), Failure::setupNotMarked);
        QCOMPARE(f.keychain.retrieve(QStringLiteral("gemini")), std::optional<QString>("AIzaOldKey"));
        QCOMPARE(f.settings.store.value(GeminiModelPreference::settingsKey), previousModel);
    }

    void failedSetupFlagPutsBackTheEndpoint()
    {
        Fixture f;
        const OpenAICompatibleConfiguration previous = OpenAICompatibleConfiguration::openRouter(QStringLiteral("openai/gpt-4"));
        QVERIFY(OpenAICompatiblePreferences::save(previous, f.settings.store));
        ProviderSetupSaveRequest compatible = request(LLMProviderID::openAICompatible);
        compatible.compatible = {OpenAICompatiblePreset::custom, QStringLiteral("http://127.0.0.1:9/v1"), QStringLiteral("m")};
        SettingsWriteRefuser refuser(f.settings.store, {llmProviderSetupFlagKey(LLMProviderID::openAICompatible)});
        QCOMPARE(f.save(compatible), Failure::setupNotMarked);
        QCOMPARE(OpenAICompatiblePreferences::load(f.settings.store), std::optional(previous));
    }

    void aKeyTheStoreCannotReadIsNeverReplaced()
    {
        TempSettings settings;
        LockedForReading secrets;
        KeychainManager keychain{secrets};
        QVERIFY(secrets.items.write(KeychainManager::serviceName(QStringLiteral("gemini")), QStringLiteral("gemini"),
                                    QStringLiteral("AIzaOldKey")));
        ProviderSetupSaveRequest gemini = request(LLMProviderID::gemini);
        gemini.geminiAPIKey = QStringLiteral("AIzaSyA12345678901234567");
        const QJsonObject before = settings.store.snapshot();
        QObject context;
        std::optional<Failure> outcome;
        ProviderSetupSaver::save(settings.store, keychain, gemini, &context, [&outcome](Failure failure) { outcome = failure; });
        QTRY_VERIFY_WITH_TIMEOUT(outcome.has_value(), 20000);
        KeychainQueue::waitUntilIdle();
        QCOMPARE(*outcome, Failure::secretStoreRefused);
        QCOMPARE(secrets.items.read(KeychainManager::serviceName(QStringLiteral("gemini")), QStringLiteral("gemini")),
                 std::optional<QString>("AIzaOldKey"));
        QCOMPARE(settings.store.snapshot(), before);
    }

    void localSettingsAndKeyAreSaved()
    {
        Fixture f;
        f.settings.store.setString(LocalAPIKeyStorage::settingsKey(), QStringLiteral("sk-legacy-in-clear"));
        ProviderSetupSaveRequest local = request(LLMProviderID::local);
        local.localEngine = LocalEngine::custom;
        local.localBaseURL = QStringLiteral("http://127.0.0.1:9000 ");
        local.localModelId = QStringLiteral("qwen3-vl:4b");
        local.localAPIKey = QStringLiteral("  sk-new key  ");
        QCOMPARE(f.save(local), Failure::none);
        QCOMPARE(f.keychain.retrieve(LocalAPIKeyStorage::keychainName()), std::optional<QString>("sk-new key"));
        QVERIFY(f.settings.store.value(LocalAPIKeyStorage::settingsKey()).isUndefined());
        QCOMPARE(f.settings.store.value(QStringLiteral("llmLocalBaseURL")).toString(), QStringLiteral("http://127.0.0.1:9000 "));
        QCOMPARE(f.settings.store.value(QStringLiteral("llmLocalEngine")).toString(), QStringLiteral("custom"));
        QCOMPARE(f.settings.store.value(QStringLiteral("llmLocalModelPreset")).toString(), QStringLiteral("qwen3_vl_4b"));
        QVERIFY(LLMProviderSetupPreferences::isComplete(LLMProviderID::local, f.settings.store));

        // A blank key removes the stored one.
        local.localAPIKey = QStringLiteral(" ");
        QCOMPARE(f.save(local), Failure::none);
        QVERIFY(!f.keychain.retrieve(LocalAPIKeyStorage::keychainName()));
    }

    void theSwitchedAgentToolIsMarkedSetUp()
    {
        Fixture f;
        ProviderSetupSaveRequest agent = request(LLMProviderID::chatGPT);
        agent.provider = LLMProviderID::claude;
        QCOMPARE(f.save(agent), Failure::none);
        QVERIFY(LLMProviderSetupPreferences::isComplete(LLMProviderID::claude, f.settings.store));
        QVERIFY(!LLMProviderSetupPreferences::isComplete(LLMProviderID::chatGPT, f.settings.store));
    }
};

QTEST_GUILESS_MAIN(TestProviderSetupSaver)
#include "tst_provider_setup_saver.moc"
