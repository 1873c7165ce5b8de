#include "Core/AI/Agents/ClaudeOutputValidator.h"

#include <QDateTime>
#include <QTimeZone>

#include <algorithm>
#include <cmath>

namespace ClaudeOutputValidator {

namespace {

using Error = ClaudeOutputValidationError;

Error invalidTimestamp(const QString& text)
{
    return Error(Error::invalidTimestamp, QStringLiteral("Invalid timestamp: ") + text);
}

Error invalidDuration(const QString& title, qint64 seconds)
{
    return Error(Error::invalidCardDuration,
                 QStringLiteral("Card '%1' has an invalid duration of %2 seconds.").arg(title, QString::number(seconds)));
}

struct Anchor {
    bool absolute = true;
    qint64 value = 0;
};

struct Interval {
    qint64 start = 0;
    qint64 end = 0;
};

QList<qint64> localCandidates(qint64 secondsOfDay, int dayOffset, qint64 relativeTo)
{
    const QDate date = QDateTime::fromSecsSinceEpoch(relativeTo).date().addDays(dayOffset);
    if (!date.isValid())
        return {};
    const QTime time(int(secondsOfDay / 3600), int(secondsOfDay % 3600 / 60), int(secondsOfDay % 60));
    const QDateTime guess(date, time);
    QList<qint64> found;
    for (const qint64 shift : {-3600, 0, 3600}) {
        const qint64 candidate = guess.toSecsSinceEpoch() + shift;
        const QDateTime back = QDateTime::fromSecsSinceEpoch(candidate);
        if (back.date() == date && back.time() == time && !found.contains(candidate))
            found.append(candidate);
    }
    std::sort(found.begin(), found.end());
    return found;
}

qint64 nearestOf(const QList<qint64>& candidates, qint64 target, qint64 fallback)
{
    if (candidates.isEmpty())
        return fallback;
    qint64 best = candidates.first();
    for (const qint64 candidate : candidates) {
        if (std::llabs(candidate - target) < std::llabs(best - target))
            best = candidate;
    }
    return best;
}

qint64 linearTime(qint64 secondsOfDay, const Anchor& anchor)
{
    QList<qint64> candidates;
    if (!anchor.absolute) {
        candidates = {secondsOfDay - 86400, secondsOfDay, secondsOfDay + 86400};
    } else {
        for (const int offset : {-1, 0, 1})
            candidates += localCandidates(secondsOfDay, offset, anchor.value);
    }
    return nearestOf(candidates, anchor.value, anchor.value);
}

qint64 linearCardEnd(qint64 start, qint64 startOfDay, qint64 endOfDay, const Anchor& anchor)
{
    const bool crossesMidnight = startOfDay >= 64800 && endOfDay <= 21600;
    if (!anchor.absolute) {
        if (endOfDay >= startOfDay)
            return start + (endOfDay - startOfDay);
        if (crossesMidnight)
            return start + 86400 - startOfDay + endOfDay;
        return start - (startOfDay - endOfDay);
    }
    const QList<qint64> all = localCandidates(endOfDay, crossesMidnight ? 1 : 0, start);
    QList<qint64> after;
    for (const qint64 candidate : all) {
        if (candidate > start)
            after.append(candidate);
    }
    return nearestOf(after.isEmpty() ? all : after, start, start);
}

std::optional<qint64> tryParse(const QString& text)
{
    try {
        return parseClockTimestamp(text);
    } catch (const Error&) {
        return std::nullopt;
    }
}

bool intervalIsCovered(const Interval& target, const QList<Interval>& intervals, qint64 tolerance)
{
    qint64 cursor = target.start;
    for (const Interval& interval : intervals) {
        if (interval.end <= cursor || interval.start >= target.end)
            continue;
        if (cursor + tolerance < interval.start)
            return false;
        if (interval.end >= target.end - tolerance)
            return true;
        cursor = interval.end;
    }
    return cursor >= target.end - tolerance;
}

} // namespace

qint64 parseClockTimestamp(const QString& text)
{
    QStringList pieces;
    QString current;
    for (const char32_t c : text.trimmed().toUcs4()) {
        if (QChar::isSpace(c)) {
            if (!current.isEmpty())
                pieces.append(current);
            current.clear();
        } else {
            current.append(QString::fromUcs4(&c, 1));
        }
    }
    if (!current.isEmpty())
        pieces.append(current);
    if (pieces.size() != 2)
        throw invalidTimestamp(text);
    const QString meridiem = pieces.at(1).toUpper();
    if (meridiem != QLatin1String("AM") && meridiem != QLatin1String("PM"))
        throw invalidTimestamp(text);
    const QStringList clock = pieces.at(0).split(QLatin1Char(':'));
    if (clock.size() != 2 || clock.at(0).isEmpty() || clock.at(0).size() > 2 || clock.at(1).size() != 2)
        throw invalidTimestamp(text);
    bool hourOk = false;
    bool minuteOk = false;
    const int hour = clock.at(0).toInt(&hourOk, 10);
    const int minute = clock.at(1).toInt(&minuteOk, 10);
    const auto digitsOnly = [](const QString& s) {
        return std::all_of(s.cbegin(), s.cend(), [](QChar c) { return c >= QLatin1Char('0') && c <= QLatin1Char('9'); });
    };
    if (!hourOk || !minuteOk || !digitsOnly(clock.at(0)) || !digitsOnly(clock.at(1)) || hour < 1 || hour > 12
        || minute < 0 || minute > 59)
        throw invalidTimestamp(text);
    return qint64((hour % 12) + (meridiem == QLatin1String("PM") ? 12 : 0)) * 3600 + minute * 60;
}

std::pair<qint64, qint64> resolveActivityCardInterval(const ActivityCardData& card, qint64 nearest)
{
    const qint64 startOfDay = parseClockTimestamp(card.startTime);
    const qint64 endOfDay = parseClockTimestamp(card.endTime);
    const Anchor anchor{true, nearest};
    const qint64 start = linearTime(startOfDay, anchor);
    const qint64 end = linearCardEnd(start, startOfDay, endOfDay, anchor);
    if (start >= end)
        throw invalidDuration(card.title, end - start);
    return {start, end};
}

void validateActivityCards(const QList<ActivityCardData>& cards, const QList<ActivityCardData>& existingCards,
                           const QList<Observation>& observations, const ClaudeOutputValidationOptions& options)
{
    if (cards.isEmpty())
        throw Error(Error::emptyCards, QStringLiteral("No activity cards were returned."));
    if (options.minimumNonFinalCardDurationSeconds < 1
        || options.maximumCardDurationSeconds < options.minimumNonFinalCardDurationSeconds
        || options.sourceConnectionToleranceSeconds < 0 || options.outputCoverageToleranceSeconds < 0)
        throw Error(Error::invalidConfiguration, QStringLiteral("Card duration limits and evidence tolerance are invalid."));

    QList<std::pair<qint64, qint64>> seeds;
    for (const ActivityCardData& card : cards)
        seeds.append({parseClockTimestamp(card.startTime), parseClockTimestamp(card.endTime)});

    Anchor anchor;
    if (!observations.isEmpty()) {
        qint64 earliest = observations.first().startTs;
        for (const Observation& observation : observations)
            earliest = std::min(earliest, observation.startTs);
        anchor = {true, earliest};
    } else {
        std::optional<qint64> previousStart;
        for (const ActivityCardData& card : existingCards) {
            if ((previousStart = tryParse(card.startTime)))
                break;
        }
        anchor = {false, previousStart ? *previousStart : seeds.first().first};
    }

    QList<Interval> placed;
    for (const auto& [startOfDay, endOfDay] : seeds) {
        const qint64 start = linearTime(startOfDay, anchor);
        placed.append({start, linearCardEnd(start, startOfDay, endOfDay, anchor)});
    }
    for (qsizetype i = 0; i < placed.size(); ++i) {
        const qint64 duration = placed.at(i).end - placed.at(i).start;
        const bool isLast = i == placed.size() - 1;
        if (duration <= 0 || duration > options.maximumCardDurationSeconds
            || (!isLast && duration < options.minimumNonFinalCardDurationSeconds))
            throw invalidDuration(cards.at(i).title, duration);
        if (i > 0 && placed.at(i).start < placed.at(i - 1).end)
            throw Error(Error::overlappingCards, QStringLiteral("Activity cards overlap: '%1' and '%2'.")
                                                     .arg(cards.at(i - 1).title, cards.at(i).title));
    }

    QList<Interval> evidence;
    for (const Observation& observation : observations) {
        if (observation.startTs < observation.endTs)
            evidence.append({observation.startTs, observation.endTs});
    }
    for (const ActivityCardData& card : existingCards) {
        const std::optional<qint64> startOfDay = tryParse(card.startTime);
        const std::optional<qint64> endOfDay = tryParse(card.endTime);
        if (!startOfDay || !endOfDay)
            continue;
        const qint64 start = linearTime(*startOfDay, anchor);
        const qint64 end = linearCardEnd(start, *startOfDay, *endOfDay, anchor);
        if (start < end)
            evidence.append({start, end});
    }
    if (evidence.isEmpty())
        return;
    std::stable_sort(evidence.begin(), evidence.end(), [](const Interval& a, const Interval& b) {
        return a.start != b.start ? a.start < b.start : a.end < b.end;
    });
    QList<Interval> merged;
    for (const Interval& interval : evidence) {
        if (!merged.isEmpty() && interval.start <= merged.last().end + options.sourceConnectionToleranceSeconds)
            merged.last().end = std::max(merged.last().end, interval.end);
        else
            merged.append(interval);
    }

    for (qsizetype g = 0; g + 1 < merged.size(); ++g) {
        const qint64 gapStart = merged.at(g).end;
        const qint64 gapEnd = merged.at(g + 1).start;
        if (gapEnd - gapStart <= options.sourceConnectionToleranceSeconds)
            continue;
        for (qsizetype i = 0; i < placed.size(); ++i) {
            if (placed.at(i).start < gapStart && placed.at(i).end > gapEnd)
                throw Error(Error::cardCoversEvidenceGap,
                            QStringLiteral("Card '%1' covers a genuine gap in the source timeline.").arg(cards.at(i).title));
        }
    }
    for (const Interval& card : placed) {
        if (!intervalIsCovered(card, merged, options.outputCoverageToleranceSeconds))
            throw Error(Error::outputOutsideEvidence,
                        QStringLiteral("Activity cards contain material output outside the supplied source timeline."));
    }
    for (const Interval& interval : merged) {
        if (!intervalIsCovered(interval, placed, options.outputCoverageToleranceSeconds))
            throw Error(Error::missingEvidenceCoverage,
                        QStringLiteral("Activity cards do not cover all supplied observations and previous cards."));
    }
}

} // namespace ClaudeOutputValidator
