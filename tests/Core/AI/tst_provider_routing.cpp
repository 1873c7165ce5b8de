#include "Core/AI/AITestSupport.h"

#include "Core/AI/LLMProviderRouting.h"
#include "Core/AI/LLMServiceTypes.h"
#include "Core/AI/ProviderPreferences.h"

#include <QJsonDocument>

using Migration = LegacyLLMProviderMigration::Result;
using StoreError = LLMProviderRoutingStoreError;

Q_DECLARE_METATYPE(LLMProviderID)
Q_DECLARE_METATYPE(std::optional<LLMProviderID>)

// URLs in JSON texts are written with escaped slashes and without raw
// strings: moc reads "//" inside a raw string as a comment.
namespace {
const QString routingKey = QStringLiteral("llmProviderRoutingV2");

QJsonObject storedRoutingJSON(const SettingsStore& store)
{
    return QJsonDocument::fromJson(store.dataValue(routingKey).value_or(QByteArray())).object();
}

// Applies "key=value" settings: texts, "data:" JSON bytes, "bool:" flags.
void apply(SettingsStore& store, const QStringList& settings)
{
    for (const QString& entry : settings) {
        const QString key = entry.section(QLatin1Char('='), 0, 0);
        const QString value = entry.section(QLatin1Char('='), 1);
        if (value.startsWith(QLatin1String("data:")))
            store.setData(key, value.mid(5).toUtf8());
        else if (value.startsWith(QLatin1String("bool:")))
            store.setBool(key, value.mid(5) == QLatin1String("true"));
        else
            store.setString(key, value);
    }
}
} // namespace

class ProviderRoutingTests : public QObject {
    Q_OBJECT

private slots:
    void legacyMigration_data()
    {
        QTest::addColumn<QStringList>("settings");
        QTest::addColumn<LLMProviderID>("primary");
        QTest::addColumn<std::optional<LLMProviderID>>("secondary");
        QTest::addColumn<QString>("ombrixEndpoint");
        QTest::addColumn<std::optional<LLMProviderID>>("completedCLI");
        const std::optional<LLMProviderID> none;
        using ID = LLMProviderID;

        QTest::newRow("nothing stored") << QStringList{} << ID::gemini << none << "" << none;
        QTest::newRow("hosted type, blank endpoint")
            << QStringList{R"(llmProviderType=data:{"ombrixBackend":{"endpoint":"   "}})"} << ID::ombrix << none << "" << none;
        QTest::newRow("hosted type, endpoint trimmed")
            << QStringList{"llmProviderType=data:{\"ombrixBackend\":{\"endpoint\":\" https:\\/\\/h.test \"}}"} << ID::ombrix << none
            << "https://h.test" << none;
        QTest::newRow("two case keys fall back to the name")
            << QStringList{R"(llmProviderType=data:{"geminiDirect":{},"ollamaLocal":{"endpoint":"x"}})",
                           "selectedLLMProvider=claude"}
            << ID::claude << none << "" << none;
        QTest::newRow("type without its endpoint falls back")
            << QStringList{R"(llmProviderType=data:{"ollamaLocal":{}})"} << ID::gemini << none << "" << none;
        QTest::newRow("shared agents name, upper case")
            << QStringList{"selectedLLMProvider=  CHATGPT_CLAUDE ", "vaviVADPreferredTool=CLAUDE"} << ID::claude << none << ""
            << none;
        QTest::newRow("ollama is local") << QStringList{"selectedLLMProvider=ollama"} << ID::local << none << "" << none;
        QTest::newRow("unknown name") << QStringList{"selectedLLMProvider=mistral"} << ID::gemini << none << "" << none;
        QTest::newRow("backup agents use the preferred agent")
            << QStringList{"llmBackupProviderId=chatgpt_claude", "vaviVADPreferredTool=claude"} << ID::gemini
            << std::optional(ID::claude) << "" << none;
        QTest::newRow("backup agent tool wins")
            << QStringList{"llmBackupProviderId=chatgpt_claude", "vaviVADPreferredTool=claude", "llmBackupVaviVADTool=codex"}
            << ID::gemini << std::optional(ID::chatGPT) << "" << none;
        QTest::newRow("backup equal to primary")
            << QStringList{"selectedLLMProvider=local", "llmBackupProviderId=ollama"} << ID::local << none << "" << none;
        QTest::newRow("completed agent in the routing")
            << QStringList{"llmBackupProviderId=claude", "chatgpt_claudeSetupComplete=bool:true"} << ID::gemini
            << std::optional(ID::claude) << "" << std::optional(ID::claude);
        QTest::newRow("completed agent from the preference")
            << QStringList{"chatgpt_claudeSetupComplete=bool:true"} << ID::gemini << none << "" << std::optional(ID::chatGPT);
        QTest::newRow("set-up flag false") << QStringList{"selectedLLMProvider=chatgpt", "chatgpt_claudeSetupComplete=bool:false"}
                                           << ID::chatGPT << none << "" << none;
    }

