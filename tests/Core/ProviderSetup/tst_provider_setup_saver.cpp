#include "Core/AI/AITestSupport.h"
#include "Core/AI/LLMServiceTypes.h"
#include "Core/AI/Local/LocalProviderEnvironment.h"
#include "Core/ProviderSetup/ProviderSetupSaver.h"
#include "Core/Security/KeychainManager.h"
#include "Core/Security/KeychainQueue.h"
#include "Platform/SecretStore.h"
#include "helpers/TestSessionBus.h"

#include <QDBusConnection>
#include <QLibrary>
#include <QScopeGuard>
#include <QStandardPaths>
#include <QTemporaryDir>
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

// A store whose reads all fail the same way (a locked keyring, one that
// refused or did not answer); writes and removals go through.
class UnreadableStore final : public SecretStore {
public:
    explicit UnreadableStore(Status status) : m_status(status) {}
    Lookup lookup(const QString&, const QString&) override { return {m_status, std::nullopt, 0}; }
    std::optional<QString> read(const QString&, const QString&) override { return std::nullopt; }
    bool write(const QString& service, const QString& account, const QString& secret) override
    {
        return items.write(service, account, secret);
    }
    bool remove(const QString& service, const QString& account) override { return items.remove(service, account); }

    InMemorySecretStore items;

private:
    Status m_status;
};

ProviderSetupSaveRequest request(LLMProviderID provider)
{
    ProviderSetupSaveRequest made;
    made.opened = provider;
    made.provider = provider;
    return made;
}

// The key name a provider's set-up stores its key under.
QString keyNameOf(LLMProviderID provider)
{
    switch (provider) {
    case LLMProviderID::local: return LocalAPIKeyStorage::keychainName();
    case LLMProviderID::openAICompatible: return QStringLiteral("openai_compatible");
    default: return QStringLiteral("gemini");
    }
}

// A set-up of that provider whose key field holds `key`.
ProviderSetupSaveRequest withKey(LLMProviderID provider, const QString& key)
{
    ProviderSetupSaveRequest made = request(provider);
    made.geminiAPIKey = key;
    made.localBaseURL = QStringLiteral("http://127.0.0.1:1234");
    made.localModelId = QStringLiteral("qwen3-vl:4b");
    made.localAPIKey = key;
    made.compatible = OpenAICompatibleConfiguration::openRouter(QStringLiteral("openai/gpt-5"));
    made.compatibleAPIKey = key;
    return made;
}

