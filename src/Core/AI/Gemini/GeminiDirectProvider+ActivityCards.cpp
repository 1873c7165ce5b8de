#include "Core/AI/Gemini/GeminiDirectProvider.h"

#include "Utilities/ClockTime.h"

#include <QElapsedTimer>
#include <QJsonArray>
#include <QJsonDocument>
#include <QUuid>

#include <algorithm>
#include <cmath>
#include <limits>

using TimelineOutputSupport::ValidationResult;

namespace {

constexpr int maxCardAttempts = 4;
constexpr double tolerance = 3.0;
constexpr int coverageStepBudget = 10000;

ProviderError decodingError(qint64 code, const QString& description)
{
    return ProviderError(QStringLiteral("DecodingError"), code, description);
}

bool isClockText(const QString& text)
{
    return text.contains(QLatin1String("AM")) || text.contains(QLatin1String("PM"));
}

// Clock minutes moved by whole days into the 24 hours around `anchor`.
double unwrap(double minutes, double anchor)
{
    while (minutes < anchor - 720)
        minutes += 1440;
    while (minutes >= anchor + 720)
        minutes -= 1440;
    return minutes;
}

struct CardSpan {
    enum class State { ok, unreadable, reversed } state = State::ok;
    AgentCLITimeRange range{};
};

// The card's span within the batch window around `anchor` (its own start when
// none): a span across midnight stays one span, an end before the start is
// reversed.
CardSpan cardSpan(const ActivityCardData& card, std::optional<double> anchor)
{
    const std::optional<double> start = GeminiDirectProvider::timeToMinutes(card.startTime);
    const std::optional<double> end = GeminiDirectProvider::timeToMinutes(card.endTime);
    if (!start || !end)
        return {CardSpan::State::unreadable, {}};
    AgentCLITimeRange range{*start, *end};
    if (isClockText(card.startTime.trimmed()) || isClockText(card.endTime.trimmed())) {
        range.start = unwrap(range.start, anchor.value_or(range.start));
        range.end = unwrap(range.end, anchor.value_or(range.start));
    }
    if (range.end < range.start)
        return {CardSpan::State::reversed, range};
    return {CardSpan::State::ok, range};
}

QString readText(const QJsonObject& object, const char* key)
{
    const QJsonValue value = object.value(QLatin1String(key));
    if (value.isUndefined())
        throw decodingError(2, QStringLiteral("No value associated with key \"%1\".").arg(QLatin1String(key)));
    if (value.isNull())
        throw decodingError(1, QStringLiteral("Expected a string for key \"%1\" but found null.").arg(QLatin1String(key)));
    if (!value.isString())
        throw decodingError(0, QStringLiteral("Expected a string for key \"%1\".").arg(QLatin1String(key)));
    return value.toString();
}

ActivityCardData decodeCard(const QJsonValue& value)
{
    if (!value.isObject())
        throw decodingError(0, QStringLiteral("Expected a card object."));
    const QJsonObject object = value.toObject();
    ActivityCardData card;
    card.startTime = readText(object, "startTime");
    card.endTime = readText(object, "endTime");
    card.category = readText(object, "category");
    card.subcategory = readText(object, "subcategory");
    card.title = readText(object, "title");
    card.summary = readText(object, "summary");
    card.detailedSummary = readText(object, "detailedSummary");
    const QJsonValue distractions = object.value(QStringLiteral("distractions"));
    if (!distractions.isUndefined() && !distractions.isNull()) {
        if (!distractions.isArray())
            throw decodingError(0, QStringLiteral("Expected an array for key \"distractions\"."));
        QList<Distraction> list;
        for (const QJsonValue& item : distractions.toArray()) {
            if (!item.isObject())
                throw decodingError(0, QStringLiteral("Expected a distraction object."));
            const QJsonObject d = item.toObject();
            Distraction distraction;
            distraction.id = QUuid::createUuid();
            distraction.startTime = readText(d, "startTime");
            distraction.endTime = readText(d, "endTime");
            distraction.title = readText(d, "title");
            distraction.summary = readText(d, "summary");
            list.append(distraction);
        }
        card.distractions = list;
    }
    const QJsonValue sites = object.value(QStringLiteral("appSites"));
    if (!sites.isUndefined() && !sites.isNull()) {
        card.appSites = AppSites::fromJson(sites);
        if (!card.appSites)
            throw decodingError(0, QStringLiteral("Expected an object with texts for key \"appSites\"."));
    }
    return card;
}

// The minute of the day at which the batch starts, in local time.
std::optional<double> windowAnchor(const QList<Observation>& observations)
{
    if (observations.isEmpty())
        return std::nullopt;
    qint64 first = observations.first().startTs;
    for (const Observation& observation : observations)
        first = std::min(first, observation.startTs);
    const QTime time = QDateTime::fromSecsSinceEpoch(first).time();
    return double(time.hour() * 60 + time.minute());
}

} // namespace

