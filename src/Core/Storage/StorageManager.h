#pragma once

#include "Core/Storage/Database.h"
#include "Core/Storage/DatabaseContentionTracker.h"
#include "Core/Storage/StorageManaging.h"
#include "Core/Storage/ChatMessage.h"
#include "Core/Storage/ChatConversationRecord.h"
#include "Core/Storage/StorageModels.h"
#include "Core/Storage/TimelineReviewRatingSegment.h"
#include "Core/Storage/DayGoalPlan.h"
#include "Platform/SerialQueue.h"

#include <QString>

#include <atomic>
#include <functional>
#include <memory>
#include <optional>

class Clock;
class SettingsStore;

// What the standard storage environment asks of the rooms above storage: the
// timelapse store's purge, the recorder's open segment and the saved provider
// routing. The application installs them at start; until then each is absent.
struct StorageHooks {
    std::function<void()> purgeTimelapses;
    std::function<std::optional<QString>()> activeSegmentPath;
    std::function<std::optional<LLMProviderID>()> primaryProvider;
};

// What a StorageManager is built from. `standard()` gives the process's own
// folders, settings and clock; tests hand in a temporary folder and their own
// settings and clock.
struct StorageEnvironment {
    QString applicationFolder;
    SettingsStore* settings = nullptr;
    const Clock* clock = nullptr;
    // The timelapse store's purge with no explicit cap, run at launch and with
    // every hourly purge.
    std::function<void()> purgeTimelapses;
    // The segment file the recorder is writing (FrameStore::activeSegmentPath);
    // none when empty.
    std::function<std::optional<QString>()> activeSegmentPath;
    // What the onboarding sample card names: the saved routing's primary
    // provider (none when the routing cannot be read) and the first persisted
    // category that is not the idle one (none when there is none).
    std::function<std::optional<LLMProviderID>()> primaryProvider;
    std::function<std::optional<QString>()> firstNonIdleCategoryName;

    static StorageEnvironment standard();
    static void installStandardHooks(StorageHooks hooks);
};

// The storage service: one SQLite database ("chunks.sqlite") opened as a pool
// of five readers and one writer in WAL mode, the recordings and backups
// folders, the maintenance queues and timers. Creating it brings the storage
// into a usable state before any caller can touch the database.
class StorageManager : public StorageManaging {
public:
    // The process-wide instance, created on first access; concurrent first
    // accesses wait for the same creation.
    static StorageManager& shared();

    explicit StorageManager(StorageEnvironment environment);
    ~StorageManager();
    StorageManager(const StorageManager&) = delete;
    StorageManager& operator=(const StorageManager&) = delete;

    // MARK: Files and services

    const QString& dbURL() const { return m_dbURL; }
    const QString& root() const { return m_root; } // the recordings folder
    const QString& backupsDir() const { return m_backupsDir; }
    const QString& applicationFolder() const { return m_environment.applicationFolder; }
    DatabasePool& pool() const { return *m_db; }
    SettingsStore& settings() const { return *m_environment.settings; }
    const Clock& clock() const { return *m_environment.clock; }
    DatabaseContentionTracker& contentionTracker() { return m_dbContentionTracker; }
    SerialQueue& dbWriteQueue() { return *m_dbWriteQueue; }
    SerialQueue& purgeQueue() { return *m_purgeQ; }

    // Blocks until the work queued on the write and purge queues so far has run.
    void waitForMaintenance();
    // The same, giving up at `deadline`: false when that work still ran then.
    bool waitForMaintenance(QDeadlineTimer deadline);
    // The quit: the timed maintenance (purges, checkpoints, backups) starts
    // no more, and a purge under way ends after the pass it is in. Never
    // waits.
    void stopMaintenanceForQuit();

    // MARK: Timed reads and writes
    //
    // Run `body` on a pooled connection (a reader in one snapshot transaction,
    // or the writer in one transaction), tracked by the contention tracker and
    // reported when slow (over 100 ms of wait or execution) or failed. The
    // body's result or error reaches the caller unchanged.

    template <typename F>
    auto timedRead(const QString& label, F&& body) -> std::invoke_result_t<F, Connection&>
    {
        return timed(DatabaseOperationKind::Read, label, std::forward<F>(body));
    }

    template <typename F>
    auto timedWrite(const QString& label, F&& body) -> std::invoke_result_t<F, Connection&>
    {
        return timed(DatabaseOperationKind::Write, label, std::forward<F>(body));
    }

