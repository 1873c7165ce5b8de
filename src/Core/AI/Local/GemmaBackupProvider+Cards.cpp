#include "Core/AI/Local/GemmaBackupProvider.h"

#include "Core/Storage/CategoryStore.h"
#include "Platform/SettingsStore.h"

#include <QJsonArray>

#include <algorithm>

namespace {

struct SummaryReply {
    QString summary;
    QString category;
    std::optional<AppSites> appSites;
};

bool isStringArray(const QJsonValue& value)
{
    if (!value.isArray())
        return false;
    const QJsonArray array = value.toArray();
    return std::all_of(array.begin(), array.end(), [](const QJsonValue& item) { return item.isString(); });
}

std::optional<SummaryReply> decodeSummary(const QJsonDocument& document)
{
    const QJsonObject object = document.object();
    const auto task = JSONReply::requiredString(object, QStringLiteral("main_task"));
    const auto summary = JSONReply::requiredString(object, QStringLiteral("summary"));
    const auto category = JSONReply::requiredString(object, QStringLiteral("category"));
    if (!document.isObject() || !isStringArray(object.value(QStringLiteral("apps")))
        || !isStringArray(object.value(QStringLiteral("people"))) || !task || !summary || !category)
        return std::nullopt;
    SummaryReply reply{*summary, *category, std::nullopt};
    const QJsonValue sites = object.value(QStringLiteral("app_sites"));
    if (sites.isUndefined() || sites.isNull())
        return reply;
    const auto primary = JSONReply::optionalString(sites.toObject(), QStringLiteral("primary"));
    const auto secondary = JSONReply::optionalString(sites.toObject(), QStringLiteral("secondary"));
    if (!sites.isObject() || !primary || !secondary)
        return std::nullopt;
    reply.appSites = AppSites{*primary, *secondary};
    return reply;
}

std::optional<QString> decodeTitle(const QJsonDocument& document)
{
    return document.isObject() ? JSONReply::requiredString(document.object(), QStringLiteral("title")) : std::nullopt;
}

std::optional<bool> decodeMergeDecision(const QJsonDocument& document)
{
    const QJsonObject object = document.object();
    const QJsonValue combine = object.value(QStringLiteral("combine"));
    const QJsonValue confidence = object.value(QStringLiteral("confidence"));
    if (!document.isObject() || !combine.isBool() || !confidence.isDouble()
        || !JSONReply::requiredString(object, QStringLiteral("reason")))
        return std::nullopt;
    return combine.toBool() && confidence.toDouble() >= 0.85;
}

const QString shortSuffix =
    QStringLiteral("\n\nPREVIOUS ATTEMPT FAILED — Respond with ONLY the JSON object described above.");
const QString longSuffix = shortSuffix
                           + QStringLiteral(" Ensure it contains apps, people, main_task, summary, category, and app_sites.");

} // namespace

template <typename T>
std::pair<T, QString> GemmaBackupProvider::jsonRequest(const QString& basePrompt, const QString& suffix,
                                                       const QString& operation, double temperature,
                                                       int maxOutputTokens,
                                                       const std::function<std::optional<T>(const QJsonDocument&)>& decode,
                                                       std::optional<qint64> batchId) const
{
    for (int attempt = 1;; ++attempt) {
        const QString prompt = attempt == 1 ? basePrompt : basePrompt + suffix;
        try {
            const QString text = callGenerateContent(QJsonArray{QJsonObject{{QStringLiteral("text"), prompt}}}, operation,
                                                     batchId, temperature, maxOutputTokens, true);
            return {JSONReply::parse<T>(text.toUtf8(), decode), text};
        } catch (const ProviderError& error) {
            if (error.domain == QLatin1String("CancellationError") || attempt >= 3)
                throw;
        }
    }
}

// MARK: Prompts