std::optional<double> GeminiDirectProvider::timeToMinutes(const QString& text)
{
    const QString trimmed = text.trimmed();
    if (isClockText(trimmed)) {
        const std::optional<qint64> minutes = parseTimeHMMA(trimmed);
        return minutes ? std::optional<double>(double(*minutes)) : std::nullopt;
    }
    const std::optional<qint64> seconds = parseVideoTimestamp(trimmed);
    return seconds ? std::optional<double>(double(*seconds) / 60.0) : std::nullopt;
}

QList<ActivityCardData> GeminiDirectProvider::parseActivityCards(const QString& text)
{
    try {
        QJsonParseError parseError{};
        const QJsonDocument document = QJsonDocument::fromJson(text.toUtf8(), &parseError);
        if (parseError.error != QJsonParseError::NoError)
            throw decodingError(3, QStringLiteral("The given data was not valid JSON."));
        if (!document.isArray())
            throw decodingError(0, QStringLiteral("Expected to decode an array of cards."));
        QList<ActivityCardData> cards;
        for (const QJsonValue& value : document.array())
            cards.append(decodeCard(value));
        return cards;
    } catch (const ProviderError& error) {
        sayDecodeFailure(QStringLiteral("parseActivityCards"), error, text);
        throw;
    }
}

ValidationResult GeminiDirectProvider::validateTimeCoverage(const QList<ActivityCardData>& existingCards,
                                                            const QList<ActivityCardData>& newCards,
                                                            std::optional<double> anchorMinutes)
{
    if (existingCards.isEmpty())
        return {true, std::nullopt};
    if (!anchorMinutes)
        anchorMinutes = timeToMinutes(existingCards.first().startTime);
    QList<AgentCLITimeRange> inputs;
    for (const ActivityCardData& card : existingCards) {
        const CardSpan span = cardSpan(card, anchorMinutes);
        if (span.state == CardSpan::State::ok)
            inputs.append(span.range);
    }
    inputs = TimelineOutputSupport::mergeOverlappingRanges(inputs);
    QList<AgentCLITimeRange> outputs;
    for (const ActivityCardData& card : newCards) {
        const CardSpan span = cardSpan(card, anchorMinutes);
        if (span.state == CardSpan::State::ok && span.range.end - span.range.start >= 0.1)
            outputs.append(span.range);
    }

    QStringList missing;
    for (const AgentCLITimeRange& input : inputs) {
        if (!(input.start < input.end))
            continue;
        double current = input.start;
        int steps = 0;
        while (current < input.end && steps < coverageStepBudget) {
            ++steps;
            // Every card that covers this point (within the tolerance) counts;
            // the walk goes on from the furthest of their ends.
            std::optional<double> furthest;
            for (const AgentCLITimeRange& output : outputs) {
                if (output.start - tolerance <= current && output.end + tolerance >= current)
                    furthest = std::max(furthest.value_or(output.end), output.end);
            }
            if (furthest) {
                current = *furthest > current ? std::max(current + 0.01, *furthest) : *furthest + tolerance + 0.01;
                continue;
            }
            double next = input.end;
            for (const AgentCLITimeRange& output : outputs) {
                if (output.start > current)
                    next = std::min(next, output.start);
            }
            if (next - current > tolerance)
                missing.append(TimelineOutputSupport::minutesToTimeString(current) + QLatin1Char('-')
                               + TimelineOutputSupport::minutesToTimeString(next)
                               + QStringLiteral(" (%1 min)").arg(qint64(next - current)));
            if (next >= input.end)
                break;
            current = next;
        }
        if (steps >= coverageStepBudget)
            return {false, QStringLiteral(
                               "Time coverage validation loop exceeded safety limit - possible infinite loop detected")};
    }
    if (missing.isEmpty())
        return {true, std::nullopt};
    return {false, QStringLiteral("Missing coverage for time segments: ") + missing.join(QStringLiteral(", "))
                       + QStringLiteral("\n\n📥 INPUT CARDS:") + TimelineOutputSupport::cardListing(existingCards)
                       + QStringLiteral("\n\n📤 OUTPUT CARDS:") + TimelineOutputSupport::cardListing(newCards)};
}

ValidationResult GeminiDirectProvider::validateTimeline(const QList<ActivityCardData>& cards,
                                                        std::optional<double> anchorMinutes)
{
    for (qsizetype i = 0; i < cards.size(); ++i) {
        const ActivityCardData& card = cards.at(i);
        const CardSpan span = cardSpan(card, anchorMinutes);
        const QString label = QStringLiteral("Card %1 '%2'").arg(i + 1).arg(card.title);
        if (span.state == CardSpan::State::unreadable)
            return {false, label + QStringLiteral(" has an unreadable time: %1 - %2").arg(card.startTime, card.endTime)};
        if (span.state == CardSpan::State::reversed)
            return {false, label + QStringLiteral(" ends before it starts: %1 - %2").arg(card.startTime, card.endTime)};
        const double length = span.range.end - span.range.start;
        if (length < 10 && i < cards.size() - 1)
            return {false, label + QString::asprintf(" is only %.1f minutes long", length)};
    }
    return {true, std::nullopt};
}

