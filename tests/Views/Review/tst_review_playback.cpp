// The review's frames and players: the frame loader's answers, joining,
// cache, prefetch and cancellation (with late cancelled decodes), the frame
// player's clock, frames, ends, speeds and card switches, and the timelapse
// player's state.

#include "Views/Review/TimelineReviewLegacyPlayerModel.h"
#include "Views/Review/TimelineReviewPlayerModel.h"
#include "Platform/SettingsStore.h"

#include <QMutex>
#include <QSemaphore>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>

#include <atomic>

namespace {

QList<Screenshot> captures(int count, int intervalSeconds, qint64 first = 1'700'000'000)
{
    QList<Screenshot> list;
    for (int i = 0; i < count; ++i) {
        Screenshot s;
        s.id = i + 1;
        s.capturedAt = first + qint64(i) * intervalSeconds;
        s.filePath = QStringLiteral("/segments/a.mp4");
        s.frameIndex = i;
        list.append(s);
    }
    return list;
}

QImage frame(const Screenshot& s)
{
    QImage image(8, 8, QImage::Format_RGB32);
    image.fill(QColor::fromHsv(int(s.id % 360), 200, 200));
    return image;
}

// A decoder that answers at once, or waits for the test to let it go.
struct Decoder {
    std::atomic<int> calls{0};
    QSemaphore gate;
    // When set, the first call waits on a gate of its own, so a test can
    // end that decode alone while later ones wait.
    QSemaphore firstGate;
    std::atomic<bool> firstApart{false};
    std::atomic<bool> blocking{false};
    CaptureDecoder function()
    {
        return [this](const Screenshot& s, int) -> std::optional<QImage> {
            const int call = ++calls;
            if (blocking && firstApart && call == 1)
                firstGate.acquire();
            else if (blocking)
                gate.acquire();
            return frame(s);
        };
    }
    void release(int n = 100) { gate.release(n); }
};

ReviewPlaybackSpan span(const QString& id, int seconds)
{
    const QDateTime start = QDateTime::fromSecsSinceEpoch(1'700'000'000);
    return {id, std::nullopt, start, start.addSecs(seconds)};
}

// A player over a fixed list of captures per card id, a clock the test moves
// and the decoder above.
struct PlayerFixture {
    QTemporaryDir dir;
    SettingsStore settings{dir.filePath(QStringLiteral("settings.json"))};
    Decoder decoder;
    double clock = 100;
    QHash<QString, QList<Screenshot>> capturesById;
    // Loads held back by the test, answered with `answer`.
    bool holdLoads = false;
    QList<std::pair<QString, std::function<void(QList<Screenshot>)>>> held;

    std::unique_ptr<TimelineReviewPlayerModel> make()
    {
        TimelineReviewPlayerModel::Dependencies deps;
        deps.settings = &settings;
        deps.decoder = decoder.function();
        deps.scale = 1;
        deps.mediaClock = [this] { return clock; };
        deps.fetchScreenshots = [this](const ReviewPlaybackSpan& s, QObject*, std::function<void(QList<Screenshot>)> done) {
            if (holdLoads)
                held.append({s.id, done});
            else
                done(capturesById.value(s.id));
        };
        return std::make_unique<TimelineReviewPlayerModel>(deps);
    }
    void answer(int at)
    {
        auto [id, done] = held.takeAt(at);
        done(capturesById.value(id));
    }
    // Display refreshes every 1/60 s for `seconds`.
    void run(TimelineReviewPlayerModel& player, double seconds)
    {
        for (int i = 0; i < int(seconds * 60 + 0.5); ++i) {
            clock += 1.0 / 60.0;
            player.handleDisplayTick(clock, clock);
        }
    }
};

} // namespace

class ReviewPlaybackTest : public QObject {
    Q_OBJECT

private slots:
    void loaderAnswersAtOnceOutOfRangeAndFromItsCache()
    {
        Decoder decoder;
        TimelineReviewFrameLoader loader(captures(3, 10), {340, 220}, 2, decoder.function());
        QCOMPARE(loader.maxPixelSize(), 680);
        QCOMPARE(TimelineReviewFrameLoader::maxPixelSizeFor({1, 1}, 2), 64);
        int answers = 0;
        loader.requestImage(-1, [&](std::optional<QImage> image) { QVERIFY(!image); ++answers; });
        loader.requestImage(3, [&](std::optional<QImage> image) { QVERIFY(!image); ++answers; });
        QCOMPARE(answers, 2);
        QCOMPARE(decoder.calls.load(), 0);

        loader.requestImage(1, [&](std::optional<QImage> image) { QVERIFY(image); ++answers; });
        QTRY_COMPARE(answers, 3);
        loader.requestImage(1, [&](std::optional<QImage> image) { QVERIFY(image); ++answers; });
        QCOMPARE(answers, 4); // before returning
        QCOMPARE(loader.decodeCount(), 1);
    }

    void twoRequestsShareOneDecode()
    {
        Decoder decoder;
        decoder.blocking = true;
        TimelineReviewFrameLoader loader(captures(5, 10), {340, 220}, 1, decoder.function());
        QList<int> order;
        QList<qint64> keys;
        loader.requestImage(2, [&](std::optional<QImage> image) { order << 1; keys << image->pixel(0, 0); });
        loader.requestImage(2, [&](std::optional<QImage> image) { order << 2; keys << image->pixel(0, 0); });
        decoder.release();
        QTRY_COMPARE(order, (QList<int>{1, 2}));
        QCOMPARE(keys[0], keys[1]);
        QCOMPARE(loader.decodeCount(), 1);
    }

    void theFortyFirstStoreEvictsTheFirst()
    {
        Decoder decoder;
        TimelineReviewFrameLoader loader(captures(50, 10), {340, 220}, 1, decoder.function());
        for (int i = 0; i <= 40; ++i) {
            bool done = false;
            loader.requestImage(i, [&](std::optional<QImage>) { done = true; });
            QTRY_VERIFY(done);
        }
        QVERIFY(!loader.isCached(0));
        QVERIFY(loader.isCached(1));
        QVERIFY(loader.isCached(40));
        bool again = false;
        loader.requestImage(0, [&](std::optional<QImage> image) { again = image.has_value(); });
        QTRY_VERIFY(again);
        QCOMPARE(loader.decodeCount(), 42);
    }

    void prefetchTargets()
    {
        Decoder decoder;
        TimelineReviewFrameLoader loader(captures(10, 10), {340, 220}, 1, decoder.function());
        loader.prefetch(9, 3, 2); // only the last frame
        QTRY_VERIFY(loader.isCached(9));
        QCOMPARE(loader.decodeCount(), 1);
        loader.prefetch(2, 0, 1);
        loader.prefetch(2, 2, 0); // a step of 1: frames 3 and 4
        QTRY_VERIFY(loader.isCached(3) && loader.isCached(4));
        QCOMPARE(loader.decodeCount(), 3);
        TimelineReviewFrameLoader empty({}, {340, 220}, 1, decoder.function());
        empty.prefetch(0, 3, 1);
        QCOMPARE(empty.decodeCount(), 0);
    }

    void cancellingDropsTheFarDecodes()
    {
        Decoder decoder;
        decoder.blocking = true;
        TimelineReviewFrameLoader loader(captures(30, 10), {340, 220}, 1, decoder.function());
        QMap<int, std::optional<bool>> answered;
        for (const int index : {4, 5, 15, 16})
            loader.requestImage(index, [&answered, index](std::optional<QImage> image) { answered[index] = image.has_value(); });
        loader.cancelPending(10, 5);
        QCOMPARE(loader.pendingIndices(), (QList<int>{5, 15}));
        QTRY_COMPARE(answered.size(), 2);
        QCOMPARE(answered.value(4), std::optional<bool>(false));
        QCOMPARE(answered.value(16), std::optional<bool>(false));
        decoder.release();
        QTRY_COMPARE(answered.size(), 4);
        QCOMPARE(answered.value(5), std::optional<bool>(true));
        QCOMPARE(answered.value(15), std::optional<bool>(true));
        QVERIFY(!loader.isCached(4));
    }

    void aCancelledDecodeFinishingLateLeavesTheNewerRequest()
    {
        Decoder decoder;
        decoder.blocking = true;
        decoder.firstApart = true;
        TimelineReviewFrameLoader loader(captures(30, 10), {340, 220}, 1, decoder.function());
        std::optional<bool> first;
        std::optional<bool> second;
        loader.requestImage(4, [&](std::optional<QImage> image) { first = image.has_value(); });
        QTRY_COMPARE(decoder.calls.load(), 1); // decoding now
        loader.cancelPending(20, 2);
        loader.requestImage(4, [&](std::optional<QImage> image) { second = image.has_value(); });
        QCOMPARE(loader.pendingIndices(), QList<int>{4});
        decoder.firstGate.release(1); // the cancelled decode ends first
        QTRY_VERIFY(first.has_value());
        QCOMPARE(*first, false);
        QTest::qWait(50);
        QVERIFY(!second.has_value());
        QCOMPARE(loader.pendingIndices(), QList<int>{4});
        decoder.release();
        QTRY_VERIFY(second.has_value());
        QVERIFY(*second);
        QVERIFY(loader.isCached(4));
    }

    void sixtyTimesOverTenSecondCapturesShowsSixFramesASecond()
    {
        PlayerFixture f;
        f.capturesById[QStringLiteral("a")] = captures(31, 10);
        auto player = f.make();
        QCOMPARE(player->timelineState().speedLabel(), QStringLiteral("60x"));
        player->updateActivity(span(QStringLiteral("a"), 300));
        QCOMPARE(player->frameCount(), 31);
        QCOMPARE(player->step(), 1);
        QTRY_VERIFY(player->mediaState().hasImage());
        player->setActive(true);
        QVERIFY(player->timelineState().isPlaying());
        f.run(*player, 1.05); // 62 refresh intervals after the first
        QVERIFY(qAbs(player->timelineState().currentTime() - 62) < 1e-6);
        QTRY_COMPARE(player->currentIndex(), 6);

        // A stall of 2 s moves the play head by 0.1 s of real time only.
        const double before = player->timelineState().currentTime();
        f.clock += 2;
        player->handleDisplayTick(f.clock, f.clock);
        QVERIFY(qAbs(player->timelineState().currentTime() - before - 6) < 1e-9);
    }

    void aLongCardWithShortCapturesPlaysItsWholeSpan()
    {
        PlayerFixture f;
        f.settings.setValue(TimelineReviewSpeed::settingsKey(), 6);
        f.capturesById[QStringLiteral("a")] = captures(181, 10); // the first 30 minutes
        auto player = f.make();
        player->updateActivity(span(QStringLiteral("a"), 45 * 60));
        QCOMPARE(player->effectiveDuration(), 2700.0);
        QCOMPARE(player->timelineState().duration(), 2700.0);
        player->setActive(true);
        f.run(*player, 23);
        QVERIFY(player->didReachEnd());
        QVERIFY(!player->timelineState().isPlaying());
        QCOMPARE(player->timelineState().currentTime(), 2700.0);
        QTRY_COMPARE(player->currentIndex(), 180); // the last capture stays on screen

        // After the end a toggle starts again from 0.
        player->togglePlay();
        QVERIFY(player->timelineState().isPlaying());
        QCOMPARE(player->timelineState().currentTime(), 0.0);
        player->seek(-5, false);
        QCOMPARE(player->timelineState().currentTime(), 0.0);
        player->seek(2700 - 0.005, false);
        QVERIFY(player->didReachEnd());
    }

    void speedsCycleAndAreSaved()
    {
        PlayerFixture f;
        f.settings.setValue(TimelineReviewSpeed::settingsKey(), 6);
        f.capturesById[QStringLiteral("a")] = captures(100, 1);
        auto player = f.make();
        QCOMPARE(player->timelineState().speedLabel(), QStringLiteral("120x"));
        player->updateActivity(span(QStringLiteral("a"), 99));
        QCOMPARE(player->step(), 4);
        player->cycleSpeed();
        QCOMPARE(player->timelineState().speedLabel(), QStringLiteral("20x"));
        QCOMPARE(f.settings.doubleValue(TimelineReviewSpeed::settingsKey()), std::optional<double>(1));
        QCOMPARE(f.make()->timelineState().speedLabel(), QStringLiteral("20x"));
        f.settings.setValue(TimelineReviewSpeed::settingsKey(), 2.5);
        QCOMPARE(f.make()->playbackSpeed(), 3.0);
    }

    void aLoadOvertakenByACardSwitchIsDropped()
    {
        PlayerFixture f;
        f.capturesById[QStringLiteral("a")] = captures(10, 10);
        f.capturesById[QStringLiteral("b")] = captures(4, 10);
        f.holdLoads = true;
        auto player = f.make();
        player->updateActivity(span(QStringLiteral("a"), 90));
        player->updateActivity(span(QStringLiteral("a"), 90)); // the same card loads once
        QCOMPARE(f.held.size(), 1);
        player->updateActivity(span(QStringLiteral("b"), 30));
        f.answer(0); // card a's captures arrive late
        QCOMPARE(player->frameCount(), 0);
        f.answer(0);
        QCOMPARE(player->frameCount(), 4);
        player->reset();
        QCOMPARE(player->frameCount(), 0);
        player->updateActivity(span(QStringLiteral("b"), 30)); // loads again after a reset
        QCOMPARE(f.held.size(), 1);
    }

    void aSingleCaptureShowsButDoesNotMove()
    {
        PlayerFixture f;
        f.capturesById[QStringLiteral("a")] = captures(1, 10);
        auto player = f.make();
        player->updateActivity(span(QStringLiteral("a"), 60));
        QTRY_VERIFY(player->mediaState().hasImage());
        player->play();
        QVERIFY(player->timelineState().isPlaying());
        f.run(*player, 1);
        QCOMPARE(player->timelineState().currentTime(), 0.0);
    }

    void timelapsePlayer()
    {
        QTemporaryDir dir;
        SettingsStore settings(dir.filePath(QStringLiteral("settings.json")));
        const QString file = dir.filePath(QStringLiteral("card.mp4"));
        QFile touch(file);
        QVERIFY(touch.open(QIODevice::WriteOnly));
        touch.close();
        TimelineReviewLegacyPlayerModel player(&settings);
        QSignalSpy changes(&player, &TimelineReviewLegacyPlayerModel::playerChanged);
        player.updateVideo(file);
        player.updateVideo(file);
        QCOMPARE(changes.size(), 1);
        QVERIFY(player.hasPlayer());
        player.updateVideo(QUrl::fromLocalFile(file).toString());
        QCOMPARE(player.source(), QUrl::fromLocalFile(file));
        player.updateVideo(dir.filePath(QStringLiteral("missing.mp4")));
        QVERIFY(!player.hasPlayer());

        player.updateVideo(file);
        player.setActive(true);
        QVERIFY(player.timelineState().isPlaying());
        player.playerDurationChanged(12);
        player.playerEnded();
        QVERIFY(!player.timelineState().isPlaying());
        QSignalSpy seeks(&player, &TimelineReviewLegacyPlayerModel::seekRequested);
        player.togglePlay();
        QVERIFY(player.timelineState().isPlaying());
        QCOMPARE(seeks.first().first().toDouble(), 0.0);
        player.cycleSpeed();
        QCOMPARE(player.playbackSpeed(), 6.0);
        QCOMPARE(player.timelineState().speedLabel(), QStringLiteral("120x"));
        player.resetIfNeeded();
        QVERIFY(!player.hasPlayer());
        QCOMPARE(player.timelineState().duration(), 1.0);
    }
};

QTEST_MAIN(ReviewPlaybackTest)
#include "tst_review_playback.moc"
