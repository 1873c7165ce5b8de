#include "Core/AI/Gemini/GeminiDirectProvider.h"

#include "Utilities/ClockTime.h"
#include "Core/AI/Gemini/GeminiPromptPreferences.h"
#include "Core/AI/LLMOutputLanguagePreferences.h"
#include "Platform/SettingsStore.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QStringList>

namespace {

QJsonObject stringType()
{
    return {{QStringLiteral("type"), QStringLiteral("STRING")}};
}

QJsonObject objectSchema(const QStringList& properties, const QStringList& required)
{
    QJsonObject props;
    for (const QString& name : properties)
        props.insert(name, stringType());
    return {{QStringLiteral("type"), QStringLiteral("OBJECT")},
            {QStringLiteral("properties"), props},
            {QStringLiteral("required"), QJsonArray::fromStringList(required)},
            {QStringLiteral("propertyOrdering"), QJsonArray::fromStringList(properties)}};
}

const QString& openingBlock()
{
    static const QString block = promptLines({
        "# Timeline Card Generation",
        "",
        "You're writing someone's personal work journal. You'll get raw activity logs — screenshots, app switches, URLs — and your job is to turn them into timeline cards that help this person remember what they actually did.",
        "",
        "The test: when they scan their timeline tomorrow morning, each card should make them go \"oh right, that.\"",
        "",
        "Write as if you ARE the person jotting down notes about their day. Not an analyst writing a report. Not a manager filing a status update.",
        "",
        "---",
        "",
        "## Card Structure",
        "",
        "Each card covers one cohesive chunk of activity, roughly 15–60 minutes.",
        "",
        "- Minimum 10 minutes per card. If something would be shorter, fold it into the neighboring card that makes the most sense.",
        "- Maximum 60 minutes. If a card runs longer, split it where the focus naturally shifts.",
        "- No gaps or overlaps between cards. If there's a real gap in the source data, preserve it. Otherwise, cards should meet cleanly.",
        "",
        "**When to start a new card:**",
        "1. What's the main thing happening right now?",
        "2. Does the next chunk of activity continue that same thing? → Keep extending.",
        "3. Is there a brief unrelated detour (<5 min)? → Log it as a distraction, keep the card going.",
        "4. Has the focus genuinely shifted for 10+ minutes? → New card.",
        "",
        "**When to merge with a previous card:**",
        "1. Is the previous card's main activity the same as what's happening now? (same PR, same feature, same codebase, same article) → Merge.",
        "2. Did the person just take a 2–5 minute break (X, messages, YouTube) and come back to the same thing? → That's a distraction, not a new card. Merge.",
        "3. Are two adjacent cards both \"scrolling X with occasional work check-ins\"? → Merge. The vibe didn't change.",
        "4. Only start a new card if the CORE INTENT changed for 10+ minutes.",
        "",
        "DEFAULT TO MERGING. Two 15-minute cards about the same work stream should almost never exist. If you're unsure whether to merge or split, merge.",
        "",
        "---",
        "",
        "",
    });
    return block;
}

const QString& distractionsBlock()
{
    static const QString block = promptLines({
        "",
        "",
        "---",
        "",
        "## Distractions",
        "",
        "A distraction is a brief (<5 min) unrelated interruption inside a card. Checking X for 2 minutes while debugging is a distraction. Spending 15 minutes on X is not a distraction — it's either part of the card's theme or it's a new card.",
        "",
        "Don't label related sub-tasks as distractions. Googling an error message while debugging isn't a distraction, it's part of debugging.",
        "",
        "---",
        "",
        "## App Sites",
        "",
        "Identify the main app or website for each card.",
        "",
        "- primary: the main app used in the card (canonical domain, lowercase, no protocol).",
        "- secondary: another meaningful app used, or the enclosing app (e.g., browser). Omit if there isn't a clear one.",
        "",
        "Be specific: docs.google.com not google.com, mail.proton.me not proton.me.",
        "",
        "Common mappings:",
        "- Figma → figma.com",
        "- Obsidian → obsidian.md",
        "- Google Docs → docs.google.com",
        "- Gmail → mail.google.com",
        "- VS Code → code.visualstudio.com",
        "- IntelliJ IDEA → jetbrains.com/idea",
        "- Twitter/X → x.com",
        "- Zoom → zoom.us",
        "- ChatGPT → chatgpt.com",
        "",
        "---",
        "",
        "## Continuity Rules",
        "",
        "Your output cards must cover the same total time range as the previous cards plus any new observations. Think of previous cards as a draft you're revising and extending, not locked history.",
        "",
        "- Don't drop time segments that were previously covered.",
        "- If new observations extend beyond the previous range, add cards to cover the new time.",
        "- Preserve genuine gaps in the source data.",
        "",
        "Before generating output, review the previous cards and ask:",
        "- Could any two adjacent previous cards be the same activity session?",
        "- Does your first new card continue the last previous card's work?",
        "If yes to either, merge them in your output.",
        "",
        "INPUTS:",
        "Previous cards: ",
    });
    return block;
}

const QString& outputFormatBlock()
{
    static const QString block = promptLines({
        "",
        "Return ONLY a JSON array with this EXACT structure:",
        "",
        "        [",
        "          {",
        "            \"startTime\": \"1:12 AM\",",
        "            \"endTime\": \"1:30 AM\",",
        "            \"category\": \"\",",
        "            \"subcategory\": \"\",",
        "            \"title\": \"\",",
        "            \"summary\": \"\",",
        "            \"detailedSummary\": \"\",",
        "            \"distractions\": [",
        "              {",
        "                \"startTime\": \"1:15 AM\",",
        "                \"endTime\": \"1:18 AM\",",
        "                \"title\": \"\",",
        "                \"summary\": \"\"",
        "              }",
        "            ],",
        "            \"appSites\": {",
        "              \"primary\": \"\",",
        "              \"secondary\": \"\"",
        "            }",
        "          }",
        "        ]",
    });
    return block;
}

} // namespace

