#include "Core/AI/Local/OllamaPromptPreferences.h"

#include "Platform/SettingsStore.h"

#include <QJsonDocument>
#include <QStringList>

namespace {
const QString storageKey = QStringLiteral("ollamaPromptOverrides");

bool isBlank(const std::optional<QString>& text) { return !text || text->trimmed().isEmpty(); }

QString indented(const QStringList& lines, int spaces)
{
    QStringList out;
    for (const QString& line : lines)
        out.append(line.isEmpty() ? line : QString(spaces, QLatin1Char(' ')) + line);
    return out.join(QLatin1Char('\n'));
}
} // namespace

bool OllamaPromptOverrides::isEmpty() const { return isBlank(summaryBlock) && isBlank(titleBlock); }

QJsonObject OllamaPromptOverrides::toJson() const
{
    QJsonObject object;
    if (summaryBlock)
        object.insert(QStringLiteral("summaryBlock"), *summaryBlock);
    if (titleBlock)
        object.insert(QStringLiteral("titleBlock"), *titleBlock);
    return object;
}

std::optional<OllamaPromptOverrides> OllamaPromptOverrides::fromJson(const QJsonValue& json)
{
    if (!json.isObject())
        return std::nullopt;
    OllamaPromptOverrides overrides;
    for (const auto& [key, field] : {std::pair{QStringLiteral("summaryBlock"), &OllamaPromptOverrides::summaryBlock},
                                     std::pair{QStringLiteral("titleBlock"), &OllamaPromptOverrides::titleBlock}}) {
        const QJsonValue value = json.toObject().value(key);
        if (value.isUndefined() || value.isNull())
            continue;
        if (!value.isString())
            return std::nullopt;
        overrides.*field = value.toString();
    }
    return overrides;
}

namespace OllamaPromptPreferences {

OllamaPromptOverrides load(const SettingsStore& settings)
{
    const std::optional<QByteArray> data = settings.dataValue(storageKey);
    if (!data)
        return {};
    QJsonParseError error{};
    const QJsonDocument document = QJsonDocument::fromJson(*data, &error);
    if (error.error != QJsonParseError::NoError)
        return {};
    return OllamaPromptOverrides::fromJson(document.object()).value_or(OllamaPromptOverrides{});
}

void save(const OllamaPromptOverrides& overrides, SettingsStore& settings)
{
    settings.setData(storageKey, QJsonDocument(overrides.toJson()).toJson(QJsonDocument::Compact));
}

void reset(SettingsStore& settings) { settings.remove(storageKey); }

void store(const OllamaPromptOverrides& overrides, SettingsStore& settings)
{
    if (overrides.isEmpty())
        reset(settings);
    else
        save(overrides, settings);
}

} // namespace OllamaPromptPreferences

OllamaPromptSections::OllamaPromptSections(const OllamaPromptOverrides& overrides)
{
    const auto compose = [](const QString& defaultBlock, const std::optional<QString>& custom) {
        return isBlank(custom) ? defaultBlock : custom->trimmed();
    };
    summaryBlock = compose(defaultSummaryBlock(), overrides.summaryBlock);
    titleBlock = compose(defaultTitleBlock(), overrides.titleBlock);
}

QString OllamaPromptSections::defaultSummaryBlock()
{
    QString block = indented(
        {QStringLiteral("SUMMARY GUIDELINES:"),
         QStringLiteral("- Write in first person without using \"I\" (like a personal journal entry)"),
         QStringLiteral("- 2-3 sentences maximum"),
         QStringLiteral("- Include specific details (app names, search topics, etc.)"),
         QStringLiteral("- Natural, conversational tone"),
         QString(),
         QStringLiteral("GOOD EXAMPLES:"),
         QStringLiteral("\"Managed Mac system preferences focusing on software updates and accessibility settings. "
                        "Browsed Chrome searching for iPhone wireless charging info while"),
         QStringLiteral("checking Twitter and Slack messages.\""),
         QString(),
         QStringLiteral("\"Configured GitHub Actions pipeline for automated testing. Quick Slack check interrupted "
                        "focus, then back to debugging deployment issues.\""),
         QString(),
         QStringLiteral("\"Researched React performance optimization techniques in Chrome, reading articles about "
                        "useMemo patterns. Switched between documentation tabs and took notes in"),
         QStringLiteral("NOTION_LINE"),
         QString(),
         QStringLiteral("\"Updated Xcode project dependencies and fixed build errors in SwiftUI views. Tested the app "
                        "in the iOS Simulator while"),
         QStringLiteral("answering client messages about timeline changes.\""),
         QString(),
         QStringLiteral("\"Browsed Instagram and TikTok while listening to Spotify playlist. Responded to personal "
                        "messages on WhatsApp about weekend plans.\""),
         QString(),
         QStringLiteral("\"Researched vacation destinations on travel websites and compared flight prices. Checked "
                        "weather forecasts for different cities while reading travel reviews.\""),
         QString(),
         QStringLiteral("BAD EXAMPLES:"),
         QStringLiteral("- \"The user did various computer activities\" (too vague, wrong perspective, never say the user)"),
         QStringLiteral("- \"I was working on my computer doing different tasks\" (uses \"I\", not specific)"),
         QStringLiteral("- \"Spent time on multiple applications and websites\" (generic, no details)")},
        6);
    // The one continuation line that carries seven spaces.
    block.replace(QStringLiteral("      NOTION_LINE"), QStringLiteral("       Notion about component re-rendering.\""));
    return block;
}

QString OllamaPromptSections::defaultTitleBlock()
{
    return indented(
        {QStringLiteral("Write one activity title for a 15-minute window using ONLY the observations."),
         QStringLiteral("Rules:"),
         QStringLiteral("- 5-10 words, natural and specific, single line"),
         QStringLiteral("- Choose the dominant activity (most time), not necessarily the first"),
         QStringLiteral("- Ignore brief interruptions (<3 minutes)"),
         QStringLiteral("- Include a second activity only if both take ~5+ minutes"),
         QStringLiteral("- If 3+ unrelated activities appear, output exactly: \"Scattered apps and sites\""),
         QStringLiteral("- Prefer proper nouns/topics (Varazoda, Claude, League of Legends, Orrin Vastel, etc.)"),
         QStringLiteral("- Never use: worked on, looked at, handled, various, some, multiple, browsing, browse, "
                        "multitasking, tabs, brief, quick, short"),
         QStringLiteral("- Do NOT use the word \"browsing\"; use \"scrolling\" or \"reading\" instead"),
         QStringLiteral("- Avoid long lists; no more than one conjunction"),
         QStringLiteral("- Return only the title text (no quotes, no JSON)")},
        4);
}