QString GemmaBackupProvider::summaryPrompt(const QList<Observation>& observations,
                                           const QList<LLMCategoryDescriptor>& categories) const
{
    QStringList lines{QStringLiteral("First extract key information, then summarize."), QString(),
                      QStringLiteral("Observations:")};
    for (const Observation& observation : observations)
        lines.append(QLatin1Char('[') + OllamaProvider::formatTimestampForPrompt(observation.startTs) + QStringLiteral(" - ")
                     + OllamaProvider::formatTimestampForPrompt(observation.endTs) + QStringLiteral("]: ")
                     + observation.observation);
    lines << QString() << QStringLiteral("Step 1 - Extract from the text:")
          << QStringLiteral("- Apps/sites used: (list exact names)") << QStringLiteral("- People mentioned: (list names)")
          << QStringLiteral("- Main task: (one phrase)") << QStringLiteral("- Secondary activities: (brief list)")
          << QString()
          << QStringLiteral("Step 2 - Choose EXACTLY ONE category from the list below. Use the label exactly as written.");
    const QList<LLMCategoryDescriptor> offered =
        categories.isEmpty() ? CategoryStore::descriptorsForLLM(*m_env.settings) : categories;
    QStringList names;
    for (qsizetype i = 0; i < offered.size(); ++i) {
        const LLMCategoryDescriptor& category = offered.at(i);
        QString description = category.description.value_or(QString()).trimmed();
        if (description.isEmpty() && category.isIdle)
            description = QStringLiteral("Use when the user is idle for most of the period.");
        lines.append(QString::number(i + 1) + QStringLiteral(". \"") + category.name + QLatin1Char('"')
                     + (description.isEmpty() ? QString() : QStringLiteral(" — ") + description));
        names.append(QLatin1Char('"') + category.name + QLatin1Char('"'));
    }
    lines << QStringLiteral("Allowed values: [") + names.join(QStringLiteral(", ")) + QLatin1Char(']') << QString()
          << QStringLiteral("Step 3 - Identify appSites from the observations.") << QStringLiteral("Rules:")
          << QStringLiteral("- primary: canonical domain/product path of the main app used")
          << QStringLiteral("- secondary: another meaningful app or enclosing app (like browser)")
          << QStringLiteral("- Format: lower-case, no protocol, no query or fragments")
          << QStringLiteral("- Be specific (docs.google.com over google.com)") << QStringLiteral("- If unknown, use null")
          << QString()
          << QStringLiteral("Step 4 - Write 2-3 sentence summary focusing on main task, using extracted names. first "
                            "person, without \"I\".")
          << QString() << QStringLiteral("Return JSON:") << QStringLiteral("{")
          << QStringLiteral("  \"apps\": [\"app1\", \"app2\"],") << QStringLiteral("  \"people\": [\"person1\"],")
          << QStringLiteral("  \"main_task\": \"what they primarily did\",")
          << QStringLiteral("  \"summary\": \"2-3 sentence summary using exact names\",")
          << QStringLiteral("  \"category\": \"one of the allowed values above\",")
          << QStringLiteral("  \"app_sites\": {\"primary\": \"example.com\", \"secondary\": \"example.com\"}")
          << QStringLiteral("}");
    return lines.join(QLatin1Char('\n'));
}

