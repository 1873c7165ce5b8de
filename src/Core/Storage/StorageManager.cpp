#include "Core/Storage/StorageManager.h"

#include "Core/Storage/TimelineCategory.h"
#include "Platform/AppPaths.h"
#include "Platform/ApplicationQuit.h"
#include "Platform/Clock.h"
#include "Platform/Logging.h"
#include "Platform/SettingsStore.h"
#include "Platform/CrashReporterHelper.h"
#include "Utilities/SandboxMigrators.h"

#include <QDir>

#include <cmath>

namespace {

StorageHooks& standardHooks()
{
    static StorageHooks hooks;
    return hooks;
}

} // namespace

void StorageEnvironment::installStandardHooks(StorageHooks hooks) { standardHooks() = std::move(hooks); }

StorageEnvironment StorageEnvironment::standard()
{
    StorageEnvironment env;
    env.applicationFolder = AppPaths::applicationFolder();
    env.settings = &SettingsStore::standard();
    env.clock = &Clock::system();
    // The hooks are looked up when they are called, never while the storage
    // is being created.
    env.purgeTimelapses = [] {
        if (standardHooks().purgeTimelapses)
            standardHooks().purgeTimelapses();
    };
    env.activeSegmentPath = []() -> std::optional<QString> {
        if (standardHooks().activeSegmentPath)
            return standardHooks().activeSegmentPath();
        return std::nullopt;
    };
    env.primaryProvider = []() -> std::optional<LLMProviderID> {
        if (standardHooks().primaryProvider)
            return standardHooks().primaryProvider();
        return std::nullopt;
    };
    env.firstNonIdleCategoryName = []() -> std::optional<QString> {
        for (const TimelineCategory& category : CategoryPersistence::loadPersistedCategories(SettingsStore::standard()))
            if (!category.isIdle)
                return category.name;
        return std::nullopt;
    };
    return env;
}

StorageManager& StorageManager::shared()
{
    // Created once, on the first caller's thread; never destroyed, so that
    // queued maintenance can never outlive it. The quit stops its maintenance
    // and waits for the writes queued: it is made first, so it is waited for
    // last, once the work that writes through it has ended.
    static StorageManager* instance = [] {
        auto* created = new StorageManager(StorageEnvironment::standard());
        ApplicationQuit::addWork({QStringLiteral("the storage's queued writes and maintenance"),
                                  [created] { created->stopMaintenanceForQuit(); },
                                  [created](QDeadlineTimer deadline) { return created->waitForMaintenance(deadline); }});
        return created;
    }();
    return *instance;
}

StorageManager::StorageManager(StorageEnvironment environment)
    : m_environment(std::move(environment)),
      m_dbContentionTracker(m_environment.clock ? *m_environment.clock : Clock::system())
{
    if (!m_environment.settings)
        m_environment.settings = &SettingsStore::standard();
    if (!m_environment.clock)
        m_environment.clock = &Clock::system();
    if (m_environment.applicationFolder.isEmpty())
        m_environment.applicationFolder = AppPaths::applicationFolder();

    m_dbWriteQueue = std::make_unique<SerialQueue>(QStringLiteral("com.ombrix.storage.writes"), QualityOfService::Utility);
    m_purgeQ = std::make_unique<SerialQueue>(QStringLiteral("com.ombrix.storage.purge"), QualityOfService::Background);

    UserDefaultsMigrator::migrateIfNeeded(*m_environment.settings);
    StoragePathMigrator::migrateIfNeeded(*m_environment.settings);

    const QDir appFolder(m_environment.applicationFolder);
    const QString recordings = appFolder.filePath(QStringLiteral("recordings"));
    const QString backups = appFolder.filePath(QStringLiteral("backups"));
    // Failures show up later as failures of the operations that use the folders.
    AppPaths::ensurePrivateFolder(appFolder.path());
    AppPaths::ensurePrivateFolder(recordings);
    AppPaths::ensurePrivateFolder(backups);
    m_root = recordings;
    m_backupsDir = backups;
    m_dbURL = appFolder.filePath(QStringLiteral("chunks.sqlite"));

    migrateDatabaseLocationIfNeeded(m_root, m_dbURL);
    m_db = openDatabaseSafely(m_dbURL, m_backupsDir, poolConfiguration());
    performIntegrityCheck();
    try {
        migrate();
    } catch (...) {
        // Already reported by the timed write; the next start tries again.
    }
    migrateLegacyChunkPathsIfNeeded();
    truncateOversizedLLMCallBodiesIfNeeded();
    purgeIfNeeded();
    if (m_environment.purgeTimelapses)
        m_environment.purgeTimelapses();
    startPurgeScheduler();
    startCheckpointScheduler();
    startBackupScheduler();
}

