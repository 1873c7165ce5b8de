#include "Core/AI/AITestSupport.h"

#include "Core/AI/LLMServiceTypes.h"

#include <QJsonDocument>

class LLMServiceTypesTests : public QObject {
    Q_OBJECT

private slots:
    void providerIdentitiesFollowTheTable()
    {
        const QList<LLMProviderID> ids = allLLMProviderIDs();
        const QStringList raw = {"ombrix", "gemini", "chatgpt", "claude", "openai_compatible", "local"};
        const QStringList analytics = {"ombrix", "gemini", "chat_cli", "chat_cli", "openai_compatible", "ollama"};
        QCOMPARE(ids.size(), 6);
        for (int i = 0; i < ids.size(); ++i) {
            QCOMPARE(llmProviderLabel(ids[i]), raw[i]);
            QCOMPARE(llmProviderAnalyticsName(ids[i]), analytics[i]);
            QCOMPARE(llmProviderSetupFlagKey(ids[i]), raw[i] + QStringLiteral("SetupComplete"));
            QCOMPARE(llmProviderIDFromText(raw[i]), std::optional(ids[i]));
        }
        QCOMPARE(llmProviderIDFromText(QStringLiteral("Gemini")), std::nullopt);
        QCOMPARE(llmProviderIDFromText(QStringLiteral("ollama")), std::nullopt);
    }

    void cardWithoutOptionalsEncodesSevenKeys()
    {
        const ActivityCardData card{"9:00 AM", "9:30 AM", "Work", "Coding", "Title", "Summary", "Details", {}, {}};
        const QJsonObject json = card.toJson();
        QCOMPARE(json.keys().size(), 7);
        QVERIFY(!json.contains(QStringLiteral("distractions")) && !json.contains(QStringLiteral("appSites")));

        ActivityCardData withEmptyList = card;
        withEmptyList.distractions = QList<Distraction>{};
        QVERIFY(withEmptyList.toJson().value(QStringLiteral("distractions")).isArray());
    }

    void cardDecodingNeedsTheSevenTexts()
    {
        QJsonObject json = QJsonDocument::fromJson(R"({"startTime":"9:00 AM","endTime":"9:30 AM","category":"Work",
            "subcategory":"","title":"T","summary":"S","detailedSummary":"D","appSites":null,"extra":1})").object();
        const auto card = ActivityCardData::fromJson(json);
        QVERIFY(card);
        QVERIFY(!card->appSites && !card->distractions);
        QCOMPARE(card->detailedSummary, QStringLiteral("D"));

        json.remove(QStringLiteral("detailedSummary"));
        QVERIFY(!ActivityCardData::fromJson(json));
        json.insert(QStringLiteral("detailedSummary"), 3);
        QVERIFY(!ActivityCardData::fromJson(json));
    }

    void chatProviderFallsBackToGemini()
    {
        QCOMPARE(dashboardChatProviderFromStoredValue(QStringLiteral("Codex")), DashboardChatProvider::gemini);
        QCOMPARE(dashboardChatProviderFromStoredValue(std::nullopt), DashboardChatProvider::gemini);
        QCOMPARE(dashboardChatProviderFromStoredValue(QStringLiteral("claude")), DashboardChatProvider::claude);
        QCOMPARE(dashboardChatRuntimeLabel(DashboardChatProvider::codex), QStringLiteral("chat_cli"));
        QCOMPARE(dashboardChatRuntimeLabel(DashboardChatProvider::gemini), QStringLiteral("gemini_function_calling"));
        QCOMPARE(dashboardChatTurnGeminiRole(DashboardChatTurnRole::assistant), QStringLiteral("model"));
        QCOMPARE(dashboardChatTurnPromptLabel(DashboardChatTurnRole::assistant), QStringLiteral("Assistant"));
        const auto turn = DashboardChatTurn::fromJson(DashboardChatTurn::assistant(QStringLiteral("hi")).toJson());
        QVERIFY(turn && turn->role == DashboardChatTurnRole::assistant && turn->content == QStringLiteral("hi"));
        QVERIFY(!DashboardChatTurn::fromJson(QJsonObject{{QStringLiteral("role"), QStringLiteral("user")}}));
    }

    void markCompleteStoresTheFlag()
    {
        TempSettings settings;
        QVERIFY(!LLMProviderSetupPreferences::isComplete(LLMProviderID::claude, settings.store));
        LLMProviderSetupPreferences::markComplete(LLMProviderID::claude, settings.store);
        QVERIFY(LLMProviderSetupPreferences::isComplete(LLMProviderID::claude, settings.store));
        QCOMPARE(settings.store.boolValue(QStringLiteral("claudeSetupComplete")), std::optional(true));
    }

    void markCompleteOnARefusingStoreRestoresAndFails_data()
    {
        QTest::addColumn<QJsonValue>("before");
        QTest::newRow("absent") << QJsonValue(QJsonValue::Undefined);
        QTest::newRow("false") << QJsonValue(false);
        QTest::newRow("text") << QJsonValue(QStringLiteral("yes"));
    }

    void markCompleteOnARefusingStoreRestoresAndFails()
    {
        QFETCH(QJsonValue, before);
        TempSettings settings;
        const QString key = QStringLiteral("localSetupComplete");
        settings.store.setValue(key, before);
        SettingsWriteRefuser refuser(settings.store, {key});
        QVERIFY_THROWS_EXCEPTION(LLMProviderSetupPreferencesError,
                                 LLMProviderSetupPreferences::markComplete(LLMProviderID::local, settings.store));
        QCOMPARE(settings.store.value(key), before);
        QCOMPARE(settings.store.contains(key), !before.isUndefined());
    }
};

QTEST_GUILESS_MAIN(LLMServiceTypesTests)
#include "tst_llm_service_types.moc"