QString GemmaBackupProvider::titlePrompt(const QString& summary)
{
    return QStringLiteral("Create a title for the given summary\n\nSUMMARY: \"") + summary
           + QStringLiteral(
               "\"\n\n"
               "TITLE GUIDELINES\n"
               "Core principle: If you read this title next week, would you know what you actually did?\n"
               "Be specific, but concise:\n"
               "Every title needs concrete details. Name the actual thing—the show, the person, the feature, the "
               "file, the game. But keep it scannable—aim for roughly 5-10 words. Extra details belong in the "
               "summary.\n"
               "\n"
               "Bad: \"Watched videos\" → Good: \"Watched Severance season 2 finale\"\n"
               "Bad: \"Worked on UI\" → Good: \"Fixed navbar overlap on mobile\"\n"
               "Bad: \"Had a call\" → Good: \"Call with Dana about Q3 hiring plan\"\n"
               "Bad: \"Did research\" → Good: \"Compared Postgres and SQLite for offline sync\"\n"
               "Bad: \"Debugged issues\" → Good: \"Tracked down the login redirect loop\"\n"
               "Bad: \"Played games\" → Good: \"Cleared two Hades runs with the bow\"\n"
               "Bad: \"Browsed YouTube\" → Good: \"Watched a teardown of the Framework laptop\"\n"
               "Bad: \"Chatted with team\" → Good: \"Debated launch date with the design team\"\n"
               "Bad: \"Made a reservation\" → Good: \"Booked dinner at Maison Ardoise for Friday\"\n"
               "Bad: \"Coded\" → Good: \"Built CSV export for transactions\"\n"
               "\n"
               "Don't overload the title:\n"
               "If you're using em-dashes, parentheses, or listing 3+ things—you're probably cramming summary content "
               "into the title.\n"
               "\n"
               "Bad: \"Weekly metrics review — signups, churn rate, MRR growth, and cohort retention\"\n"
               "Good: \"Weekly metrics review\"\n"
               "Bad: \"Trip planning — flights, hotel, car rental, and restaurant list\"\n"
               "Good: \"Trip planning for Lisbon\"\n"
               "Bad: \"Inbox cleanup — invoices, newsletters, recruiter replies\"\n"
               "Good: \"Inbox cleanup\"\n"
               "\n"
               "Avoid vague words:\n"
               "These words hide what actually happened:\n"
               "\n"
               "\"worked on\" → doing what to it?\n"
               "\"looked at\" → reviewing? debugging? reading?\n"
               "\"handled\" → fixed? ignored? escalated?\n"
               "\"dealt with\" → means nothing\n"
               "\"various\" / \"some\" / \"multiple\" → name them or pick the main one\n"
               "\"deep dive\" / \"rabbit hole\" → just say what you researched\n"
               "\"sync\" / \"aligned\" / \"circled back\" → say what you discussed or decided\n"
               "\"browsing\" / \"iterations\" / \"analytics\" → what specifically?\n"
               "\n"
               "Avoid repetitive structure:\n"
               "Don't start every title with a verb. Mix it up naturally:\n"
               "\n"
               "\"Fixed the flaky upload test\"\n"
               "\"Hades — two runs with the bow\"\n"
               "\"Quarterly budget review with finance\"\n"
               "\"Severance finale, then recap videos\"\n"
               "\"Drafted the onboarding email sequence\"\n"
               "\"Pricing page copy for the launch\"\n"
               "\"Reviewed Ana's pull request on caching\"\n"
               "\"Lisbon trip: flights and hotel\"\n"
               "\n"
               "If several titles in a row start with \"Fixed... Debugged... Built... Reviewed...\" — vary the "
               "structure.\n"
               "Use \"and\" sparingly:\n"
               "Don't use \"and\" to connect unrelated things. Pick the main activity for the title; the rest goes in "
               "the summary.\n"
               "\n"
               "Bad: \"YouTube then coded\" → Good: \"Built the settings modal\" (YouTube is a distraction)\n"
               "Bad: \"Email and Figma mockups\" → Good: \"Figma mockups for the checkout flow\" (email was brief)\n"
               "Bad: \"Slack and debugging\" → Good: \"Debugged the webhook retries\" (Slack was background)\n"
               "\n"
               "\"And\" is okay when both parts serve the same goal:\n"
               "\n"
               "OK: \"Drafted and sent the investor update\"\n"
               "OK: \"Researched and booked the Lisbon flights\"\n"
               "OK: \"Wrote and tested the migration script\"\n"
               "\n"
               "When it's genuinely scattered:\n"
               "If there was no main focus—just bouncing between tabs—don't force a fake throughline:\n"
               "\n"
               "\"Scattered browsing break\"\n"
               "\"Quick errands across apps\"\n"
               "\"Unfocused catch-up time\"\n"
               "\n"
               "Before finalizing: would this title help you remember what you actually did?\n"
               "\n"
               "Return JSON:\n"
               "{\"title\": \"single-activity title\"}");
}