QString GeminiDirectProvider::formatTimestampForPrompt(qint64 unixSeconds)
{
    return formatClockTime(QDateTime::fromSecsSinceEpoch(unixSeconds));
}

QString GeminiDirectProvider::transcriptionPrompt(double videoDurationSeconds)
{
    const QString duration = durationText(videoDurationSeconds);
    QStringList prompt{
        QStringLiteral("Screen Recording Transcription (Reconstruct Mode)"),
        QStringLiteral("Watch this screen recording and create an activity log detailed enough that someone could reconstruct the session."),
        QStringLiteral("CRITICAL: This video is exactly %1 long. ALL timestamps must be within 00:00 to %1. No gaps.").arg(duration),
    };
    prompt.append(promptLines({
        "Identifying the active app: On a Linux desktop, the app name is usually shown in the focused window's title bar and in the panel's task list. Check this FIRST to identify which app is being used. Do NOT guess — read the actual name from the title bar or panel. If you can't read it clearly, describe it generically (e.g., \"code editor,\" \"browser,\" \"messaging app\") rather than guessing a specific product name. Common code editors like Cursor, VS Code, Kate, and Zed all look similar but have different names in their title bars.",
        "For each segment, ask yourself:",
        "\"What EXACTLY did they do? What SPECIFIC things can I see?\"",
        "Capture:",
        "- Exact app/site names visible (check the title bar for the app name)",
        "- Exact file names, URLs, page titles",
        "- Exact usernames, search queries, messages",
        "- Exact numbers, stats, prices shown",
        "Bad: \"Checked email\"",
        "Good: \"Gmail: Read email from jordan.lee@example.com 'RE: Budget approval' - replied 'Looks good'\"",
        "Bad: \"Browsing Twitter\"",
        "Good: \"Twitter/X: Scrolled feed - viewed posts by @quorvath about AI, @lindqove thread on GPT-5 (12 tweets)\"",
        "Bad: \"Working on code\"",
        "Good: \"Editing StorageManager in [exact app name from title bar] - fixed type error on line 47, changed String to String?\"",
        "Segments:",
        "- 3-8 segments total",
        "- You may use 1 segment only if the user appears idle for most of the recording",
        "- Group by GOAL not app (IDE + Terminal + Browser for the same task = 1 segment)",
        "- Do not create gaps; cover the full timeline",
        "Return ONLY JSON in this format:",
        "[",
        "{",
        "\"startTimestamp\": \"MM:SS\",",
        "\"endTimestamp\": \"MM:SS\",",
        "\"description\": \"1-3 sentences with specific details\"",
        "}",
        "]",
    }));
    return prompt.join(QLatin1Char('\n'));
}