    void legacyMigration()
    {
        QFETCH(QStringList, settings);
        QFETCH(LLMProviderID, primary);
        QFETCH(std::optional<LLMProviderID>, secondary);
        QFETCH(QString, ombrixEndpoint);
        QFETCH(std::optional<LLMProviderID>, completedCLI);
        TempSettings temp;
        apply(temp.store, settings);
        const Migration result = LegacyLLMProviderMigration::migrate(temp.store);
        QCOMPARE(result.routing.schemaVersion, 2);
        QCOMPARE(result.routing.primary, primary);
        QCOMPARE(result.routing.secondary, secondary);
        QCOMPARE(result.ombrixEndpointOverride.value_or(QString()), ombrixEndpoint);
        QCOMPARE(result.completedLegacyCLIProvider, completedCLI);
        QVERIFY(result.sharedPromptOverrides.isEmpty());
        // Only reads.
        QCOMPARE(temp.store.snapshot().size(), settings.size());
    }

    void freshStoreStoresTheMigratedRoutingAsBytes()
    {
        TempSettings temp;
        const LLMProviderRouting routing = LLMProviderRoutingStore::load(temp.store);
        QCOMPARE(routing, LLMProviderRouting(2, LLMProviderID::gemini));
        // A data value, not a text.
        QVERIFY(temp.store.value(routingKey).isObject());
        QVERIFY(!temp.store.stringValue(routingKey));
        QCOMPARE(storedRoutingJSON(temp.store),
                 (QJsonObject{{QStringLiteral("schemaVersion"), 2}, {QStringLiteral("primary"), QStringLiteral("gemini")}}));
        // Side settings of the migration: empty overrides for both agents.
        QVERIFY(temp.store.contains(QStringLiteral("chatGPTPromptOverrides")));
        QVERIFY(temp.store.contains(QStringLiteral("claudePromptOverrides")));

        // The second load reads without migrating again.
        temp.store.setString(QStringLiteral("selectedLLMProvider"), QStringLiteral("claude"));
        QCOMPARE(LLMProviderRoutingStore::load(temp.store).primary, LLMProviderID::gemini);
    }

    void storedDocuments_data()
    {
        QTest::addColumn<QJsonValue>("stored");
        QTest::addColumn<int>("error"); // -1: loads
        QTest::addColumn<qint64>("version");
        const auto data = [](const char* json) {
            return QJsonValue(QJsonObject{{QStringLiteral("$data"), QString::fromLatin1(QByteArray(json).toBase64())}});
        };
        QTest::newRow("secondary null") << data(R"({"schemaVersion":2,"primary":"local","secondary":null})") << -1 << qint64(0);
        QTest::newRow("version 1") << data(R"({"schemaVersion":1,"primary":"gemini"})")
                                   << int(StoreError::Kind::unsupportedSchemaVersion) << qint64(1);
        QTest::newRow("same provider twice") << data(R"({"schemaVersion":2,"primary":"claude","secondary":"claude"})")
                                             << int(StoreError::Kind::invalidRouting) << qint64(0);
        QTest::newRow("unknown primary") << data(R"({"schemaVersion":2,"primary":"openai"})")
                                         << int(StoreError::Kind::corruptStoredValue) << qint64(0);
        QTest::newRow("missing version") << data(R"({"primary":"gemini"})") << int(StoreError::Kind::corruptStoredValue) << qint64(0);
        QTest::newRow("not JSON") << data("garbage") << int(StoreError::Kind::corruptStoredValue) << qint64(0);
        QTest::newRow("text value") << QJsonValue(QStringLiteral(R"({"schemaVersion":2,"primary":"gemini"})"))
                                    << int(StoreError::Kind::corruptStoredValue) << qint64(0);
    }

    void storedDocuments()
    {
        QFETCH(QJsonValue, stored);
        QFETCH(int, error);
        QFETCH(qint64, version);
        TempSettings temp;
        temp.store.setValue(routingKey, stored);
        try {
            const LLMProviderRouting routing = LLMProviderRoutingStore::load(temp.store);
            QCOMPARE(error, -1);
            QCOMPARE(routing, LLMProviderRouting(2, LLMProviderID::local));
        } catch (const StoreError& thrown) {
            QCOMPARE(int(thrown.kind), error);
            QCOMPARE(thrown.version, version);
        }
        // Never repaired on reading.
        QCOMPARE(temp.store.value(routingKey), stored);
    }