    static constexpr double slowThresholdMs = 100.0;
    static constexpr int dbMaxReaderCount = 5;

    // MARK: Schema

    // Creates what is missing of the schema and makes the guarded column
    // additions, in one timed write labelled "migrate". Throws on failure (the
    // whole step is rolled back).
    void migrate();

    // MARK: Opening, backups and checkpoints

    static PoolConfiguration poolConfiguration();
    // Opens the pool; a corrupt database is set aside and replaced by the newest
    // backup that opens, else by a fresh database. Any other failure shows the
    // critical alert and ends the process with status 1.
    // Before it sets a damaged database aside it leaves the marker
    // unlistedRecordingsMarker(dbURL), so that the recordings the replacement
    // does not list are kept (see performPurgeIfNeeded).
    static std::unique_ptr<DatabasePool> openDatabaseSafely(const QString& dbURL, const QString& backupsDir,
                                                            const PoolConfiguration& config);
    // The file that says the recordings folder still has to be compared with
    // a recovered database: "recordings-unlisted.pending" beside the database.
    static QString unlistedRecordingsMarker(const QString& dbURL);
    // Backup candidates of a folder, newest creation first.
    static QStringList backupsNewestFirst(const QString& folder);
    static std::optional<QString> findMostRecentBackup(const QString& folder);
    static bool isCorruptionError(const std::exception& error);
    // The alert's explanation of why the database at `dbURL` could not be
    // opened: what is found at its path when that tells (a folder, a file
    // Ombrix may not read or write), else the usual cause, a full disk.
    static QString databaseUnavailableExplanation(const QString& dbURL);
    void performIntegrityCheck();

    void checkpoint(CheckpointMode mode);
    void startCheckpointScheduler();
    // Removes what backups cut short by an earlier run left behind, then
    // starts the daily backup timer (and makes a backup when there is none).
    void startBackupScheduler();
    // Queues a backup on the write queue and returns.
    void createBackup();
    void pruneOldBackups(int keeping);

    // MARK: Purge and truncation

    void purgeIfNeeded();
    void startPurgeScheduler();
    void truncateOversizedLLMCallBodiesIfNeeded();

    // MARK: Captures, batches, observations, model calls, cards and resets
    //
    // None of these throws (except updateTimelineCard): a failure has been
    // reported by the timed layer where the operation is timed, then a read
    // gives no value, an empty list, false or 0 and a write changes nothing.

    // Captures. Segment files are named after the local time of their creation,
    // "yyyyMMdd_HHmmssSSS.mp4" in the recordings folder; a name already taken
    // on disk gets "_1", "_2", … before the extension.
    QString nextSegmentURL();
    // Whether a file name has the form nextSegmentURL() gives.
    static bool isSegmentFileName(const QString& name);
    std::optional<qint64> saveScreenshot(const QString& segmentPath, qint64 frameIndex, const QDateTime& capturedAt,
                                         std::optional<qint64> idleSecondsAtCapture) override;
    // Spreads the segment's size evenly over its rows (at least 1 byte each).
    void updateScreenshotFileSizes(const QString& segmentPath, qint64 totalBytes) override;
    void markScreenshotsDeleted(const QString& segmentPath) override;
    std::optional<QString> mostRecentSegmentPath() override;
    // Recorded bytes per hour of the live, sized captures since `since`; none
    // when they span less than 600 s.
    std::optional<qint64> observedRecordingBytesPerHour(const QDateTime& since) override;
    QList<Screenshot> fetchScreenshotsInTimeRange(qint64 startTs, qint64 endTs) override;
    // A capture row (all columns of `screenshots`) as a record.
    static Screenshot screenshot(const Row& row);

    // Batches. Status writes of one batch land in the order they were made:
    // the queued ones run on the write queue, and updateBatch waits there for
    // its turn.
    QList<Screenshot> fetchUnprocessedScreenshots(qint64 since) override;
    std::optional<qint64> saveBatchWithScreenshots(qint64 startTs, qint64 endTs, const QList<qint64>& screenshotIds) override;
    QList<Screenshot> screenshotsForBatch(qint64 batchId) override;
    void updateBatchStatus(qint64 batchId, const QString& status) override; // returns at once
    void markBatchFailed(qint64 batchId, const QString& reason) override;   // returns at once
    void updateBatch(qint64 batchId, const QString& status, const std::optional<QString>& reason = std::nullopt) override;
    QList<BatchListEntry> allBatches() override; // newest first

