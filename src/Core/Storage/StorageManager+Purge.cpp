#include "Core/Storage/StorageManager.h"

#include "Core/Storage/StorageFileManagerExtensions.h"
#include "Core/Storage/StoragePreferences.h"
#include "Platform/Clock.h"
#include "Platform/Logging.h"
#include "Platform/CrashReporterHelper.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QHash>
#include <QSet>

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstring>
#include <iterator>

#include <sys/stat.h>
#include <unistd.h>

using namespace std::chrono_literals;

namespace {

QString errnoText(int error)
{
    return QString::fromLocal8Bit(std::strerror(error));
}

// Canonical paths of many entries, resolving each folder once.
class CanonicalPaths {
public:
    QString entry(const QString& path)
    {
        return canonicalEntryPath(path, [this](const QString& f) { return folder(f); });
    }

    QString folder(const QString& path)
    {
        auto it = m_folders.constFind(path);
        if (it == m_folders.constEnd())
            it = m_folders.insert(path, QFileInfo(path).canonicalFilePath());
        return *it;
    }

private:
    QHash<QString, QString> m_folders;
};

qint64 allocatedSizeOfFile(const QString& path)
{
    struct stat info;
    if (::lstat(QFile::encodeName(path).constData(), &info) != 0 || !S_ISREG(info.st_mode))
        return 0;
    return qint64(info.st_blocks) * 512;
}

Breadcrumb databaseCrumb(Breadcrumb::Level level, const QString& message, QList<QPair<QString, QVariant>> data = {})
{
    return Breadcrumb::make(level, QStringLiteral("database"), message, std::move(data));
}

constexpr int kGroupsPerPass = 20;
constexpr int kMaxPasses = 201;

} // namespace

// MARK: Paths

std::optional<QString> StorageManager::liveSegmentPath() const
{
    return m_environment.activeSegmentPath ? m_environment.activeSegmentPath() : std::nullopt;
}

QStringList StorageManager::deletablePaths(const QStringList& storedPaths) const
{
    CanonicalPaths canonical;
    const QString recordings = canonical.folder(m_root);
    const QString timelapses = canonical.folder(QDir(applicationFolder()).filePath(QStringLiteral("timelapses")));
    QStringList paths;
    for (const QString& stored : storedPaths) {
        const QString path = canonical.entry(stored);
        if (liesInsideFolder(path, recordings) || liesInsideFolder(path, timelapses))
            paths.append(path);
        else
            qCWarning(lcStorage).noquote() << QStringLiteral("[StorageManager] Not deleting a file outside the storage folders: ") + stored;
    }
    return paths;
}

// MARK: Recordings purge

void StorageManager::startPurgeScheduler()
{
    m_purgeTimer = std::make_unique<RepeatingTimer>(*m_purgeQ, 3600s, 3600s, [this] {
        purgeIfNeeded();
        if (m_environment.purgeTimelapses)
            m_environment.purgeTimelapses();
    });
}

void StorageManager::purgeIfNeeded()
{
    m_purgeQ->async([this] { performPurgeIfNeeded(); });
}

void StorageManager::purgeNow(std::function<void()> completion)
{
    m_purgeQ->async([this, completion = std::move(completion)] {
        performPurgeIfNeeded();
        if (!completion)
            return;
        if (QCoreApplication* app = QCoreApplication::instance())
            QMetaObject::invokeMethod(app, completion, Qt::QueuedConnection);
        else
            completion();
    });
}

void StorageManager::updateStorageLimit(qint64 bytes)
{
    const qint64 previous = StoragePreferences::recordingsLimitBytes(settings());
    StoragePreferences::setRecordingsLimitBytes(settings(), bytes);
    if (bytes < previous)
        purgeIfNeeded();
}

