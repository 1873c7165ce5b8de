#include "Core/AI/Local/OllamaProvider.h"

#include "Core/AI/LLMOutputLanguagePreferences.h"
#include "Core/Storage/CategoryStore.h"
#include "Platform/Logging.h"
#include "Platform/SettingsStore.h"

#include <QRegularExpression>

namespace {

const QString jsonSystemNote = QStringLiteral("You are a helpful assistant. Always respond with valid JSON.");

struct SummaryReply {
    QString reasoning;
    QString summary;
    QString category;
    std::optional<AppSites> appSites;
};

std::optional<SummaryReply> decodeSummary(const QJsonDocument& document)
{
    const QJsonObject object = document.object();
    const auto reasoning = JSONReply::requiredString(object, QStringLiteral("reasoning"));
    const auto summary = JSONReply::requiredString(object, QStringLiteral("summary"));
    const auto category = JSONReply::requiredString(object, QStringLiteral("category"));
    if (!document.isObject() || !reasoning || !summary || !category)
        return std::nullopt;
    SummaryReply reply{*reasoning, *summary, *category, std::nullopt};
    const QJsonValue sites = object.value(QStringLiteral("app_sites"));
    if (sites.isUndefined() || sites.isNull())
        return reply;
    if (!sites.isObject())
        return std::nullopt;
    const auto primary = JSONReply::optionalString(sites.toObject(), QStringLiteral("primary"));
    const auto secondary = JSONReply::optionalString(sites.toObject(), QStringLiteral("secondary"));
    if (!primary || !secondary)
        return std::nullopt;
    reply.appSites = AppSites{*primary, *secondary};
    return reply;
}

std::optional<std::pair<bool, QString>> decodeMergeDecision(const QJsonDocument& document)
{
    const QJsonObject object = document.object();
    const auto reason = JSONReply::requiredString(object, QStringLiteral("reason"));
    const QJsonValue combine = object.value(QStringLiteral("combine"));
    if (!document.isObject() || !reason || !combine.isBool())
        return std::nullopt;
    return std::pair{combine.toBool(), *reason};
}

QString languageInstruction(bool forJSON, const SettingsStore& settings)
{
    return LLMOutputLanguagePreferences::languageInstruction(forJSON, settings,
                                                             LLMOutputLanguagePreferences::applicationLocalization())
        .value_or(QString());
}

QString cardHeading(const QString& label, const ActivityCardData& card)
{
    return label + QStringLiteral(" (") + card.startTime + QStringLiteral(" - ") + card.endTime + QStringLiteral("):\nTitle: ")
           + card.title + QStringLiteral("\nSummary: ") + card.summary;
}

const QString properNounRule =
    QStringLiteral("- Prefer proper nouns/topics (Varazoda, Claude, League of Legends, Orrin Vastel, etc.)");

} // namespace

// MARK: The corrective loop

template <typename T>
std::pair<T, QString> OllamaProvider::correctiveRequest(const QString& basePrompt, bool expectJSON,
                                                        const QString& operation, const QString& label,
                                                        const QString& closing,
                                                        const std::function<T(const QString&)>& examine,
                                                        std::optional<qint64> batchId) const
{
    QString prompt = basePrompt;
    for (int attempt = 1;; ++attempt) {
        try {
            const QString text = callTextAPI(prompt, operation, expectJSON, batchId, 3, 4000);
            return {examine(text), text};
        } catch (const ProviderError& error) {
            if (error.domain == QLatin1String("CancellationError") || attempt >= 3)
                throw;
            qCInfo(lcProviders).noquote() << label + QString::number(attempt) + QStringLiteral(" failed: ") + error.localizedDescription;
            prompt = basePrompt + QStringLiteral("\n\nPREVIOUS ATTEMPT FAILED — The response was invalid (error: ")
                     + error.localizedDescription + closing;
        }
    }
}

// MARK: Prompts

