#pragma once

#include "Core/Storage/Screenshot.h"
#include "Core/Storage/StorageModels.h"
#include "Core/Storage/TimelineReviewRatingSegment.h"
#include "Core/Storage/DayGoalPlan.h"

#include <QDateTime>
#include <QList>
#include <QString>
#include <QStringList>

#include <optional>

// What a replacement of a window's cards leaves behind: the row ids of the new
// cards (for their timelapses) and the video files of the retired ones (for the
// caller to delete).
struct TimelineCardReplacement {
    QList<qint64> insertedIds;
    QStringList deletedVideoPaths;
};

// One batch of a logical day, as the reprocessing lists it.
struct BatchListingEntry {
    qint64 id = 0;
    qint64 startTs = 0;
    qint64 endTs = 0;
    QString status;
};

// One batch's span, as the analysis looks it up.
struct BatchListEntry {
    qint64 id = 0;
    qint64 start = 0;
    qint64 end = 0;
    QString status;
};

// How much of the timeline exists, for choosing which surveys suit the user.
struct SurveyActivitySummary {
    std::optional<QDateTime> firstCardStart;
    int activeDaysTotal = 0;
    int activeDaysLastWeek = 0;
};

// The storage as the analysis, the timeline loader, the review, the timelapse
// generator and the day summary hold it. StorageManager is its only
// implementation; tests of those components may put a double in its place.
// No operation throws, except updateTimelineCard.
class StorageManaging {
public:
    virtual ~StorageManaging() = default;

    // Captures
    virtual std::optional<qint64> saveScreenshot(const QString& segmentPath, qint64 frameIndex, const QDateTime& capturedAt,
                                                 std::optional<qint64> idleSecondsAtCapture) = 0;
    virtual void updateScreenshotFileSizes(const QString& segmentPath, qint64 totalBytes) = 0;
    virtual void markScreenshotsDeleted(const QString& segmentPath) = 0;
    virtual std::optional<QString> mostRecentSegmentPath() = 0;
    virtual std::optional<qint64> observedRecordingBytesPerHour(const QDateTime& since) = 0;
    virtual QList<Screenshot> fetchScreenshotsInTimeRange(qint64 startTs, qint64 endTs) = 0;

    // Batches
    virtual QList<Screenshot> fetchUnprocessedScreenshots(qint64 since) = 0;
    virtual std::optional<qint64> saveBatchWithScreenshots(qint64 startTs, qint64 endTs, const QList<qint64>& screenshotIds) = 0;
    virtual QList<Screenshot> screenshotsForBatch(qint64 batchId) = 0;
    virtual void updateBatchStatus(qint64 batchId, const QString& status) = 0;
    virtual void markBatchFailed(qint64 batchId, const QString& reason) = 0;
    virtual void updateBatch(qint64 batchId, const QString& status, const std::optional<QString>& reason) = 0;
    virtual QList<BatchListEntry> allBatches() = 0;

    // Observations and model calls
    virtual void saveObservations(qint64 batchId, const QList<Observation>& observations) = 0;
    virtual QList<Observation> fetchObservationsByTimeRange(const QDateTime& from, const QDateTime& to) = 0;
    virtual QList<Observation> fetchObservations(qint64 startTs, qint64 endTs) = 0;
    virtual void insertLLMCall(const LLMCallDBRecord& record) = 0;

    // Card queries
    virtual QList<TimelineCard> fetchTimelineCards(const QString& forDay) = 0;
    virtual QList<TimelineCard> fetchTimelineCardsByTimeRange(const QDateTime& from, const QDateTime& to) = 0;
    virtual std::optional<TimelineCardWithTimestamps> fetchTimelineCard(qint64 byId) = 0;
    virtual std::optional<TimelineCardWithTimestamps> fetchLastTimelineCard(const QDateTime& endingBefore) = 0;
    virtual bool hasTimelineCardConnected(const QDateTime& toBatchStartingAt, double maxGap) = 0;
    virtual double fetchTotalMinutesTracked(const QDateTime& from, const QDateTime& to) = 0;
    virtual bool hasMinimumTimelineActivity(const QString& forDay, int minimumMinutes) = 0;
    virtual bool hasAnyTimelineCards() = 0;
    virtual int countTimelineCards(const QString& inCategory) = 0;

    // Card writes
    virtual TimelineCardReplacement replaceTimelineCardsInRange(const QDateTime& from, const QDateTime& to,
                                                                const QList<TimelineCardShell>& cards, qint64 batchId) = 0;
    virtual std::optional<QString> deleteTimelineCard(qint64 recordId) = 0;
    // Throws DatabaseError when the write fails.
    virtual void updateTimelineCard(qint64 cardId, const std::optional<QString>& title,
                                    const std::optional<QString>& category) = 0;
    virtual void updateTimelineCardTitle(qint64 cardId, const QString& title) = 0;
    virtual void updateTimelineCardCategory(qint64 cardId, const QString& category) = 0;
    virtual void updateTimelineCardVideoURL(qint64 cardId, const QString& videoSummaryURL) = 0;

    // Day reprocessing
    virtual QStringList deleteTimelineCards(const QString& forDay) = 0;
    virtual QList<BatchListingEntry> fetchBatches(const QString& forDay) = 0;
    virtual void deleteObservations(const QList<qint64>& forBatchIds) = 0;
    virtual QList<qint64> resetBatchStatuses(const QString& forDay) = 0;
    virtual QList<qint64> resetBatchStatuses(const QList<qint64>& forBatchIds) = 0;
    virtual int countCompletedAnalysisBatchesForWeeklyAccess() = 0;

    // Onboarding, debug listings and the survey summary
    // False when the card could not be written (nothing else is reported).
    virtual bool createOnboardingCard() = 0;
    virtual QList<TimelineCardDebugEntry> fetchRecentTimelineCardsForDebug(int limit) = 0;
    virtual QList<LLMCallDebugEntry> fetchRecentLLMCallsForDebug(int limit) = 0;
    virtual QList<LLMCallDebugEntry> fetchLLMCallsForBatches(const QList<qint64>& batchIds, int limit) = 0;
    virtual QList<AnalysisBatchDebugEntry> fetchRecentAnalysisBatchesForDebug(int limit) = 0;
    virtual SurveyActivitySummary surveyActivitySummary(const QDateTime& now) = 0;

    // ---- Review ratings, day goals, stand-ups and chat history ----
    virtual QList<TimelineReviewRatingSegment> fetchReviewRatingSegments(qint64 startTs, qint64 endTs) = 0;
    virtual std::optional<DayGoalPlan> fetchDayGoalPlan(const QString& day) = 0;
    virtual std::optional<DayGoalPlan> fetchMostRecentDayGoalPlan(const QString& day) = 0;
    // False when the write failed (the day keeps what it had).
    virtual bool saveDayGoalPlan(const DayGoalPlan& plan) = 0;
};
