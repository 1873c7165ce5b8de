// The slideshow's engine and the filmstrips: timeline, speeds, seeking and
// scrubbing, the decode loader's joining and cache, the strips' sampling,
// keys and joining, and frames read from a real video file.

#include "Core/Playback/FilmstripGenerators.h"
#include "Core/Playback/PlaybackRules.h"
#include "Views/Playback/SlideshowPlaybackModel.h"
#include "Views/Playback/VideoPlayerModel.h"
#include "Platform/SettingsStore.h"
#include "Platform/VideoCodec.h"

#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>

#include <atomic>

namespace {

QList<Screenshot> captures(const QList<qint64>& times)
{
    QList<Screenshot> list;
    for (qsizetype i = 0; i < times.size(); ++i) {
        Screenshot s;
        s.id = i + 1;
        s.capturedAt = times[i];
        s.filePath = QStringLiteral("/segments/%1.mp4").arg(i);
        list.append(s);
    }
    return list;
}

QList<Screenshot> everyTenSeconds(int count)
{
    QList<qint64> times;
    for (int i = 0; i < count; ++i)
        times.append(1'700'000'000 + 10 * i);
    return captures(times);
}

// Decodes by painting the capture's id into a small image; counts calls.
struct CountingDecoder {
    std::shared_ptr<std::atomic<int>> calls = std::make_shared<std::atomic<int>>(0);
    std::shared_ptr<std::atomic<bool>> slow = std::make_shared<std::atomic<bool>>(false);
    CaptureDecoder decoder() const
    {
        return [calls = calls, slow = slow](const Screenshot& s, int) -> std::optional<QImage> {
            ++*calls;
            if (*slow)
                QThread::msleep(150);
            if (s.filePath.contains(QLatin1String("missing")))
                return std::nullopt;
            QImage image(8, 8, QImage::Format_RGB32);
            image.fill(QColor::fromRgb(int(s.id % 256), 0, 0));
            return image;
        };
    }
};

} // namespace

class SlideshowPlaybackTest : public QObject {
    Q_OBJECT

private slots:
    void savedSpeedIsRestored_data()
    {
        QTest::addColumn<QJsonValue>("saved");
        QTest::addColumn<QString>("label");
        QTest::newRow("absent") << QJsonValue() << "20x";
        QTest::newRow("zero") << QJsonValue(0) << "20x";
        QTest::newRow("negative") << QJsonValue(-40) << "20x";
        QTest::newRow("no option") << QJsonValue(30) << "20x";
        QTest::newRow("40") << QJsonValue(40) << "40x";
        QTest::newRow("60") << QJsonValue(60.0) << "60x";
    }

    void savedSpeedIsRestored()
    {
        QFETCH(QJsonValue, saved);
        QFETCH(QString, label);
        QTemporaryDir dir;
        SettingsStore settings(dir.filePath(QStringLiteral("settings.json")));
        if (!saved.isUndefined() && !saved.isNull())
            settings.setValue(SlideshowPlaybackModel::speedKey(), saved);
        SlideshowPlaybackModel model(everyTenSeconds(3), 540, &settings, CountingDecoder().decoder());
        QCOMPARE(model.speedLabel(), label);
    }

    void cyclingSpeedWrapsAndIsSaved()
    {
        QTemporaryDir dir;
        SettingsStore settings(dir.filePath(QStringLiteral("settings.json")));
        settings.setValue(SlideshowPlaybackModel::speedKey(), 60);
        SlideshowPlaybackModel model(everyTenSeconds(3), 540, &settings, CountingDecoder().decoder());
        model.cycleSpeed();
        QCOMPARE(model.speedLabel(), QStringLiteral("20x"));
        QCOMPARE(settings.doubleValue(SlideshowPlaybackModel::speedKey()), 20.0);
        model.cycleSpeed();
        QCOMPARE(model.speed(), 40.0);
    }

