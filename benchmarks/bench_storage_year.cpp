// Builds a database holding one year of recording (one capture every 10 s for
// 10 hours a day, 15-minute batches with their links, cards, observations and
// model calls) in a temporary folder and prints the median time of the
// storage operations on the hot paths.
//
// The purge is also timed with a cold cache: before each of those runs the
// database file, its log and every file of the recordings folder are written
// out and dropped from the page cache with posix_fadvise(POSIX_FADV_DONTNEED),
// which needs no privileges and leaves the rest of the machine's cache alone
// (SQLite's own small page cache in the open connections stays). With
// --drop-caches the whole kernel cache is dropped instead (needs root; the
// folder's directory entries and inodes go as well, as after a reboot). The
// share of the database still resident afterwards is printed once, as the
// kernel reports it (mincore).
//
//   ./build/benchmarks/bench_storage_year [--plans] [--drop-caches]
//
// --plans also prints SQLite's query plans of the statements measured.

#include "StorageYear.h"

#include "Core/Storage/StorageFileManagerExtensions.h"
#include "Core/Storage/StorageManager.h"
#include "Core/Storage/StoragePreferences.h"
#include "Platform/Clock.h"
#include "Platform/SettingsStore.h"

#include <QCoreApplication>
#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <functional>
#include <vector>

#include <fcntl.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

constexpr int kDays = 365;

double median(std::vector<double> values)
{
    std::sort(values.begin(), values.end());
    const size_t n = values.size();
    return n % 2 ? values[n / 2] : (values[n / 2 - 1] + values[n / 2]) / 2;
}

double timeMs(const std::function<void()>& work)
{
    const auto start = std::chrono::steady_clock::now();
    work();
    return std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count();
}

void report(const char* name, int runs, const std::function<void(int)>& work,
            const std::function<void()>& prepare = {})
{
    std::vector<double> samples;
    for (int i = 0; i < runs; ++i) {
        if (prepare)
            prepare();
        samples.push_back(timeMs([&] { work(i); }));
    }
    std::printf("%-58s %10.2f ms  (median of %d)\n", name, median(samples), runs);
    std::fflush(stdout);
}

void printPlan(StorageManager& storage, const QString& sql, const SqlArguments& args)
{
    std::printf("\n%s\n", qPrintable(sql));
    storage.pool().read([&](Connection& db) {
        for (const Row& row : db.fetchAll(QStringLiteral("EXPLAIN QUERY PLAN ") + sql, args))
            std::printf("    %s\n", qPrintable(row.string(QStringLiteral("detail"))));
    });
}

// Writes out and drops the cached pages of one file.
void dropFileCache(const QString& path)
{
    const int fd = ::open(QFile::encodeName(path).constData(), O_RDONLY | O_CLOEXEC);
    if (fd < 0)
        return;
    ::fdatasync(fd);
    ::posix_fadvise(fd, 0, 0, POSIX_FADV_DONTNEED);
    ::close(fd);
}

// Writes out and drops the cached pages of the database file and its log.
void dropDatabaseCache(const QString& dbPath)
{
    for (const QString& path : {dbPath, dbPath + QStringLiteral("-wal")})
        dropFileCache(path);
}

// Drops the database and every file of the recordings folder from the page
// cache, or, when `wholeCache` is set and allowed, the kernel's whole cache
// (pages, directory entries and inodes). False when the whole cache was asked
// for and could not be dropped.
bool dropColdCache(const QString& dbPath, const QString& recordingsRoot, bool wholeCache)
{
    dropDatabaseCache(dbPath);
    if (wholeCache) {
        ::sync();
        QFile control(QStringLiteral("/proc/sys/vm/drop_caches"));
        return control.open(QIODevice::WriteOnly) && control.write("3\n") == 2 && control.flush();
    }
    QDirIterator it(recordingsRoot, QDir::Files | QDir::Hidden | QDir::System, QDirIterator::Subdirectories);
    while (it.hasNext())
        dropFileCache(it.next());
    return true;
}

