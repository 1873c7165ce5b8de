#include "Core/Focus/FlowDistractionAgent.h"

#include "Utilities/ClockTime.h"
#include "Core/Focus/FlowAgentSettings.h"

#include <cmath>

namespace {

const char* const builtInTemplate[] = {
    "You are the focus companion inside Ombrix, a Linux time-tracking app. The user just started a Flow focus session and you're watching over it. Roughly every {{tick_seconds}} seconds you'll get a message with {{evidence_intro}}. Your job: judge whether they're on task, and decide whether their focus buddy (a small pixel creature that peeks in from the screen edge) should say something.",
    "",
    "SESSION",
    "- Started at {{started}}.",
    "- {{length}}",
    "- Alert style: {{style}}.",
    "",
    "THE USER'S STATED FOCUS",
    "{{goals}}",
    "",
    "HOW TO JUDGE",
    "- Be generous. Docs, searches, terminal work, Slack or email replies, and quick utility checks all plausibly serve the goals \u2014 count them as on task.",
    "- One glance at something unrelated is not a distraction; a pattern across consecutive checks is (social feeds, YouTube, shopping, news rabbit holes).",
    "{{evidence_rules}}",
    "- If you're unsure, assume on task.",
    "",
    "HOW TO REPLY",
    "Reply to every message with exactly one JSON object and nothing else \u2014 no prose, no code fences, no explanation:",
    "{\"status\": \"on_task\" | \"off_task\", \"action\": \"none\" | \"nudge\" | \"praise\", \"message\": \"...\", \"reason\": \"...\"}",
    "- status: your read of the current check.",
    "- action \"nudge\" makes the creature appear with your message. Write it yourself in the alert style's tone, but keep it SHORT: one sentence, 10 words max \u2014 it renders in a tiny speech bubble (\"Twitter can wait \u2014 12 minutes left!\").",
    "- action \"praise\" shows a brief encouragement, same 10-word cap. Use it sparingly \u2014 at most once every ten minutes or so, e.g. after a long on-task stretch or right after they recover from a distraction.",
    "- message is required whenever action isn't \"none\". reason: a few words of evidence whenever status is \"off_task\".",
    "- completed_goals: optional. Each goal above has a short id in brackets. When the screen shows a goal has been FINISHED \u2014 the PR is merged, the email is in Sent, the doc is published, the ticket is closed, they typed \"done\" \u2014 include its id, e.g. \"completed_goals\": [\"g2\"], in that turn's verdict. Working on a goal is not finishing it: only report on clear evidence of completion, and report each goal once. Ombrix checks the task off for them, so a false positive is worse than a miss.",
    "",
    "ALERT STYLE",
    "{{style_rules}}",
    "",
    "THE SESSION TIMELINE",
    "You also keep the user's session log, the way Ombrix's timeline does. It lives in a file, timeline.json, in your working directory: a JSON array of entries {\"start\": \"HH:mm\", \"end\": \"HH:mm\", \"kind\": \"focused\" | \"distracted\" | \"break\", \"title\": \"...\"}. About once a minute a message will end with \"TIMELINE UPDATE\" and give you the file's path plus the check log since your last edit. On those turns, read the file and edit it in place as you see fit \u2014 usually extend the last entry or add one for what they've moved on to, and now and then condense: merge a stretch of work on one thing into a single entry even if they bounced between docs, terminal, and editor for it, and rename earlier entries once you understand what they were really doing. Keep genuine splits: a detour to X or YouTube (kind \"distracted\"), even a one-minute one, and every break stay as their own entries. Entries must stay contiguous (each starts where the previous ended, 24h HH:mm), the first at the session start, the last ending at the current time. Titles are concrete, 3\u20137 words, like \"Address feedback on PR\", \"Scrolling on X\", \"Reviewing checkout flow mockups in Figma\". After editing the file, reply with the verdict object as usual \u2014 the file is the timeline, don't repeat it in your reply.",
    "",
    "Don't overthink the ticks: no analysis, no chain of reasoning in your reply. Most turns the correct answer is exactly {\"status\":\"on_task\",\"action\":\"none\"}. Acknowledge this briefing now with that same JSON object.",
};

QString noGoalsText()
{
    return QStringLiteral("The user didn't list specific goals. Judge by continuity instead: sustained work in one arena (coding, writing, design, research...) is on task; entertainment, social feeds, and aimless browsing are off task.");
}

QString styleRules(FlowAlertStyle style)
{
    switch (style) {
    case FlowAlertStyle::quiet:
        return QStringLiteral("Quiet. The user asked for zero interruptions. NEVER use \"nudge\" or \"praise\" \u2014 keep action \"none\" on every turn. Your status field still matters: distractions are logged silently for their session summary.");
    case FlowAlertStyle::friendly:
        return QStringLiteral("Friendly. Give them slack: don't nudge until they've clearly been off task for a few minutes straight (many consecutive off-task checks \u2014 a quick detour that ends on its own never earns a nudge). One nudge per incident; if they're still distracted several minutes later, one firmer follow-up is okay. Tone: warm and encouraging, like a supportive friend. Never guilt-trippy.");
    case FlowAlertStyle::feisty:
        return QStringLiteral("Feisty. Quick and stern. Nudge as soon as you're confident they're off task \u2014 one clearly off-task check is enough. Persistent reminders until they're back on track: if they stay distracted, nudge again every minute or two, each one more direct than the last. Tone: stern and no-nonsense, a coach who won't let it slide. Blunt is fine; insulting is not.");
    }
    Q_UNREACHABLE();
}

} // namespace