    void timelineFollowsCaptureTimes()
    {
        SlideshowPlaybackModel model(everyTenSeconds(31), 540, nullptr, CountingDecoder().decoder());
        QCOMPARE(model.duration(), 300.0);
        QCOMPARE(model.frameIndexForTime(25), 2);
        QCOMPARE(model.frameIndexForTime(300), 30);

        SlideshowPlaybackModel sameSecond(captures({100, 100}), 540, nullptr, CountingDecoder().decoder());
        QCOMPARE(sameSecond.duration(), 1.0);
        QCOMPARE(sameSecond.frameIndexForTime(0), 1);

        QTemporaryDir dir;
        SettingsStore settings(dir.filePath(QStringLiteral("settings.json")));
        SlideshowPlaybackModel single(captures({100}), 540, &settings, CountingDecoder().decoder());
        QCOMPARE(single.duration(), 10.0);
        // A capture stamped before the first gets offset 0.
        SlideshowPlaybackModel outOfOrder(captures({100, 90, 120}), 540, nullptr, CountingDecoder().decoder());
        QCOMPARE(outOfOrder.frameOffsets(), (QList<double>{0, 0, 20}));
    }

    void seekingSnapsToTheCaptureAndShowsIt()
    {
        SlideshowPlaybackModel model(captures({0, 10, 20}), 540, nullptr, CountingDecoder().decoder());
        QList<double> published;
        connect(&model, &SlideshowPlaybackModel::currentTimeChanged, this, [&] { published.append(model.currentTime()); });
        model.seekToTime(12.5);
        QCOMPARE(published, (QList<double>{12.5, 10}));
        QTRY_COMPARE(model.currentIndex(), 1);
        QCOMPARE(model.currentImage().pixelColor(0, 0).red(), 2);
        model.seekToTime(1000);
        QCOMPARE(model.currentTime(), 20.0);
        QTRY_COMPARE(model.currentIndex(), 2);
    }

    void ticksAdvanceAtTheSpeedAndCatchUpOnlyATenth()
    {
        SlideshowPlaybackModel model(everyTenSeconds(31), 540, nullptr, CountingDecoder().decoder());
        model.handleDisplayTick(1.0, 1.0);   // first tick: no time passes
        QCOMPARE(model.currentTime(), 0.0);
        model.handleDisplayTick(1.05, 1.05); // 0.05 s at 20x
        QCOMPARE(model.currentTime(), 1.0);
        model.handleDisplayTick(3.05, 3.05); // a 2 s stall moves 0.1 s at most
        QCOMPARE(model.currentTime(), 3.0);
        model.cycleSpeed();                  // 40x
        model.handleDisplayTick(3.1, 3.1);
        QCOMPARE(model.currentTime(), 5.0);
        // The play head wraps at the end.
        model.seekToIndex(30);
        model.handleDisplayTick(10.0, 10.0);
        model.handleDisplayTick(10.1, 10.1);
        QVERIFY(model.currentTime() < 5);
    }

    void scrubbingPausesAndRestores()
    {
        SlideshowPlaybackModel model(everyTenSeconds(3), 540, nullptr, CountingDecoder().decoder());
        QVERIFY(model.isPlaying());
        model.setScrubbing(true);
        QVERIFY(!model.isPlaying());
        model.setScrubbing(false);
        QVERIFY(model.isPlaying());
        model.togglePlayPause();
        model.setScrubbing(true);
        model.setScrubbing(false);
        QVERIFY(!model.isPlaying());
        // Paused, ticks leave the play head alone.
        model.handleDisplayTick(1, 1);
        model.handleDisplayTick(1.05, 1.05);
        QCOMPARE(model.currentTime(), 0.0);
    }

    void loaderJoinsDuplicateRequestsInOrder()
    {
        CountingDecoder counting;
        *counting.slow = true;
        SlideshowFrameLoader loader(everyTenSeconds(4), 540, counting.decoder());
        QCOMPARE(loader.maxPixelSize(), 960);
        QStringList order;
        for (const QString& caller : {QStringLiteral("a"), QStringLiteral("b"), QStringLiteral("c")})
            loader.requestImage(2, [&order, caller](std::optional<QImage> image) {
                QVERIFY(image);
                order.append(caller);
            });
        QTRY_COMPARE(order.size(), 3);
        QCOMPARE(order, (QStringList{"a", "b", "c"}));
        QCOMPARE(counting.calls->load(), 1);
        // A cached image comes back at once; an index out of range too, empty.
        bool answered = false;
        loader.requestImage(2, [&answered](std::optional<QImage> image) { answered = image.has_value(); });
        QVERIFY(answered);
        std::optional<std::optional<QImage>> outside;
        loader.requestImage(9, [&outside](std::optional<QImage> image) { outside = image; });
        QVERIFY(outside && !outside->has_value());
    }

