#include "helpers/TestPaths.h"

#include "Core/AI/LLMProviderRouting.h"
#include "Core/Daily/DailyRecapModels.h"
#include "Core/Daily/DailyRecapPrompts.h"
#include "Platform/SettingsStore.h"

#include <QFile>
#include <QJsonDocument>
#include <QTemporaryDir>
#include <QTimeZone>
#include <QTest>

using namespace DailyRecapPrompts;

namespace {

TimelineCard card(const QString& start, const QString& end, const QString& title, const QString& summary = {})
{
    TimelineCard c;
    c.startTimestamp = start;
    c.endTimestamp = end;
    c.title = title;
    c.summary = summary;
    return c;
}

QByteArray fixture(const QString& name)
{
    QFile file(TestPaths::source("/fixtures/daily/") + name);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

} // namespace

class DailyRecapRecordsTest : public QObject {
    Q_OBJECT

private slots:
    void firstProviderChoice_data()
    {
        QTest::addColumn<bool>("unlocked");
        QTest::addColumn<QString>("routing"); // "" = none stored, "broken" = unreadable
        QTest::addColumn<bool>("hosted");     // the build has a hosted service
        QTest::addColumn<QString>("stored");
        QTest::addColumn<QString>("expected");
        // A raw value in the wrong letter case is not a choice: the rule runs and overwrites it.
        QTest::newRow("unlocked wins over gemini") << true << "gemini" << true << "Local" << "ombrix";
        QTest::newRow("gemini routing") << false << "gemini" << true << "Local" << "gemini";
        QTest::newRow("chatgpt routing") << false << "chatgpt" << true << "Local" << "chatgpt";
        QTest::newRow("local routing") << false << "local" << true << "Local" << "local";
        QTest::newRow("compatible endpoint") << false << "openai_compatible" << true << "Local" << "none";
        QTest::newRow("unreadable routing") << false << "broken" << true << "Local" << "none";
        QTest::newRow("a stored choice stands") << false << "gemini" << true << "claude" << "claude";
        // Without a hosted service the hosted provider is never the choice.
        QTest::newRow("unlocked, no hosted service") << true << "claude" << false << "" << "claude";
        QTest::newRow("hosted routing, no hosted service") << false << "ombrix" << false << "" << "none";
        QTest::newRow("stored hosted, no hosted service") << false << "claude" << false << "ombrix" << "claude";
    }
    void firstProviderChoice()
    {
        QFETCH(bool, unlocked);
        QFETCH(QString, routing);
        QFETCH(bool, hosted);
        QFETCH(QString, stored);
        QFETCH(QString, expected);
        QTemporaryDir dir;
        SettingsStore settings(dir.filePath(QStringLiteral("settings.json")));
        settings.setBool(QStringLiteral("isDailyUnlocked"), unlocked);
        if (routing == QLatin1String("broken"))
            settings.setString(LLMProviderRoutingStore::storageKey(), QStringLiteral("{not json"));
        else
            LLMProviderRoutingStore::save(LLMProviderRouting(2, *llmProviderIDFromText(routing)), settings);
        if (!stored.isEmpty())
            settings.setString(DailyRecapProviders::settingsKey(), stored);
        QCOMPARE(DailyRecapProviders::rawValue(DailyRecapProviders::load(settings, hosted)), expected);
        QCOMPARE(settings.stringValue(DailyRecapProviders::settingsKey()), std::optional<QString>(expected));
    }

    void localModelIdFallsBackToTheEngineDefault()
    {
        QTemporaryDir dir;
        SettingsStore settings(dir.filePath(QStringLiteral("settings.json")));
        settings.setString(QStringLiteral("llmLocalModelId"), QStringLiteral("  llama3:8b\n"));
        QCOMPARE(DailyRecapProviders::currentLocalModelID(settings), QStringLiteral("llama3:8b"));
        settings.setString(QStringLiteral("llmLocalModelId"), QStringLiteral("   "));
        settings.setString(QStringLiteral("llmLocalEngine"), QStringLiteral("lmstudio"));
        QCOMPARE(DailyRecapProviders::currentLocalModelID(settings), QStringLiteral("Qwen3-VL-4B-Instruct"));
        settings.setString(QStringLiteral("llmLocalEngine"), QStringLiteral("vllm"));
        QCOMPARE(DailyRecapProviders::currentLocalModelID(settings), QStringLiteral("qwen3-vl:4b"));
    }

