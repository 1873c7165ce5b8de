#pragma once

#include "Core/Storage/Screenshot.h"
#include "Core/Storage/StorageModels.h"

#include <QDateTime>
#include <QList>

#include <optional>
#include <utility>

// The idle figures of one batch that counts as idle.
struct IdleBatchAssessment {
    QString classifierVersion;
    double coverageRatio = 0;
    qint64 coveredSeconds = 0;
    qint64 batchDurationSeconds = 0;
    qint64 largestUncoveredGapSeconds = 0;
    qint64 screenshotCount = 0;
    qint64 sampledIdleScreenshotCount = 0;
    qint64 qualifiedIdleScreenshotCount = 0;
    double qualifiedIdleRatio = 0;
    double idleSampleAvailabilityRatio = 0;
    qint64 minIdleSecondsAtCapture = 0;
    qint64 medianIdleSecondsAtCapture = 0;
    double averageIdleSecondsAtCapture = 0;
    qint64 maxIdleSecondsAtCapture = 0;
};

// Decides from the captures' idle seconds alone whether the user was away for
// practically a whole batch. Pure functions, callable from any thread.
namespace IdleBatchClassifier {

inline constexpr auto classifierVersion = "idle_v1";
inline constexpr qint64 minimumBatchSeconds = 720;
inline constexpr double minimumCoverageRatio = 0.95;
inline constexpr qint64 qualifyingIdleSeconds = 60;
inline constexpr double minimumQualifiedRatio = 0.9;
inline constexpr double minimumSampleAvailability = 0.9;
inline constexpr qint64 maximumUncoveredGapSeconds = 30;

using Segment = std::pair<qint64, qint64>; // [start, end) in Unix seconds
struct IdleSample {
    qint64 capturedAt = 0;
    qint64 idleSeconds = 0;
};

// The batch's figures when it counts as idle; none otherwise.
std::optional<IdleBatchAssessment> assess(const QList<Screenshot>& screenshots);

// The card that stands for an idle span.
TimelineCardShell makeIdleCard(const QDateTime& start, const QDateTime& end, const IdleCardMetadata& metadata);

// The stretches proven idle by the samples, cut to the batch, sorted and merged
// (touching stretches merge).
QList<Segment> mergeCoverageSegments(const QList<IdleSample>& idleSamples, qint64 batchStartTs, qint64 batchEndTs);
// The stretches of the batch that no merged segment covers.
QList<Segment> invertedCoverageSegments(const QList<Segment>& segments, qint64 batchStartTs, qint64 batchEndTs);

} // namespace IdleBatchClassifier