    // Observations and model calls
    void saveObservations(qint64 batchId, const QList<Observation>& observations) override;
    // Observations overlapping [from, to) or starting inside it.
    QList<Observation> fetchObservationsByTimeRange(const QDateTime& from, const QDateTime& to) override;
    // Observations lying wholly inside [startTs, endTs].
    QList<Observation> fetchObservations(qint64 startTs, qint64 endTs) override;
    void insertLLMCall(const LLMCallDBRecord& record) override;

    // Card queries (live cards only)
    QList<TimelineCard> fetchTimelineCards(const QString& forDay) override;
    // The same, but none when the day cannot be read (a bad day string or a
    // failed read), which an empty list would hide.
    std::optional<QList<TimelineCard>> readTimelineCards(const QString& forDay);
    QList<TimelineCard> fetchTimelineCardsByTimeRange(const QDateTime& from, const QDateTime& to) override;
    // The same, none when the read failed.
    std::optional<QList<TimelineCard>> readTimelineCardsByTimeRange(const QDateTime& from, const QDateTime& to);
    std::optional<TimelineCardWithTimestamps> fetchTimelineCard(qint64 byId) override;
    std::optional<TimelineCardWithTimestamps> fetchLastTimelineCard(const QDateTime& endingBefore) override;
    bool hasTimelineCardConnected(const QDateTime& toBatchStartingAt, double maxGap) override;
    double fetchTotalMinutesTracked(const QDateTime& from, const QDateTime& to) override;
    bool hasMinimumTimelineActivity(const QString& forDay, int minimumMinutes) override;
    bool hasAnyTimelineCards() override;
    // Whether a card made from a recording exists: neither the sample card
    // of onboarding (no batch) nor a failure card ("System").
    bool hasAnyRealTimelineCards();
    int countTimelineCards(const QString& inCategory) override;

    // Card writes. Returned video paths lie inside the recordings or
    // timelapses folder; a write that rolled back returns none.
    TimelineCardReplacement replaceTimelineCardsInRange(const QDateTime& from, const QDateTime& to,
                                                        const QList<TimelineCardShell>& cards, qint64 batchId) override;
    std::optional<QString> deleteTimelineCard(qint64 recordId) override;
    void updateTimelineCard(qint64 cardId, const std::optional<QString>& title,
                            const std::optional<QString>& category) override;
    void updateTimelineCardTitle(qint64 cardId, const QString& title) override;
    void updateTimelineCardCategory(qint64 cardId, const QString& category) override;
    void updateTimelineCardVideoURL(qint64 cardId, const QString& videoSummaryURL) override;

    // Day reprocessing
    QStringList deleteTimelineCards(const QString& forDay) override;
    QList<BatchListingEntry> fetchBatches(const QString& forDay) override;
    void deleteObservations(const QList<qint64>& forBatchIds) override;
    QList<qint64> resetBatchStatuses(const QString& forDay) override;
    QList<qint64> resetBatchStatuses(const QList<qint64>& forBatchIds) override;
    int countCompletedAnalysisBatchesForWeeklyAccess() override;

    // Onboarding sample card and debug listings
    bool createOnboardingCard() override;
    QString buildOnboardingSummary() const;
    QList<TimelineCardDebugEntry> fetchRecentTimelineCardsForDebug(int limit) override;
    QList<LLMCallDebugEntry> fetchRecentLLMCallsForDebug(int limit) override;
    QList<LLMCallDebugEntry> fetchLLMCallsForBatches(const QList<qint64>& batchIds, int limit) override;
    QList<AnalysisBatchDebugEntry> fetchRecentAnalysisBatchesForDebug(int limit) override;

    SurveyActivitySummary surveyActivitySummary(const QDateTime& now) override;

