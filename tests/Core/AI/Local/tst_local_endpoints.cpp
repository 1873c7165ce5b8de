// The vocabulary of the local and compatible endpoints: base address to
// chat-completions URL, which hosts may get a key or captures over plain
// http, the model presets and their preferences, the prompt overrides, the
// compatible configuration, and the local key moving out of the settings file.

#include "Core/AI/AITestSupport.h"
#include "Core/AI/Local/LocalEndpointUtilities.h"
#include "Core/AI/Local/LocalModelPreset.h"
#include "Core/AI/Local/LocalProviderEnvironment.h"
#include "Core/AI/Local/OllamaPromptPreferences.h"
#include "Core/AI/Local/OpenAICompatibleConfiguration.h"
#include "Core/Security/KeychainManager.h"
#include "Platform/SecretStore.h"

#include <QFile>

namespace {

// A store that refuses every write.
class RefusingSecretStore final : public SecretStore {
public:
    std::optional<QString> read(const QString&, const QString&) override { return std::nullopt; }
    bool write(const QString&, const QString&, const QString&) override { return false; }
    bool remove(const QString&, const QString&) override { return true; }
};

} // namespace

class LocalEndpointsTest : public QObject {
    Q_OBJECT

private slots:
    void chatCompletionsURL_data()
    {
        QTest::addColumn<QString>("base");
        QTest::addColumn<QString>("expected"); // "" for none
        QTest::newRow("empty") << "" << "";
        QTest::newRow("blank") << "  \n " << "";
        QTest::newRow("spaces, no path") << "  http://127.0.0.1:11434  " << "http://127.0.0.1:11434/v1/chat/completions";
        QTest::newRow("slash") << "http://127.0.0.1:1234/" << "http://127.0.0.1:1234/v1/chat/completions";
        QTest::newRow("/v1") << "http://h:1/v1" << "http://h:1/v1/chat/completions";
        QTest::newRow("/v1/") << "http://h:1/v1/" << "http://h:1/v1/chat/completions";
        QTest::newRow("//v1//") << "http://h:1//v1//" << "http://h:1/v1/chat/completions";
        QTest::newRow("//") << "http://h:1//" << "http://h:1/v1/chat/completions";
        QTest::newRow("/api") << "http://h:1/api" << "http://h:1/api/v1/chat/completions";
        QTest::newRow("/V1 is not /v1") << "http://h:1/V1" << "http://h:1/V1/v1/chat/completions";
        QTest::newRow("full path") << "https://h/x/v1/chat/completions" << "https://h/x/v1/chat/completions";
        QTest::newRow("full path, slash") << "https://h/v1/chat/completions/" << "https://h/v1/chat/completions";
        QTest::newRow("query kept") << "http://h:1/v1?tenant=a" << "http://h:1/v1/chat/completions?tenant=a";
        QTest::newRow("user info kept") << "http://u:p@h:1" << "http://u:p@h:1/v1/chat/completions";
        QTest::newRow("invalid") << "http://exa mple.com:11434" << "";
        QTest::newRow("bad port") << "http://h:99999999" << "";
    }
    void chatCompletionsURL()
    {
        QFETCH(QString, base);
        QFETCH(QString, expected);
        const std::optional<QUrl> url = LocalEndpointUtilities::chatCompletionsURL(base);
        QCOMPARE(url ? url->toString() : QString(), expected);
    }

