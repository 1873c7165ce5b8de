#include "Core/AI/AITestSupport.h"

#include "Core/AI/Agents/ChatGPTCardPrompt.h"
#include "Core/AI/ProviderPreferences.h"

#include <QJsonArray>
#include <QJsonDocument>

namespace {
LLMCategoryDescriptor category(const QString& name, bool idle, std::optional<QString> description)
{
    LLMCategoryDescriptor descriptor;
    descriptor.name = name;
    descriptor.isIdle = idle;
    descriptor.description = std::move(description);
    return descriptor;
}

Observation observation(qint64 start, qint64 end, const QString& text)
{
    Observation o;
    o.startTs = start;
    o.endTs = end;
    o.observation = text;
    return o;
}

ActivityGenerationContext workAndIdle()
{
    ActivityGenerationContext context;
    context.categories = {category(QStringLiteral("Work"), false, QStringLiteral("Deep work")),
                          category(QStringLiteral("Idle"), true, std::nullopt)};
    return context;
}

const QString english = QStringLiteral("en");
} // namespace

class CardPromptTests : public QObject {
    Q_OBJECT

private slots:
    void defaultPromptMatchesTheGoldenFile()
    {
        TempSettings settings;
        const QList<Observation> observations = {
            observation(1'700'000'000, 1'700'000'300, QStringLiteral("Edited the quarterly report in LibreOffice Writer")),
            observation(1'700'000'300, 1'700'000'900, QStringLiteral("Read email in Thunderbird")),
        };
        const QString prompt =
            buildCardsPrompt(observations, workAndIdle(), ActivityCardPromptOverrides{}, settings.store, english);
        QCOMPARE(prompt.toUtf8(), readFixture(QStringLiteral("cards_prompt_default.txt")));
    }

    void emptyInputsStartWithAnEmptyCardList()
    {
        TempSettings settings;
        const QString prompt = buildCardsPrompt({}, {}, std::nullopt, settings.store, english);
        QVERIFY(prompt.startsWith(QStringLiteral("<previous_cards>\n[\n]\n</previous_cards>\n<observations>\n\n</observations>\n\n")));
        QVERIFY(prompt.contains(QStringLiteral("\n\nUSER CATEGORIES: No categories configured.")));
    }

    void previousCardsAreHandedOverAsJSON()
    {
        TempSettings settings;
        ActivityGenerationContext context = workAndIdle();
        context.existingCards = {{"9:00 AM", "9:30 AM", "Work", "Docs", "Writing the report", "S", "D", {}, {}}};
        const QString prompt = buildCardsPrompt({}, context, std::nullopt, settings.store, english);
        const QString json = prompt.section(QStringLiteral("<previous_cards>\n"), 1).section(QStringLiteral("\n</previous_cards>"), 0, 0);
        const auto cards = QJsonDocument::fromJson(json.toUtf8()).array();
        QCOMPARE(cards.size(), 1);
        QCOMPARE(ActivityCardData::fromJson(cards.first())->title, QStringLiteral("Writing the report"));
    }

    void customBlocksReplaceTheDefaults()
    {
        TempSettings settings;
        const ActivityCardPromptOverrides overrides{QStringLiteral("\n\n  TITLES\nBe short.  \n"), QStringLiteral(" \n "),
                                                    std::nullopt};
        const QString prompt = buildCardsPrompt({}, workAndIdle(), overrides, settings.store, english);
        QVERIFY(prompt.contains(QStringLiteral("non-idle label.\nReturn the category exactly as written. Allowed values: [\"Work\", \"Idle\"].\n\n\nTITLES\nBe short.\n\nSUMMARIES\n")));
        QVERIFY(!prompt.contains(QStringLiteral("Write each title")));
        QVERIFY(prompt.contains(QStringLiteral("\n\nDETAILED SUMMARIES\n")));
    }

    void savedOverridesApplyOnlyWhenNoneArePassed()
    {
        TempSettings settings;
        CodexPromptPreferences::saveVerified({QStringLiteral("SAVED TITLES"), std::nullopt, std::nullopt}, settings.store);
        QVERIFY(buildCardsPrompt({}, {}, std::nullopt, settings.store, english).contains(QStringLiteral("SAVED TITLES")));
        QVERIFY(!buildCardsPrompt({}, {}, ActivityCardPromptOverrides{}, settings.store, english).contains(QStringLiteral("SAVED TITLES")));
    }

    void languageSentenceFollowsTheCategories()
    {
        TempSettings settings;
        settings.store.setString(QStringLiteral("llmOutputLanguageOverride"), QStringLiteral("Spanish"));
        const QString prompt = buildCardsPrompt({}, workAndIdle(), std::nullopt, settings.store, english);
        QVERIFY(prompt.contains(QStringLiteral("Allowed values: [\"Work\", \"Idle\"].\n\n\nThe user only speaks Spanish. Respond in Spanish, but keep JSON keys")));
        QVERIFY(prompt.contains(QStringLiteral("keep it verbatim.\n\nWrite each title")));
    }
};

QTEST_GUILESS_MAIN(CardPromptTests)
#include "tst_card_prompt.moc"