    // Recordings purge: marks the oldest segment groups deleted until their
    // recorded sizes bring the folder under its cap, then sweeps files that no
    // live row references. Runs on the purge queue only.
    //
    // Only files the segment store makes are counted against the cap and
    // swept: files with a segment name, or named by a capture row (legacy
    // images); nothing else in the folder is touched or counted. A recordings
    // folder that leads outside the application folder is left alone.
    //
    // After a recovery (the marker of openDatabaseSafely is there) a run only
    // records the recordings the database does not list in
    // `unlisted_recordings` and deletes nothing. From then on they are kept
    // and counted, and the marking passes retire them with the segment groups,
    // oldest first, when the cap needs their room.
    void performPurgeIfNeeded();
    void cleanupRecordingStragglers();
    // Seconds a file that no live row names is kept after its last change.
    static constexpr double stragglerAgeSeconds = 660;
    // Queues a purge; `completion` then runs once on the main thread.
    void purgeNow(std::function<void()> completion = {});
    // Stores a new recordings cap; a lower one purges at once.
    void updateStorageLimit(qint64 bytes);
    // (end of captures … resets)

    // MARK: Review ratings, day goals, stand-ups and chat history
    //
    // None of these throws: a failed access has been reported by the timed
    // layer, then a read gives no value, an empty list, false or 0 and a write
    // changes nothing.

    // Lays `rating` over [startTs, endTs): overlapped older ratings keep only
    // their parts outside the span. An empty or reversed span is ignored.
    void applyReviewRating(qint64 startTs, qint64 endTs, const QString& rating);
    // Ratings overlapping [startTs, endTs), whole, by start.
    QList<TimelineReviewRatingSegment> fetchReviewRatingSegments(qint64 startTs, qint64 endTs) override;
    bool hasAnyTimelineReviewRating();
    // Whether a rating overlaps the last `days` calendar days up to now.
    bool hasReviewRatingInRecentTimelineDays(int days);
    // The day's cards (System cards aside) with less than `coverageThreshold`
    // of their span rated, plus the cards without a usable span.
    int fetchUnreviewedTimelineCardCount(const QString& day, double coverageThreshold);
    // Segments clipped to the window, sorted and merged where they overlap or touch.
    static QList<ReviewCoverageSpan> mergeCoverageSegments(const QList<TimelineReviewRatingSegment>& segments,
                                                           qint64 dayStartTs, qint64 dayEndTs);
    // Covered seconds of [start, end) over merged coverage; `segmentIndex` is a
    // cursor the caller carries across spans visited by ascending start.
    static qint64 overlapSeconds(qint64 start, qint64 end, const QList<ReviewCoverageSpan>& segments,
                                 qsizetype& segmentIndex);

    std::optional<DayGoalPlan> fetchDayGoalPlan(const QString& day) override;
    // The stored plan of the latest day on or before `day`, with its own day.
    std::optional<DayGoalPlan> fetchMostRecentDayGoalPlan(const QString& day) override;
    // Upserts the day's plan and replaces its categories in one transaction;
    // keeps the first creation time. A category twice in one list fails the save.
    bool saveDayGoalPlan(const DayGoalPlan& plan) override;
    // Days other than `excludingDay` with at least one live card.
    int countDistinctTimelineDays(const QString& excludingDay);
    // How many of the latest stored plans before `day` (at most `limit`) were
    // skipped in a row.
    int consecutiveSkippedDayGoalCount(const QString& day, qint64 limit);

    std::optional<DailyStandupEntry> fetchDailyStandup(const QString& day);
    // Most recently changed first; an empty `excludingDay` excludes nothing.
    QList<DailyStandupEntry> fetchRecentDailyStandups(qint64 limit, const std::optional<QString>& excludingDay = {});
    // Newest day first.
    QList<DailyStandupEntry> fetchAllDailyStandups(const std::optional<QString>& excludingDay = {});
    // Inserts or replaces the day's stand-up; false when nothing was stored.
    bool saveDailyStandup(const QString& day, const QString& payloadJSON);

    // Saves the conversation and replaces its whole transcript (tool statuses
    // are not kept); the first save's creation time stays.
    void saveChatConversation(const ChatConversationRecord& conversation, const QList<ChatMessage>& messages);
    // Most recently updated first.
    QList<ChatConversationRecord> fetchChatConversations();
    // In saved order; rows with a bad id or an unknown role are left out.
    QList<ChatMessage> fetchChatMessages(const QUuid& conversationId);
    void deleteChatConversation(const QUuid& id);
    // (end of ratings … chat history)

    // MARK: Migrations of older installations

    static void migrateDatabaseLocationIfNeeded(const QString& legacyRecordingsDir, const QString& newDatabaseURL);
    void migrateLegacyChunkPathsIfNeeded();

private:
    struct TimedCall {
        DatabaseOperationKind kind = DatabaseOperationKind::Read;
        QString label;
        qint64 id = 0;
        double start = 0;
        std::optional<double> execStart;
        std::optional<double> execEnd;
    };