QString OllamaProvider::summaryPrompt(const QList<Observation>& observations,
                                      const QList<LLMCategoryDescriptor>& categories) const
{
    QStringList activity;
    for (const Observation& observation : observations)
        activity.append(QStringLiteral("[") + formatTimestampForPrompt(observation.startTs) + QStringLiteral(" - ")
                        + formatTimestampForPrompt(observation.endTs) + QStringLiteral("]: ") + observation.observation);
    const QString activityText = stripUserReferences(activity.join(QStringLiteral("\n\n")));

    const QList<LLMCategoryDescriptor> offered =
        categories.isEmpty() ? CategoryStore::descriptorsForLLM(*m_env.settings) : categories;
    QStringList categoryLines;
    QStringList choices;
    for (const LLMCategoryDescriptor& category : offered) {
        QString description = category.description.value_or(QString()).trimmed();
        if (description.isEmpty() && category.isIdle)
            description = QStringLiteral("Use when the user is idle for most of the period.");
        QString line = QStringLiteral("- \"") + category.name + QLatin1Char('"');
        if (!description.isEmpty())
            line += QStringLiteral(" — ") + description;
        categoryLines.append(line);
        choices.append(QLatin1Char('"') + category.name + QLatin1Char('"'));
    }

    const QString appSites = QStringLiteral(
        "\n\nAPP SITES (Website Logos)\n"
        "Identify the main app or website used for this period. Output the canonical DOMAIN, not the app name.\n"
        "- primary: canonical domain of the main app/website used.\n"
        "- secondary: another meaningful app used, if relevant.\n"
        "- Format: lower-case, no protocol, no query or fragments.\n"
        "- Use product subdomains/paths when canonical (e.g., docs.google.com).\n"
        "- If you cannot determine a secondary, omit it.\n"
        "- Do not invent brands; rely on evidence from observations.\n"
        "\n"
        "  REASONING:\n"
        "  Explain your thinking process:\n"
        "  1. What were the main activities and how much time was spent on each?\n"
        "  2. Was this primarily work-related, personal, or brief distractions?\n"
        "  3. Which category best fits based on the MAJORITY of time and focus?\n"
        "  4. How did you structure the summary to capture the most important activities?\n\n");
    const QString language = languageInstruction(true, *m_env.settings);

    return QStringLiteral("You are analyzing someone's computer activity from the last 15 minutes.\n\nActivity periods:\n")
           + activityText
           + QStringLiteral("\n\n  Create a summary that captures what happened during this time period.\n\n")
           + OllamaPromptSections(promptOverrides()).summaryBlock
           + QStringLiteral("\n\nCATEGORIES:\nChoose exactly one:\n") + categoryLines.join(QLatin1Char('\n')) + appSites
           + (language.isEmpty() ? QString() : QStringLiteral("\n\n") + language)
           + QStringLiteral("\n\nReturn JSON:\n{\n  \"reasoning\": \"Your step-by-step thinking process\",\n"
                            "  \"summary\": \"Your 2-3 sentence summary\",\n  \"category\": \"")
           + choices.join(QStringLiteral(", "))
           + QStringLiteral("\",\n  \"app_sites\": {\"primary\": \"example.com\", \"secondary\": \"example.com\"}\n}");
}

QString OllamaProvider::titlePrompt(const QList<Observation>& observations) const
{
    QStringList lines;
    for (const Observation& observation : observations) {
        const QString text = observation.observation.trimmed();
        if (!text.isEmpty())
            lines.append(QStringLiteral("- ") + text);
    }
    const QString language = languageInstruction(false, *m_env.settings);
    return OllamaPromptSections(promptOverrides()).titleBlock + QLatin1Char('\n')
           + (language.isEmpty() ? QString() : QStringLiteral("\n\n") + language) + QStringLiteral("\n\nOBSERVATIONS:\n")
           + lines.join(QLatin1Char('\n'));
}

QString OllamaProvider::mergeCheckPrompt(const ActivityCardData& previousCard, const ActivityCardData& newCard)
{
    return QStringLiteral("Decide if two consecutive activity cards should be merged.\n\n")
           + cardHeading(QStringLiteral("Previous activity"), previousCard) + QStringLiteral("\n\n")
           + cardHeading(QStringLiteral("New activity"), newCard)
           + QStringLiteral(
               "\n\nMerge ONLY if they clearly describe the same ongoing task or intent.\n"
               "- Tool/app switches are allowed if they support the same goal (e.g., doc writing + research).\n"
               "- Do NOT merge if there’s a context switch to a different intent (social feed, chat, video, gaming, "
               "email, shopping, unrelated reading).\n"
               "- If unsure, do NOT merge.\n"
               "\n"
               "Return JSON only:\n"
               "{\"combine\": true/false, \"reason\": \"1 short sentence explaining the decision\"}\n"
               "\n"
               "EXAMPLES (5):\n"
               "\n"
               "1) MERGE\n"
               "Prev: \"Drafted onboarding doc in Google Docs. Looked up API details in the Stripe docs.\"\n"
               "New:  \"Continued the onboarding doc, then cross-checked examples in Stripe docs.\"\n"
               "→ {\"combine\": true, \"reason\": \"Same intent: onboarding doc + supporting research.\"}\n"
               "\n"
               "2) MERGE\n"
               "Prev: \"Analyzed retention curves in Claude. Adjusted questions for clarity.\"\n"
               "New:  \"Kept refining retention metrics in Claude and Notion.\"\n"
               "→ {\"combine\": true, \"reason\": \"Same intent: retention analysis across tools.\"}\n"
               "\n"
               "3) MERGE\n"
               "Prev: \"Fixed React auth bug in VS Code. Ran local tests.\"\n"
               "New:  \"Validated the auth fix in Postman and added notes to the PR.\"\n"
               "→ {\"combine\": true, \"reason\": \"Same task: auth fix and verification.\"}\n"
               "\n"
               "4) DON'T MERGE\n"
               "Prev: \"Read a venture-capital essay on seedround.example about pricing early rounds.\"\n"
               "New:  \"Watched League of Legends stream and chatted on Messenger.\"\n"
               "→ {\"combine\": false, \"reason\": \"Different intent: research vs entertainment/chat.\"}\n"
               "\n"
               "5) DON'T MERGE\n"
               "Prev: \"Drafted email reply about product launch.\"\n"
               "New:  \"Scrolled x.com and watched a short video clip.\"\n"
               "→ {\"combine\": false, \"reason\": \"Context switch to social/video.\"}");
}