StorageManager::~StorageManager()
{
    m_purgeTimer.reset();
    m_checkpointTimer.reset();
    m_backupTimer.reset();
    // Let queued maintenance finish before the pool goes away.
    m_purgeQ.reset();
    m_dbWriteQueue.reset();
    m_db.reset();
}

void StorageManager::waitForMaintenance()
{
    m_dbWriteQueue->waitUntilIdle();
    m_purgeQ->waitUntilIdle();
    m_dbWriteQueue->waitUntilIdle();
}

bool StorageManager::waitForMaintenance(QDeadlineTimer deadline)
{
    return m_dbWriteQueue->waitUntilIdle(deadline) && m_purgeQ->waitUntilIdle(deadline)
        && m_dbWriteQueue->waitUntilIdle(deadline);
}

void StorageManager::stopMaintenanceForQuit()
{
    m_maintenanceStopped = true;
    for (RepeatingTimer* timer : {m_purgeTimer.get(), m_checkpointTimer.get(), m_backupTimer.get()}) {
        if (timer)
            timer->cancel();
    }
}

PoolConfiguration StorageManager::poolConfiguration()
{
    PoolConfiguration config;
    config.maximumReaderCount = dbMaxReaderCount;
    config.foreignKeysEnabled = true;
    config.prepareDatabase = [](Connection& db) {
        // The wait comes first: switching to WAL needs the file to itself, and
        // another program reading it at that moment (a backup, an agent's
        // query) would otherwise make the launch fail at once.
        db.executeScript(QStringLiteral("PRAGMA busy_timeout = 5000"));
        if (!db.isReadOnly()) {
            db.executeScript(QStringLiteral("PRAGMA journal_mode = WAL"));
            db.executeScript(QStringLiteral("PRAGMA synchronous = NORMAL"));
        }
    };
    return config;
}

// MARK: Timed reads and writes

namespace {

double positiveMs(double from, double to)
{
    const double ms = (to - from) * 1000.0;
    return ms > 0 ? ms : 0;
}

void addSnapshot(Breadcrumb& crumb, const std::optional<DatabaseContentionSnapshot>& snapshot)
{
    const DatabaseContentionSnapshot s = snapshot.value_or(DatabaseContentionSnapshot{
        0, 0, QStringLiteral("none"), QStringLiteral("none"), QStringLiteral("none"), QStringLiteral("none")});
    crumb.data.append({QStringLiteral("active_reads"), QVariant::fromValue<qlonglong>(s.activeReadCount)});
    crumb.data.append({QStringLiteral("active_writes"), QVariant::fromValue<qlonglong>(s.activeWriteCount)});
    crumb.data.append({QStringLiteral("active_read_labels"), s.activeReadLabels});
    crumb.data.append({QStringLiteral("active_write_labels"), s.activeWriteLabels});
    crumb.data.append({QStringLiteral("recent_read_labels"), s.recentReadLabels});
    crumb.data.append({QStringLiteral("recent_write_labels"), s.recentWriteLabels});
}

void addCaller(Breadcrumb& crumb)
{
    crumb.data.append({QStringLiteral("caller_thread"), isMainThread() ? QStringLiteral("main") : QStringLiteral("background")});
    crumb.data.append({QStringLiteral("caller_qos"), DatabaseContentionTracker::qosLabel(currentQualityOfService())});
    crumb.data.append({QStringLiteral("pool_max_readers"), QVariant::fromValue<qlonglong>(StorageManager::dbMaxReaderCount)});
}

} // namespace

