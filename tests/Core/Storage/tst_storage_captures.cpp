#include "Core/Storage/StorageManager.h"
#include "helpers/RecordingCrashReporter.h"
#include "helpers/StorageFixture.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonDocument>
#include <QSemaphore>
#include <QTest>

#include <thread>

namespace {

QDateTime at(qint64 seconds)
{
    return QDateTime::fromSecsSinceEpoch(seconds);
}

// Rows written straight into the table, for states the operations never make.
void exec(StorageManager& s, const QString& sql, const SqlArguments& args = {})
{
    s.pool().write([&](Connection& db) { db.execute(sql, args); });
}

QVariant scalar(StorageManager& s, const QString& sql, const SqlArguments& args = {})
{
    return s.pool().read([&](Connection& db) { return db.fetchScalar(sql, args); });
}

QList<qint64> ids(const QList<Screenshot>& shots)
{
    QList<qint64> out;
    for (const Screenshot& s : shots)
        out.append(s.id);
    return out;
}

} // namespace

class StorageCaptureTests : public QObject {
    Q_OBJECT

private slots:
    void segmentNamesFollowLocalTimeAndNeverReuseATakenName()
    {
        ManualClock clock;
        StorageFixture f;
        f.clock = &clock;
        StorageManager& s = f.open();
        // 2025-03-14 10:15:30.045 in New York (UTC-4 after the March change).
        clock.set(QDateTime(QDate(2025, 3, 14), QTime(10, 15, 30, 45)).toMSecsSinceEpoch() / 1000.0);

        const QString first = s.nextSegmentURL();
        QCOMPARE(first, QDir(s.root()).filePath(QStringLiteral("20250314_101530045.mp4")));
        QVERIFY(!QFile::exists(first)); // nothing is created
        QCOMPARE(s.nextSegmentURL(), first);

        TestEnvironment::writeFile(first, "old segment");
        const QString second = s.nextSegmentURL();
        QCOMPARE(second, QDir(s.root()).filePath(QStringLiteral("20250314_101530045_1.mp4")));
        QVERIFY(QFile::link(QStringLiteral("/nonexistent-target"), second)); // a dangling link is taken too
        QCOMPARE(s.nextSegmentURL(), QDir(s.root()).filePath(QStringLiteral("20250314_101530045_2.mp4")));
        // The sweep knows the store's files by these names.
        for (const QString& path : {first, second, s.nextSegmentURL()})
            QVERIFY(StorageManager::isSegmentFileName(QFileInfo(path).fileName()));
        for (const char* other : {"20250314_101530045.MP4", "20250314_10153004.mp4", "2025031_4101530045.mp4",
                                  "20250314_101530045_.mp4", "20250314_101530045.mp4.part", "x20250314_101530045.mp4",
                                  "20250314_101530045_a.mp4", "20250314_101530045.mov", "notes.mp4"})
            QVERIFY2(!StorageManager::isSegmentFileName(QString::fromLatin1(other)), other);
    }