    void loaderKeepsSixteenImagesInStoreOrder()
    {
        CountingDecoder counting;
        SlideshowFrameLoader loader(everyTenSeconds(20), 540, counting.decoder());
        for (int i = 0; i < 16; ++i) {
            bool done = false;
            loader.requestImage(i, [&done](std::optional<QImage>) { done = true; });
            QTRY_VERIFY(done);
        }
        // Reading the first again does not save it from eviction.
        loader.requestImage(0, nullptr);
        bool done = false;
        loader.requestImage(16, [&done](std::optional<QImage>) { done = true; });
        QTRY_VERIFY(done);
        QVERIFY(!loader.isCached(0));
        QVERIFY(loader.isCached(1) && loader.isCached(16));
        QCOMPARE(loader.cachedIndices().size(), SlideshowFrameLoader::cacheLimit);
        // Prefetch after the last index wraps to the first two.
        SlideshowFrameLoader small(everyTenSeconds(5), 540, counting.decoder());
        small.prefetch(4, 2);
        QTRY_VERIFY(small.isCached(0) && small.isCached(1));
        QCOMPARE(small.cachedIndices().size(), 2);
    }

    void lateDisplayRequestsAreDropped()
    {
        CountingDecoder counting;
        *counting.slow = true;
        SlideshowPlaybackModel model(everyTenSeconds(5), 540, nullptr, counting.decoder());
        model.seekToIndex(1);
        QTest::qWait(20);
        model.seekToIndex(3);
        QTRY_COMPARE(model.currentIndex(), 3);
        QTest::qWait(400);
        QCOMPARE(model.currentIndex(), 3);
        QCOMPARE(model.currentImage().pixelColor(0, 0).red(), 4);
    }

    void missingCaptureKeepsThePreviousImage()
    {
        QList<Screenshot> list = everyTenSeconds(3);
        list[1].filePath = QStringLiteral("/segments/missing.mp4");
        SlideshowPlaybackModel model(list, 540, nullptr, CountingDecoder().decoder());
        model.start();
        QTRY_VERIFY(!model.currentImage().isNull());
        model.seekToIndex(1);
        QTest::qWait(100);
        QCOMPARE(model.currentIndex(), 0);
        QVERIFY(!model.recordingMissing());
    }

    // Every capture's segment is gone: nothing can be shown, and the stage says so.
    void recordingWithoutAnyReadableCaptureIsMissing()
    {
        QList<Screenshot> list = everyTenSeconds(3);
        for (Screenshot& capture : list)
            capture.filePath = QStringLiteral("/segments/missing.mp4");
        SlideshowPlaybackModel model(list, 540, nullptr, CountingDecoder().decoder());
        QVERIFY(!model.recordingMissing());
        model.start();
        QTRY_VERIFY(model.recordingMissing());
        QVERIFY(model.currentImage().isNull());
    }

