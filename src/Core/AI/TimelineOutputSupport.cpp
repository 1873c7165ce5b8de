#include "Core/AI/TimelineOutputSupport.h"

#include "Utilities/ClockTime.h"

#include <QRegularExpression>

#include <algorithm>
#include <cmath>
#include <limits>

namespace TimelineOutputSupport {

// MARK: Texts of the checks and the categories block
//
// These sentences go to the models (in correction turns and prompts) and are
// recognised by the failure classifier: change none of them lightly.
namespace Texts {
const QString noSegments = QStringLiteral("No segments returned.");
const QString segmentEndBeforeStart = QStringLiteral("Segment end time must be after start time: %1 -> %2");
const QString segmentNegativeStart = QStringLiteral("Segment start time must be >= 00:00:00 (got %1).");
const QString segmentOutOfBounds = QStringLiteral("Segment out of bounds: %1 -> %2 (duration %3)");
const QString firstSegmentLate = QStringLiteral("First segment must start at 00:00:00 (starts at %1).");
const QString segmentGap = QStringLiteral("Gap detected between segments: %1 -> %2");
const QString segmentOverlap = QStringLiteral("Overlap detected between segments: %1 starts before %2");
const QString lastSegmentEarly = QStringLiteral("Last segment must end at %1 (ends at %2).");
const QString coverageLoopLimit =
    QStringLiteral("Time coverage validation loop exceeded safety limit - possible infinite loop detected");
const QString missingCoverage = QStringLiteral("Missing coverage for time segments: ");
const QString inputCardsHeading = QStringLiteral("\n\n\U0001F4E5 INPUT CARDS:");
const QString outputCardsHeading = QStringLiteral("\n\n\U0001F4E4 OUTPUT CARDS:");
const char* const cardTooShort = "Card %d '%s' is only %.1f minutes long";

const QString noCategories =
    QStringLiteral("USER CATEGORIES: No categories configured. Use consistent labels based on the activity story.");
const QString categoriesHeading = QStringLiteral("USER CATEGORIES (choose exactly one label):");
const QString idleDefaultDescription = QStringLiteral("Use when the user is idle for most of this period.");
const QString idleRule = QStringLiteral(
    "Only use \"%1\" when the user is idle for more than half of the timeframe. Otherwise pick the closest non-idle label.");
const QString allowedValues = QStringLiteral("Return the category exactly as written. Allowed values: [%1].");
} // namespace Texts

namespace {
constexpr double coverageSlackMinutes = 3.0;
constexpr int coverageStepBudget = 10000;

bool mentionsMarker(const QString& text)
{
    return text.contains(QLatin1String("AM"), Qt::CaseInsensitive) || text.contains(QLatin1String("PM"), Qt::CaseInsensitive);
}

AgentCLITimeRange cardRange(const ActivityCardData& card)
{
    AgentCLITimeRange range{timeToMinutes(card.startTime), timeToMinutes(card.endTime)};
    if (range.start > range.end)
        range.end += 1440; // crosses midnight
    return range;
}

} // namespace

// MARK: Conversions

qint64 parseVideoTimestamp(const QString& text)
{
    static const QRegularExpression integer(QStringLiteral("^[+-]?[0-9]+$"));
    const QStringList parts = text.split(QLatin1Char(':'));
    if (parts.size() != 2 && parts.size() != 3)
        return 0;
    qint64 total = 0;
    for (const QString& part : parts) {
        bool ok = false;
        const qint64 value = integer.match(part).hasMatch() ? part.toLongLong(&ok) : 0;
        if (!ok)
            return 0;
        total = total * 60 + value;
    }
    return total;
}

QString cardListing(const QList<ActivityCardData>& cards)
{
    QString text;
    for (qsizetype i = 0; i < cards.size(); ++i) {
        const ActivityCardData& card = cards.at(i);
        text += QStringLiteral("\n  %1. %2 - %3: %4").arg(i + 1).arg(card.startTime, card.endTime, card.title);
    }
    return text;
}

QString formatSeconds(double seconds)
{
    const qint64 s = std::isfinite(seconds) && std::abs(seconds) < 9.0e18 ? std::llround(seconds) : 0;
    return QString::asprintf("%02lld:%02lld:%02lld", s / 3600, (s % 3600) / 60, s % 60);
}

QString formatTimestampForPrompt(qint64 unixSeconds)
{
    return formatClockTime(QDateTime::fromSecsSinceEpoch(unixSeconds));
}

double timeToMinutes(const QString& text)
{
    const QString trimmed = text.trimmed();
    if (mentionsMarker(trimmed))
        return double(parseTimeHMMA(trimmed).value_or(0));
    return double(parseVideoTimestamp(text)) / 60.0;
}

QString minutesToTimeString(double minutes)
{
    const qint64 m = std::isfinite(minutes) && std::abs(minutes) < 9.0e18 ? qint64(minutes) : 0;
    const qint64 hourOfDay = m / 60 - (m / 1440) * 24;
    const qint64 hour = hourOfDay % 12 == 0 ? 12 : hourOfDay % 12;
    return QString::asprintf("%lld:%02lld %s", hour, m % 60, hourOfDay <= 11 ? "AM" : "PM");
}

// MARK: Categories

QString categoriesSection(const QList<LLMCategoryDescriptor>& descriptors)
{
    if (descriptors.isEmpty())
        return Texts::noCategories;
    QStringList lines{Texts::categoriesHeading};
    QStringList quotedNames;
    for (qsizetype i = 0; i < descriptors.size(); ++i) {
        const LLMCategoryDescriptor& descriptor = descriptors.at(i);
        QString description = descriptor.description.value_or(QString()).trimmed();
        if (description.isEmpty() && descriptor.isIdle)
            description = Texts::idleDefaultDescription;
        QString line = QStringLiteral("%1. \"%2\"").arg(i + 1).arg(descriptor.name);
        if (!description.isEmpty())
            line += QStringLiteral(" \u2014 ") + description;
        lines.append(line);
        quotedNames.append(QLatin1Char('"') + descriptor.name + QLatin1Char('"'));
    }
    const auto idle = std::find_if(descriptors.begin(), descriptors.end(),
                                   [](const LLMCategoryDescriptor& descriptor) { return descriptor.isIdle; });
    if (idle != descriptors.end())
        lines.append(Texts::idleRule.arg(idle->name));
    lines.append(Texts::allowedValues.arg(quotedNames.join(QStringLiteral(", "))));
    return lines.join(QLatin1Char('\n'));
}

QString normalizeCategory(const QString& label, const QList<LLMCategoryDescriptor>& descriptors)
{
    const QString trimmed = label.trimmed();
    if (trimmed.isEmpty())
        return descriptors.isEmpty() ? QString() : descriptors.first().name;
    if (descriptors.isEmpty())
        return trimmed;
    const QString lower = trimmed.toLower();
    for (const LLMCategoryDescriptor& descriptor : descriptors) {
        if (descriptor.name.trimmed().toLower() == lower)
            return descriptor.name;
    }
    for (const LLMCategoryDescriptor& descriptor : descriptors) {
        if (!descriptor.isIdle)
            continue;
        if (lower == QLatin1String("idle") || lower == QLatin1String("idle time") || lower == descriptor.name.toLower())
            return descriptor.name;
        break;
    }
    return descriptors.first().name;
}

QList<ActivityCardData> normalizeCards(QList<ActivityCardData> cards, const QList<LLMCategoryDescriptor>& descriptors)
{
    for (ActivityCardData& card : cards)
        card.category = normalizeCategory(card.category, descriptors);
    return cards;
}

// MARK: Checks

QList<AgentCLITimeRange> mergeOverlappingRanges(QList<AgentCLITimeRange> ranges)
{
    std::stable_sort(ranges.begin(), ranges.end(),
                     [](const AgentCLITimeRange& a, const AgentCLITimeRange& b) { return a.start < b.start; });
    QList<AgentCLITimeRange> merged;
    for (const AgentCLITimeRange& range : ranges) {
        if (merged.isEmpty() || merged.last().end + 1.0 < range.start)
            merged.append(range);
        else
            merged.last().end = std::max(merged.last().end, range.end);
    }
    return merged;
}

std::optional<QString> validateSegments(const QList<SegmentMergeResponse::Segment>& segments, double duration)
{
    if (segments.isEmpty())
        return Texts::noSegments;
    const bool hasDuration = duration > 0;
    struct Span {
        qint64 start;
        qint64 end;
    };
    QList<Span> spans;
    for (const SegmentMergeResponse::Segment& segment : segments) {
        const Span span{parseVideoTimestamp(segment.start), parseVideoTimestamp(segment.end)};
        if (span.end <= span.start)
            return Texts::segmentEndBeforeStart.arg(segment.start, segment.end);
        if (span.start < 0)
            return Texts::segmentNegativeStart.arg(segment.start);
        if (hasDuration && double(span.end) > duration + 2)
            return Texts::segmentOutOfBounds.arg(segment.start, segment.end, formatSeconds(duration));
        spans.append(span);
    }
    std::stable_sort(spans.begin(), spans.end(), [](const Span& a, const Span& b) { return a.start < b.start; });
    if (hasDuration && spans.first().start > 2)
        return Texts::firstSegmentLate.arg(formatSeconds(double(spans.first().start)));
    for (qsizetype i = 1; i < spans.size(); ++i) {
        const qint64 gap = spans.at(i).start - spans.at(i - 1).end;
        if (gap > 2)
            return Texts::segmentGap.arg(formatSeconds(double(spans.at(i - 1).end)), formatSeconds(double(spans.at(i).start)));
        if (gap < -2)
            return Texts::segmentOverlap.arg(formatSeconds(double(spans.at(i).start)), formatSeconds(double(spans.at(i - 1).end)));
    }
    if (hasDuration && duration - double(spans.last().end) > 2)
        return Texts::lastSegmentEarly.arg(formatSeconds(duration), formatSeconds(double(spans.last().end)));
    return std::nullopt;
}

// Walks each merged input range with a cursor. Where cards cover the cursor
// (with 3 minutes of slack on both sides) it jumps to the furthest end among
// them; inside the slack after every covering card it moves on to where the
// next card's slack begins or just past this slack, which is where stepping
// in 0.01-minute units would arrive. Where nothing covers it, the piece up to
// the next card's start is recorded as uncovered.
ValidationResult validateTimeCoverage(const QList<ActivityCardData>& existingCards, const QList<ActivityCardData>& newCards)
{
    if (existingCards.isEmpty())
        return {};
    QList<AgentCLITimeRange> inputs;
    for (const ActivityCardData& card : existingCards)
        inputs.append(cardRange(card));
    QList<AgentCLITimeRange> outputs;
    for (const ActivityCardData& card : newCards) {
        const AgentCLITimeRange range = cardRange(card);
        if (range.end - range.start >= 0.1)
            outputs.append(range);
    }

    constexpr double step = 0.01;
    QList<AgentCLITimeRange> uncovered;
    for (const AgentCLITimeRange& range : mergeOverlappingRanges(inputs)) {
        if (!(range.start < range.end))
            continue;
        double cursor = range.start;
        bool finished = false;
        int steps = 0;
        while (!finished && steps < coverageStepBudget) {
            ++steps;
            bool covered = false;
            double furthestEnd = -std::numeric_limits<double>::infinity();
            double slackEnd = furthestEnd;
            for (const AgentCLITimeRange& output : outputs) {
                if (output.start - coverageSlackMinutes <= cursor && cursor <= output.end + coverageSlackMinutes) {
                    covered = true;
                    furthestEnd = std::max(furthestEnd, output.end);
                    slackEnd = std::max(slackEnd, output.end + coverageSlackMinutes);
                }
            }
            if (covered) {
                double next = furthestEnd;
                if (next <= cursor) {
                    next = slackEnd + step;
                    for (const AgentCLITimeRange& output : outputs) {
                        if (output.start - coverageSlackMinutes > cursor)
                            next = std::min(next, output.start - coverageSlackMinutes);
                    }
                }
                cursor = std::max(next, cursor + step);
                finished = cursor >= range.end;
            } else {
                double next = range.end;
                for (const AgentCLITimeRange& output : outputs) {
                    if (output.start > cursor)
                        next = std::min(next, output.start);
                }
                uncovered.append({cursor, next});
                finished = next >= range.end;
                cursor = next;
            }
        }
        if (steps >= coverageStepBudget)
            return {false, Texts::coverageLoopLimit};
    }

    QStringList pieces;
    for (const AgentCLITimeRange& piece : uncovered) {
        if (piece.end - piece.start > coverageSlackMinutes)
            pieces.append(QStringLiteral("%1-%2 (%3 min)")
                              .arg(minutesToTimeString(piece.start), minutesToTimeString(piece.end))
                              .arg(qint64(piece.end - piece.start)));
    }
    if (pieces.isEmpty())
        return {};
    return {false, Texts::missingCoverage + pieces.join(QStringLiteral(", ")) + Texts::inputCardsHeading
                       + cardListing(existingCards) + Texts::outputCardsHeading + cardListing(newCards)};
}

ValidationResult validateTimeline(const QList<ActivityCardData>& cards)
{
    for (qsizetype i = 0; i + 1 < cards.size(); ++i) {
        const ActivityCardData& card = cards.at(i);
        double length = 0;
        if (mentionsMarker(card.startTime)) {
            const auto start = parseTimeHMMA(card.startTime);
            auto end = parseTimeHMMA(card.endTime);
            if (start && end) {
                if (*end < *start)
                    *end += 1440;
                length = double(*end - *start);
            }
        } else {
            length = double(parseVideoTimestamp(card.endTime) - parseVideoTimestamp(card.startTime)) / 60.0;
        }
        if (length < 10)
            return {false, QString::asprintf(Texts::cardTooShort, int(i + 1), card.title.toUtf8().constData(), length)};
    }
    return {};
}

} // namespace TimelineOutputSupport