    void pickerOrderAndLabels()
    {
        QStringList raw;
        for (DailyRecapProvider provider : DailyRecapProviders::allCases())
            raw << DailyRecapProviders::rawValue(provider);
        QCOMPARE(raw, QStringList({"ombrix", "claude", "chatgpt", "gemini", "local", "none"}));
        QVERIFY(DailyRecapProviders::pickerSubtitle(DailyRecapProvider::local).contains(QLatin1String("this computer")));
    }

    void payloadRoundTripAndReferenceDate()
    {
        DailyStandupDraft draft;
        draft.highlightsTitle = QStringLiteral("Yesterday's highlights");
        draft.highlights = {{QUuid::createUuid(), QStringLiteral("Shipped")}};
        draft.tasksTitle = QStringLiteral("Today's tasks");
        draft.blockersTitle = QStringLiteral("Blockers");
        draft.blockersBody = QStringLiteral("CI is red");
        draft.generation = DailyStandupGenerationMetadata{DailyRecapProvider::claude, QStringLiteral("chat_cli"),
                                                          QStringLiteral("opus"), QStringLiteral("2026-03-02"),
                                                          QDateTime::fromSecsSinceEpoch(978307200 + 100, Qt::UTC)};
        const QJsonObject json = draft.toJson();
        QCOMPARE(json.value(QStringLiteral("generation")).toObject().value(QStringLiteral("generatedAt")).toDouble(), 100.0);
        const QString id = json.value(QStringLiteral("highlights")).toArray().first().toObject().value(QStringLiteral("id")).toString();
        QCOMPARE(id, id.toUpper());
        QCOMPARE(DailyStandupDraft::fromPayloadJSON(draft.toPayloadJSON()), std::optional<DailyStandupDraft>(draft));

        draft.generation.reset();
        QVERIFY(!draft.toJson().contains(QStringLiteral("generation")));
    }

    void unreadablePayloads_data()
    {
        QTest::addColumn<QByteArray>("payload");
        QTest::addColumn<bool>("readable");
        const QByteArray base = R"("highlightsTitle":"H","highlights":[],"tasksTitle":"T","tasks":[],"blockersTitle":"B","blockersBody":"")";
        QTest::newRow("no generation") << "{" + base + "}" << true;
        QTest::newRow("null generation") << "{" + base + R"(,"generation":null})" << true;
        QTest::newRow("unknown provider") << "{" + base + R"(,"generation":{"provider":"openai","runtime":"x"}})" << false;
        QTest::newRow("no runtime") << "{" + base + R"(,"generation":{"provider":"local"}})" << false;
        QTest::newRow("bullet without id")
            << QByteArray(R"({"highlightsTitle":"H","highlights":[{"text":"a"}],"tasksTitle":"T","tasks":[],"blockersTitle":"B","blockersBody":""})")
            << false;
        QTest::newRow("missing blockersBody")
            << QByteArray(R"({"highlightsTitle":"H","highlights":[],"tasksTitle":"T","tasks":[],"blockersTitle":"B"})") << false;
    }
    void unreadablePayloads()
    {
        QFETCH(QByteArray, payload);
        QFETCH(bool, readable);
        QCOMPARE(DailyStandupDraft::fromPayloadJSON(QString::fromUtf8(payload)).has_value(), readable);
    }

    void generatedContentAndPlaceholders()
    {
        DailyStandupDraft draft;
        draft.blockersBody = QStringLiteral("  \n\t");
        QVERIFY(!draft.hasGeneratedContent());
        draft.highlights = {{QUuid::createUuid(), QString()}};
        QVERIFY(draft.hasGeneratedContent());
        QCOMPARE(DailyStandupDraft::defaultDraft(), DailyStandupDraft::defaultDraft());
        QCOMPARE(DailyStandupDraft::insufficientHistory().highlightsTitle, QStringLiteral("Recent highlights"));
    }