    void savedCaptureMapsBackWithItsColumns()
    {
        StorageFixture f;
        StorageManager& s = f.open();
        const auto id = s.saveScreenshot(QStringLiteral("/r/a.mp4"), 3, QDateTime::fromMSecsSinceEpoch(1'700'000'000'999), 42);
        const auto noIdle = s.saveScreenshot(QStringLiteral("/r/a.mp4"), 4, at(1'700'000'001), std::nullopt);
        QVERIFY(id && noIdle && *noIdle == *id + 1);

        const QList<Screenshot> shots = s.fetchScreenshotsInTimeRange(0, 2'000'000'000);
        QCOMPARE(shots.size(), 2);
        QCOMPARE(shots[0].id, *id);
        QCOMPARE(shots[0].capturedAt, 1'700'000'000); // truncated, not rounded
        QCOMPARE(shots[0].filePath, QStringLiteral("/r/a.mp4"));
        QCOMPARE(shots[0].frameIndex, std::optional<qint64>(3));
        QCOMPARE(shots[0].idleSecondsAtCapture, std::optional<qint64>(42));
        QVERIFY(!shots[0].fileSize);
        QVERIFY(!shots[0].isDeleted);
        QVERIFY(!shots[1].idleSecondsAtCapture);

        // JSON writes optional fields only when present and reads them back.
        const QJsonObject json = shots[1].toJson();
        QVERIFY(!json.contains(QStringLiteral("idleSecondsAtCapture")) && !json.contains(QStringLiteral("fileSize")));
        const auto back = Screenshot::fromJson(json);
        QVERIFY(back);
        QCOMPARE(back->toJson(), json);
        QVERIFY(!Screenshot::fromJson(QJsonObject{{QStringLiteral("id"), 1}}));
    }

    void segmentSizeIsSpreadOverItsRows_data()
    {
        QTest::addColumn<int>("rows");
        QTest::addColumn<int>("deletedRows");
        QTest::addColumn<qint64>("totalBytes");
        QTest::addColumn<qint64>("perRow");

        QTest::newRow("30 rows share 1,000,000 bytes") << 30 << 0 << qint64(1'000'000) << qint64(33'333);
        QTest::newRow("deleted rows count and are sized") << 20 << 10 << qint64(1'000'000) << qint64(33'333);
        QTest::newRow("unreadable size gives 1 byte") << 5 << 0 << qint64(0) << qint64(1);
        QTest::newRow("fewer bytes than rows gives 1 byte") << 5 << 0 << qint64(3) << qint64(1);
    }

    void segmentSizeIsSpreadOverItsRows()
    {
        QFETCH(int, rows);
        QFETCH(int, deletedRows);
        QFETCH(qint64, totalBytes);
        QFETCH(qint64, perRow);
        StorageFixture f;
        StorageManager& s = f.open();
        const QString path = QStringLiteral("/r/seg.mp4");
        for (int i = 0; i < rows + deletedRows; ++i)
            s.saveScreenshot(path, i, at(1000 + i), std::nullopt);
        s.saveScreenshot(QStringLiteral("/r/other.mp4"), 0, at(5000), std::nullopt);
        if (deletedRows)
            exec(s, QStringLiteral("UPDATE screenshots SET is_deleted = 1 WHERE frame_index >= ? AND file_path = ?"), {rows, path});

        s.updateScreenshotFileSizes(path, totalBytes);
        QCOMPARE(scalar(s, QStringLiteral("SELECT COUNT(*) FROM screenshots WHERE file_path = ? AND file_size = ?"), {path, perRow}).toInt(),
                 rows + deletedRows);
        QVERIFY(scalar(s, QStringLiteral("SELECT file_size FROM screenshots WHERE file_path = '/r/other.mp4'")).isNull());

        s.updateScreenshotFileSizes(QStringLiteral("/r/none.mp4"), 100); // no rows: nothing happens
        QCOMPARE(scalar(s, QStringLiteral("SELECT COUNT(*) FROM screenshots WHERE file_size IS NOT NULL")).toInt(), rows + deletedRows);
    }

    void deletedAndUnsizedCapturesStayOutOfReads()
    {
        StorageFixture f;
        StorageManager& s = f.open();
        s.saveScreenshot(QStringLiteral("/r/a.mp4"), 0, at(100), std::nullopt);
        s.saveScreenshot(QStringLiteral("/r/a.mp4"), 1, at(110), std::nullopt);
        s.saveScreenshot(QStringLiteral("/r/b.mp4"), 0, at(110), std::nullopt);
        s.saveScreenshot(QStringLiteral("/r/c.mp4"), 0, at(120), std::nullopt);
        exec(s, QStringLiteral("UPDATE screenshots SET is_deleted = NULL WHERE file_path = '/r/c.mp4'"));

        s.markScreenshotsDeleted(QStringLiteral("/r/a.mp4"));
        s.markScreenshotsDeleted(QStringLiteral("/r/a.mp4")); // twice is fine
        QCOMPARE(scalar(s, QStringLiteral("SELECT COUNT(*) FROM screenshots WHERE is_deleted = 1")).toInt(), 2);

        // Equal bounds give exactly that second; deleted and NULL-marked rows never come back.
        const auto shots = s.fetchScreenshotsInTimeRange(110, 110);
        QCOMPARE(shots.size(), 1);
        QCOMPARE(shots[0].filePath, QStringLiteral("/r/b.mp4"));
        QCOMPARE(s.fetchScreenshotsInTimeRange(0, 1000).size(), 1);

        // The row mapping itself reads a NULL mark as a live capture.
        const Row row = *s.pool().read([](Connection& db) {
            return db.fetchOne(QStringLiteral("SELECT * FROM screenshots WHERE file_path = '/r/c.mp4'"));
        });
        QVERIFY(!StorageManager::screenshot(row).isDeleted);
    }

    void mostRecentSegmentIgnoresImagesAndDeletedRows()
    {
        StorageFixture f;
        StorageManager& s = f.open();
        QVERIFY(!s.mostRecentSegmentPath());
        s.saveScreenshot(QStringLiteral("/r/old.mp4"), 0, at(100), std::nullopt);
        s.saveScreenshot(QStringLiteral("/r/dropped.mp4"), 0, at(200), std::nullopt);
        s.markScreenshotsDeleted(QStringLiteral("/r/dropped.mp4"));
        exec(s, QStringLiteral("INSERT INTO screenshots(captured_at, file_path) VALUES (300, '/r/image.jpg')"));
        QCOMPARE(s.mostRecentSegmentPath(), std::optional<QString>(QStringLiteral("/r/old.mp4")));
    }

    void bytesPerHourNeedsTenMinutesOfSizedCaptures_data()
    {
        QTest::addColumn<qint64>("span");
        QTest::addColumn<std::optional<qint64>>("expected");
        QTest::newRow("599 s") << qint64(599) << std::optional<qint64>();
        QTest::newRow("600 s") << qint64(600) << std::optional<qint64>(6 * 3000);
        QTest::newRow("1 hour") << qint64(3600) << std::optional<qint64>(3000);
    }

    void bytesPerHourNeedsTenMinutesOfSizedCaptures()
    {
        QFETCH(qint64, span);
        QFETCH(std::optional<qint64>, expected);
        StorageFixture f;
        StorageManager& s = f.open();
        s.saveScreenshot(QStringLiteral("/r/a.mp4"), 0, at(10'000), std::nullopt);
        s.saveScreenshot(QStringLiteral("/r/a.mp4"), 1, at(10'000 + span), std::nullopt);
        s.updateScreenshotFileSizes(QStringLiteral("/r/a.mp4"), 3000);
        // The segment being written (unsized) and anything before `since` are left out.
        s.saveScreenshot(QStringLiteral("/r/live.mp4"), 0, at(10'000 + span + 5000), std::nullopt);
        s.saveScreenshot(QStringLiteral("/r/early.mp4"), 0, at(9000), std::nullopt);
        s.updateScreenshotFileSizes(QStringLiteral("/r/early.mp4"), 99'999);
        QCOMPARE(s.observedRecordingBytesPerHour(at(9500)), expected);
    }

    void unprocessedCapturesAreLiveUnbatchedAndFromSince()
    {
        StorageFixture f;
        StorageManager& s = f.open();
        const qint64 before = *s.saveScreenshot(QStringLiteral("/r/a.mp4"), 0, at(999), std::nullopt);
        const qint64 exactly = *s.saveScreenshot(QStringLiteral("/r/a.mp4"), 1, at(1000), std::nullopt);
        const qint64 batched = *s.saveScreenshot(QStringLiteral("/r/a.mp4"), 2, at(1010), std::nullopt);
        const qint64 deleted = *s.saveScreenshot(QStringLiteral("/r/b.mp4"), 0, at(1020), std::nullopt);
        const qint64 later = *s.saveScreenshot(QStringLiteral("/r/c.mp4"), 0, at(1030), std::nullopt);
        s.markScreenshotsDeleted(QStringLiteral("/r/b.mp4"));
        const auto batch = s.saveBatchWithScreenshots(1010, 1010, {batched});
        QVERIFY(batch);
        s.markBatchFailed(*batch, QStringLiteral("boom"));
        s.waitForMaintenance();

        QCOMPARE(ids(s.fetchUnprocessedScreenshots(1000)), (QList<qint64>{exactly, later}));
        Q_UNUSED(before);
        Q_UNUSED(deleted);
    }

    void batchIsStoredWithItsLinksOrNotAtAll()
    {
        StorageFixture f;
        StorageManager& s = f.open();
        CrashReporterScope reporter;
        QList<qint64> shots;
        for (int i = 0; i < 3; ++i)
            shots.append(*s.saveScreenshot(QStringLiteral("/r/a.mp4"), i, at(1000 + 10 * (2 - i)), std::nullopt));

        QVERIFY(!s.saveBatchWithScreenshots(1000, 1100, {}));
        QVERIFY(!s.saveBatchWithScreenshots(1000, 1100, {shots[0], shots[1], shots[0]}));
        QCOMPARE(scalar(s, QStringLiteral("SELECT COUNT(*) FROM analysis_batches")).toInt(), 0);
        QCOMPARE(scalar(s, QStringLiteral("SELECT COUNT(*) FROM batch_screenshots")).toInt(), 0);
        QCOMPARE(reporter->withMessage(QStringLiteral("FAILED DB write: saveBatchWithScreenshots(3)")).size(), 1);
        QCOMPARE(s.fetchUnprocessedScreenshots(0).size(), 3); // offered again

        const auto batch = s.saveBatchWithScreenshots(1000, 1100, shots);
        QVERIFY(batch);
        QCOMPARE(scalar(s, QStringLiteral("SELECT status FROM analysis_batches WHERE id = ?"), {*batch}).toString(),
                 QStringLiteral("pending"));
        QVERIFY(scalar(s, QStringLiteral("SELECT reason FROM analysis_batches WHERE id = ?"), {*batch}).isNull());
        // Read back oldest first, without captures deleted since.
        QCOMPARE(ids(s.screenshotsForBatch(*batch)), (QList<qint64>{shots[2], shots[1], shots[0]}));
        exec(s, QStringLiteral("UPDATE screenshots SET is_deleted = 1 WHERE id = ?"), {shots[1]});
        QCOMPARE(ids(s.screenshotsForBatch(*batch)), (QList<qint64>{shots[2], shots[0]}));
        QVERIFY(s.screenshotsForBatch(*batch + 100).isEmpty());
    }

    void statusWritesKeepOrSetTheReason()
    {
        StorageFixture f;
        StorageManager& s = f.open();
        const qint64 batch = *s.saveBatchWithScreenshots(0, 10, {*s.saveScreenshot(QStringLiteral("/r/a.mp4"), 0, at(5), {})});
        const auto row = [&] {
            return s.pool().read([&](Connection& db) {
                return *db.fetchOne(QStringLiteral("SELECT status, reason FROM analysis_batches WHERE id = ?"), {batch});
            });
        };
        s.markBatchFailed(batch, QStringLiteral("quota"));
        s.updateBatchStatus(batch, QStringLiteral("processing"));
        s.waitForMaintenance();
        QCOMPARE(row().string(QStringLiteral("status")), QStringLiteral("processing"));
        QCOMPARE(row().string(QStringLiteral("reason")), QStringLiteral("quota"));

        s.updateBatch(batch, QStringLiteral("analyzed"));
        QCOMPARE(row().string(QStringLiteral("status")), QStringLiteral("analyzed"));
        QVERIFY(row().isNull(QStringLiteral("reason")));
        s.updateBatch(batch + 50, QStringLiteral("failed"), QStringLiteral("none")); // no such batch: nothing, no error
    }

    // A status queued before a synchronous write must not land after it.
    void queuedStatusNeverOverwritesALaterSynchronousOne()
    {
        StorageFixture f;
        StorageManager& s = f.open();
        const qint64 batch = *s.saveBatchWithScreenshots(0, 10, {*s.saveScreenshot(QStringLiteral("/r/a.mp4"), 0, at(5), {})});

        QSemaphore release;
        s.dbWriteQueue().async([&] { release.acquire(); }); // the queue is busy (a backup, say)
        s.updateBatchStatus(batch, QStringLiteral("processing"));
        std::thread analysis([&] { s.updateBatch(batch, QStringLiteral("completed")); });
        QTest::qWait(50);
        release.release();
        analysis.join();
        s.waitForMaintenance();
        QCOMPARE(scalar(s, QStringLiteral("SELECT status FROM analysis_batches WHERE id = ?"), {batch}).toString(),
                 QStringLiteral("completed"));

        // And a status queued after the synchronous write lands after it.
        s.updateBatch(batch, QStringLiteral("analyzed"));
        s.updateBatchStatus(batch, QStringLiteral("completed"));
        s.waitForMaintenance();
        QCOMPARE(scalar(s, QStringLiteral("SELECT status FROM analysis_batches WHERE id = ?"), {batch}).toString(),
                 QStringLiteral("completed"));
    }
};

QTEST_GUILESS_MAIN(StorageCaptureTests)
#include "tst_storage_captures.moc"