    void plainHttpOnlyToLocalHosts_data()
    {
        QTest::addColumn<QString>("url");
        QTest::addColumn<bool>("allowed");
        QTest::newRow("loopback") << "http://127.0.0.1:11434/v1" << true;
        QTest::newRow("loopback 127/8") << "http://127.9.8.7/v1" << true;
        QTest::newRow("localhost") << "http://localhost:1234" << true;
        QTest::newRow("ipv6 loopback") << "http://[::1]:11434" << true;
        QTest::newRow("10/8") << "http://10.1.2.3" << true;
        QTest::newRow("172.16/12") << "http://172.31.255.1" << true;
        QTest::newRow("172.32 is public") << "http://172.32.0.1" << false;
        QTest::newRow("192.168/16") << "http://192.168.1.20:8080" << true;
        QTest::newRow("link-local") << "http://169.254.10.10" << true;
        QTest::newRow("100.64/10") << "http://100.100.1.1" << true;
        QTest::newRow("100.128 is public") << "http://100.128.0.1" << false;
        QTest::newRow("ULA") << "http://[fd12:3456::1]:8000" << true;
        QTest::newRow(".local") << "http://gpu-box.local:11434" << true;
        QTest::newRow("public name") << "http://models.example.com/v1" << false;
        QTest::newRow("public address") << "http://8.8.8.8/v1" << false;
        QTest::newRow("https anywhere") << "https://models.example.com/v1" << true;
        QTest::newRow("other scheme") << "ftp://127.0.0.1/" << false;
    }
    void plainHttpOnlyToLocalHosts()
    {
        QFETCH(QString, url);
        QFETCH(bool, allowed);
        QCOMPARE(LocalEndpointUtilities::isLocalOrSecure(QUrl(url)), allowed);
        const auto message = LocalEndpointUtilities::insecureTransportMessage(QUrl(url));
        QCOMPARE(message.has_value(), !allowed);
        if (message)
            QVERIFY(message->contains(QLatin1String("https")));
    }

    void insecureMessageNeverShowsUserInfo()
    {
        const auto message = LocalEndpointUtilities::insecureTransportMessage(QUrl(QStringLiteral("http://me:hunter22secret@models.example.com/v1")));
        QVERIFY(message);
        QVERIFY(message->contains(QLatin1String("models.example.com")));
        QVERIFY(!message->contains(QLatin1String("hunter22secret")));
        QCOMPARE(LocalEndpointUtilities::displayText(QUrl(QStringLiteral("http://me:pw@h:1/x"))), QStringLiteral("http://h:1/x"));
    }

    void enginesAndPresets()
    {
        QCOMPARE(localEngineDisplayName(LocalEngine::lmstudio), QStringLiteral("LM Studio"));
        QCOMPARE(localEngineDefaultBaseURL(LocalEngine::ollama), QStringLiteral("http://127.0.0.1:11434"));
        QCOMPARE(localEngineDefaultBaseURL(LocalEngine::lmstudio), QStringLiteral("http://127.0.0.1:1234"));
        QCOMPARE(localEngineDefaultBaseURL(LocalEngine::custom), localEngineDefaultBaseURL(LocalEngine::ollama));
        QCOMPARE(LocalModelPresets::modelId(LocalModelPreset::qwen3VL4B, LocalEngine::lmstudio), QStringLiteral("Qwen3-VL-4B-Instruct"));
        QCOMPARE(LocalModelPresets::modelId(LocalModelPreset::qwen25VL3B, LocalEngine::custom), QStringLiteral("qwen2.5vl:3b"));
        QCOMPARE(LocalModelPreferences::defaultModelId(LocalEngine::ollama), QStringLiteral("qwen3-vl:4b"));

        const LocalModelInstructionSet lm = LocalModelPresets::instructions(LocalModelPreset::qwen25VL3B, LocalEngine::lmstudio);
        QCOMPARE(lm.bullets.value(1), QStringLiteral("Search for \"qwen2.5-vl-3b-instruct\""));
        QVERIFY(!lm.command);
        QVERIFY(lm.buttonURL && lm.buttonURL->scheme() == QLatin1String("https"));
        QCOMPARE(*lm.note, QStringLiteral("Tip: enable \"Launch local server\" so Ombrix can talk to LM Studio at http://127.0.0.1:1234."));
        const LocalModelInstructionSet ollama = LocalModelPresets::instructions(LocalModelPreset::qwen3VL4B, LocalEngine::custom);
        QCOMPARE(*ollama.command, QStringLiteral("ollama pull qwen3-vl:4b"));
        QCOMPARE(*ollama.commandSubtitle, QStringLiteral("Downloads Qwen3-VL 4B for Ollama"));
        QVERIFY(!ollama.buttonURL);
    }

