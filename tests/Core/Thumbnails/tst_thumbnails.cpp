#include "Core/Recording/FrameStore.h"
#include "Core/Recording/ScreenshotImageLoading.h"
#include "Core/Thumbnails/ScreenshotThumbnailCache.h"
#include "Core/Thumbnails/ThumbnailCache.h"
#include "Platform/VideoCodec.h"
#include "helpers/FramePattern.h"
#include "helpers/StorageFixture.h"

#include <QDir>
#include <QSemaphore>
#include <QTest>
#include <QThread>

#include <atomic>

namespace {

Screenshot capture(const QString& path, std::optional<qint64> frameIndex)
{
    Screenshot s;
    s.filePath = path;
    s.frameIndex = frameIndex;
    return s;
}

bool onMainThread()
{
    return QThread::currentThread() == qApp->thread();
}

// A video of `frames` pattern frames at one frame per second.
QString writeVideo(const QString& path, int frames)
{
    VideoWriterSettings settings;
    settings.codec = VideoWriterSettings::Codec::H264;
    settings.width = 320;
    settings.height = 240;
    settings.crashSafe = false;
    auto writer = VideoWriter::open(path, settings);
    for (int i = 0; i < frames; ++i)
        writer->append(FramePattern::image(i, 320, 240), i);
    return writer->finish() ? path : QString();
}

} // namespace

class ThumbnailTests : public QObject {
    Q_OBJECT

private slots:
    void cacheKeys_data()
    {
        QTest::addColumn<std::optional<qint64>>("frameIndex");
        QTest::addColumn<QSizeF>("size");
        QTest::addColumn<QString>("suffix");
        QTest::newRow("segment frame") << std::optional<qint64>(17) << QSizeF(320, 180) << "#17|320x180";
        QTest::newRow("legacy capture") << std::optional<qint64>() << QSizeF(320, 180) << "#-1|320x180";
        QTest::newRow("sizes rounded") << std::optional<qint64>(0) << QSizeF(100.5, 40.4) << "#0|101x40";
    }

    void cacheKeys()
    {
        QFETCH(std::optional<qint64>, frameIndex);
        QFETCH(QSizeF, size);
        QFETCH(QString, suffix);
        const QString path = QStringLiteral("/rec/20250314_093000123.mp4");
        QCOMPARE(ScreenshotThumbnailCache::cacheKey(capture(path, frameIndex), size), path + suffix);
    }

    void requestsForOneThumbnailShareOneGenerationAndLaterOnesHitTheCache()
    {
        TestEnvironment env;
        const QString path = QDir(env.root()).filePath(QStringLiteral("seg.mp4"));
        TestEnvironment::writeFile(path, "exists");
        QSemaphore release;
        std::atomic<int> generations = 0;
        std::atomic<int> askedSize = 0;
        ScreenshotThumbnailCache cache(
            [&](const Screenshot&, std::optional<int> maxPixelSize) -> std::optional<QImage> {
                ++generations;
                askedSize = maxPixelSize.value_or(-1);
                release.acquire();
                QImage image(64, 32, QImage::Format_RGB32);
                image.fill(Qt::green);
                return image;
            },
            2.0);

        QList<std::pair<int, qint64>> delivered; // (request, image key)
        bool allOnMain = true;
        const Screenshot shot = capture(path, 3);
        for (int request : {1, 2})
            cache.fetchThumbnail(shot, QSizeF(20, 10), [&, request](std::optional<QImage> image) {
                allOnMain = allOnMain && onMainThread();
                delivered.append({request, image ? image->cacheKey() : 0});
            });
        release.release();
        QTRY_COMPARE(delivered.size(), 2);
        QCOMPARE(generations.load(), 1);
        QCOMPARE(askedSize.load(), 64); // 20 points at scale 2, raised to the floor
        QVERIFY(allOnMain);
        QCOMPARE(delivered[0].first, 1);
        QCOMPARE(delivered[1].first, 2);
        QVERIFY(delivered[0].second != 0);
        QCOMPARE(delivered[1].second, delivered[0].second);

        bool calledBeforeReturn = false;
        cache.fetchThumbnail(shot, QSizeF(20, 10), [&](std::optional<QImage> image) { calledBeforeReturn = bool(image); });
        QVERIFY(calledBeforeReturn);
        QCOMPARE(generations.load(), 1);
    }

