#include "Core/Recording/FrameStore.h"
#include "Core/Storage/StorageFileManagerExtensions.h"
#include "Core/Storage/StoragePreferences.h"
#include "Core/Recording/TimelapseStorageManager.h"
#include "Core/Recording/VideoProcessingService.h"
#include "Platform/Logging.h"
#include "Platform/SettingsStore.h"
#include "Platform/VideoCodec.h"
#include "helpers/FramePattern.h"
#include "helpers/StorageFixture.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTest>
#include <QThread>

#include <limits>

namespace {

using Options = VideoProcessingService::VideoEncodingOptions;

Options savedTimelapseOptions()
{
    return Options{std::nullopt, 1, 2'000'000, VideoProcessingService::VideoCodec::H264, 10};
}

// Stored captures: pattern frame k for k in `patterns`, `size` each, one segment per size.
QList<Screenshot> storeCaptures(FrameStore& store, StorageManager& s, const QList<int>& patterns, QSize size,
                                qint64 firstCapturedAt = 1'700'000'000, qint64 step = 10)
{
    QList<Screenshot> shots;
    for (int i = 0; i < patterns.size(); ++i) {
        const qint64 at = firstCapturedAt + i * step;
        store.append(FramePattern::image(patterns[i], size.width(), size.height()), QDateTime::fromSecsSinceEpoch(at), {});
    }
    store.finishCurrentSegment();
    for (const Screenshot& shot : s.fetchScreenshotsInTimeRange(firstCapturedAt, firstCapturedAt + patterns.size() * step))
        shots.append(shot);
    return shots;
}

Screenshot missingCapture(qint64 id)
{
    Screenshot s;
    s.id = id;
    s.filePath = QStringLiteral("/nonexistent/segment.mp4");
    s.frameIndex = 0;
    return s;
}

QList<int> range(int n)
{
    QList<int> out;
    for (int i = 0; i < n; ++i)
        out.append(i);
    return out;
}

// A day folder (or file) of `bytes` in the timelapses folder, created now.
void makeEntry(const QString& root, const QString& name, int bytes, bool asFolder = true)
{
    const QString path = asFolder ? QDir(root).filePath(name + QStringLiteral("/1_timelapse.mp4")) : QDir(root).filePath(name);
    TestEnvironment::writeFile(path, QByteArray(bytes, 'x'));
    QThread::msleep(5); // distinct creation times
}

QStringList entries(const QString& root)
{
    return QDir(root).entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden | QDir::System, QDir::Name);
}

} // namespace

class TimelapseTests : public QObject {
    Q_OBJECT

private slots:
    void ninetyCapturesRenderToAnH264HighTimelapseAtTwoFramesPerSecond()
    {
        StorageFixture f;
        StorageManager& s = f.open();
        FrameStore store(s);
        const QList<Screenshot> shots = storeCaptures(store, s, range(90), QSize(320, 240));
        QCOMPARE(shots.size(), 90);

        VideoProcessingService service(&store, QDir(f.appFolder()).filePath(QStringLiteral("timelapses")));
        const QDateTime day(QDate(2025, 3, 14), QTime(23, 30));
        const QString output = service.generatePersistentTimelapseURL(day, QStringLiteral("1234"));
        QCOMPARE(output, QDir(f.appFolder()).filePath(QStringLiteral("timelapses/2025-03-14/1234_timelapse.mp4")));
        QVERIFY(QFileInfo(QFileInfo(output).path()).isDir());
        TestEnvironment::writeFile(output, "an older file in the way");

        LogCapture console;
        QCOMPARE(service.generateVideoFromScreenshots(shots, output, 2, true, savedTimelapseOptions()), std::nullopt);
        QVERIFY(console.contains(QStringLiteral("Generated compressed video from 90 screenshots (45.0s): 1234_timelapse.mp4")));
        const QStringList timing = console.linesStartingWith(QStringLiteral("TIMING timelapse "));
        QCOMPARE(timing.size(), 1);
        QVERIFY2(timing[0].startsWith(QStringLiteral("TIMING timelapse frames=90/90 sampled=90 stride=1 skipped=0 "
                                                     "size=320x240 fps=2 bitrate=2000000 codec=h264 scan=")),
                 qPrintable(timing[0]));
        QVERIFY(timing[0].endsWith(QStringLiteral("s output=1234_timelapse.mp4")));

        const auto info = probeVideoFile(output);
        QVERIFY(info);
        QCOMPARE(info->codecName, QStringLiteral("h264"));
        QCOMPARE(info->profileName, QStringLiteral("High"));
        QCOMPARE(info->frameCount, 90);
        QCOMPARE(info->frameRate, 2.0);
        auto reader = VideoReader::open(output);
        for (int k : {0, 44, 89})
            QCOMPARE(FramePattern::identify(*reader->frame(k), 90), k);
    }

