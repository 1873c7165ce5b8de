#include "Core/Recording/StorageManager.h"

#include "Core/Recording/StorageFileManagerExtensions.h"
#include "Core/Recording/StoragePreferences.h"
#include "Platform/Clock.h"
#include "Platform/Console.h"
#include "System/CrashReporterHelper.h"

#include <QCoreApplication>
#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <QHash>
#include <QSet>

#include <cerrno>
#include <cstring>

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
constexpr double kStragglerAgeSeconds = 660;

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
            Console::print(QStringLiteral("⚠️ [StorageManager] Not deleting a file outside the storage folders: ") + stored);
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
    cleanupRecordingStragglers();
    const qint64 used = allocatedSizeOfDirectory(m_root);
    if (used <= limit) {
        cleanupRecordingStragglers();
        return;
    }

    CanonicalPaths canonical;
    const QString recordings = canonical.folder(m_root);
    const std::optional<QString> live = liveSegmentPath();
    const QString livePath = live ? canonical.entry(*live) : QString();

    qint64 freed = 0;
    for (int pass = 1; limit < used - freed; ++pass) {
        struct PassResult {
            int marked = 0;
            qint64 bytes = 0;
        };
        PassResult result;
        try {
            result = timedWrite(QStringLiteral("purgeScreenshots"), [&](Connection& db) {
                // The oldest groups are the first paths met walking the live
                // rows by capture time (the index of live rows' capture times).
                QStringList oldest;
                QSet<QString> seen;
                std::optional<std::pair<qint64, qint64>> after;
                while (oldest.size() < kGroupsPerPass) {
                    const QList<Row> rows = after
                        ? db.fetchAll(QStringLiteral("SELECT id, captured_at, file_path FROM screenshots "
                                                     "WHERE is_deleted = 0 AND (captured_at, id) > (?, ?) "
                                                     "ORDER BY captured_at ASC, id ASC LIMIT 2000"),
                                      {after->first, after->second})
                        : db.fetchAll(QStringLiteral("SELECT id, captured_at, file_path FROM screenshots "
                                                     "WHERE is_deleted = 0 ORDER BY captured_at ASC, id ASC LIMIT 2000"));
                    for (const Row& row : rows) {
                        const QString path = row.string(QStringLiteral("file_path"));
                        if (!seen.contains(path) && oldest.size() < kGroupsPerPass) {
                            seen.insert(path);
                            oldest.append(path);
                        }
                    }
                    if (rows.size() < 2000)
                        break;
                    after.emplace(rows.last().int64(QStringLiteral("captured_at")), rows.last().int64(QStringLiteral("id")));
                }

                PassResult r;
                for (const QString& path : oldest) {
                    const QString canonicalPath = canonical.entry(path);
                    if (path.isEmpty() || (!livePath.isEmpty() && (canonicalPath.isEmpty() ? path : canonicalPath) == livePath))
                        continue;
                    const QVariant bytes = db.fetchScalar(
                        QStringLiteral("SELECT SUM(file_size) FROM screenshots WHERE file_path = ? AND is_deleted = 0"), {path});
                    db.execute(QStringLiteral("UPDATE screenshots SET is_deleted = 1 WHERE file_path = ? AND is_deleted = 0"),
                               {path});
                    // A segment that was never sized counts what it holds on disk.
                    r.bytes += bytes.isNull() ? (liesInsideFolder(canonicalPath, recordings) ? allocatedSizeOfFile(canonicalPath) : 0)
                                              : bytes.toLongLong();
                    ++r.marked;
                }
                return r;
            });
        } catch (const std::exception& error) {
            Console::print(QStringLiteral("❌ Purge error: ") + describeError(error));
            return;
        }
        if (result.marked == 0)
            break;
        freed += result.bytes;
        if (pass == kMaxPasses)
            break;
    }
    cleanupRecordingStragglers();
}

void StorageManager::cleanupRecordingStragglers()
{
    CanonicalPaths canonical;
    const std::optional<QString> live = liveSegmentPath();
    const QString livePath = live ? canonical.entry(*live) : QString();

    QStringList stored;
    try {
        stored = timedRead(QStringLiteral("activeScreenshotPaths"), [](Connection& db) {
            QStringList paths;
            for (const Row& row : db.fetchAll(QStringLiteral("SELECT DISTINCT file_path FROM screenshots WHERE is_deleted = 0")))
                if (row.value(0).typeId() == QMetaType::QString)
                    paths.append(row.value(0).toString());
            return paths;
        });
    } catch (const std::exception& error) {
        // Without the list of referenced files nothing can be told apart.
        Console::print(QStringLiteral("⚠️ [StorageManager] Skipped the recordings sweep: ") + describeError(error));
        return;
    }

    const QString root = canonical.folder(m_root);
    if (root.isEmpty())
        return;
    QSet<QString> referenced;
    bool anyInside = false;
    for (const QString& path : stored) {
        const QString c = canonical.entry(path);
        referenced.insert(c.isEmpty() ? path : c);
        anyInside = anyInside || liesInsideFolder(c, root);
    }
    // Rows that all point elsewhere (a moved folder, a rewrite gone wrong)
    // would make every file here look unreferenced.
    if (!stored.isEmpty() && !anyInside) {
        Console::print(QStringLiteral("⚠️ [StorageManager] Skipped the recordings sweep: no capture row references the "
                                      "recordings folder"));
        return;
    }

    const double cutoff = clock().absoluteTime() - kStragglerAgeSeconds;
    QDirIterator it(root, QDir::AllEntries | QDir::System | QDir::NoDotAndDotDot, QDirIterator::Subdirectories);
    while (it.hasNext()) {
        const QString path = it.next();
        const QByteArray native = QFile::encodeName(path);
        struct stat info;
        if (::lstat(native.constData(), &info) != 0) {
            Console::print(QStringLiteral("⚠️ Failed to delete straggler file at ") + path + QStringLiteral(": ") + errnoText(errno));
            continue;
        }
        if (S_ISDIR(info.st_mode) || path == livePath)
            continue;
        const double modified = double(info.st_mtim.tv_sec) + double(info.st_mtim.tv_nsec) / 1e9;
        if (modified > cutoff || referenced.contains(path))
            continue;
        if (::unlink(native.constData()) != 0)
            Console::print(QStringLiteral("⚠️ Failed to delete straggler file at ") + path + QStringLiteral(": ") + errnoText(errno));
    }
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
            Console::print(QStringLiteral("⚠️ [StorageManager] Failed to truncate oversized LLM call bodies: ") + text);
            CrashReporterHelper::addBreadcrumb(databaseCrumb(Breadcrumb::Level::Warning,
                                                             QStringLiteral("Failed to truncate oversized LLM call bodies"),
                                                             {{QStringLiteral("error"), text}}));
            return;
        }
        if (total < 1)
            return;
        Console::print(QStringLiteral("✅ [StorageManager] Truncated oversized LLM call bodies: %1 fields").arg(total));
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