    void presetSyncAndUpgradeBanner()
    {
        TempSettings settings;
        SettingsStore& store = settings.store;
        const QString key = QStringLiteral("llmLocalModelPreset");
        LocalModelPreferences::syncPreset(LocalEngine::ollama, QStringLiteral(" qwen3-vl:4b\n"), store);
        QCOMPARE(store.stringValue(key), QStringLiteral("qwen3_vl_4b"));
        LocalModelPreferences::syncPreset(LocalEngine::lmstudio, QStringLiteral("qwen3-vl:4b"), store);
        QVERIFY(!store.contains(key));
        LocalModelPreferences::syncPreset(LocalEngine::lmstudio, QStringLiteral("qwen2.5-vl-3b-instruct"), store);
        QCOMPARE(store.stringValue(key), QStringLiteral("qwen25_vl_3b"));
        LocalModelPreferences::syncPreset(LocalEngine::custom, QStringLiteral("Qwen3-VL-4B-Instruct"), store);
        QVERIFY(!store.contains(key));

        // No preset: the old model under its own engine shows the offer.
        QVERIFY(LocalModelPreferences::shouldShowUpgradeBanner(LocalEngine::ollama, QStringLiteral("qwen2.5vl:3b"), store));
        QVERIFY(!LocalModelPreferences::shouldShowUpgradeBanner(LocalEngine::lmstudio, QStringLiteral("qwen2.5vl:3b"), store));
        store.setString(key, QStringLiteral("qwen25_vl_3b"));
        QVERIFY(LocalModelPreferences::shouldShowUpgradeBanner(LocalEngine::lmstudio, QStringLiteral("qwen2.5-vl-3b-instruct"), store));
        store.setString(key, QStringLiteral("no-such-preset"));
        QVERIFY(LocalModelPreferences::shouldShowUpgradeBanner(LocalEngine::ollama, QStringLiteral("qwen2.5vl:3b"), store));
        store.setString(key, QStringLiteral("qwen3_vl_4b"));
        QVERIFY(!LocalModelPreferences::shouldShowUpgradeBanner(LocalEngine::ollama, QStringLiteral("qwen2.5vl:3b"), store));
        store.remove(key);
        LocalModelPreferences::markUpgradeDismissed(true, store);
        QVERIFY(!LocalModelPreferences::shouldShowUpgradeBanner(LocalEngine::ollama, QStringLiteral("qwen2.5vl:3b"), store));
    }

    void promptOverridesAndSections()
    {
        TempSettings settings;
        const OllamaPromptOverrides blank{QStringLiteral("  \n"), std::nullopt};
        QVERIFY(blank.isEmpty());
        OllamaPromptPreferences::save(OllamaPromptOverrides{QStringLiteral("x"), {}}, settings.store);
        OllamaPromptPreferences::store(blank, settings.store);
        QVERIFY(!settings.store.contains(QStringLiteral("ollamaPromptOverrides")));

        const OllamaPromptOverrides custom{QStringLiteral("  My summary rules  "), QStringLiteral(" \t")};
        OllamaPromptPreferences::store(custom, settings.store);
        QCOMPARE(OllamaPromptPreferences::load(settings.store), custom);
        const OllamaPromptSections sections(OllamaPromptPreferences::load(settings.store));
        QCOMPARE(sections.summaryBlock, QStringLiteral("My summary rules"));
        QCOMPARE(sections.titleBlock, OllamaPromptSections::defaultTitleBlock());

        settings.store.setData(QStringLiteral("ollamaPromptOverrides"), "{not json");
        QCOMPARE(OllamaPromptPreferences::load(settings.store), OllamaPromptOverrides{});
        QCOMPARE(settings.store.dataValue(QStringLiteral("ollamaPromptOverrides")), QByteArray("{not json"));

        QCOMPARE(OllamaPromptSections::defaultTitleBlock().size(), 813);
        const QStringList summaryLines = OllamaPromptSections::defaultSummaryBlock().split(QLatin1Char('\n'));
        QCOMPARE(summaryLines.size(), 26);
        QCOMPARE(summaryLines.value(13), QStringLiteral("       Notion about component re-rendering.\""));
        QCOMPARE(summaryLines.value(0), QStringLiteral("      SUMMARY GUIDELINES:"));
    }