// Runs a save against any keychain to its end.
Failure saveWith(SettingsStore& settings, KeychainManager& keychain, const ProviderSetupSaveRequest& request)
{
    QObject context;
    std::optional<Failure> outcome;
    ProviderSetupSaver::save(settings, keychain, request, &context, [&outcome](Failure failure) { outcome = failure; });
    [&] { QTRY_VERIFY_WITH_TIMEOUT(outcome.has_value(), 60000); }();
    KeychainQueue::waitUntilIdle();
    return outcome.value_or(Failure::none);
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

    // With no Secret Service on the session bus a typed key has nowhere to
    // go: the save says so, and writes nothing.
    void aKeyWithoutASecretServiceWritesNothing_data()
    {
        QTest::addColumn<int>("provider");
        QTest::newRow("gemini") << int(LLMProviderID::gemini);
        QTest::newRow("local") << int(LLMProviderID::local);
        QTest::newRow("compatible") << int(LLMProviderID::openAICompatible);
    }
    void aKeyWithoutASecretServiceWritesNothing()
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
        QCOMPARE(f.save(refused), Failure::noSecretService);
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

    // A keyring that is there but cannot be read keeps its item: a new key
    // does not replace it, a blank one does not remove it, and nothing else
    // is saved.
    void aKeyTheStoreCannotReadIsNeverReplaced_data()
    {
        QTest::addColumn<int>("status");
        QTest::addColumn<int>("provider");
        QTest::addColumn<QString>("key");
        using S = SecretStore::Status;
        QTest::newRow("locked, new key") << int(S::interactionNotAllowed) << int(LLMProviderID::gemini)
                                         << "AIzaSyA12345678901234567";
        QTest::newRow("locked, blank local key") << int(S::interactionNotAllowed) << int(LLMProviderID::local) << "";
        QTest::newRow("refused, blank compatible key") << int(S::authenticationFailed) << int(LLMProviderID::openAICompatible)
                                                       << " ";
        QTest::newRow("no answer, blank local key") << int(S::noAnswer) << int(LLMProviderID::local) << "";
        QTest::newRow("failed, blank local key") << int(S::otherError) << int(LLMProviderID::local) << "";
    }
    void aKeyTheStoreCannotReadIsNeverReplaced()
    {
        QFETCH(int, status);
        QFETCH(int, provider);
        QFETCH(QString, key);
        const QString name = keyNameOf(LLMProviderID(provider));
        TempSettings settings;
        UnreadableStore secrets{SecretStore::Status(status)};
        KeychainManager keychain{secrets};
        QVERIFY(secrets.items.write(KeychainManager::serviceName(name), name, QStringLiteral("old-key")));
        const QJsonObject before = settings.store.snapshot();
        QCOMPARE(saveWith(settings.store, keychain, withKey(LLMProviderID(provider), key)), Failure::secretStoreRefused);
        QCOMPARE(secrets.items.read(KeychainManager::serviceName(name), name), std::optional<QString>("old-key"));
        QCOMPARE(settings.store.snapshot(), before);
    }

    // A local server or an endpoint without a key needs no keyring: with no
    // Secret Service at all the blank key has nothing to remove, and the
    // set-up is saved.
    void aBlankKeyNeedsNoSecretService_data()
    {
        QTest::addColumn<int>("provider");
        QTest::addColumn<QString>("key");
        QTest::newRow("local") << int(LLMProviderID::local) << "";
        QTest::newRow("local, spaces") << int(LLMProviderID::local) << "  ";
        QTest::newRow("compatible") << int(LLMProviderID::openAICompatible) << "";
    }
    void aBlankKeyNeedsNoSecretService()
    {
        QFETCH(int, provider);
        QFETCH(QString, key);
        const LLMProviderID id = LLMProviderID(provider);
        Fixture f;
        f.secrets.setAvailable(false);
        const ProviderSetupSaveRequest blank = withKey(id, key);
        QCOMPARE(f.save(blank), Failure::none);
        QVERIFY(LLMProviderSetupPreferences::isComplete(id, f.settings.store));
        if (id == LLMProviderID::local)
            QCOMPARE(f.settings.store.value(QStringLiteral("llmLocalBaseURL")).toString(), blank.localBaseURL);
        else
            QCOMPARE(OpenAICompatiblePreferences::load(f.settings.store), std::optional(blank.compatible));
    }

    // The same through the real keyring client on a session bus of the
    // test's own: with nothing there a blank local key saves and a typed one
    // is refused for want of a Secret Service; once something owns the
    // Secret Service's name but fails every request, a blank key is refused
    // too, as a keyring's refusal.
    void onABusWithoutSecretServiceOnlyABlankKeySaves()
    {
        if (QStandardPaths::findExecutable(QStringLiteral("dbus-daemon")).isEmpty())
            QSKIP("dbus-daemon is not installed");
        QTemporaryDir folder;
        TestSessionBus bus(folder.path());
        QString error;
        QVERIFY2(bus.start(QProcessEnvironment::systemEnvironment(), &error), qPrintable(error));
        const QByteArray previousBus = qgetenv("DBUS_SESSION_BUS_ADDRESS");
        qputenv("DBUS_SESSION_BUS_ADDRESS", bus.address().toUtf8());
        auto restore = qScopeGuard([&previousBus] { qputenv("DBUS_SESSION_BUS_ADDRESS", previousBus); });
        TempSettings settings;
        QtKeychainSecretStore secrets(std::chrono::seconds(20));
        KeychainManager keychain{secrets};

        QCOMPARE(saveWith(settings.store, keychain, withKey(LLMProviderID::local, QString())), Failure::none);
        QVERIFY(LLMProviderSetupPreferences::isComplete(LLMProviderID::local, settings.store));

        const QJsonObject before = settings.store.snapshot();
        QCOMPARE(saveWith(settings.store, keychain, withKey(LLMProviderID::openAICompatible, QStringLiteral("sk-or"))),
                 Failure::noSecretService);
        QCOMPARE(settings.store.snapshot(), before);

        // The keyring client talks to the Secret Service through libsecret
        // when the machine has it; without it there is nothing to answer for
        // the name here.
        if (!QLibrary(QStringLiteral("secret-1"), 0).load())
            QSKIP("libsecret is not installed");
        QDBusConnection owner = QDBusConnection::connectToBus(bus.address(), QStringLiteral("secret-service-stand-in"));
        auto disconnect = qScopeGuard([] { QDBusConnection::disconnectFromBus(QStringLiteral("secret-service-stand-in")); });
        QVERIFY(owner.registerService(QStringLiteral("org.freedesktop.secrets")));
        QCOMPARE(saveWith(settings.store, keychain, withKey(LLMProviderID::openAICompatible, QString())),
                 Failure::secretStoreRefused);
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