    void undecodableCapturesAreSkippedAndOtherShapesAreLetterboxed()
    {
        StorageFixture f;
        StorageManager& s = f.open();
        FrameStore store(s);
        QList<Screenshot> shots = {missingCapture(901), missingCapture(902)};
        shots += storeCaptures(store, s, {0, 1}, QSize(320, 240), 1'700'000'000);
        shots += storeCaptures(store, s, {2}, QSize(120, 240), 1'700'001'000); // portrait
        shots.insert(3, missingCapture(903));

        VideoProcessingService service(&store, QDir(f.appFolder()).filePath(QStringLiteral("timelapses")));
        const QString output = QDir(f.env.root()).filePath(QStringLiteral("out/batch.mp4"));
        LogCapture console;
        Options options = savedTimelapseOptions();
        options.averageBitRate = 50'000;
        QCOMPARE(service.generateVideoFromScreenshots(shots, output, 1, true, options), std::nullopt);
        for (int id : {901, 902, 903})
            QVERIFY(console.contains(QStringLiteral("Skipping undecodable screenshot %1").arg(id)));
        QVERIFY2(console.linesStartingWith(QStringLiteral("TIMING"))
                     .value(0)
                     .startsWith(QStringLiteral("TIMING timelapse frames=3/6 sampled=6 stride=1 skipped=3 size=320x240 "
                                                "fps=1 bitrate=100000 ")),
                 qPrintable(console.lines().join(u'\n')));

        // Drawn frames follow each other without gaps; the portrait one sits
        // between black bars.
        auto reader = VideoReader::open(output);
        QCOMPARE(FramePattern::identify(*reader->frame(1), 3), 1);
        const QImage portrait = *reader->frame(2);
        QCOMPARE(portrait.size(), QSize(320, 240));
        QVERIFY(qGray(portrait.pixel(20, 200)) < 20);
        QVERIFY(qGray(portrait.pixel(300, 200)) < 20);
        const QColor middle = portrait.pixelColor(160, 200);
        QVERIFY(std::abs(middle.red() - FramePattern::colour(2).red()) < 20);
    }

    void realTimeTimelineShowsCapturesAtTheirOffset()
    {
        StorageFixture f;
        StorageManager& s = f.open();
        FrameStore store(s);
        const QList<Screenshot> shots = storeCaptures(store, s, {0, 1}, QSize(320, 240), 1'700'000'000, 37);
        VideoProcessingService service(&store, QDir(f.appFolder()).filePath(QStringLiteral("timelapses")));
        LogCapture console;
        const QString output = QDir(f.env.root()).filePath(QStringLiteral("real.mp4"));
        QCOMPARE(service.generateVideoFromScreenshots(shots, output, 1, false, savedTimelapseOptions()), std::nullopt);
        QVERIFY(console.contains(QStringLiteral("Generated realtime video from 2 screenshots (37.0s): real.mp4")));
        QCOMPARE(probeVideoFile(output)->frameCount, 2);
    }

    void rendersWithNothingToDrawOrCancelledFail()
    {
        StorageFixture f;
        StorageManager& s = f.open();
        FrameStore store(s);
        VideoProcessingService service(&store, QDir(f.appFolder()).filePath(QStringLiteral("timelapses")));
        const QString output = QDir(f.env.root()).filePath(QStringLiteral("none.mp4"));
        using Code = VideoProcessingError::Code;
        QCOMPARE(service.generateVideoFromScreenshots({}, output, 2, true, savedTimelapseOptions())->code, Code::NoInputFiles);
        QCOMPARE(service.generateVideoFromScreenshots({missingCapture(1), missingCapture(2)}, output, 2, true,
                                                      savedTimelapseOptions())
                     ->code,
                 Code::InvalidImageData);
        QVERIFY(!QFileInfo::exists(output));

        const QList<Screenshot> shots = storeCaptures(store, s, {0, 1}, QSize(320, 240));
        QCOMPARE(service.generateVideoFromScreenshots(shots, output, 2, true, savedTimelapseOptions(), [] { return true; })
                     ->code,
                 Code::Cancelled);
        QVERIFY(!QFileInfo::exists(output));
    }

    void sampling_data()
    {
        QTest::addColumn<int>("count");
        QTest::addColumn<qint64>("stride");
        QTest::addColumn<QList<qint64>>("ids");
        QTest::newRow("stride 3 over 10") << 10 << qint64(3) << QList<qint64>{0, 3, 6, 9};
        QTest::newRow("stride 4 over 10") << 10 << qint64(4) << QList<qint64>{0, 4, 8};
        QTest::newRow("stride 1") << 3 << qint64(1) << QList<qint64>{0, 1, 2};
        QTest::newRow("stride 0") << 3 << qint64(0) << QList<qint64>{0, 1, 2};
    }

    void sampling()
    {
        QFETCH(int, count);
        QFETCH(qint64, stride);
        QFETCH(QList<qint64>, ids);
        QList<Screenshot> shots;
        for (int i = 0; i < count; ++i)
            shots.append(missingCapture(i));
        QList<qint64> sampled;
        for (const Screenshot& s : VideoProcessingService::sampleScreenshots(shots, stride))
            sampled.append(s.id);
        QCOMPARE(sampled, ids);
    }

    void canvasSize_data()
    {
        QTest::addColumn<QSize>("source");
        QTest::addColumn<qint64>("maxHeight"); // 0: none
        QTest::addColumn<QSize>("canvas");
        QTest::newRow("2880x1800 to 720") << QSize(2880, 1800) << qint64(720) << QSize(1152, 720);
        QTest::newRow("1470x956 to 720, made even") << QSize(1470, 956) << qint64(720) << QSize(1106, 720);
        QTest::newRow("no cap") << QSize(1470, 956) << qint64(0) << QSize(1470, 956);
        QTest::newRow("odd sides made even") << QSize(1471, 957) << qint64(0) << QSize(1470, 956);
        QTest::newRow("cap above the height") << QSize(640, 360) << qint64(720) << QSize(640, 360);
        QTest::newRow("tiny") << QSize(1, 1) << qint64(0) << QSize(2, 2);
    }

    void canvasSize()
    {
        QFETCH(QSize, source);
        QFETCH(qint64, maxHeight);
        QFETCH(QSize, canvas);
        const std::optional<qint64> cap = maxHeight > 0 ? std::optional(maxHeight) : std::nullopt;
        QCOMPARE(VideoProcessingService::resolvedCanvasSize(source.width(), source.height(), cap), canvas);
    }

    // MARK: Purge

    void purgeDeletesOldestEntriesUntilTheFolderFits_data()
    {
        QTest::addColumn<QString>("limit");
        QTest::addColumn<QStringList>("left");
        // Created in the order b, c, a, loose file: age, not name, decides.
        QTest::newRow("exactly at the limit") << "usage" << QStringList{"a", "b", "c", "loose_timelapse.mp4"};
        QTest::newRow("one byte above") << "usage - 1" << QStringList{"a", "c", "loose_timelapse.mp4"};
        QTest::newRow("just over one entry") << "usage - entry - 1" << QStringList{"a", "loose_timelapse.mp4"};
        QTest::newRow("zero") << "0" << QStringList{};
        QTest::newRow("no limit") << "max" << QStringList{"a", "b", "c", "loose_timelapse.mp4"};
    }

    void purgeDeletesOldestEntriesUntilTheFolderFits()
    {
        QFETCH(QString, limit);
        QFETCH(QStringList, left);
        TestEnvironment env;
        SettingsStore settings(QDir(env.root()).filePath(QStringLiteral("settings.json")));
        const QString root = QDir(env.root()).filePath(QStringLiteral("timelapses"));
        TimelapseStorageManager manager(root, settings);
        makeEntry(root, QStringLiteral("b"), 65536);
        makeEntry(root, QStringLiteral("c"), 65536);
        makeEntry(root, QStringLiteral("a"), 65536);
        makeEntry(root, QStringLiteral("loose_timelapse.mp4"), 65536, false);
        makeEntry(root, QStringLiteral(".hidden"), 65536);
        const qint64 usage = allocatedSizeOfDirectory(root);
        const qint64 entry = allocatedSizeOfDirectory(QDir(root).filePath(QStringLiteral("b")));
        QVERIFY(entry >= 65536);
        QCOMPARE(usage, 4 * entry); // hidden entries do not count

        const QHash<QString, qint64> limits = {{"usage", usage},
                                               {"usage - 1", usage - 1},
                                               {"usage - entry - 1", usage - entry - 1},
                                               {"0", 0},
                                               {"max", std::numeric_limits<qint64>::max()}};
        manager.purgeIfNeeded(limits.value(limit));
        manager.waitUntilIdle();
        QStringList expected = left;
        expected.prepend(QStringLiteral(".hidden"));
        QCOMPARE(entries(root), expected);
    }

    void purgeRemovesLinksWithoutFollowingThem()
    {
        TestEnvironment env;
        SettingsStore settings(QDir(env.root()).filePath(QStringLiteral("settings.json")));
        const QString root = QDir(env.root()).filePath(QStringLiteral("timelapses"));
        const QString outside = QDir(env.root()).filePath(QStringLiteral("precious"));
        TestEnvironment::writeFile(QDir(outside).filePath(QStringLiteral("keep.mp4")), QByteArray(65536, 'k'));
        TimelapseStorageManager manager(root, settings);
        QVERIFY(QFile::link(outside, QDir(root).filePath(QStringLiteral("2025-03-01"))));
        QThread::msleep(5);
        makeEntry(root, QStringLiteral("2025-03-02"), 65536);
        // A link inside a day folder goes with the folder, its target stays.
        QVERIFY(QFile::link(outside, QDir(root).filePath(QStringLiteral("2025-03-02/inner"))));

        manager.purgeIfNeeded(0);
        manager.waitUntilIdle();
        QCOMPARE(entries(root), QStringList());
        QVERIFY(QFileInfo::exists(QDir(outside).filePath(QStringLiteral("keep.mp4"))));
    }

    void loweringTheLimitPurgesAtOnceRaisingItDoesNot()
    {
        TestEnvironment env;
        SettingsStore settings(QDir(env.root()).filePath(QStringLiteral("settings.json")));
        const QString root = QDir(env.root()).filePath(QStringLiteral("timelapses"));
        TimelapseStorageManager manager(root, settings);
        StoragePreferences::setTimelapsesLimitBytes(settings, 1);
        makeEntry(root, QStringLiteral("2025-03-01"), 65536);

        manager.updateLimit(2); // higher than before: nothing happens
        manager.waitUntilIdle();
        QCOMPARE(entries(root).size(), 1);
        QCOMPARE(StoragePreferences::timelapsesLimitBytes(settings), 2);

        manager.updateLimit(1);
        manager.waitUntilIdle();
        QCOMPARE(entries(root).size(), 0);
        QCOMPARE(StoragePreferences::timelapsesLimitBytes(settings), 1);
    }

    void purgeNowUsesTheStoredLimitAndCompletesOnTheMainThread()
    {
        TestEnvironment env;
        SettingsStore settings(QDir(env.root()).filePath(QStringLiteral("settings.json")));
        const QString root = QDir(env.root()).filePath(QStringLiteral("timelapses"));
        TimelapseStorageManager manager(root, settings);
        StoragePreferences::setTimelapsesLimitBytes(settings, 1);
        makeEntry(root, QStringLiteral("2025-03-01"), 65536);
        manager.purgeNow(); // no completion
        manager.waitUntilIdle();
        QCOMPARE(entries(root).size(), 0);

        makeEntry(root, QStringLiteral("2025-03-02"), 65536);
        bool onMain = false;
        int calls = 0;
        manager.purgeNow([&] {
            onMain = QThread::currentThread() == qApp->thread();
            ++calls;
        });
        QTRY_COMPARE(calls, 1);
        QVERIFY(onMain);
        QCOMPARE(entries(root).size(), 0);
    }

    void saveAllTimelapsesIsOffUnlessStoredTrue()
    {
        TestEnvironment env;
        SettingsStore settings(QDir(env.root()).filePath(QStringLiteral("settings.json")));
        QCOMPARE(TimelapsePreferences::saveAllTimelapsesToDisk(settings), false);
        settings.setValue(QStringLiteral("saveAllTimelapsesToDisk"), QStringLiteral("yes"));
        QCOMPARE(TimelapsePreferences::saveAllTimelapsesToDisk(settings), false);
        settings.setBool(QStringLiteral("saveAllTimelapsesToDisk"), true);
        QCOMPARE(TimelapsePreferences::saveAllTimelapsesToDisk(settings), true);
    }
};

QTEST_GUILESS_MAIN(TimelapseTests)
#include "tst_timelapse.moc"