void StorageManager::performPurgeIfNeeded()
{
    const qint64 limit = StoragePreferences::recordingsLimitBytes(settings());
    if (limit == StoragePreferences::unlimitedBytes)
        return;
    // The first run after a recovery deletes nothing: it only takes note of
    // the recordings the recovered database does not list.
    if (QFileInfo::exists(unlistedRecordingsMarker(m_dbURL))) {
        recordUnlistedRecordings();
        return;
    }
    const std::optional<qint64> used = sweepRecordings();
    if (!used || *used <= limit)
        return;

    CanonicalPaths canonical;
    const QString recordings = canonical.folder(m_root);
    const std::optional<QString> live = liveSegmentPath();
    const QString livePath = live ? canonical.entry(*live) : QString();
    auto isLive = [&](const QString& path, const QString& canonicalPath) {
        return !livePath.isEmpty() && (canonicalPath.isEmpty() ? path : canonicalPath) == livePath;
    };

    qint64 freed = 0;
    for (int pass = 1; limit < *used - freed && !m_maintenanceStopped; ++pass) {
        struct PassResult {
            int marked = 0;
            qint64 bytes = 0;
        };
        PassResult result;
        try {
            result = timedWrite(QStringLiteral("purgeScreenshots"), [&](Connection& db) {
                struct Oldest {
                    QString path;
                    qint64 age = 0;
                    bool unlisted = false;
                };
                // The oldest groups are the first paths met walking the live
                // rows by capture time (the index of live rows' capture times).
                QList<Oldest> groups;
                QSet<QString> seen;
                std::optional<std::pair<qint64, qint64>> after;
                while (groups.size() < kGroupsPerPass) {
                    const QList<Row> rows = after
                        ? db.fetchAll(QStringLiteral("SELECT id, captured_at, file_path FROM screenshots "
                                                     "WHERE is_deleted = 0 AND (captured_at, id) > (?, ?) "
                                                     "ORDER BY captured_at ASC, id ASC LIMIT 2000"),
                                      {after->first, after->second})
                        : db.fetchAll(QStringLiteral("SELECT id, captured_at, file_path FROM screenshots "
                                                     "WHERE is_deleted = 0 ORDER BY captured_at ASC, id ASC LIMIT 2000"));
                    for (const Row& row : rows) {
                        const QString path = row.string(QStringLiteral("file_path"));
                        if (!seen.contains(path) && groups.size() < kGroupsPerPass) {
                            seen.insert(path);
                            groups.append({path, row.int64(QStringLiteral("captured_at")), false});
                        }
                    }
                    if (rows.size() < 2000)
                        break;
                    after.emplace(rows.last().int64(QStringLiteral("captured_at")), rows.last().int64(QStringLiteral("id")));
                }
                // Recordings kept after a recovery take their turn by age.
                QList<Oldest> oldest;
                QList<Oldest> unlisted;
                for (const Row& row : db.fetchAll(QStringLiteral("SELECT file_path, modified_at FROM unlisted_recordings "
                                                                 "ORDER BY modified_at ASC LIMIT ?"),
                                                  {kGroupsPerPass}))
                    unlisted.append({row.string(QStringLiteral("file_path")), row.int64(QStringLiteral("modified_at")), true});
                std::merge(groups.cbegin(), groups.cend(), unlisted.cbegin(), unlisted.cend(), std::back_inserter(oldest),
                           [](const Oldest& a, const Oldest& b) { return a.age < b.age; });
                oldest.resize(std::min<qsizetype>(oldest.size(), kGroupsPerPass));

                PassResult r;
                for (const Oldest& item : oldest) {
                    const QString canonicalPath = canonical.entry(item.path);
                    const auto onDisk = [&] {
                        return liesInsideFolder(canonicalPath, recordings) ? allocatedSizeOfFile(canonicalPath) : 0;
                    };
                    if (item.unlisted) {
                        if (isLive(item.path, canonicalPath))
                            continue;
                        // Gone from the list, the file is a straggler for the sweep.
                        db.execute(QStringLiteral("DELETE FROM unlisted_recordings WHERE file_path = ?"), {item.path});
                        r.bytes += onDisk();
                        ++r.marked;
                        continue;
                    }
                    if (item.path.isEmpty() || isLive(item.path, canonicalPath))
                        continue;
                    const QVariant bytes = db.fetchScalar(
                        QStringLiteral("SELECT SUM(file_size) FROM screenshots WHERE file_path = ? AND is_deleted = 0"), {item.path});
                    db.execute(QStringLiteral("UPDATE screenshots SET is_deleted = 1 WHERE file_path = ? AND is_deleted = 0"),
                               {item.path});
                    // A segment that was never sized counts what it holds on disk.
                    r.bytes += bytes.isNull() ? onDisk() : bytes.toLongLong();
                    ++r.marked;
                }
                return r;
            });
        } catch (const std::exception& error) {
            qCWarning(lcStorage).noquote() << QStringLiteral("Purge error: ") + describeError(error);
            return;
        }
        if (result.marked == 0)
            break;
        freed += result.bytes;
        if (pass == kMaxPasses)
            break;
    }
    sweepRecordings();
}

void StorageManager::cleanupRecordingStragglers()
{
    sweepRecordings();
}

