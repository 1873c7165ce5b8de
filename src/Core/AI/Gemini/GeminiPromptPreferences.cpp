#include "Core/AI/Gemini/GeminiPromptPreferences.h"

#include "Platform/SettingsStore.h"

#include <QJsonDocument>
#include <QStringList>

const QString GeminiPromptPreferences::settingsKey = QStringLiteral("geminiPromptOverrides");

GeminiPromptOverrides GeminiPromptPreferences::load(const SettingsStore& settings)
{
    const std::optional<QByteArray> data = settings.dataValue(settingsKey);
    if (!data)
        return {};
    return GeminiPromptOverrides::fromJsonData(*data).value_or(GeminiPromptOverrides{});
}

void GeminiPromptPreferences::save(const GeminiPromptOverrides& overrides, SettingsStore& settings)
{
    settings.setData(settingsKey, QJsonDocument(overrides.toJson()).toJson(QJsonDocument::Compact));
}

void GeminiPromptPreferences::reset(SettingsStore& settings)
{
    settings.remove(settingsKey);
}

GeminiPromptSections::GeminiPromptSections(const GeminiPromptOverrides& overrides)
    : title(ActivityCardPromptOverrides::resolvedBlock(defaultTitleBlock(), overrides.titleBlock)),
      summary(ActivityCardPromptOverrides::resolvedBlock(defaultSummaryBlock(), overrides.summaryBlock)),
      detailed(ActivityCardPromptOverrides::resolvedBlock(defaultDetailedBlock(), overrides.detailedBlock))
{
}

QString GeminiPromptSections::defaultTitleBlock()
{
    static const QString block = promptLines({
        "Titles",
        "Each title is a memory trigger. Be specific enough that it could only describe one situation.",
        "\"Worked on the app\" could be anything. \"Fixed the login redirect loop in the Android app\" can only be one thing.",
        "\"Watched videos\" could be any day. \"Watched two talks on chip export rules from the Hot Chips channel\" is a specific session.",
        "",
        "Use honest verbs",
        "The verb matters. Pick the one that describes what actually happened, not the one that sounds most professional.",
        "If someone was browsing a product page and picking options, they were \"speccing out\" a purchase — not \"configuring\" it (that implies they already own it). If someone scheduled a meeting, they \"scheduled\" it — not \"coordinated\" it. If someone was scrolling a feed, they were \"scrolling\" — not \"catching up on industry news.\"",
        "The wrong verb changes the memory. Get it right even if it sounds less impressive.",
        "",
        "Accuracy over polish",
        "Don't compress what happened into a technical-sounding phrase that loses the meaning. If the actual bug was \"the notification wasn't showing up after regeneration,\" say that — don't abstract it into \"verification pipeline error\" because it sounds more engineered.",
        "The title's job is to be TRUE and SPECIFIC, not to sound smart. When in doubt, describe the actual problem or action in plain language.",
        "",
        "Titles can be longer",
        "A title that's a few words longer but triggers a real memory beats a short vague one every time. Don't trim useful detail for brevity. Aim for roughly 5–15 words — but if word 12 is the one that makes you remember, keep it.",
        "",
        "Banned words",
        "These are corporate filler. No human writes them in a journal:",
        "\"research,\" \"coordination,\" \"management,\" \"administration,\" \"workflow,\" \"sync,\" \"alignment,\" \"exploration,\" \"investigation,\" \"project development,\" \"social chat,\" \"various,\" \"multiple,\" \"several,\" \"deep dive,\" \"rabbit hole\"",
        "Don't just avoid these exact words — avoid the energy. \"Analyzing\" is just \"research\" in a lab coat. \"Refining\" is just \"working on\" trying to sound important. \"Coordinated\" is \"scheduled\" wearing a tie. If you wouldn't say it out loud to a friend, it's too formal.",
        "",
        "Examples",
        "",
        "BAD: \"Debugging issues\" → GOOD: \"Tracked down the webhook timeout that was dropping payment events\"",
        "BAD: \"Housing search\" → GOOD: \"Compared two-bedroom listings near Lake Merritt on Zillow\"",
        "BAD: \"Meeting coordination\" → GOOD: \"Scheduled Thursday's design review with Priya and Tom\"",
        "BAD: \"Tech news\" → GOOD: \"Read the Hacker News thread on the new SQLite release\"",
        "BAD: \"Gaming with friends\" → GOOD: \"Played three rounds of Valorant with Sam and Alex\"",
        "BAD: \"Subscription management\" → GOOD: \"Cancelled the Adobe plan and downgraded Dropbox\"",
        "BAD: \"Project development and code review\" → GOOD: \"Reviewed Maya's pagination PR and fixed the cursor bug it found\"",
        "BAD: \"Financial research\" → GOOD: \"Compared index fund fees on Vanguard and Fidelity\"",
        "",
        "Multiple activities",
        "Just describe what happened naturally. Use commas, \"and,\" \"+,\" \"between\" — whatever reads well. Vary the structure so titles don't all sound the same.",
        "",
        "\"Fixed the export bug, answered Slack questions about the release\"",
        "\"Slide edits + a quick call with Dana\"",
        "\"Bouncing between the tax form and the bank's website\"",
        "\"Grocery order (and a detour into pasta recipe videos)\"",
        "",
        "If one activity is clearly the main thing, just name that one. The rest goes in the summary.",
        "",
        "Final check",
        "",
        "Could this title describe 100 different situations? → Too vague, add the specific detail.",
        "Would a human actually write this? → If it sounds corporate, rewrite it.",
        "Will this bring back a specific memory? → If not, name the concrete thing.",
        "Is the verb honest? → Does it describe what actually happened, or a fancier version of it?",
    });
    return block;
}

