#pragma once

#include "Core/Recording/Database.h"
#include "Core/Recording/DatabaseContentionTracker.h"
#include "Platform/SerialQueue.h"

#include <QString>

#include <functional>
#include <memory>
#include <optional>

class Clock;
class SettingsStore;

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

    static StorageEnvironment standard();
};

// The storage service: one SQLite database ("chunks.sqlite") opened as a pool
// of five readers and one writer in WAL mode, the recordings and backups
// folders, the maintenance queues and timers. Creating it brings the storage
// into a usable state before any caller can touch the database.
class StorageManager {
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
    static std::unique_ptr<DatabasePool> openDatabaseSafely(const QString& dbURL, const QString& backupsDir,
                                                            const PoolConfiguration& config);
    // Backup candidates of a folder, newest creation first.
    static QStringList backupsNewestFirst(const QString& folder);
    static std::optional<QString> findMostRecentBackup(const QString& folder);
    static bool isCorruptionError(const std::exception& error);
    void performIntegrityCheck();

    void checkpoint(CheckpointMode mode);
    void startCheckpointScheduler();
    void startBackupScheduler();
    // Queues a backup on the write queue and returns.
    void createBackup();
    void pruneOldBackups(int keeping);

    // MARK: Purge and truncation

    void purgeIfNeeded();
    void startPurgeScheduler();
    void truncateOversizedLLMCallBodiesIfNeeded();

    // MARK: Captures, batches, observations, model calls, cards and resets
    // (end of captures … resets)

    // MARK: Review ratings, day goals, stand-ups and chat history
    // (end of ratings … chat history)

    // MARK: Migrations of older installations

    static void migrateDatabaseLocationIfNeeded(const QString& legacyRecordingsDir, const QString& newDatabaseURL);
    void migrateLegacyChunkPathsIfNeeded();

private:
    struct TimedCall {
        DatabaseOperationKind kind;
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

    [[noreturn]] static void showDatabaseUnavailableAlertAndQuit(const QString& errorText);
    void writeBackup();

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
};