std::optional<StorageManager::RecordingsInventory> StorageManager::takeRecordingsInventory()
{
    CanonicalPaths canonical;
    RecordingsInventory inventory;
    inventory.folder = canonical.folder(m_root);
    if (inventory.folder.isEmpty())
        return std::nullopt; // no folder, nothing to purge
    if (!liesInsideFolder(inventory.folder, canonical.folder(applicationFolder()))) {
        qCWarning(lcStorage).noquote() << QStringLiteral("[StorageManager] Not purging the recordings folder: it leads outside the "
                                                         "application folder, to ")
                                          + inventory.folder;
        return std::nullopt;
    }

    const QString storedPrefix = QDir(m_root).path() + QLatin1Char('/');
    const QString canonicalPrefix = inventory.folder + QLatin1Char('/');
    const bool walked = forEachRegularFileBeneath(
        inventory.folder,
        [&](const QString& relative, const struct stat& info) {
            RecordingFile file;
            file.relative = relative;
            file.path = storedPrefix + relative;
            file.canonicalPath = canonicalPrefix + relative;
            file.modified = double(info.st_mtim.tv_sec) + double(info.st_mtim.tv_nsec) / 1e9;
            file.allocated = qint64(info.st_blocks) * 512;
            file.segmentName = isSegmentFileName(relative.mid(relative.lastIndexOf(QLatin1Char('/')) + 1));
            inventory.files.append(file);
        },
        [&](const QString& relative, int error) {
            qCWarning(lcStorage).noquote() << QStringLiteral("Failed to delete straggler file at ") + canonicalPrefix + relative
                                              + QStringLiteral(": ") + errnoText(error);
        });
    if (!walked)
        return std::nullopt;
    // Look-ups in the order of the index on file paths.
    std::sort(inventory.files.begin(), inventory.files.end(),
              [](const RecordingFile& a, const RecordingFile& b) { return a.path < b.path; });

    try {
        const bool trusted = timedRead(QStringLiteral("activeScreenshotPaths"), [&](Connection& db) {
            const QVariant newest = db.fetchScalar(
                QStringLiteral("SELECT file_path FROM screenshots WHERE is_deleted = 0 ORDER BY captured_at DESC LIMIT 1"));
            if (!newest.isNull() && !liesInsideFolder(canonical.entry(newest.toString()), inventory.folder))
                return false;
            QSet<QString> unlisted;
            for (const Row& row : db.fetchAll(QStringLiteral("SELECT file_path FROM unlisted_recordings")))
                unlisted.insert(row.string(QStringLiteral("file_path")));
            // Live segments by their first frame, from one read of the small
            // index of live first frames (one entry per live segment): a look-up
            // per file costs a descent of the index per file, mostly on pages
            // that are not cached.
            QSet<QString> liveFirstFrames;
            for (const Row& row : db.fetchAll(QStringLiteral("SELECT file_path FROM screenshots INDEXED BY idx_screenshots_live_first_frames "
                                                             "WHERE is_deleted = 0 AND frame_index = 0")))
                liveFirstFrames.insert(row.string(QStringLiteral("file_path")));
            auto named = [&](const QString& sql, const RecordingFile& file) {
                if (db.fetchScalar(sql, {file.path}).toLongLong() != 0)
                    return true;
                return file.canonicalPath != file.path && db.fetchScalar(sql, {file.canonicalPath}).toLongLong() != 0;
            };
            for (RecordingFile& file : inventory.files) {
                file.unlisted = unlisted.contains(file.path) || unlisted.contains(file.canonicalPath);
                if (file.unlisted)
                    continue;
                // A live first frame settles it; else all rows tell.
                file.live = liveFirstFrames.contains(file.path) || liveFirstFrames.contains(file.canonicalPath)
                    || named(QStringLiteral("SELECT EXISTS (SELECT 1 FROM screenshots WHERE file_path = ? AND is_deleted = 0)"), file);
                // Other names are the store's only when a capture row names them.
                if (!file.live && !file.segmentName)
                    file.named = named(QStringLiteral("SELECT EXISTS (SELECT 1 FROM screenshots WHERE file_path = ?)"), file);
            }
            return true;
        });
        if (!trusted) {
            qCWarning(lcStorage).noquote() << QStringLiteral("[StorageManager] Skipped the recordings purge: the newest capture row lies "
                                                             "outside the recordings folder");
            return std::nullopt;
        }
    } catch (const std::exception& error) {
        // Without knowing which files are referenced nothing can be told apart.
        qCWarning(lcStorage).noquote() << QStringLiteral("[StorageManager] Skipped the recordings purge: ") + describeError(error);
        return std::nullopt;
    }
    return inventory;
}