CardGenerationResult GeminiDirectProvider::generateActivityCards(const QList<Observation>& observations,
                                                                 const ActivityGenerationContext& context,
                                                                 std::optional<qint64> batchId)
{
    const CallStart started = callStart();
    const QString basePrompt = buildCardsPrompt(observations, context);
    const QList<GeminiModel> chain = m_preference.orderedModels();
    const QString groupId = QUuid::createUuid().toString(QUuid::WithoutBraces);
    const std::optional<double> anchor = windowAnchor(observations);
    qsizetype modelIndex = 0;
    QString prompt = basePrompt;
    std::optional<ProviderError> lastError;
    const QJsonObject generationConfig{{QStringLiteral("maxOutputTokens"), 65536},
                                       {QStringLiteral("responseMimeType"), QStringLiteral("application/json")},
                                       {QStringLiteral("responseSchema"), cardsResponseSchema()},
                                       {QStringLiteral("thinkingConfig"),
                                        QJsonObject{{QStringLiteral("thinkingLevel"), QStringLiteral("high")}}}};

    for (int a = 0; a < maxCardAttempts; ++a) {
        const int attempt = a + 1;
        const GeminiModel model = chain.at(std::min(modelIndex, chain.size() - 1));
        say(QStringLiteral("Activity cards attempt %1/%2").arg(attempt).arg(maxCardAttempts));
        try {
            const QJsonObject body{
                {QStringLiteral("contents"),
                 QJsonArray{QJsonObject{{QStringLiteral("parts"), QJsonArray{QJsonObject{{QStringLiteral("text"), prompt}}}}}}},
                {QStringLiteral("generationConfig"), generationConfig}};
            const QString answer = generateContent(RequestOperation::cards, body, batchId, groupId, model, attempt);
            const QList<ActivityCardData> cards =
                TimelineOutputSupport::normalizeCards(parseActivityCards(answer), context.categories);
            const ValidationResult coverage = validateTimeCoverage(context.existingCards, cards, anchor);
            const ValidationResult timeline = validateTimeline(cards, anchor);
            if (coverage.isValid && timeline.isValid && !cards.isEmpty()) {
                say(QStringLiteral("Activity cards generation succeeded on attempt %1").arg(attempt));
                return {cards, callSummary(started, prompt, answer)};
            }
            say(QStringLiteral("Validation failed on attempt %1").arg(attempt));
            QStringList corrections;
            const QString modelId = geminiModelID(model);
            const QString operation = QStringLiteral("generate_activity_cards");
            if (cards.isEmpty()) {
                const QString detail = QStringLiteral("The response contained no cards.");
                reportValidationFailure(operation, QStringLiteral("empty_cards"), attempt, modelId, batchId, detail);
                corrections.append(QStringLiteral("EMPTY OUTPUT ERROR:\n") + detail
                                   + QStringLiteral("\n\nYou MUST return at least one card that covers the observed time."));
            }
            if (!coverage.isValid && coverage.error) {
                reportValidationFailure(operation, QStringLiteral("time_coverage"), attempt, modelId, batchId, *coverage.error);
                corrections.append(QStringLiteral("TIME COVERAGE ERROR:\n") + *coverage.error
                                   + QStringLiteral("\n\nYou MUST ensure your output cards collectively cover ALL time "
                                                    "periods from the input cards. Do not drop any time segments."));
            }
            if (!timeline.isValid && timeline.error) {
                reportValidationFailure(operation, QStringLiteral("duration"), attempt, modelId, batchId, *timeline.error);
                corrections.append(QStringLiteral("DURATION ERROR:\n") + *timeline.error
                                   + QStringLiteral("\n\nREMINDER: All cards except the last one must be at least 10 "
                                                    "minutes long. Please merge short activities into longer, more "
                                                    "meaningful cards that tell a coherent story."));
            }
            prompt = basePrompt + QStringLiteral("\n\nPREVIOUS ATTEMPT FAILED - CRITICAL REQUIREMENTS NOT MET:\n\n")
                     + corrections.join(QStringLiteral("\n\n"))
                     + QStringLiteral("\n\nPlease fix these issues and ensure your output meets all requirements.");
            if (a < maxCardAttempts - 1)
                m_env.sleep(1);
        } catch (const ProviderError& error) {
            if (error == geminiCancellationError())
                throw;
            lastError = error;
            say(QStringLiteral("Attempt %1 failed: ").arg(attempt) + error.localizedDescription);
            if (!prepareRetry(error, QStringLiteral("generate_activity_cards"), chain, modelIndex, a, maxCardAttempts, batchId))
                throw;
        }
    }
    say(QStringLiteral("All %1 attempts failed").arg(maxCardAttempts));
    if (lastError)
        throw *lastError;
    throw ProviderError(QStringLiteral("GeminiError"), 999,
                        QStringLiteral("Activity card generation failed after %1 attempts").arg(maxCardAttempts));
}