    void consumedSourceDaysAreTrimmed()
    {
        auto entry = [](const QString& day, const std::optional<QString>& source) {
            DailyStandupDraft draft = DailyStandupDraft::defaultDraft();
            draft.generation = DailyStandupGenerationMetadata{DailyRecapProvider::local, QStringLiteral("local_llm"),
                                                              std::nullopt, source, std::nullopt};
            return DailyStandupEntry{day, draft.toPayloadJSON(), std::nullopt, std::nullopt};
        };
        const QList<DailyStandupEntry> entries{entry(QStringLiteral("2026-03-03"), QStringLiteral(" 2026-03-02 ")),
                                               entry(QStringLiteral("2026-03-04"), QStringLiteral("2026-03-02")),
                                               entry(QStringLiteral("2026-03-05"), QStringLiteral("")),
                                               {QStringLiteral("2026-03-06"), QStringLiteral("not json"), {}, {}}};
        QCOMPARE(DailyRecapSourceDayResolver::consumedSourceDays(entries), QSet<QString>{QStringLiteral("2026-03-02")});
    }

    void cardsTextOrdersAndLabels()
    {
        const QList<TimelineCard> cards{card(QStringLiteral("1:10 AM"), QStringLiteral("1:40 AM"), QStringLiteral("Late fix")),
                                        card(QStringLiteral("10:15 AM"), QStringLiteral("11:00 AM"), QStringLiteral(" "),
                                             QStringLiteral("Reviewed the plan")),
                                        card(QStringLiteral("9:30 AM"), QStringLiteral("12:00 PM"), QStringLiteral("Spec review"),
                                             QStringLiteral("Spec review")),
                                        card(QStringLiteral("bogus"), QStringLiteral("9:05 AM"), QString(), QString())};
        QCOMPARE(makeCardsText(QStringLiteral("2026-03-02"), cards),
                 QStringLiteral("Timeline activities for 2026-03-02:\n\n"
                                "1. 9:30am - 12:00pm: Spec review\n"
                                "2. 10:15am - 11:00am: Reviewed the plan\n"
                                "3. 1:10am - 1:40am: Late fix\n"
                                "4. bogus - 9:05am: Untitled activity"));
        QCOMPARE(makeCardsText(QStringLiteral("2026-03-02"), {}),
                 QStringLiteral("No timeline activities were recorded for 2026-03-02."));
    }

    void otherTexts()
    {
        Observation blank;
        blank.observation = QStringLiteral("   ");
        QCOMPARE(makeObservationsText(QStringLiteral("2026-03-02"), {blank}, QTimeZone::utc()),
                 QStringLiteral("No observations were recorded for 2026-03-02."));
        QCOMPARE(makePriorDailyText({}), QString());
        QCOMPARE(makePriorDailyText({{QStringLiteral("2026-03-01"), QStringLiteral(" {} "), {}, {}},
                                     {QStringLiteral("2026-02-28"), QStringLiteral("{\"a\":1}"), {}, {}}}),
                 QStringLiteral("Day 2026-03-01:\n{}\n\nDay 2026-02-28:\n{\"a\":1}"));
        QCOMPARE(makePreferencesText(QStringLiteral("Highlights"), QStringLiteral("Tasks"), QStringLiteral("Blockers")),
                 QStringLiteral(R"({"blockers_title":"Blockers","highlights_title":"Highlights","tasks_title":"Tasks"})"));
    }

    // The whole prompt of one day against its golden text.
    void localPromptMatchesTheGoldenText()
    {
        const QList<TimelineCard> cards{card(QStringLiteral("9:05 AM"), QStringLiteral("10:20 AM"), QStringLiteral("Spec review"),
                                             QStringLiteral("Read the draft and left comments")),
                                        card(QStringLiteral("11:00 AM"), QStringLiteral("11:30 AM"), QStringLiteral("Standup notes"))};
        const QString prompt = makeLocalPrompt(QStringLiteral("2026-03-02"), cards, std::nullopt);
        QCOMPARE(prompt, QString::fromUtf8(fixture(QStringLiteral("local-prompt.txt"))));
        QVERIFY(prompt.contains(QLatin1String("Standup notes\n\n\n\n## Output format")));
        const QString withLanguage = makeLocalPrompt(QStringLiteral("2026-03-02"), cards, QStringLiteral("Respond in German."));
        QCOMPARE(withLanguage, QString::fromUtf8(fixture(QStringLiteral("local-prompt-german.txt"))));
    }