std::optional<qint64> StorageManager::sweepRecordings()
{
    const std::optional<RecordingsInventory> inventory = takeRecordingsInventory();
    if (!inventory)
        return std::nullopt;
    const std::optional<QString> live = liveSegmentPath();
    const QString livePath = live ? canonicalEntryPath(*live) : QString();
    // Taken once, after the walk: a file is only ever younger than it looked.
    const double cutoff = clock().absoluteTime() - stragglerAgeSeconds;
    qint64 kept = 0;
    for (const RecordingFile& file : inventory->files) {
        if (!file.managed())
            continue; // not the store's: neither counted nor deleted
        const bool straggler = !file.live && !file.unlisted && file.canonicalPath != livePath && file.modified <= cutoff;
        if (straggler) {
            const int error = removeRegularFileBeneath(inventory->folder, file.relative);
            if (error == 0 || error == ENOENT)
                continue;
            qCWarning(lcStorage).noquote() << QStringLiteral("Failed to delete straggler file at ") + file.canonicalPath + QStringLiteral(": ")
                                              + errnoText(error);
        }
        kept += file.allocated;
    }
    return kept;
}

bool StorageManager::recordUnlistedRecordings()
{
    const std::optional<RecordingsInventory> inventory = takeRecordingsInventory();
    if (!inventory)
        return false;
    QList<const RecordingFile*> unlisted;
    qint64 bytes = 0;
    for (const RecordingFile& file : inventory->files) {
        if (file.managed() && !file.live && !file.unlisted) {
            unlisted.append(&file);
            bytes += file.allocated;
        }
    }
    try {
        timedWrite(QStringLiteral("recordUnlistedRecordings"), [&](Connection& db) {
            for (const RecordingFile* file : unlisted)
                db.execute(QStringLiteral("INSERT OR IGNORE INTO unlisted_recordings(file_path, modified_at) VALUES (?, ?)"),
                           {file->path, qint64(std::floor(file->modified))});
        });
    } catch (const std::exception& error) {
        qCWarning(lcStorage).noquote() << QStringLiteral("[StorageManager] Could not record the recordings the database does not list: ")
                                          + describeError(error);
        return false;
    }
    QFile::remove(unlistedRecordingsMarker(m_dbURL));
    qCInfo(lcStorage).noquote() << QStringLiteral("[StorageManager] Keeping %1 recordings (%2 bytes) that the recovered database does "
                                                  "not list; the recordings cap removes them oldest first")
                                       .arg(unlisted.size())
                                       .arg(bytes);
    return true;
}

// MARK: Model-call body truncation

void StorageManager::truncateOversizedLLMCallBodiesIfNeeded()
{
    m_dbWriteQueue->async([this] {
        int total = 0;
        try {
            for (int batch = 0; batch < 50; ++batch) {
                const int shortened = truncateOversizedLLMCallBodyBatch();
                if (shortened <= 0)
                    break;
                total += shortened;
            }
        } catch (const std::exception& error) {
            const QString text = describeError(error);
            qCWarning(lcStorage).noquote() << QStringLiteral("[StorageManager] Failed to truncate oversized LLM call bodies: ") + text;
            CrashReporterHelper::addBreadcrumb(databaseCrumb(Breadcrumb::Level::Warning,
                                                             QStringLiteral("Failed to truncate oversized LLM call bodies"),
                                                             {{QStringLiteral("error"), text}}));
            return;
        }
        if (total < 1)
            return;
        qCInfo(lcStorage).noquote() << QStringLiteral("[StorageManager] Truncated oversized LLM call bodies: %1 fields").arg(total);
        CrashReporterHelper::addBreadcrumb(databaseCrumb(Breadcrumb::Level::Info, QStringLiteral("Truncated oversized LLM call bodies"),
                                                         {{QStringLiteral("fields_updated"), QVariant::fromValue<qlonglong>(total)}}));
        checkpoint(CheckpointMode::Passive);
    });
}

int StorageManager::truncateOversizedLLMCallBodyBatch()
{
    constexpr int keptPrefix = 65536;
    const SqlArguments args{QStringLiteral("<truncated llm body: original_chars="),
                            QStringLiteral(", stored_prefix_chars=%1>\n").arg(keptPrefix), keptPrefix, keptPrefix, 100};
    return timedWrite(QStringLiteral("truncateOversizedLLMCallBodyBatch"), [&](Connection& db) {
        int shortened = 0;
        for (const QString& column : {QStringLiteral("request_body"), QStringLiteral("response_body")}) {
            // Column names are fixed here, never taken from input.
            db.execute(QStringLiteral("UPDATE llm_calls SET %1 = ? || length(%1) || ? || substr(%1, 1, ?) "
                                      "WHERE id IN (SELECT id FROM llm_calls WHERE %1 IS NOT NULL AND length(%1) > ? "
                                      "AND %1 NOT LIKE '<truncated llm body:%' LIMIT ?)")
                           .arg(column),
                       args);
            shortened += db.changes();
        }
        return shortened;
    });
}
