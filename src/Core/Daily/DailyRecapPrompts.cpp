#include "Core/Daily/DailyRecapPrompts.h"

#include "Utilities/ClockTime.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QTimeZone>

#include <algorithm>

namespace DailyRecapPrompts {

namespace {

const char* const kPromptHead = R"PROMPT(# Daily Recap Prompt

You are the person whose activity log this is, writing a quick end-of-day recap for yourself.
Your future self doesn't need a diary. You need the 3-5 things that actually moved the needle today so you can look back and know what happened.

Read the log, find the real accomplishments, and write them up the way you'd tell a friend: "here's what I actually got done today."

## Selection rules

- Put 0 to 5 items in "done" based on evidence quality.
- Do NOT pad to reach 5. If only two things were genuinely meaningful, return two.
- If nothing high-confidence exists, return an empty "done" array.

## What counts as an accomplishment

An accomplishment is something that has a clear before and after. You finished it, decided it, figured it out, or made something real. Anything where the state of the world changed because of what you did.

Examples across roles:
- A founder closed a conversation, sent a launch, locked in a positioning decision.
- A student finished a problem set, nailed down a thesis argument, submitted an application.
- A designer shipped a comp, got approval on a flow, resolved a UX question with evidence.
- An engineer fixed a bug, landed a feature, unblocked a dependency.

Not accomplishments: browsing, reading without a takeaway, meetings that ended without a decision, half-started tasks with no checkpoint.

## Writing rules

- Each item: one sentence, 8-20 words max. If it's over 20, split or trim.
- Lead with what changed or what you decided, not the process of getting there.
- Write like a real person. Plain, direct, no filler.
- Banned words: leverage, surface, actionable, facilitate, optimize (unless literally about an optimizer), deep-dive, synergy, align (unless about visual alignment).
- If something sounds like a consultant or a report generator wrote it, rewrite it in your own words.
- Use only evidence from the log. Do not invent or assume details.
- Name concrete things: the pricing page, the midterm essay, the onboarding flow, the partner deal. Not vague categories.
- Include a number when it adds real signal (a metric, count, %, dollar amount, word count). If the log has a useful number, use it. Don't force one in.
- If a useful number from the log matters, include it in the bullet.

## What to skip

- Browsing, entertainment, social media scrolling, side distractions.
- Low-signal process noise: "build succeeded," "synced files," "opened app."
- Tool and workflow internals your future self won't care about: file names, class names, git/PR activity, IDE details, batch IDs.
- Don't mention AI tools by name (Claude, ChatGPT, Cursor, Copilot) unless the work was explicitly about that tool. The accomplishment is the output, not the tool.
- No em dashes. No hype. No self-praise.

## Tomorrow / next section

- Include "next" (exactly 1 item) only when the log shows a specific task that was clearly started but unfinished, or a concrete next step explicitly discussed or planned during the day.
- Do not speculate. If nothing in the log points to a specific carryover task, set "next" to null.
- The bar: could you point to a specific moment in the log where this next step was set up? If not, leave it out.

## Examples

Good bullets:
- "Fixed the webhook retry bug that was dropping ~12% of partner callbacks."
- "Finished the pricing page FAQ and got sign-off from Noemi."
- "Narrowed the signup drop-off to the email verification step, 41% abandon rate."
- "Submitted the constitutional law essay, 2,800 words."
- "Locked in the 'automatic work journal' positioning after testing five alternatives."
- "Got verbal yes from the Acme partnership, sending the agreement tomorrow."
- "Finalized the onboarding flow redesign, down from 7 screens to 4."

Bad bullets and why:
- "Updated AuthService and pushed three commits." -> Implementation details nobody needs.
- "Surfaced conversion leakage insights and drafted actionable recommendations." -> Consultant-speak. What did you actually find?
- "Spent a focused session analyzing churn patterns to derive strategic retention insights." -> Describes the process, not the result. What did the analysis show?
- "Did some research on competitors." -> Too vague. What did you learn? What did you decide?
- "Had a productive brainstorm with the team." -> What came out of it?
)PROMPT";

const char* const kPromptTail = R"PROMPT(

## Output format

Return ONLY valid JSON, no markdown fences, no preamble. Use this exact schema:

{
  "done": ["first bullet", "second bullet", "..."],
  "next": "one sentence or null"
}

Return exactly one JSON object and nothing before or after it.)PROMPT";

QString shortClock(qint64 minutes)
{
    const qint64 hour = (minutes / 60) % 24;
    const qint64 shown = hour % 12 == 0 ? 12 : hour % 12;
    return QStringLiteral("%1:%2%3")
        .arg(shown)
        .arg(minutes % 60, 2, 10, QLatin1Char('0'))
        .arg(hour < 12 ? QStringLiteral("am") : QStringLiteral("pm"));
}

// Minutes within the logical day (before 04:00 counts after midnight); an
// unreadable clock text sorts last.
qint64 logicalMinute(const QString& clockText)
{
    const std::optional<qint64> minutes = parseTimeHMMA(clockText);
    if (!minutes)
        return 1'000'000;
    return *minutes < 240 ? *minutes + 1440 : *minutes;
}

} // namespace