    void compatibleConfiguration()
    {
        TempSettings settings;
        QVERIFY(!OpenAICompatiblePreferences::load(settings.store));

        const OpenAICompatibleConfiguration local{OpenAICompatiblePreset::custom, QStringLiteral("http://127.0.0.1:8080"),
                                                  QStringLiteral("llava")};
        QVERIFY(local.isComplete());
        QCOMPARE(local.chatCompletionsURL()->path(), QStringLiteral("/v1/chat/completions"));
        QVERIFY(!(OpenAICompatibleConfiguration{OpenAICompatiblePreset::custom, QStringLiteral("   "), QStringLiteral("m")}.isComplete()));
        QVERIFY(!(OpenAICompatibleConfiguration{OpenAICompatiblePreset::custom, QStringLiteral("http://a b"), QStringLiteral("m")}.isComplete()));
        const OpenAICompatibleConfiguration gateway = OpenAICompatibleConfiguration::openRouter(QStringLiteral("  vendor/model  "));
        QCOMPARE(gateway.modelID, QStringLiteral("vendor/model"));
        QVERIFY(gateway.chatCompletionsURL()->toString().endsWith(QLatin1String("/api/v1/chat/completions")));
        QCOMPARE(gateway.chatCompletionsURL()->scheme(), QStringLiteral("https"));
        QVERIFY(!OpenAICompatibleConfiguration::openRouter(QString()).isComplete());

        QVERIFY(OpenAICompatiblePreferences::save(local, settings.store));
        QCOMPARE(OpenAICompatiblePreferences::load(settings.store), local);

        // A bad stored value loads as nothing.
        settings.store.setData(OpenAICompatiblePreferences::storageKey(), "{\"preset\":\"custom\",\"baseURL\":\"x\"}");
        QVERIFY(!OpenAICompatiblePreferences::load(settings.store));
        settings.store.setData(OpenAICompatiblePreferences::storageKey(), "{\"preset\":\"azure\",\"baseURL\":\"x\",\"modelID\":\"m\"}");
        QVERIFY(!OpenAICompatiblePreferences::load(settings.store));

        // A write the store does not keep is undone.
        settings.store.setData(OpenAICompatiblePreferences::storageKey(), "previous");
        {
            SettingsWriteRefuser refuser(settings.store, {OpenAICompatiblePreferences::storageKey()});
            QVERIFY(!OpenAICompatiblePreferences::save(gateway, settings.store));
        }
        QCOMPARE(settings.store.dataValue(OpenAICompatiblePreferences::storageKey()), QByteArray("previous"));

        const OpenAICompatibleRuntimeConfiguration runtime(local, QStringLiteral("  \n"), QStringLiteral("  "));
        QVERIFY(!runtime.bearerToken);
        QCOMPARE(runtime.analyticsProvider, QStringLiteral("openai_compatible"));
        QCOMPARE(OpenAICompatibleRuntimeConfiguration(local, QStringLiteral(" sk-abc ")).bearerToken, QStringLiteral("sk-abc"));
    }

    void localKeyMovesOutOfTheSettingsFileOnce()
    {
        TempSettings settings;
        InMemorySecretStore secrets;
        KeychainManager keychain(secrets);
        const QString key = QStringLiteral("local-server-key-41c9e07a");
        settings.store.setString(LocalAPIKeyStorage::settingsKey(), QStringLiteral("  ") + key + QStringLiteral(" "));

        LocalAPIKeyStorage::moveIntoSecretStore(settings.store, keychain);
        QCOMPARE(keychain.retrieve(LocalAPIKeyStorage::keychainName()), key);
        QVERIFY(!settings.store.contains(LocalAPIKeyStorage::settingsKey()));
        QFile file(settings.store.filePath());
        QVERIFY(file.open(QIODevice::ReadOnly));
        QVERIFY(!file.readAll().contains(key.toUtf8()));

        // Nothing left to move: the stored key stays.
        LocalAPIKeyStorage::moveIntoSecretStore(settings.store, keychain);
        QCOMPARE(keychain.retrieve(LocalAPIKeyStorage::keychainName()), key);

        // A store that refuses it: the key stays where it is, not lost.
        RefusingSecretStore refusing;
        KeychainManager refusingKeychain(refusing);
        settings.store.setString(LocalAPIKeyStorage::settingsKey(), key);
        LocalAPIKeyStorage::moveIntoSecretStore(settings.store, refusingKeychain);
        QCOMPARE(settings.store.stringValue(LocalAPIKeyStorage::settingsKey()), key);
    }
};

QTEST_MAIN(LocalEndpointsTest)
#include "tst_local_endpoints.moc"