QString GeminiPromptSections::defaultSummaryBlock()
{
    static const QString block = promptLines({
        "## Summary",
        "",
        "2-3 sentences max. First person without \"I\". Just state what happened.",
        "",
        "Good:",
        "- \"Rewrote the onboarding copy in Figma and sent it to Lena for review. Left the last two screens for tomorrow.\"",
        "- \"Fixed the flaky upload test in VS Code. The mock server was closing connections too early.\"",
        "- \"Booked flights to Lisbon on Google Flights after comparing three dates. Picked the Tuesday morning one.\"",
        "",
        "Bad:",
        "- \"Kicked off the day by diving into some productive work on various tasks.\" (filler, vague)",
        "- \"The session involved a comprehensive review of multiple documents and several follow-ups with stakeholders.\" (wordy, no specifics)",
        "- \"Worked on things.\" (says nothing)",
        "",
        "Never use:",
        "- \"kicked off\", \"dove into\", \"started with\", \"began by\"",
        "- Third person (\"The session\", \"The work\")",
        "- Mental states or assumptions about why the person did something",
    });
    return block;
}

QString GeminiPromptSections::defaultDetailedBlock()
{
    static const QString block = promptLines({
        "## Detailed Summary",
        "",
        "This is the \"show me exactly what happened\" view. Every app, every switch, every action.",
        "",
        "Format each line as:",
        "[H:MM AM/PM] - [H:MM AM/PM]: [specific action] [in app/tool] [on what]",
        "",
        "Include:",
        "- Specific file/document names when visible",
        "- Page titles, tabs, search queries",
        "- Actions: opened, edited, scrolled, searched, replied, watched",
        "- Content context: what topic, what section, who you messaged",
        "",
        "Good example:",
        "\"7:00 AM - 7:04 AM: Opened the \"Q3 Roadmap\" doc in Google Docs, read the goals section",
        "7:04 AM - 7:09 AM: Replied to Ana in the #design Slack channel about icon sizes",
        "7:09 AM - 7:13 AM: Scrolled the X feed, opened a thread on Rust compile times",
        "7:13 AM - 7:19 AM: Edited the \"Milestones\" table in the Q3 Roadmap doc",
        "7:19 AM - 7:23 AM: Searched Google for \"quarterly okr template\"",
        "7:23 AM - 7:27 AM: Copied two goal rows from the template into the roadmap doc",
        "7:27 AM - 7:30 AM: Shared the roadmap doc in the #product Slack channel\"",
        "",
        "Bad example:",
        "\"7:00 AM - 7:20 AM: Worked on doc",
        "7:20 AM - 7:40 AM: Used Slack",
        "7:40 AM - 8:00 AM: Coding\"",
        "(Too coarse — what doc? which Slack channel? coding what?)",
        "",
        "The goal: someone could reconstruct exactly what you did just from the detailed summary.",
    });
    return block;
}

QString promptLines(std::initializer_list<const char*> lines)
{
    QStringList result;
    for (const char* line : lines)
        result.append(QString::fromUtf8(line));
    return result.join(QLatin1Char('\n'));
}