QString humanReadableClockTime(const QString& clockText)
{
    const QString trimmed = clockText.trimmed();
    const std::optional<qint64> minutes = parseTimeHMMA(trimmed);
    if (!minutes)
        return trimmed.toLower();
    return shortClock(*minutes);
}

QString humanReadableClockTime(qint64 unixTimestamp, const QTimeZone& zone)
{
    const QTime time = QDateTime::fromSecsSinceEpoch(unixTimestamp, zone).time();
    return shortClock(time.hour() * 60 + time.minute());
}

std::optional<QString> standupLine(const TimelineCard& card)
{
    const QString title = card.title.trimmed();
    if (!title.isEmpty())
        return title;
    const QString summary = card.summary.trimmed();
    if (!summary.isEmpty())
        return summary;
    return std::nullopt;
}

QString makeCardsText(const QString& day, const QList<TimelineCard>& cards)
{
    if (cards.isEmpty())
        return QStringLiteral("No timeline activities were recorded for %1.").arg(day);
    QList<TimelineCard> ordered = cards;
    std::stable_sort(ordered.begin(), ordered.end(), [](const TimelineCard& a, const TimelineCard& b) {
        const qint64 aStart = logicalMinute(a.startTimestamp), bStart = logicalMinute(b.startTimestamp);
        if (aStart != bStart)
            return aStart < bStart;
        return logicalMinute(a.endTimestamp) < logicalMinute(b.endTimestamp);
    });
    QStringList lines{QStringLiteral("Timeline activities for %1:").arg(day), QString()};
    int n = 0;
    for (const TimelineCard& card : ordered) {
        const QString label = standupLine(card).value_or(QStringLiteral("Untitled activity"));
        lines.append(QStringLiteral("%1. %2 - %3: %4")
                         .arg(++n)
                         .arg(humanReadableClockTime(card.startTimestamp), humanReadableClockTime(card.endTimestamp),
                              label));
        const QString summary = card.summary.trimmed();
        if (!summary.isEmpty() && summary != label)
            lines.append(QStringLiteral("   ") + summary);
    }
    return lines.join(QLatin1Char('\n'));
}

QString makeObservationsText(const QString& day, const QList<Observation>& observations, const QTimeZone& zone)
{
    const QString none = QStringLiteral("No observations were recorded for %1.").arg(day);
    QList<Observation> ordered = observations;
    std::stable_sort(ordered.begin(), ordered.end(),
                     [](const Observation& a, const Observation& b) { return a.startTs < b.startTs; });
    QStringList lines{QStringLiteral("Observations for %1:").arg(day), QString()};
    bool any = false;
    for (const Observation& observation : ordered) {
        const QString text = observation.observation.trimmed();
        if (text.isEmpty())
            continue;
        any = true;
        lines.append(humanReadableClockTime(observation.startTs, zone) + QStringLiteral(" - ")
                     + humanReadableClockTime(observation.endTs, zone) + QStringLiteral(": ") + text);
    }
    return any ? lines.join(QLatin1Char('\n')) : none;
}

QString makePriorDailyText(const QList<DailyStandupEntry>& entries)
{
    QStringList pieces;
    for (const DailyStandupEntry& entry : entries)
        pieces.append(QStringLiteral("Day %1:\n").arg(entry.standupDay) + entry.payloadJSON.trimmed());
    return pieces.join(QStringLiteral("\n\n"));
}

QString makePreferencesText(const QString& highlightsTitle, const QString& tasksTitle, const QString& blockersTitle)
{
    // QJsonObject keeps its keys sorted, as the text wants them.
    const QJsonObject object{{QStringLiteral("highlights_title"), highlightsTitle},
                             {QStringLiteral("tasks_title"), tasksTitle},
                             {QStringLiteral("blockers_title"), blockersTitle}};
    return QString::fromUtf8(QJsonDocument(object).toJson(QJsonDocument::Compact));
}

QString makeLocalPromptLanguageSection(const std::optional<QString>& languageInstruction)
{
    if (!languageInstruction || languageInstruction->isEmpty())
        return {};
    return QStringLiteral("## Language\n\n") + *languageInstruction;
}

QString makeLocalPrompt(const QString& day, const QList<TimelineCard>& cards,
                        const std::optional<QString>& languageInstruction)
{
    return QString::fromUtf8(kPromptHead)
           + QStringLiteral("\n\nYou only have timeline cards for this day. The log is incomplete by nature, so prefer "
                            "omission over guessing.\n\nActivity log:\n\n")
           + makeCardsText(day, cards) + QStringLiteral("\n\n") + makeLocalPromptLanguageSection(languageInstruction)
           + QString::fromUtf8(kPromptTail);
}