StorageManager::TimedCall StorageManager::beginTimed(DatabaseOperationKind kind, const QString& label)
{
    TimedCall call;
    call.kind = kind;
    call.label = label;
    call.start = clock().absoluteTime();
    call.id = m_dbContentionTracker.begin(kind, label);
    Breadcrumb crumb = Breadcrumb::make(Breadcrumb::Level::Debug, QStringLiteral("database"),
                                        QStringLiteral("DB %1: %2").arg(databaseOperationKindText(kind), label));
    crumb.type = QStringLiteral("debug");
    CrashReporterHelper::addBreadcrumb(crumb);
    return call;
}

void StorageManager::markTimedExecutionStarted(TimedCall& call)
{
    m_dbContentionTracker.markExecutionStarted(call.id);
    call.execStart = clock().absoluteTime();
}

void StorageManager::markTimedExecutionEnded(TimedCall& call)
{
    call.execEnd = clock().absoluteTime();
}

void StorageManager::completeTimed(TimedCall& call)
{
    const double waitMs = positiveMs(call.start, *call.execStart);
    const double execMs = positiveMs(*call.execStart, *call.execEnd);
    const auto snapshot = m_dbContentionTracker.complete(call.id, waitMs, execMs, false, slowThresholdMs);
    if (!(execMs > slowThresholdMs || waitMs > slowThresholdMs))
        return;
    const bool isRead = call.kind == DatabaseOperationKind::Read;
    qCWarning(lcStorage).noquote() << (QStringLiteral("SLOW %1 [%2]: wait=%3ms exec=%4ms")
                                          .arg(isRead ? QStringLiteral("READ") : QStringLiteral("WRITE"), call.label)
                                          .arg(static_cast<qint64>(std::trunc(waitMs)))
                                          .arg(static_cast<qint64>(std::trunc(execMs))));
    Breadcrumb crumb = Breadcrumb::make(Breadcrumb::Level::Warning, QStringLiteral("database"),
                                        QStringLiteral("SLOW DB %1: %2").arg(databaseOperationKindText(call.kind), call.label));
    crumb.type = QStringLiteral("error");
    crumb.data.append({QStringLiteral("duration_ms"), QVariant::fromValue<qlonglong>(roundHalfAwayFromZero(waitMs + execMs))});
    crumb.data.append({QStringLiteral("wait_ms"), QVariant::fromValue<qlonglong>(roundHalfAwayFromZero(waitMs))});
    crumb.data.append({QStringLiteral("exec_ms"), QVariant::fromValue<qlonglong>(roundHalfAwayFromZero(execMs))});
    addCaller(crumb);
    addSnapshot(crumb, snapshot);
    CrashReporterHelper::addBreadcrumb(crumb);
}

void StorageManager::failTimed(TimedCall& call, const QString& errorText)
{
    // When the pool failed before the body began, the wait runs to the failure.
    if (!call.execStart)
        call.execStart = clock().absoluteTime();
    if (!call.execEnd)
        call.execEnd = clock().absoluteTime();
    const double waitMs = positiveMs(call.start, *call.execStart);
    const double execMs = positiveMs(*call.execStart, *call.execEnd);
    const auto snapshot = m_dbContentionTracker.complete(call.id, waitMs, execMs, true, slowThresholdMs);
    Breadcrumb crumb = Breadcrumb::make(Breadcrumb::Level::Error, QStringLiteral("database"),
                                        QStringLiteral("FAILED DB %1: %2").arg(databaseOperationKindText(call.kind), call.label));
    crumb.type = QStringLiteral("error");
    crumb.data.append({QStringLiteral("wait_ms"), QVariant::fromValue<qlonglong>(roundHalfAwayFromZero(waitMs))});
    crumb.data.append({QStringLiteral("exec_ms"), QVariant::fromValue<qlonglong>(roundHalfAwayFromZero(execMs))});
    crumb.data.append({QStringLiteral("error"), errorText});
    addCaller(crumb);
    addSnapshot(crumb, snapshot);
    CrashReporterHelper::addBreadcrumb(crumb);
}