// The share of a file's pages in the page cache, in percent.
double residentPercent(const QString& path)
{
    const int fd = ::open(QFile::encodeName(path).constData(), O_RDONLY | O_CLOEXEC);
    if (fd < 0)
        return -1;
    struct stat info;
    double percent = -1;
    if (::fstat(fd, &info) == 0 && info.st_size > 0) {
        void* map = ::mmap(nullptr, size_t(info.st_size), PROT_READ, MAP_SHARED, fd, 0);
        if (map != MAP_FAILED) {
            const long page = ::sysconf(_SC_PAGESIZE);
            std::vector<unsigned char> resident(size_t((info.st_size + page - 1) / page));
            if (::mincore(map, size_t(info.st_size), resident.data()) == 0)
                percent = 100.0 * double(std::count_if(resident.begin(), resident.end(), [](unsigned char c) { return c & 1; }))
                          / double(resident.size());
            ::munmap(map, size_t(info.st_size));
        }
    }
    ::close(fd);
    return percent;
}

TimelineCardShell shell(const QString& start, const QString& end)
{
    TimelineCardShell card;
    card.startTimestamp = start;
    card.endTimestamp = end;
    card.category = QStringLiteral("Work");
    card.subcategory = QStringLiteral("Coding");
    card.title = QStringLiteral("Benchmark card");
    card.summary = QStringLiteral("A summary of some length for the card.");
    card.detailedSummary = QStringLiteral("A longer, detailed summary of what happened during these minutes.");
    return card;
}

} // namespace

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    const bool plans = app.arguments().contains(QStringLiteral("--plans"));
    const bool dropCaches = app.arguments().contains(QStringLiteral("--drop-caches"));

    QTemporaryDir folder;
    SettingsStore settings(QDir(folder.path()).filePath(QStringLiteral("settings.json")));
    // No purge while the year is written.
    StoragePreferences::setRecordingsLimitBytes(settings, StoragePreferences::unlimitedBytes);
    StorageEnvironment environment;
    environment.applicationFolder = QDir(folder.path()).filePath(QStringLiteral("Ombrix"));
    environment.settings = &settings;
    environment.clock = &Clock::system();
    StorageManager storage(environment);
    storage.waitForMaintenance();

    const QString root = storage.root();
    bench::StorageYear year;
    const double buildMs = timeMs([&] { year = bench::writeStorageYear(storage, kDays); });
    const QDate lastDay = year.lastDay;
    const QDate firstDay = year.firstDay;
    const QStringList& segmentPaths = year.segmentPaths;
    const qint64 captureCount = year.captureCount, batchCount = year.batchCount, cardCount = year.cardCount,
                 callCount = year.callCount;

    std::printf("One year: %lld captures in %lld segments, %lld batches, %lld cards, %lld model calls; "
                "database %.0f MB, built in %.1f s\n\n",
                captureCount, qint64(segmentPaths.size()), batchCount, cardCount, callCount,
                QFileInfo(storage.dbURL()).size() / 1e6, buildMs / 1000);

    const QDateTime now(lastDay, QTime(18, 0));
    const qint64 since = now.toSecsSinceEpoch() - 86400;
    const QString midYear = firstDay.addDays(kDays / 2).toString(QStringLiteral("yyyy-MM-dd"));
    const QDateTime windowStart(lastDay, QTime(10, 0)); // the analysis replaces recent windows
    const QString closedSegment = segmentPaths.at(segmentPaths.size() / 2);

    if (plans) {
        printPlan(storage, QStringLiteral("SELECT * FROM screenshots WHERE captured_at >= ? AND is_deleted = 0 "
                                          "AND id NOT IN (SELECT screenshot_id FROM batch_screenshots) ORDER BY captured_at ASC"),
                  {since});
        printPlan(storage, QStringLiteral("SELECT COUNT(*) FROM screenshots WHERE file_path = ?"), {closedSegment});
        printPlan(storage, QStringLiteral("UPDATE screenshots SET is_deleted = 1 WHERE file_path = ? AND is_deleted = 0"), {closedSegment});
        printPlan(storage, QStringLiteral("SELECT id, captured_at, file_path FROM screenshots WHERE is_deleted = 0 "
                                          "ORDER BY captured_at ASC, id ASC LIMIT 2000"), {});
        printPlan(storage, QStringLiteral("SELECT EXISTS (SELECT 1 FROM screenshots INDEXED BY idx_screenshots_live_first_frames "
                                          "WHERE file_path = ? AND is_deleted = 0 AND frame_index = 0)"),
                  {closedSegment});
        printPlan(storage, QStringLiteral("SELECT EXISTS (SELECT 1 FROM screenshots WHERE file_path = ? AND is_deleted = 0)"),
                  {closedSegment});
        for (const QString& verb : {QStringLiteral("SELECT video_summary_url FROM timeline_cards "),
                                    QStringLiteral("UPDATE timeline_cards SET is_deleted = 1 ")})
            printPlan(storage, verb + QStringLiteral("WHERE id IN (SELECT id FROM timeline_cards WHERE end_ts > ? AND +start_ts < ? "
                                                     "AND is_deleted = 0 UNION ALL SELECT id FROM timeline_cards WHERE start_ts >= ? "
                                                     "AND start_ts < ? AND is_deleted = 0) AND is_deleted = 0 "
                                                     "AND (category != 'System' OR batch_id = ?)"),
                      {1, 1, 1, 1, 1});
        printPlan(storage, QStringLiteral("SELECT * FROM timeline_cards WHERE start_ts >= ? AND start_ts < ? AND is_deleted = 0 "
                                          "ORDER BY start_ts ASC, start ASC"),
                  {1, 2});
        std::printf("\n");
    }

    report("fetchUnprocessedScreenshots over 24 h", 21, [&](int) { storage.fetchUnprocessedScreenshots(since); });

    // Fresh captures for the batches to be saved.
    QList<QList<qint64>> freshIds;
    for (int run = 0; run < 21; ++run) {
        QList<qint64> ids;
        for (int i = 0; i < 90; ++i)
            ids.append(*storage.saveScreenshot(QDir(root).filePath(QStringLiteral("fresh%1.mp4").arg(run)), i,
                                               now.addSecs(run * 900 + i * 10), 0));
        freshIds.append(ids);
    }
    report("saveBatchWithScreenshots, 90 captures with links", 21, [&](int run) {
        storage.saveBatchWithScreenshots(now.toSecsSinceEpoch() + run * 900, now.toSecsSinceEpoch() + run * 900 + 900, freshIds[run]);
    });

    report("fetchTimelineCards(forDay:)", 21, [&](int) { storage.fetchTimelineCards(midYear); });

    const qint64 windowBatch = storage.allBatches().constLast().id + (kDays - 1) * 40 + 8;
    report("replaceTimelineCardsInRange, 45-minute window, 3 cards", 21, [&](int) {
        storage.replaceTimelineCardsInRange(windowStart, windowStart.addSecs(45 * 60),
                                            {shell(QStringLiteral("10:00 AM"), QStringLiteral("10:15 AM")),
                                             shell(QStringLiteral("10:15 AM"), QStringLiteral("10:30 AM")),
                                             shell(QStringLiteral("10:30 AM"), QStringLiteral("10:45 AM"))},
                                            windowBatch);
    });

    report("updateScreenshotFileSizes when a segment closes", 21,
           [&](int run) { storage.updateScreenshotFileSizes(closedSegment, 3'000'000 + run); });

    // Each run marks the oldest 20 segments: the folder is just over its cap.
    auto purgeRuns = [&](const char* warmName, const char* coldName) {
        const auto run = [&](int) {
            storage.purgeIfNeeded();
            storage.waitForMaintenance();
        };
        const auto overCap = [&] { StoragePreferences::setRecordingsLimitBytes(settings, allocatedSizeOfDirectory(root) - 1); };
        report(warmName, 11, run, overCap);
        report(coldName, dropCaches ? 5 : 11, run, [&] {
            overCap();
            if (!dropColdCache(storage.dbURL(), root, dropCaches))
                std::fprintf(stderr, "could not drop the kernel's cache (root needed)\n");
        });
    };
    purgeRuns("purge run (one marking pass and the sweeps)", "purge run, cold cache");
    dropDatabaseCache(storage.dbURL());
    std::printf("(database pages still cached after a drop: %.1f %%)\n", residentPercent(storage.dbURL()));

    // A year later the cap keeps only the newest sixth of it live.
    storage.pool().write([&](Connection& db) {
        db.execute(QStringLiteral("UPDATE screenshots SET is_deleted = 1 WHERE captured_at < ?"),
                   {QDateTime(firstDay.addDays(kDays * 5 / 6), QTime(0, 0)).toSecsSinceEpoch()});
    });
    storage.checkpoint(CheckpointMode::Truncate);
    // The first run sweeps the files of the rows just marked.
    storage.cleanupRecordingStragglers();
    purgeRuns("purge run with five sixths of the year already purged", "purge run, five sixths purged, cold cache");

    report("full backup (integrity check, copy, prune)", 3, [&](int) {
        storage.createBackup();
        storage.waitForMaintenance();
    });
    return 0;
}
