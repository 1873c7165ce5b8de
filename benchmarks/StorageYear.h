#pragma once

// The year of recording that the storage benchmarks run on: one capture every
// 10 s for 10 hours a day (08:00 to 18:00), ten-minute segments, 15-minute
// batches with their links, five observations and two or three cards and model
// calls per batch (about 40,000 cards), written straight into the database.
// The last day is yesterday; today's last hour stays unbatched.

#include "Core/Storage/StorageManager.h"
#include "Core/Storage/StoragePreferences.h"
#include "Platform/Clock.h"
#include "Platform/SettingsStore.h"

#include <QDate>
#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QStringList>
#include <QTemporaryDir>
#include <QTime>

#include <fcntl.h>
#include <sys/stat.h>
#include <ctime>

namespace bench {

// A storage in a temporary folder with its own settings, without a cap on
// the recordings (no purge while a year is written), its start-up done.
struct BenchmarkStorage {
    QTemporaryDir folder;
    SettingsStore settings{QDir(folder.path()).filePath(QStringLiteral("settings.json"))};
    std::unique_ptr<StorageManager> storage;

    BenchmarkStorage()
    {
        StoragePreferences::setRecordingsLimitBytes(settings, StoragePreferences::unlimitedBytes);
        StorageEnvironment environment;
        environment.applicationFolder = QDir(folder.path()).filePath(QStringLiteral("Ombrix"));
        environment.settings = &settings;
        environment.clock = &Clock::system();
        storage = std::make_unique<StorageManager>(environment);
        storage->waitForMaintenance();
    }
};

struct StorageYear {
    QDate firstDay;
    QDate lastDay;
    QStringList segmentPaths;
    qint64 batchCount = 0;
    qint64 cardCount = 0;
    qint64 callCount = 0;
    qint64 captureCount = 0;
};

inline StorageYear writeStorageYear(StorageManager& storage, int days = 365)
{
    const int kDays = days;
    constexpr int kHoursPerDay = 10;
    constexpr int kCaptureInterval = 10;  // seconds
    constexpr int kFramesPerSegment = 60; // ten minutes
    constexpr int kBatchSeconds = 15 * 60;
    constexpr qint64 kBytesPerFrame = 50'000;

    StorageYear year;
    const QDate lastDay = QDate::currentDate().addDays(-1);
    const QDate firstDay = lastDay.addDays(-(kDays - 1));
    year.firstDay = firstDay;
    year.lastDay = lastDay;
    const QString root = storage.root();
    QStringList& segmentPaths = year.segmentPaths;
    qint64& batchCount = year.batchCount;
    qint64& cardCount = year.cardCount;
    qint64& callCount = year.callCount;
    qint64& captureCount = year.captureCount;

    const QString requestBody(2000, QLatin1Char('r'));
    const QString responseBody(1000, QLatin1Char('s'));
    for (int d = 0; d < kDays; ++d) {
        const QDate date = firstDay.addDays(d);
        const qint64 dayStart = QDateTime(date, QTime(8, 0)).toSecsSinceEpoch();
        const QString dayName = date.toString(QStringLiteral("yyyy-MM-dd"));
        const bool today = d == kDays - 1;
        storage.pool().write([&](Connection& db) {
            // Captures, in ten-minute segments.
            QList<qint64> ids;
            const int captures = kHoursPerDay * 3600 / kCaptureInterval;
            QString path;
            for (int i = 0; i < captures; ++i) {
                const qint64 at = dayStart + qint64(i) * kCaptureInterval;
                if (i % kFramesPerSegment == 0) {
                    path = QDir(root).filePath(QDateTime::fromSecsSinceEpoch(at).toString(QStringLiteral("yyyyMMdd_HHmmsszzz"))
                                               + QStringLiteral(".mp4"));
                    segmentPaths.append(path);
                }
                db.execute(QStringLiteral("INSERT INTO screenshots(captured_at, file_path, file_size, frame_index, "
                                          "idle_seconds_at_capture) VALUES (?, ?, ?, ?, ?)"),
                           {at, path, kBytesPerFrame, i % kFramesPerSegment, i % 30});
                ids.append(db.lastInsertRowId());
            }
            captureCount += captures;
            // Batches of 90 captures; the last hour of the last day stays unbatched.
            const int batches = kHoursPerDay * 3600 / kBatchSeconds - (today ? 4 : 0);
            for (int b = 0; b < batches; ++b) {
                const qint64 start = dayStart + qint64(b) * kBatchSeconds;
                db.execute(QStringLiteral("INSERT INTO analysis_batches(batch_start_ts, batch_end_ts, status) VALUES (?, ?, 'completed')"),
                           {start, start + kBatchSeconds});
                const qint64 batch = db.lastInsertRowId();
                ++batchCount;
                for (int k = 0; k < kBatchSeconds / kCaptureInterval; ++k)
                    db.execute(QStringLiteral("INSERT INTO batch_screenshots(batch_id, screenshot_id) VALUES (?, ?)"),
                               {batch, ids[b * (kBatchSeconds / kCaptureInterval) + k]});
                for (int o = 0; o < 5; ++o)
                    db.execute(QStringLiteral("INSERT INTO observations(batch_id, start_ts, end_ts, observation, llm_model) "
                                              "VALUES (?, ?, ?, 'The user edits code in an editor.', 'model')"),
                               {batch, start + o * 180, start + o * 180 + 180});
                // Eleven cards every four batches: about 40,000 in the year.
                for (int c = 0; c < (b % 4 == 3 ? 2 : 3); ++c) {
                    const qint64 cs = start + c * 300;
                    const QDateTime s = QDateTime::fromSecsSinceEpoch(cs), e = QDateTime::fromSecsSinceEpoch(cs + 300);
                    db.execute(QStringLiteral("INSERT INTO timeline_cards(batch_id, start, end, start_ts, end_ts, day, title, "
                                              "summary, category, subcategory, detailed_summary, metadata) "
                                              "VALUES (?, ?, ?, ?, ?, ?, 'Card', 'Summary', 'Work', 'Coding', 'Details', "
                                              "'{\"appSites\":{\"primary\":\"github.com\"}}')"),
                               {batch, s.toString(QStringLiteral("h:mm AP")), e.toString(QStringLiteral("h:mm AP")), cs,
                                cs + 300, dayName});
                    ++cardCount;
                }
                for (int c = 0; c < (b % 4 == 3 ? 2 : 3); ++c) {
                    db.execute(QStringLiteral("INSERT INTO llm_calls(batch_id, provider, operation, status, latency_ms, "
                                              "request_body, response_body) VALUES (?, 'gemini', 'generate_cards', "
                                              "'success', 900, ?, ?)"),
                               {batch, requestBody, responseBody});
                    ++callCount;
                }
            }
        });
    }
    // The segment files, small and old, so that the folder walk has work.
    for (const QString& path : segmentPaths) {
        QFile file(path);
        file.open(QIODevice::WriteOnly);
        file.write("x");
    }
    const time_t old = time(nullptr) - 7200;
    const struct timespec times[2] = {{old, 0}, {old, 0}};
    for (const QString& path : segmentPaths)
        ::utimensat(AT_FDCWD, QFile::encodeName(path).constData(), times, 0);
    storage.checkpoint(CheckpointMode::Truncate);
    return year;
}

// Half the cards (every second id) rated "focused", each over its whole span.
inline void rateHalfTheCards(StorageManager& storage)
{
    storage.timedWrite(QStringLiteral("bench.rateHalf"), [](Connection& db) {
        db.execute(QStringLiteral("INSERT INTO timeline_review_ratings (start_ts, end_ts, rating)\n"
                                  "SELECT start_ts, end_ts, 'focused' FROM timeline_cards\n"
                                  "WHERE is_deleted = 0 AND id % 2 = 0"));
    });
}

// The year on a storage of its own (settings and folder included) with half
// its cards rated: what the review and day panel benchmarks load from.
struct RatedStorageYear : BenchmarkStorage {
    StorageYear year;

    explicit RatedStorageYear(int days = 365) : year(writeStorageYear(*storage, days)) { rateHalfTheCards(*storage); }
};

} // namespace bench