    void missingCaptureYieldsNothingAndIsTriedAgainLater()
    {
        TestEnvironment env;
        const QString path = QDir(env.root()).filePath(QStringLiteral("later.mp4"));
        std::atomic<int> generations = 0;
        ScreenshotThumbnailCache cache(
            [&](const Screenshot&, std::optional<int>) -> std::optional<QImage> {
                ++generations;
                return QImage(8, 8, QImage::Format_RGB32);
            },
            2.0);
        std::optional<std::optional<QImage>> result;
        auto fetch = [&] {
            result.reset();
            cache.fetchThumbnail(capture(path, 0), QSizeF(50, 50), [&](std::optional<QImage> image) { result = image; });
            QTRY_VERIFY(result.has_value());
        };
        fetch();
        QCOMPARE(*result, std::nullopt);
        QCOMPARE(generations.load(), 0);

        TestEnvironment::writeFile(path, "now here");
        fetch();
        QVERIFY(*result);
        QCOMPARE(generations.load(), 1);
    }

    void thumbnailsOfStoredCapturesAreDecodedAtTheNeededSize()
    {
        StorageFixture f;
        StorageManager& s = f.open();
        FrameStore store(s);
        store.append(FramePattern::image(5, 320, 240), QDateTime::currentDateTime(), std::nullopt);
        const Screenshot shot = capture(*store.activeSegmentPath(), 0);
        ScreenshotThumbnailCache cache(
            [&](const Screenshot& sc, std::optional<int> size) { return ScreenshotImageLoading::loadCGImage(store, sc, size); },
            2.0);
        std::optional<QImage> thumb;
        bool done = false;
        cache.fetchThumbnail(shot, QSizeF(20, 10), [&](std::optional<QImage> image) {
            thumb = image;
            done = true;
        });
        QTRY_VERIFY(done);
        QVERIFY(thumb);
        QCOMPARE(thumb->size(), QSize(64, 48));
        QCOMPARE(FramePattern::identify(*thumb, 8), 5);
    }

    void videoThumbnailTime_data()
    {
        QTest::addColumn<double>("duration"); // below 0: unknown
        QTest::addColumn<double>("time");
        QTest::newRow("4 s") << 4.0 << 2.0;
        QTest::newRow("60 s") << 60.0 << 5.0;
        QTest::newRow("0.6 s") << 0.6 << 0.5;
        QTest::newRow("unknown") << -1.0 << 2.5;
    }

    void videoThumbnailTime()
    {
        QFETCH(double, duration);
        QFETCH(double, time);
        QCOMPARE(ThumbnailCache::thumbnailTime(duration < 0 ? std::nullopt : std::optional(duration)), time);
    }

    void videoThumbnailsComeFromHalfWayInAsPathOrFileURL()
    {
        TestEnvironment env;
        const QString path = writeVideo(QDir(env.root()).filePath(QStringLiteral("t.mp4")), 4);
        QVERIFY(!path.isEmpty());
        QCOMPARE(ThumbnailCache::normalize(path), QStringLiteral("file://") + path);
        QCOMPARE(ThumbnailCache::normalize(QStringLiteral("file://") + path), QStringLiteral("file://") + path);

        ThumbnailCache cache(1.0);
        QList<std::optional<QImage>> results;
        bool allOnMain = true;
        auto record = [&](std::optional<QImage> image) {
            allOnMain = allOnMain && onMainThread();
            results.append(image);
        };
        cache.fetchThumbnail(path, QSizeF(0, 0), record);
        cache.fetchThumbnail(QStringLiteral("file://") + path, QSizeF(80, 80), record);
        cache.fetchThumbnail(path + QStringLiteral(".missing"), QSizeF(80, 80), record);
        QTRY_COMPARE(results.size(), 3);
        QVERIFY(allOnMain);
        int full = -1, small = -1;
        for (int i = 0; i < 3; ++i) {
            if (results[i] && results[i]->width() == 320)
                full = i;
            else if (results[i])
                small = i;
        }
        QVERIFY(full >= 0 && small >= 0);
        QCOMPARE(FramePattern::identify(*results[full], 4), 2); // a 4 s video at 2 s
        QCOMPARE(results[small]->size(), QSize(80, 60));
        QCOMPARE(std::count(results.begin(), results.end(), std::nullopt), 1);
    }
};

QTEST_GUILESS_MAIN(ThumbnailTests)
#include "tst_thumbnails.moc"