QString GemmaBackupProvider::mergeCheckPrompt(const ActivityCardData& previousCard, const ActivityCardData& newCard)
{
    return QStringLiteral("Are these two activities part of the SAME task or DIFFERENT tasks?\n\nPREVIOUS (")
           + previousCard.startTime + QStringLiteral(" - ") + previousCard.endTime + QStringLiteral("):\n")
           + previousCard.title + QStringLiteral("\n\nNEXT (") + newCard.startTime + QStringLiteral(" - ")
           + newCard.endTime + QStringLiteral("):\n") + newCard.title
           + QStringLiteral("\n\nSAME TASK (combine=true, confidence 0.85+):\n"
                            "- Continuing the exact same work\n"
                            "- Same project AND same type of work\n"
                            "- Would naturally be one story\n"
                            "\n"
                            "DIFFERENT TASKS (combine=false):\n"
                            "- Different projects\n"
                            "- Different mental modes (coding vs browsing vs gaming)\n"
                            "- Context switch happened\n"
                            "\n"
                            "Return JSON:\n"
                            "{\"combine\": true/false, \"confidence\": 0.0-1.0, \"reason\": \"why\"}");
}

QString GemmaBackupProvider::mergePrompt(const ActivityCardData& previousCard, const ActivityCardData& newCard)
{
    return QStringLiteral("Combine these two cards into one.\n\nCARD 1 (") + previousCard.startTime
           + QStringLiteral(" - ") + previousCard.endTime + QStringLiteral("): ") + previousCard.title
           + QLatin1Char('\n') + previousCard.summary + QStringLiteral("\n\nCARD 2 (") + newCard.startTime
           + QStringLiteral(" - ") + newCard.endTime + QStringLiteral("): ") + newCard.title + QLatin1Char('\n')
           + newCard.summary
           + QStringLiteral("\n\nCreate ONE title and summary for the full period.\n"
                            "Title: 5-8 words, main throughline, past tense verb\n"
                            "Summary: 2-3 sentences\n"
                            "\n"
                            "Return JSON:\n"
                            "{\"title\": \"merged title\", \"summary\": \"merged summary\"}");
}

// MARK: Passes

std::pair<GemmaBackupProvider::TitleSummaryPayload, QString>
GemmaBackupProvider::generateTitleAndSummary(const QList<Observation>& observations,
                                             const QList<LLMCategoryDescriptor>& categories,
                                             std::optional<qint64> batchId) const
{
    const auto [summary, summaryText] =
        jsonRequest<SummaryReply>(summaryPrompt(observations, categories), longSuffix,
                                  QStringLiteral("gemma.generate_summary"), 0.3, 1024, decodeSummary, batchId);
    const auto [title, titleText] = jsonRequest<QString>(titlePrompt(summary.summary), shortSuffix,
                                                         QStringLiteral("gemma.generate_title"), 0.3, 256, decodeTitle,
                                                         batchId);
    return {{title, summary.summary, summary.category, OllamaProvider::buildAppSites(summary.appSites)},
            QStringLiteral("=== SUMMARY GENERATION ===\n") + summaryText
                + QStringLiteral("\n\n=== TITLE GENERATION ===\n") + titleText};
}

std::pair<bool, QString> GemmaBackupProvider::checkShouldMerge(const ActivityCardData& previousCard,
                                                               const ActivityCardData& newCard,
                                                               std::optional<qint64> batchId) const
{
    return jsonRequest<bool>(mergeCheckPrompt(previousCard, newCard), shortSuffix, QStringLiteral("gemma.merge_check"),
                             0.2, 256, decodeMergeDecision, batchId);
}