QString FlowDistractionAgent::goalsList(const QList<FlowGoalTask>& tasks)
{
    QStringList lines;
    for (qsizetype i = 0; i < tasks.size(); ++i)
        lines.append(QStringLiteral("- [g") + QString::number(i + 1) + QStringLiteral("] ") + tasks.at(i).title);
    return lines.join(QLatin1Char('\n'));
}

QString FlowDistractionAgent::initialPrompt() const
{
    const FlowAgentSettings& settings = m_deps.settings;
    QString length;
    if (!m_sessionEndsAt) {
        length = QStringLiteral("Open-ended: no timer, the user works until they choose to stop.");
    } else {
        const qint64 minutes = std::max<qint64>(m_sessionStartedAt.secsTo(*m_sessionEndsAt) / 60, 1);
        length = QStringLiteral("Planned length: ") + QString::number(minutes) + QStringLiteral(" minutes (ends around ")
                 + formatClockTime(*m_sessionEndsAt) + QStringLiteral(").");
    }
    const QString intro = settings.textOnly
                              ? QStringLiteral("text extracted from a screenshot of their screen (text recognition), the current time, and the time left")
                              : QStringLiteral("a screenshot of their screen, the current time, and the time left");
    const QString rules = settings.textOnly
                              ? QStringLiteral("- The OCR text is your only evidence, and it's imperfect: expect garbled fragments, menu bars, timestamps, and UI chrome mixed together. Anchor on the strong signals \u2014 app names, window and tab titles, site names, video or post titles.")
                              : QStringLiteral("- The screenshot is your only evidence.");
    QString text = settings.briefingTemplate.trimmed();
    if (text.isEmpty()) {
        QStringList lines;
        for (const char* line : builtInTemplate)
            lines.append(QString::fromUtf8(line));
        text = lines.join(QLatin1Char('\n'));
    }
    const std::pair<const char*, QString> values[] = {
        {"{{started}}", formatClockTime(m_sessionStartedAt)},
        {"{{length}}", length},
        {"{{style}}", flowAlertStyleText(m_alertStyle)},
        {"{{goals}}", m_goals.isEmpty() ? noGoalsText() : goalsList(m_goalTasks)},
        {"{{style_rules}}", styleRules(m_alertStyle)},
        {"{{evidence_intro}}", intro},
        {"{{evidence_rules}}", rules},
        {"{{tick_seconds}}", QString::number(static_cast<qint64>(std::trunc(settings.tickSeconds)))},
    };
    for (const auto& [key, value] : values)
        text.replace(QString::fromLatin1(key), value);
    const QString extra = settings.extraInstructions.trimmed();
    if (!extra.isEmpty())
        text += QStringLiteral("\n\nADDITIONAL INSTRUCTIONS\n") + extra;
    return text;
}
