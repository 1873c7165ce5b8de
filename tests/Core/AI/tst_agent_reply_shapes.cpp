#include "Core/AI/AITestSupport.h"

#include "Core/AI/AgentReplyShapes.h"
#include "Core/AI/LLMOutputLanguagePreferences.h"
#include "Core/AI/ProviderPreferences.h"

#include <QJsonDocument>
#include <QLocale>

namespace {
QJsonValue parse(const char* json)
{
    const QJsonDocument document = QJsonDocument::fromJson(json);
    return document.isObject() ? QJsonValue(document.object()) : QJsonValue(document.array());
}
} // namespace

class AgentReplyShapesTests : public QObject {
    Q_OBJECT

public:
    // The whole program runs as under a Canadian-French desktop session.
    static void initMain()
    {
        qputenv("LC_ALL", "fr_CA.UTF-8");
        qputenv("LANGUAGE", "fr_CA:fr");
    }

private slots:
    void cardEnvelopes_data()
    {
        QTest::addColumn<QByteArray>("json");
        QTest::addColumn<int>("cards"); // -1: fails to decode
        QTest::newRow("empty list") << QByteArray(R"({"cards":[]})") << 0;
        QTest::newRow("no cards key") << QByteArray("{}") << -1;
        QTest::newRow("minimal item") << QByteArray(R"({"cards":[{"category":"Work","subcategory":"","title":"T","summary":"S"}]})") << 1;
        QTest::newRow("working fields ignored")
            << QByteArray(R"({"cards":[{"category":"W","subcategory":"","title":"T","summary":"S","titleEvidence":{"a":1},"appSites":null}]})")
            << 1;
        QTest::newRow("item without summary")
            << QByteArray(R"({"cards":[{"category":"W","subcategory":"","title":"T","summary":"S"},{"category":"W","subcategory":"","title":"T"}]})")
            << -1;
        QTest::newRow("null title") << QByteArray(R"({"cards":[{"category":"W","subcategory":"","title":null,"summary":"S"}]})") << -1;
        QTest::newRow("numeric start") << QByteArray(R"({"cards":[{"start":9,"category":"W","subcategory":"","title":"T","summary":"S"}]})") << -1;
    }

    void cardEnvelopes()
    {
        QFETCH(QByteArray, json);
        QFETCH(int, cards);
        const auto envelope = AgentCLICardsEnvelope::fromJson(parse(json.constData()));
        QCOMPARE(envelope ? int(envelope->cards.size()) : -1, cards);
    }