QString cleanRawModelResponse(const QString& raw)
{
    QString text = raw.trimmed();
    const QString marker = QStringLiteral("---END_THINKING---");
    const qsizetype at = text.indexOf(marker);
    if (at >= 0)
        text = text.mid(at + marker.size()).trimmed();
    if (text.startsWith(QStringLiteral("```")) && text.contains(QLatin1Char('\n'))) {
        text = text.mid(text.indexOf(QLatin1Char('\n')) + 1);
        const qsizetype fence = text.lastIndexOf(QStringLiteral("\n```"));
        if (fence >= 0)
            text = text.left(fence);
    }
    return text.trimmed();
}

std::optional<QString> extractFirstJSONObject(const QString& text)
{
    bool inString = false, escaped = false;
    int depth = 0;
    qsizetype start = -1;
    for (qsizetype i = 0; i < text.size(); ++i) {
        const QChar c = text.at(i);
        if (escaped) {
            escaped = false;
            continue;
        }
        if (c == QLatin1Char('\\') && inString) {
            escaped = true;
            continue;
        }
        if (c == QLatin1Char('"')) {
            inString = !inString;
            continue;
        }
        if (inString)
            continue;
        if (c == QLatin1Char('{')) {
            if (depth == 0)
                start = i;
            ++depth;
        } else if (c == QLatin1Char('}')) {
            if (depth == 0)
                continue;
            if (depth == 1 && start >= 0)
                return text.mid(start, i - start + 1);
            --depth;
        }
    }
    return std::nullopt;
}

std::optional<QString> normalizeScalarString(const QJsonValue& value)
{
    QString text;
    if (value.isString())
        text = value.toString();
    else if (value.isDouble()) {
        const double number = value.toDouble();
        text = number == double(qint64(number)) ? QString::number(qint64(number)) : QString::number(number);
    } else
        return std::nullopt;
    text = text.trimmed();
    if (text.isEmpty() || text.compare(QStringLiteral("null"), Qt::CaseInsensitive) == 0)
        return std::nullopt;
    return text;
}

QStringList normalizedStrings(const QJsonValue& value)
{
    if (value.isUndefined())
        return {};
    const QJsonArray elements = value.isArray() ? value.toArray() : QJsonArray{value};
    QStringList kept;
    for (const QJsonValue& element : elements) {
        const std::optional<QString> text = normalizeScalarString(element);
        if (text && !kept.contains(*text))
            kept.append(*text);
    }
    return kept;
}

std::optional<QString> normalizedOptionalString(const QJsonValue& value)
{
    if (value.isUndefined() || value.isNull())
        return std::nullopt;
    if (value.isArray()) {
        for (const QJsonValue& element : value.toArray())
            if (const std::optional<QString> text = normalizeScalarString(element))
                return text;
        return std::nullopt;
    }
    return normalizeScalarString(value);
}

QList<DailyBulletItem> normalizedBulletItems(const QStringList& texts)
{
    QList<DailyBulletItem> items;
    for (const QString& text : texts)
        items.append({QUuid::createUuid(), text});
    return items;
}

ParsedResponse parseLocalResponse(const QString& raw)
{
    using Kind = DailyRecapGeneratorError::Kind;
    const QString cleaned = cleanRawModelResponse(raw);
    const QString candidate = extractFirstJSONObject(cleaned).value_or(cleaned);
    QJsonParseError error;
    const QJsonDocument document = QJsonDocument::fromJson(candidate.toUtf8(), &error);
    if (error.error != QJsonParseError::NoError || !document.isObject())
        throw DailyRecapGeneratorError(Kind::invalidJSONResponse, raw);
    const QJsonObject object = document.object();
    if (!object.contains(QStringLiteral("done")) && !object.contains(QStringLiteral("next")))
        throw DailyRecapGeneratorError(Kind::invalidResponseShape, raw);
    ParsedResponse parsed;
    parsed.done = normalizedStrings(object.value(QStringLiteral("done"))).mid(0, 5);
    parsed.next = normalizedOptionalString(object.value(QStringLiteral("next")));
    return parsed;
}

DailyStandupDraft makeDraft(const ParsedResponse& parsed, const DailyRecapGenerationContext& context,
                            const DailyStandupGenerationMetadata& metadata)
{
    DailyStandupDraft draft;
    draft.highlightsTitle = context.highlightsTitle;
    draft.tasksTitle = context.tasksTitle;
    draft.blockersTitle = context.blockersTitle;
    draft.highlights = normalizedBulletItems(parsed.done);
    if (parsed.next)
        draft.tasks.append({QUuid::createUuid(), *parsed.next});
    draft.generation = metadata;
    if (!draft.hasGeneratedContent())
        throw DailyRecapGeneratorError(DailyRecapGeneratorError::Kind::emptyGeneratedContent, context.sourceDayString);
    return draft;
}

QStringList nonEmptyLines(const QString& text)
{
    QString unified = text;
    unified.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
    for (const QChar c : {QChar(0x0D), QChar(0x0B), QChar(0x0C), QChar(0x85), QChar(0x2028), QChar(0x2029)})
        unified.replace(c, QLatin1Char('\n'));
    return unified.split(QLatin1Char('\n'), Qt::SkipEmptyParts);
}

} // namespace DailyRecapPrompts