QJsonObject GeminiDirectProvider::transcriptResponseSchema()
{
    const QStringList fields{QStringLiteral("startTimestamp"), QStringLiteral("endTimestamp"), QStringLiteral("description")};
    return {{QStringLiteral("type"), QStringLiteral("ARRAY")}, {QStringLiteral("items"), objectSchema(fields, fields)}};
}

QJsonObject GeminiDirectProvider::cardsResponseSchema()
{
    const QStringList texts{QStringLiteral("startTime"), QStringLiteral("endTime"),     QStringLiteral("category"),
                            QStringLiteral("subcategory"), QStringLiteral("title"),     QStringLiteral("summary"),
                            QStringLiteral("detailedSummary")};
    const QStringList distractionFields{QStringLiteral("startTime"), QStringLiteral("endTime"), QStringLiteral("title"),
                                        QStringLiteral("summary")};
    QJsonObject card = objectSchema(texts, texts);
    QJsonObject properties = card.value(QStringLiteral("properties")).toObject();
    properties.insert(QStringLiteral("distractions"),
                      QJsonObject{{QStringLiteral("type"), QStringLiteral("ARRAY")},
                                  {QStringLiteral("items"), objectSchema(distractionFields, distractionFields)}});
    properties.insert(QStringLiteral("appSites"),
                      objectSchema({QStringLiteral("primary"), QStringLiteral("secondary")}, {}));
    card.insert(QStringLiteral("properties"), properties);
    card.insert(QStringLiteral("propertyOrdering"),
                QJsonArray::fromStringList(texts + QStringList{QStringLiteral("distractions"), QStringLiteral("appSites")}));
    return {{QStringLiteral("type"), QStringLiteral("ARRAY")}, {QStringLiteral("items"), card}};
}

QString GeminiDirectProvider::buildCardsPrompt(const QList<Observation>& observations,
                                               const ActivityGenerationContext& context) const
{
    const GeminiPromptSections sections(m_env.settings ? GeminiPromptPreferences::load(*m_env.settings)
                                                       : GeminiPromptOverrides{});
    const std::optional<QString> language =
        m_env.settings ? LLMOutputLanguagePreferences::languageInstruction(
                             true, *m_env.settings, LLMOutputLanguagePreferences::applicationLocalization())
                       : std::nullopt;
    QJsonArray existing;
    for (const ActivityCardData& card : context.existingCards)
        existing.append(card.toJson());
    QString previousCards = QString::fromUtf8(QJsonDocument(existing).toJson(QJsonDocument::Indented));
    if (previousCards.endsWith(QLatin1Char('\n')))
        previousCards.chop(1);
    QStringList observationLines;
    for (const Observation& observation : observations)
        observationLines.append(QLatin1Char('[') + formatTimestampForPrompt(observation.startTs) + QStringLiteral(" - ")
                                + formatTimestampForPrompt(observation.endTs) + QStringLiteral("]: ")
                                + observation.observation);
    const QString separator = QStringLiteral("\n\n---\n\n");
    return openingBlock() + sections.title + separator + sections.summary + separator + sections.detailed
           + QStringLiteral("\n\n") + (language ? QStringLiteral("\n\n") + *language : QString()) + separator
           + QStringLiteral("## Category\n\n") + TimelineOutputSupport::categoriesSection(context.categories)
           + distractionsBlock() + previousCards + QStringLiteral("\nNew observations: ")
           + observationLines.join(QLatin1Char('\n')) + outputFormatBlock();
}
