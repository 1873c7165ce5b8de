#include "Core/AI/IdleBatchClassifier.h"

#include "Utilities/ClockTime.h"

#include <algorithm>

namespace IdleBatchClassifier {

std::optional<IdleBatchAssessment> assess(const QList<Screenshot>& screenshots)
{
    QList<Screenshot> sorted = screenshots;
    std::stable_sort(sorted.begin(), sorted.end(),
                     [](const Screenshot& a, const Screenshot& b) { return a.capturedAt < b.capturedAt; });
    if (sorted.isEmpty())
        return std::nullopt;

    const qint64 batchStartTs = sorted.first().capturedAt;
    const qint64 batchEndTs = sorted.last().capturedAt;
    const qint64 duration = batchEndTs - batchStartTs;
    if (duration < minimumBatchSeconds)
        return std::nullopt;

    QList<IdleSample> samples;
    for (const Screenshot& shot : sorted) {
        if (shot.idleSecondsAtCapture && *shot.idleSecondsAtCapture > 0)
            samples.append({shot.capturedAt, *shot.idleSecondsAtCapture});
    }
    if (samples.isEmpty())
        return std::nullopt;

    const QList<Segment> covered = mergeCoverageSegments(samples, batchStartTs, batchEndTs);
    qint64 coveredSeconds = 0;
    for (const Segment& segment : covered)
        coveredSeconds += std::max<qint64>(0, segment.second - segment.first);
    qint64 largestGap = 0;
    for (const Segment& gap : invertedCoverageSegments(covered, batchStartTs, batchEndTs))
        largestGap = std::max(largestGap, gap.second - gap.first);

    QList<qint64> idleValues;
    qint64 qualified = 0;
    for (const IdleSample& sample : samples) {
        idleValues.append(sample.idleSeconds);
        if (sample.idleSeconds >= qualifyingIdleSeconds)
            ++qualified;
    }

    const double coverageRatio = double(coveredSeconds) / double(duration);
    if (coverageRatio < minimumCoverageRatio)
        return std::nullopt;
    const double count = double(sorted.size());
    const double qualifiedRatio = double(qualified) / count;
    const double availability = double(samples.size()) / count;
    if (qualifiedRatio < minimumQualifiedRatio || availability < minimumSampleAvailability
        || largestGap > maximumUncoveredGapSeconds)
        return std::nullopt;

    std::sort(idleValues.begin(), idleValues.end());
    qint64 sum = 0;
    for (const qint64 value : idleValues)
        sum += value;

    IdleBatchAssessment assessment;
    assessment.classifierVersion = QString::fromLatin1(classifierVersion);
    assessment.coverageRatio = coverageRatio;
    assessment.coveredSeconds = coveredSeconds;
    assessment.batchDurationSeconds = duration;
    assessment.largestUncoveredGapSeconds = largestGap;
    assessment.screenshotCount = sorted.size();
    assessment.sampledIdleScreenshotCount = samples.size();
    assessment.qualifiedIdleScreenshotCount = qualified;
    assessment.qualifiedIdleRatio = qualifiedRatio;
    assessment.idleSampleAvailabilityRatio = availability;
    assessment.minIdleSecondsAtCapture = idleValues.first();
    assessment.medianIdleSecondsAtCapture = idleValues.at(idleValues.size() / 2);
    assessment.averageIdleSecondsAtCapture = double(sum) / double(idleValues.size());
    assessment.maxIdleSecondsAtCapture = idleValues.last();
    return assessment;
}

QList<Segment> mergeCoverageSegments(const QList<IdleSample>& idleSamples, qint64 batchStartTs, qint64 batchEndTs)
{
    QList<Segment> segments;
    for (const IdleSample& sample : idleSamples) {
        const qint64 start = std::max(batchStartTs, sample.capturedAt - sample.idleSeconds);
        const qint64 end = std::min(sample.capturedAt, batchEndTs);
        if (start < end)
            segments.append({start, end});
    }
    std::sort(segments.begin(), segments.end());
    QList<Segment> merged;
    for (const Segment& segment : segments) {
        if (!merged.isEmpty() && segment.first <= merged.last().second)
            merged.last().second = std::max(merged.last().second, segment.second);
        else
            merged.append(segment);
    }
    return merged;
}

QList<Segment> invertedCoverageSegments(const QList<Segment>& segments, qint64 batchStartTs, qint64 batchEndTs)
{
    if (batchStartTs >= batchEndTs)
        return {};
    if (segments.isEmpty())
        return {{batchStartTs, batchEndTs}};
    QList<Segment> gaps;
    qint64 cursor = batchStartTs;
    for (const Segment& segment : segments) {
        if (cursor < segment.first)
            gaps.append({cursor, segment.first});
        if (cursor < segment.second)
            cursor = segment.second;
    }
    if (cursor < batchEndTs)
        gaps.append({cursor, batchEndTs});
    return gaps;
}

TimelineCardShell makeIdleCard(const QDateTime& start, const QDateTime& end, const IdleCardMetadata& metadata)
{
    TimelineCardShell card;
    card.startTimestamp = formatClockTime(start);
    card.endTimestamp = formatClockTime(end);
    card.category = QStringLiteral("Idle");
    card.subcategory = QString();
    card.title = QStringLiteral("Idle");
    card.summary = QStringLiteral("You were idle during this period.");
    card.detailedSummary = QStringLiteral("Idle period. Ombrix skipped activity summarization for this block.");
    card.idleMetadata = metadata;
    return card;
}

} // namespace IdleBatchClassifier