QString OllamaProvider::mergePrompt(const ActivityCardData& previousCard, const ActivityCardData& newCard) const
{
    const QString rules = QStringLiteral(
        ".\n"
        "Title rules (use ONLY the titles and summaries above):\n"
        "- 5-10 words, natural and specific, single line\n"
        "- Choose the dominant activity (most time), not necessarily the first\n"
        "- Ignore brief interruptions (<3 minutes) mentioned in the summaries\n"
        "- Include a second activity only if both take ~5+ minutes\n"
        "- If 3+ unrelated activities appear, output exactly: \"Scattered apps and sites\"\n")
        + properNounRule
        + QStringLiteral(
            "\n- Never use: worked on, looked at, handled, various, some, multiple, browsing, browse, multitasking, "
            "tabs, brief, quick, short\n"
            "- Do NOT use the word \"browsing\"; use \"scrolling\" or \"reading\" instead\n"
            "- Avoid long lists; no more than one conjunction\n"
            "- In the JSON below, the \"title\" field must contain only the title text (no extra labels or quotes)\n"
            "Summary: Two sentences max, first-person perspective without using the word I. Retell how the work "
            "flowed from the first card into the second with concrete verbs (debugged, reviewed, watched) and name "
            "the stand-out tools/topics once each. Skip laundry lists, filler like “various tasks,” and bullet "
            "points.\n"
            "Avoid the words social, media, platform, platforms, interaction, interactions, various, engaged, "
            "blend, activity, activities.\n"
            "Do not refer to the user; write from the user’s perspective.\n\n");
    const QString examples = QStringLiteral(
        "\n\n  GOOD EXAMPLES:\n"
        "  Card 1: Customer interviews wrap-up + Card 2: Insights deck synthesis\n"
        "  Merged Title: Shaped customer story for insights deck\n"
        "  Merged Summary: Logged interview quotes into Airtable. Highlighted the strongest themes and molded them "
        "into the insights deck outline.\n"
        "\n"
        "  Card 1: QA-ing mobile release + Card 2: Answering support tickets\n"
        "  Merged Title: Balanced mobile QA while clearing support\n"
        "  Merged Summary: Ran through the iOS smoke checklist in TestFlight. Hopped into Help Scout to close the "
        "urgent tickets.\n"
        "\n"
        "  BAD EXAMPLES:\n"
        "  ✗ Title: Coding, gaming, Rust fixes, AI tools and Ombrix setup (comma list trying to cover everything)\n"
        "  ✗ Title: Busy afternoon session (too vague)\n"
        "  ✗ Summary: Worked on several things across platforms (generic, missing specifics)\n"
        "  ✗ Summary that omits a named site/app/topic from the inputs\n"
        "  ✗ Summary longer than three sentences or formatted as bullet points\n"
        "\n"
        "Return JSON:\n"
        "{\n"
        "  \"title\": \"Merged title\",\n"
        "  \"summary\": \"Merged summary\"\n"
        "}");
    return QStringLiteral("Create a single activity card that covers both time periods.\n\n")
           + cardHeading(QStringLiteral("Activity 1"), previousCard) + QStringLiteral("\n\n")
           + cardHeading(QStringLiteral("Activity 2"), newCard)
           + QStringLiteral("\n\nCreate a unified title and summary that covers the entire period from ")
           + previousCard.startTime + QStringLiteral(" to ") + newCard.endTime + rules
           + languageInstruction(true, *m_env.settings) + examples;
}