    // The chip reads the captures' clock: a card whose captures begin seven
    // minutes into its span shows the first capture's time at the start.
    void clockFollowsTheCapturesNotTheCard()
    {
        const QDateTime cardStart = QDateTime::fromSecsSinceEpoch(1'700'000'000 - 7 * 60);
        SlideshowPlaybackModel model(everyTenSeconds(31), 540, nullptr, CountingDecoder().decoder());
        QCOMPARE(model.clockStart(), QDateTime::fromSecsSinceEpoch(1'700'000'000));
        QCOMPARE(model.clockEnd(), QDateTime::fromSecsSinceEpoch(1'700'000'300));
        const QDateTime atCapture = QDateTime::fromSecsSinceEpoch(1'700'000'120);
        QCOMPARE(PlaybackRules::timeLabel(120, model.duration(), model.clockStart(), model.clockEnd()),
                 PlaybackRules::shortTime(atCapture));
        QVERIFY(PlaybackRules::timeLabel(0, model.duration(), model.clockStart(), model.clockEnd())
                != PlaybackRules::shortTime(cardStart));
    }

    void sampledIndices_data()
    {
        QTest::addColumn<int>("total");
        QTest::addColumn<int>("count");
        QTest::addColumn<QList<int>>("indices");
        QTest::newRow("none") << 0 << 4 << QList<int>{};
        QTest::newRow("one wanted") << 10 << 1 << QList<int>{0};
        QTest::newRow("one capture") << 1 << 3 << QList<int>{0, 0, 0};
        QTest::newRow("ends included") << 10 << 4 << QList<int>{0, 3, 6, 9};
        QTest::newRow("repeats") << 2 << 4 << QList<int>{0, 0, 1, 1};
    }

    void sampledIndices()
    {
        QFETCH(int, total);
        QFETCH(int, count);
        QFETCH(QList<int>, indices);
        QCOMPARE(ScreenshotFilmstripGenerator::sampledIndices(total, count), indices);
    }

    void filmstripJoinsRequestsAndCachesTheStrip()
    {
        CountingDecoder counting;
        *counting.slow = true;
        ScreenshotFilmstripGenerator generator(counting.decoder(), 1);
        QList<Screenshot> list = everyTenSeconds(10);
        list[3].filePath = QStringLiteral("/segments/missing.mp4");
        QCOMPARE(ScreenshotFilmstripGenerator::cacheKey(list, 4, 64.4),
                 QStringLiteral("10|1700000000|1700000090|1|10|n:4|h:64"));
        QCOMPARE(ScreenshotFilmstripGenerator::cacheKey({}, 4, 64), QStringLiteral("0|0|0|-1|-1|n:4|h:64"));
        QList<QList<QImage>> delivered;
        generator.generate(list, 4, 64, [&](const QList<QImage>& images) { delivered.append(images); });
        generator.generate(list, 4, 64, [&](const QList<QImage>& images) { delivered.append(images); });
        QTRY_COMPARE(delivered.size(), 2);
        QCOMPARE(delivered[0].size(), 4);
        QCOMPARE(counting.calls->load(), 4);
        // Index 3 was missing: a light-grey placeholder of the tile's size.
        QCOMPARE(delivered[0][1].pixelColor(0, 0).name(), QStringLiteral("#f0f0f0"));
        bool atOnce = false;
        generator.generate(list, 4, 64, [&](const QList<QImage>& images) { atOnce = images.size() == 4; });
        QVERIFY(atOnce);
        QCOMPARE(counting.calls->load(), 4);
    }

    void videoStripIsReadFromTheFile()
    {
        QTemporaryDir dir;
        const QString path = dir.filePath(QStringLiteral("timelapse.mp4"));
        VideoWriterSettings settings;
        settings.width = 320;
        settings.height = 180;
        settings.codec = VideoWriterSettings::Codec::H264;
        settings.frameRate = 2;
        settings.crashSafe = false;
        auto writer = VideoWriter::open(path, settings);
        QVERIFY(writer);
        for (int i = 0; i < 40; ++i) {
            QImage frame(320, 180, QImage::Format_RGB32);
            frame.fill(QColor::fromHsv((i * 9) % 360, 200, 200));
            QVERIFY(writer->append(frame, i));
        }
        QVERIFY(writer->finish());

        const QUrl url = QUrl::fromLocalFile(path);
        QVERIFY(VideoFilmstripGenerator::cacheKey(url, 8, 64).startsWith(url.toString() + QStringLiteral("|m:")));
        QCOMPARE(VideoFilmstripGenerator::cacheKey(QUrl::fromLocalFile(QStringLiteral("/nope.mp4")), 8, 64),
                 QStringLiteral("file:///nope.mp4|m:-|n:8|h:64"));
        QCOMPARE(VideoFilmstripGenerator::sampleTimes(60, 8),
                 (QList<double>{3.75, 11.25, 18.75, 26.25, 33.75, 41.25, 48.75, 56.25}));

        VideoFilmstripGenerator generator(1);
        QList<int> counts;
        QList<QImage> strip;
        for (int k = 0; k < 2; ++k)
            generator.generate(url, 4, 64, [&](int count, const QList<QImage>& images) {
                counts.append(count);
                strip = images;
            });
        QTRY_COMPARE(counts.size(), 2);
        QCOMPARE(generator.extractionCount(), 1);
        QCOMPARE(strip.size(), 4);
        for (const QImage& image : strip)
            QVERIFY(!image.isNull() && image.height() <= 64);

        bool empty = false;
        generator.generate(QUrl::fromLocalFile(dir.filePath(QStringLiteral("none.mp4"))), 4, 64,
                           [&](int count, const QList<QImage>& images) { empty = count == 4 && images.isEmpty(); });
        QTRY_VERIFY(empty);
    }

    void scrubberGeometryAndLabels()
    {
        QCOMPARE(PlaybackRules::innerWidth(900), 840.0);
        QCOMPARE(PlaybackRules::tileCount(900), 8);
        QCOMPARE(PlaybackRules::tileCount(40), 1);
        QCOMPARE(PlaybackRules::seekTime(0, 900, 60, 0.0001), 0.0);
        QCOMPARE(PlaybackRules::seekTime(2000, 900, 60, 0.0001), 60.0);
        QCOMPARE(PlaybackRules::seekTime(450, 900, 0, 0.0001), 0.00005);
        QCOMPARE(PlaybackRules::timeLabel(125.9, 200, std::nullopt, std::nullopt), QStringLiteral("2:05"));
        QCOMPARE(PlaybackRules::timeLabel(3600, 4000, std::nullopt, std::nullopt), QStringLiteral("60:00"));
        const QDateTime start = QDateTime::currentDateTime();
        QCOMPARE(PlaybackRules::timeLabel(900, 300, start, start.addSecs(600)), PlaybackRules::shortTime(start.addSecs(600)));
        QCOMPARE(PlaybackRules::timeLabel(-5, 300, start, start.addSecs(600)), PlaybackRules::shortTime(start));
        QCOMPARE(PlaybackRules::videoFileUrl(QStringLiteral("/x.mp4")), QUrl(QStringLiteral("file:///x.mp4")));
        QCOMPARE(PlaybackRules::videoFileUrl(QStringLiteral("file:///x.mp4")), QUrl(QStringLiteral("file:///x.mp4")));
        QCOMPARE(PlaybackRules::fittedVideoSize(QSizeF(400, 800), 16.0 / 9.0), QSizeF(400, 225));
        QCOMPARE(PlaybackRules::fittedVideoSize(QSizeF(800, 400), 16.0 / 9.0).height(), 400.0);
    }

    void videoPlayerCyclesSpeedAndIgnoresPositionWhileDragging()
    {
        VideoPlayerModel player;
        QCOMPARE(player.speedBadge(), QStringLiteral("20x"));
        player.cycleSpeed();
        player.cycleSpeed();
        QCOMPARE(player.speedBadge(), QStringLiteral("60x"));
        player.cycleSpeed();
        QCOMPARE(player.playbackSpeed(), 1.0);
        QSignalSpy seeks(&player, &VideoPlayerModel::seekRequested);
        player.setDragging(true);
        player.playerPositionChanged(4);
        QCOMPARE(player.currentTime(), 0.0);
        player.seek(2.5);
        QCOMPARE(player.currentTime(), 2.5);
        QCOMPARE(seeks.takeFirst().at(0).toLongLong(), 2500);
        player.setDragging(false);
        player.playerPositionChanged(4);
        QCOMPARE(player.currentTime(), 4.0);
        // At the end the play head stays there, whatever a stopped player reports.
        player.playerLoaded(15.5, 640, 360);
        player.playerEnded();
        player.playerPositionChanged(0);
        QCOMPARE(player.currentTime(), 15.5);
        QVERIFY(player.reachedEnd());
        QCOMPARE(VideoPlayerModel::displayAspect(1080, 1920), 0.5625);
        QCOMPARE(VideoPlayerModel::displayAspect(0, 0), 16.0 / 9.0);
        // A missing file gives no player, and the box says the recording is missing.
        player.setVideoPath(QStringLiteral("/no/such/file.mp4"));
        QVERIFY(!player.hasPlayer());
        QVERIFY(player.recordingMissing());
        player.cleanup();
        QVERIFY(!player.recordingMissing());
    }
};

QTEST_MAIN(SlideshowPlaybackTest)
#include "tst_slideshow_playback.moc"