std::pair<ActivityCardData, QString> GemmaBackupProvider::mergeTwoCards(const ActivityCardData& previousCard,
                                                                        const ActivityCardData& newCard,
                                                                        std::optional<qint64> batchId) const
{
    const auto [content, text] =
        jsonRequest<std::pair<QString, QString>>(mergePrompt(previousCard, newCard), shortSuffix,
                                                 QStringLiteral("gemma.merge_cards"), 0.2, 512,
                                                 JSONReply::titleAndSummary, batchId);
    ActivityCardData merged;
    merged.startTime = previousCard.startTime;
    merged.endTime = newCard.endTime;
    merged.category = previousCard.category;
    merged.title = content.first;
    merged.summary = content.second;
    merged.distractions = previousCard.distractions;
    merged.appSites = previousCard.appSites ? previousCard.appSites : newCard.appSites;
    return {merged, text};
}

void GemmaBackupProvider::appendCard(const QList<Observation>& run, QList<ActivityCardData>& cards,
                                     const QList<LLMCategoryDescriptor>& categories, std::optional<qint64> batchId,
                                     QStringList& logs) const
{
    if (run.isEmpty())
        return;
    const auto [payload, text] = generateTitleAndSummary(run, categories, batchId);
    logs.append(text);
    ActivityCardData card;
    card.startTime = OllamaProvider::formatTimestampForPrompt(run.first().startTs);
    card.endTime = OllamaProvider::formatTimestampForPrompt(run.last().endTs);
    card.category = OllamaProvider::normalizeCategory(payload.category, categories);
    card.title = payload.title;
    card.summary = payload.summary;
    card.appSites = payload.appSites;
    if (cards.isEmpty()) {
        cards.append(card);
        return;
    }
    const ActivityCardData previous = cards.last();
    const auto minutes = &OllamaProvider::calculateDurationInMinutes;
    if (!(minutes(previous.startTime, previous.endTime) < 40 && minutes(previous.endTime, card.startTime) < 6
          && minutes(previous.startTime, card.endTime) < 61)) {
        cards.append(card);
        return;
    }
    const auto [merge, checkText] = checkShouldMerge(previous, card, batchId);
    logs.append(checkText);
    if (!merge) {
        cards.append(card);
        return;
    }
    const auto [merged, mergeText] = mergeTwoCards(previous, card, batchId);
    if (minutes(merged.startTime, merged.endTime) < 61) {
        logs.append(mergeText);
        cards.last() = merged;
    } else {
        cards.append(card);
    }
}

CardGenerationResult GemmaBackupProvider::generateActivityCards(const QList<Observation>& observations,
                                                                const ActivityGenerationContext& context,
                                                                std::optional<qint64> batchId)
{
    const CallTimer timer;
    QStringList logs;
    QList<Observation> sorted = observations;
    std::stable_sort(sorted.begin(), sorted.end(),
                     [](const Observation& a, const Observation& b) { return a.startTs < b.startTs; });
    if (sorted.isEmpty())
        throw gemmaError(3, QStringLiteral("Cannot generate activity cards: no observations provided"));
    QList<ActivityCardData> cards = context.existingCards;
    const qint64 span = sorted.last().endTs - sorted.first().startTs;
    if (span <= 1200) {
        appendCard(sorted, cards, context.categories, batchId, logs);
    } else {
        const qint64 midpoint = sorted.first().startTs + qint64(double(span) * 0.5);
        QList<Observation> firstHalf;
        QList<Observation> secondHalf;
        for (const Observation& observation : sorted)
            (observation.startTs <= midpoint ? firstHalf : secondHalf).append(observation);
        appendCard(firstHalf, cards, context.categories, batchId, logs);
        appendCard(secondHalf, cards, context.categories, batchId, logs);
    }
    return {cards, timer.summary(QStringLiteral("Gemma fallback card generation"), logs.join(QStringLiteral("\n\n---\n\n")))};
}