// MARK: Passes

QString OllamaProvider::normalizeTitleText(const QString& text)
{
    QString title = text.trimmed();
    if (title.isEmpty())
        return {};
    static const QRegularExpression lineBreaks(QStringLiteral("\r\n|[\n\r\v\f\u0085\u2028\u2029]"));
    const QStringList lines = title.split(lineBreaks, Qt::SkipEmptyParts);
    title = lines.isEmpty() ? QString() : lines.first().trimmed();
    if (title.size() > 1 && title.startsWith(QLatin1Char('"')) && title.endsWith(QLatin1Char('"')))
        title = title.mid(1, title.size() - 2);
    if (title.toLower().startsWith(QLatin1String("title:")))
        title = title.mid(6).trimmed();
    return title;
}

std::pair<OllamaProvider::TitleSummary, QString>
OllamaProvider::generateTitleAndSummary(const QList<Observation>& observations,
                                        const QList<LLMCategoryDescriptor>& categories,
                                        std::optional<qint64> batchId) const
{
    const auto [summary, summaryText] = correctiveRequest<SummaryReply>(
        summaryPrompt(observations, categories), true, QStringLiteral("generate_summary"),
        QStringLiteral("[OLLAMA] generateSummary attempt "),
        QStringLiteral(").\nRespond with ONLY the JSON object described above. Ensure it contains \"reasoning\", "
                       "\"summary\", \"category\", and \"app_sites\" fields."),
        std::function<SummaryReply(const QString&)>([](const QString& text) {
            return JSONReply::parse<SummaryReply>(text.toUtf8(), decodeSummary);
        }),
        batchId);
    const auto [title, titleText] = correctiveRequest<QString>(
        titlePrompt(observations), false, QStringLiteral("generate_title"),
        QStringLiteral("[OLLAMA] generateTitle attempt "),
        QStringLiteral(").\nRespond with ONLY the title text on a single line. Do not include JSON or quotes."),
        std::function<QString(const QString&)>([](const QString& text) {
            const QString cleaned = normalizeTitleText(text);
            if (cleaned.isEmpty())
                throw ollamaError(12, QStringLiteral("Empty title response"));
            return cleaned;
        }),
        batchId);
    TitleSummary result{QStringLiteral("Summary: ") + summary.reasoning
                            + QStringLiteral(" | Title: Generated from observations."),
                        title, summary.summary, summary.category, buildAppSites(summary.appSites)};
    return {result, QStringLiteral("=== SUMMARY GENERATION ===\n") + summaryText
                        + QStringLiteral("\n\n=== TITLE GENERATION ===\n") + titleText};
}

std::pair<bool, QString> OllamaProvider::checkShouldMerge(const ActivityCardData& previousCard,
                                                          const ActivityCardData& newCard,
                                                          std::optional<qint64> batchId) const
{
    using Decision = std::pair<bool, QString>;
    const auto [decision, text] = correctiveRequest<Decision>(
        mergeCheckPrompt(previousCard, newCard), true, QStringLiteral("evaluate_card_merge"),
        QStringLiteral("[OLLAMA] evaluate_card_merge attempt "),
        QStringLiteral(").\nReturn ONLY the JSON object described above with \"reason\" and \"combine\" fields."),
        std::function<Decision(const QString&)>([](const QString& text) {
            return JSONReply::parse<Decision>(text.toUtf8(), decodeMergeDecision);
        }),
        batchId);
    return {decision.first, text};
}

std::pair<ActivityCardData, QString> OllamaProvider::mergeTwoCards(const ActivityCardData& previousCard,
                                                                   const ActivityCardData& newCard,
                                                                   std::optional<qint64> batchId) const
{
    using Content = std::pair<QString, QString>;
    const auto [content, text] = correctiveRequest<Content>(
        mergePrompt(previousCard, newCard), true, QStringLiteral("merge_cards"),
        QStringLiteral("[OLLAMA] merge_cards attempt "),
        QStringLiteral(").\nRespond with ONLY the JSON object described above containing merged \"title\" and "
                       "\"summary\" fields."),
        std::function<Content(const QString&)>([](const QString& text) {
            return JSONReply::parse<Content>(text.toUtf8(), JSONReply::titleAndSummary);
        }),
        batchId);
    ActivityCardData merged = previousCard;
    merged.endTime = newCard.endTime;
    merged.title = content.first;
    merged.summary = content.second;
    merged.appSites = previousCard.appSites ? previousCard.appSites : newCard.appSites;
    return {merged, text};
}