    void parser_data()
    {
        QTest::addColumn<QString>("answer");
        QTest::addColumn<QStringList>("done");
        QTest::addColumn<QString>("next"); // "-" = none
        QTest::addColumn<int>("error");    // -1 none, else the error kind
        const int none = -1;
        const int invalidJSON = int(DailyRecapGeneratorError::Kind::invalidJSONResponse);
        const int invalidShape = int(DailyRecapGeneratorError::Kind::invalidResponseShape);
        QTest::newRow("reasoning first") << "---THINKING---\nhmm\n---END_THINKING---\n{\"done\":[\"A\"],\"next\":\"B\"}"
                                         << QStringList{"A"} << "B" << none;
        QTest::newRow("fenced") << "```json\n{\"done\":[\"A\"]}\n```" << QStringList{"A"} << "-" << none;
        QTest::newRow("brace in a string") << "Sure: {\"done\":[\"fix } bug\"],\"next\":null} trailing"
                                           << QStringList{"fix } bug"} << "-" << none;
        QTest::newRow("seven kept five") << R"({"done":["1","2","3","4","5","6","7"]})" << QStringList{"1", "2", "3", "4", "5"}
                                         << "-" << none;
        QTest::newRow("duplicates and blanks") << R"({"done":["a","b","a"," ","b"]})" << QStringList{"a", "b"} << "-" << none;
        QTest::newRow("single text and numbers") << R"({"done":"only","next":42})" << QStringList{"only"} << "42" << none;
        QTest::newRow("number in done") << R"({"done":[3, "x"]})" << QStringList{"3", "x"} << "-" << none;
        QTest::newRow("next null text") << R"({"done":[],"next":"NULL"})" << QStringList{} << "-" << none;
        QTest::newRow("next list") << R"({"next":[" ", "Call Ana"]})" << QStringList{} << "Call Ana" << none;
        QTest::newRow("list of objects") << R"([{"done":["A"]},{"done":["B"]}])" << QStringList{"A"} << "-" << none;
        QTest::newRow("other keys only") << R"({"summary":"x"})" << QStringList{} << "-" << invalidShape;
        QTest::newRow("prose") << "I could not do that." << QStringList{} << "-" << invalidJSON;
    }
    void parser()
    {
        QFETCH(QString, answer);
        QFETCH(QStringList, done);
        QFETCH(QString, next);
        QFETCH(int, error);
        try {
            const ParsedResponse parsed = parseLocalResponse(answer);
            QCOMPARE(error, -1);
            QCOMPARE(parsed.done, done);
            QCOMPARE(parsed.next.value_or(QStringLiteral("-")), next);
        } catch (const DailyRecapGeneratorError& thrown) {
            QCOMPARE(int(thrown.kind), error);
            QCOMPARE(thrown.payload, answer); // the raw answer, before cleaning
        }
    }

    void draftFromAnAnswer()
    {
        DailyRecapGenerationContext context;
        context.sourceDayString = QStringLiteral("2026-03-02");
        context.highlightsTitle = QStringLiteral("H");
        const DailyStandupGenerationMetadata metadata{DailyRecapProvider::local, QStringLiteral("local_llm"), {}, {}, {}};
        const DailyStandupDraft onlyNext = makeDraft(parseLocalResponse(R"({"done":[],"next":"Call Ana"})"), context, metadata);
        QVERIFY(onlyNext.highlights.isEmpty());
        QCOMPARE(onlyNext.tasks.size(), 1);
        QCOMPARE(onlyNext.blockersBody, QString());
        QVERIFY_THROWS_EXCEPTION(DailyRecapGeneratorError,
                                 makeDraft(parseLocalResponse(R"({"done":[],"next":null})"), context, metadata));
    }

    void blockerLines()
    {
        QCOMPARE(nonEmptyLines(QStringLiteral("a\r\nb\n\nc")).size(), 3);
        QCOMPARE(nonEmptyLines(QStringLiteral("a\n \nb")).size(), 3); // a line of spaces counts
    }
};

QTEST_GUILESS_MAIN(DailyRecapRecordsTest)
#include "tst_daily_recap_records.moc"