    void shortTimeKeysWin()
    {
        const auto envelope = AgentCLICardsEnvelope::fromJson(parse(R"({"cards":[
            {"startTime":"9:05 AM","endTime":"9:45 AM","category":"W","subcategory":"","title":"T","summary":"S"},
            {"start":"9:00 AM","startTime":"9:05 AM","category":"W","subcategory":"","title":"T","summary":"S"}]})"));
        QVERIFY(envelope);
        QCOMPARE(envelope->cards[0].normalizedStart(), std::optional<QString>(QStringLiteral("9:05 AM")));
        QCOMPARE(envelope->cards[0].normalizedEnd(), std::optional<QString>(QStringLiteral("9:45 AM")));
        QCOMPARE(envelope->cards[1].normalizedStart(), std::optional<QString>(QStringLiteral("9:00 AM")));
        QCOMPARE(envelope->cards[1].normalizedEnd(), std::nullopt);
    }

    void segmentLists()
    {
        const auto ok = SegmentMergeResponse::fromJson(parse(R"({"segments":[{"start":"00:00","end":"00:10","description":"d"}]})"));
        QVERIFY(ok && ok->segments.size() == 1 && ok->segments[0].end == QStringLiteral("00:10"));
        QVERIFY(!SegmentMergeResponse::fromJson(parse(R"({"segments":[{"start":"00:00","end":"00:10"}]})")));
        QVERIFY(!SegmentMergeResponse::fromJson(parse(R"({"segments":{}})")));
    }

    void promptOverrides()
    {
        const auto onlySummary = ActivityCardPromptOverrides::fromJsonData(R"({"summaryBlock":"Be brief","titleBlock":null})");
        QVERIFY(onlySummary);
        QCOMPARE(onlySummary->summaryBlock, std::optional<QString>(QStringLiteral("Be brief")));
        QVERIFY(!onlySummary->titleBlock && !onlySummary->detailedBlock);
        QVERIFY(!onlySummary->isEmpty());

        const ActivityCardPromptOverrides blank{QStringLiteral("  "), QStringLiteral("\n"), std::nullopt};
        QVERIFY(blank.isEmpty());

        const ActivityCardPromptOverrides titleOnly{QStringLiteral("Short titles"), std::nullopt, std::nullopt};
        QCOMPARE(titleOnly.toJson().keys(), QStringList{QStringLiteral("titleBlock")});
        QVERIFY(!ActivityCardPromptOverrides::fromJsonData(R"({"titleBlock":3})"));
    }

    void promptPreferencesRoundTripAndVerify()
    {
        TempSettings settings;
        QVERIFY(CodexPromptPreferences::load(settings.store).isEmpty());
        const ActivityCardPromptOverrides overrides{QStringLiteral("Short titles"), std::nullopt, std::nullopt};
        CodexPromptPreferences::saveVerified(overrides, settings.store);
        QCOMPARE(CodexPromptPreferences::load(settings.store), overrides);
        QVERIFY(settings.store.dataValue(QStringLiteral("chatGPTPromptOverrides")));

        const QString claudeKey = QStringLiteral("claudePromptOverrides");
        settings.store.setData(claudeKey, "not json");
        const QJsonValue before = settings.store.value(claudeKey);
        SettingsWriteRefuser refuser(settings.store, {claudeKey});
        try {
            ClaudePromptPreferences::saveVerified(overrides, settings.store);
            QFAIL("a dropped write must fail");
        } catch (const ProviderPromptPreferencesError& error) {
            QCOMPARE(error.kind, ProviderPromptPreferencesError::Kind::writeVerificationFailed);
        }
        QCOMPARE(settings.store.value(claudeKey), before);
    }

    void endpointPreferences()
    {
        TempSettings settings;
        OmbrixEndpointPreferences::saveVerified(QStringLiteral("  https://example.test \n"), settings.store);
        QCOMPARE(settings.store.stringValue(QStringLiteral("ombrixProviderEndpointV2")),
                 std::optional<QString>(QStringLiteral("https://example.test")));
        OmbrixEndpointPreferences::saveVerified(QStringLiteral("   "), settings.store);
        QVERIFY(!settings.store.contains(QStringLiteral("ombrixProviderEndpointV2")));
        QCOMPARE(OmbrixEndpointPreferences::load(settings.store), std::nullopt);
    }

    void outputLanguage_data()
    {
        QTest::addColumn<QJsonValue>("override");
        QTest::addColumn<QString>("localization");
        QTest::addColumn<QString>("language"); // empty: no instruction
        QTest::newRow("override trimmed") << QJsonValue(QStringLiteral("  Spanish\n")) << "en" << "Spanish";
        QTest::newRow("blank override falls back") << QJsonValue(QStringLiteral("   ")) << "ja" << "Japanese";
        QTest::newRow("simplified chinese") << QJsonValue() << "zh-Hans" << "Simplified Chinese";
        QTest::newRow("traditional chinese") << QJsonValue() << "zh-Hant" << "Traditional Chinese";
        QTest::newRow("english") << QJsonValue() << "en" << "";
        QTest::newRow("spanish interface") << QJsonValue() << "es" << "";
        QTest::newRow("canadian french") << QJsonValue() << "fr-CA" << "";
        QTest::newRow("french") << QJsonValue() << "fr" << "French";
    }

    void outputLanguage()
    {
        QFETCH(QJsonValue, override);
        QFETCH(QString, localization);
        QFETCH(QString, language);
        TempSettings settings;
        if (!override.isNull())
            settings.store.setValue(QStringLiteral("llmOutputLanguageOverride"), override);
        const auto json = LLMOutputLanguagePreferences::languageInstruction(true, settings.store, localization);
        const auto plain = LLMOutputLanguagePreferences::languageInstruction(false, settings.store, localization);
        if (language.isEmpty()) {
            QVERIFY(!json && !plain);
            return;
        }
        QVERIFY(json && plain);
        QVERIFY(json->startsWith(QStringLiteral("The user only speaks %1. Respond in %1,").arg(language)));
        QCOMPARE(QString(*json).replace(QStringLiteral(", but keep JSON keys in English exactly as specified. "),
                                        QStringLiteral(". ")),
                 *plain);
    }

    void interfaceLocalizationIsAShippedOne_data()
    {
        QTest::addColumn<QStringList>("preferred");
        QTest::addColumn<QStringList>("shipped");
        QTest::addColumn<QString>("shown");
        const QStringList englishOnly{"en"};
        const QStringList several{"en", "fr", "zh-Hans", "zh-Hant", "de"};
        QTest::newRow("french desktop, english-only app") << QStringList{"fr-CA", "fr"} << englishOnly << "en";
        QTest::newRow("no preference") << QStringList{} << englishOnly << "en";
        QTest::newRow("regional form finds its language") << QStringList{"fr-CA"} << several << "fr";
        QTest::newRow("underscore form") << QStringList{"de_DE"} << several << "de";
        QTest::newRow("first shipped preference wins") << QStringList{"es-ES", "zh-TW", "fr"} << several << "zh-Hant";
        QTest::newRow("simplified chinese") << QStringList{"zh-CN"} << several << "zh-Hans";
        QTest::newRow("nothing shipped fits") << QStringList{"es", "it"} << several << "en";
    }

    void interfaceLocalizationIsAShippedOne()
    {
        QFETCH(QStringList, preferred);
        QFETCH(QStringList, shipped);
        QFETCH(QString, shown);
        QCOMPARE(LLMOutputLanguagePreferences::interfaceLocalization(preferred, shipped), shown);
    }

    // Cards follow the language the interface shows, which stays English
    // while no translation ships, whatever the desktop's language.
    void frenchDesktopGivesNoLanguageSentence()
    {
        QVERIFY(QLocale::system().uiLanguages().value(0).startsWith(QLatin1String("fr")));
        QCOMPARE(LLMOutputLanguagePreferences::applicationLocalization(), QStringLiteral("en"));
        TempSettings settings;
        QCOMPARE(LLMOutputLanguagePreferences::languageInstruction(
                     true, settings.store, LLMOutputLanguagePreferences::applicationLocalization()),
                 std::nullopt);
        settings.store.setValue(QStringLiteral("llmOutputLanguageOverride"), QStringLiteral("French"));
        QVERIFY(LLMOutputLanguagePreferences::languageInstruction(
                    true, settings.store, LLMOutputLanguagePreferences::applicationLocalization())
                    ->startsWith(QStringLiteral("The user only speaks French.")));
    }
};

QTEST_GUILESS_MAIN(AgentReplyShapesTests)
#include "tst_agent_reply_shapes.moc"