    void saveDropsASecondaryEqualToThePrimary()
    {
        TempSettings temp;
        LLMProviderRouting routing(2, LLMProviderID::claude);
        routing.secondary = LLMProviderID::claude;
        LLMProviderRoutingStore::save(routing, temp.store);
        QCOMPARE(LLMProviderRoutingStore::load(temp.store), LLMProviderRouting(2, LLMProviderID::claude));
        QVERIFY(!storedRoutingJSON(temp.store).contains(QStringLiteral("secondary")));
    }

    void saveOfAnotherVersionWritesNothing()
    {
        TempSettings temp;
        try {
            LLMProviderRoutingStore::save(LLMProviderRouting(3, LLMProviderID::gemini), temp.store);
            QFAIL("version 3 must be refused");
        } catch (const StoreError& error) {
            QCOMPARE(error, StoreError::unsupportedSchemaVersion(3));
        }
        QVERIFY(!temp.store.contains(routingKey));
    }

    void droppedWritesLeaveTheStoredValueAsItWas()
    {
        // Nothing stored: the read-back finds nothing.
        {
            TempSettings temp;
            SettingsWriteRefuser refuser(temp.store, {routingKey});
            try {
                LLMProviderRoutingStore::save(LLMProviderRouting(2, LLMProviderID::local), temp.store);
                QFAIL("a dropped write must fail");
            } catch (const StoreError& error) {
                QCOMPARE(error.kind, StoreError::Kind::corruptStoredValue);
            }
            QVERIFY(!temp.store.contains(routingKey));
        }
        // A different routing stored: it stays, byte for byte.
        {
            TempSettings temp;
            LLMProviderRoutingStore::save(LLMProviderRouting(2, LLMProviderID::gemini, LLMProviderID::local), temp.store);
            const QJsonValue before = temp.store.value(routingKey);
            SettingsWriteRefuser refuser(temp.store, {routingKey});
            try {
                LLMProviderRoutingStore::save(LLMProviderRouting(2, LLMProviderID::claude), temp.store);
                QFAIL("a dropped write must fail");
            } catch (const StoreError& error) {
                QCOMPARE(error.kind, StoreError::Kind::writeVerificationFailed);
            }
            QCOMPARE(temp.store.value(routingKey), before);
        }
    }

    void firstSaveWritesTheMigratedSideSettings()
    {
        TempSettings temp;
        temp.store.setData(QStringLiteral("vaviVADPromptOverrides"), R"({"titleBlock":"Short titles"})");
        temp.store.setData(QStringLiteral("llmProviderType"), "{\"ollamaLocal\":{\"endpoint\":\" http:\\/\\/10.0.0.2:11434 \"}}");
        temp.store.setString(QStringLiteral("llmLocalBaseURL"), QStringLiteral("  "));
        temp.store.setBool(QStringLiteral("chatgpt_claudeSetupComplete"), true);
        LLMProviderRoutingStore::save(LLMProviderRouting(2, LLMProviderID::gemini), temp.store);

        const ActivityCardPromptOverrides expected{QStringLiteral("Short titles"), std::nullopt, std::nullopt};
        QCOMPARE(CodexPromptPreferences::load(temp.store), expected);
        QCOMPARE(ClaudePromptPreferences::load(temp.store), expected);
        QCOMPARE(temp.store.stringValue(QStringLiteral("llmLocalBaseURL")),
                 std::optional<QString>(QStringLiteral("http://10.0.0.2:11434")));
        QVERIFY(LLMProviderSetupPreferences::isComplete(LLMProviderID::chatGPT, temp.store));
        // The given routing, not the migrated one.
        QCOMPARE(LLMProviderRoutingStore::load(temp.store), LLMProviderRouting(2, LLMProviderID::gemini));
    }

    void failedSideSettingStoresNoRouting()
    {
        TempSettings temp;
        temp.store.setData(QStringLiteral("llmProviderType"), "{\"ombrixBackend\":{\"endpoint\":\"https:\\/\\/h.test\"}}");
        SettingsWriteRefuser refuser(temp.store, {QStringLiteral("ombrixProviderEndpointV2")});
        QVERIFY_THROWS_EXCEPTION(OmbrixEndpointPreferencesError, LLMProviderRoutingStore::load(temp.store));
        QVERIFY(!temp.store.contains(routingKey));
        // The prompt overrides written before stay.
        QVERIFY(temp.store.contains(QStringLiteral("chatGPTPromptOverrides")));
    }
};

QTEST_GUILESS_MAIN(ProviderRoutingTests)
#include "tst_provider_routing.moc"