    TimedCall beginTimed(DatabaseOperationKind kind, const QString& label);
    void markTimedExecutionStarted(TimedCall& call);
    void markTimedExecutionEnded(TimedCall& call);
    void completeTimed(TimedCall& call);
    void failTimed(TimedCall& call, const QString& errorText);

    template <typename F>
    auto timed(DatabaseOperationKind kind, const QString& label, F&& body) -> std::invoke_result_t<F, Connection&>
    {
        using R = std::invoke_result_t<F, Connection&>;
        TimedCall call = beginTimed(kind, label);
        auto wrapped = [&](Connection& connection) -> R {
            markTimedExecutionStarted(call);
            struct EndMark {
                StorageManager* self;
                TimedCall& call;
                ~EndMark() { self->markTimedExecutionEnded(call); }
            } endMark{this, call};
            return body(connection);
        };
        try {
            if constexpr (std::is_void_v<R>) {
                if (kind == DatabaseOperationKind::Read)
                    m_db->read(wrapped);
                else
                    m_db->write(wrapped);
                completeTimed(call);
            } else {
                R result = kind == DatabaseOperationKind::Read ? m_db->read(wrapped) : m_db->write(wrapped);
                completeTimed(call);
                return result;
            }
        } catch (const DatabaseError& error) {
            failTimed(call, error.description());
            throw;
        } catch (const std::exception& error) {
            failTimed(call, QString::fromUtf8(error.what()));
            throw;
        } catch (...) {
            failTimed(call, QStringLiteral("unknown error"));
            throw;
        }
    }

    [[noreturn]] static void showDatabaseUnavailableAlertAndQuit(const QString& errorText, const QString& dbURL = {});
    void writeBackup();

    // One batch of the model-call body truncation; the number of bodies
    // shortened. Throws the database's error.
    int truncateOversizedLLMCallBodyBatch();
    std::optional<QString> liveSegmentPath() const;

    // A regular file beneath the recordings folder and what the database says of it.
    struct RecordingFile {
        QString relative;      // below the recordings folder
        QString path;          // as the segment store names it: root() + "/" + relative
        QString canonicalPath; // through the canonical recordings folder
        double modified = 0;   // last content change, Unix seconds
        qint64 allocated = 0;  // bytes allocated on disk
        bool segmentName = false;
        bool live = false;     // named by a live capture row
        bool named = false;    // named by a capture row, live or not (looked up only when needed)
        bool unlisted = false; // kept in unlisted_recordings
        bool managed() const { return segmentName || live || named || unlisted; }
    };
    struct RecordingsInventory {
        QString folder; // canonical recordings folder
        QList<RecordingFile> files;
    };
    // Walks the recordings folder and looks each file up. None (reported) when
    // the purge must leave the folder alone: it is missing or leads outside
    // the application folder, the walk or the look-ups fail, or the newest
    // live capture row lies elsewhere (rows that would make every file here
    // look unreferenced).
    std::optional<RecordingsInventory> takeRecordingsInventory();
    // The straggler sweep; the bytes of the managed files it left, or none
    // when it did not run.
    std::optional<qint64> sweepRecordings();
    // Records the managed files that no live row names as unlisted
    // recordings, then removes the marker. False when that failed.
    bool recordUnlistedRecordings();
    void removeBackupLeftovers();
    // The stored paths that may be deleted: made canonical (a link itself, not
    // its target) and lying inside the recordings or timelapses folder. Others
    // are left out and logged.
    QStringList deletablePaths(const QStringList& storedPaths) const;

    StorageEnvironment m_environment;
    QString m_dbURL;
    std::unique_ptr<DatabasePool> m_db;
    QString m_root;
    QString m_backupsDir;
    DatabaseContentionTracker m_dbContentionTracker;
    std::unique_ptr<SerialQueue> m_dbWriteQueue;
    std::unique_ptr<SerialQueue> m_purgeQ;
    std::unique_ptr<RepeatingTimer> m_purgeTimer;
    std::unique_ptr<RepeatingTimer> m_checkpointTimer;
    std::unique_ptr<RepeatingTimer> m_backupTimer;
    std::atomic<bool> m_maintenanceStopped{false};
};
