#include "helpers/TestPaths.h"

#include "Core/Recording/FrameStore.h"
#include "Core/Recording/ScreenshotImageLoading.h"
#include "Core/Storage/StorageManager.h"
#include "Platform/Logging.h"
#include "Platform/VideoCodec.h"
#include "helpers/FramePattern.h"
#include "helpers/PrivateMounts.h"
#include "helpers/StorageFixture.h"

#include <QBuffer>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QImageReader>
#include <QImageWriter>
#include <QPainter>
#include <QProcess>
#include <QRandomGenerator>
#include <QStorageInfo>
#include <QScopeGuard>
#include <QTemporaryDir>
#include <QTest>

#include <algorithm>
#include <csignal>

namespace {

struct CaptureRow {
    QString path;
    qint64 frameIndex;
    std::optional<qint64> fileSize;
    bool deleted;
};

QList<CaptureRow> rows(StorageManager& s)
{
    return s.pool().read([](Connection& db) {
        QList<CaptureRow> out;
        for (const auto& r : db.fetchAll(QStringLiteral("SELECT * FROM screenshots ORDER BY id")))
            out.append({r.string(QStringLiteral("file_path")), r.int64(QStringLiteral("frame_index")),
                        r.optionalInt64(QStringLiteral("file_size")), r.int64(QStringLiteral("is_deleted")) != 0});
        return out;
    });
}

QStringList segmentPaths(const QList<CaptureRow>& rows)
{
    QStringList paths;
    for (const CaptureRow& r : rows)
        if (!paths.contains(r.path))
            paths.append(r.path);
    return paths;
}

Screenshot capture(const QString& path, std::optional<qint64> frameIndex)
{
    Screenshot s;
    s.filePath = path;
    s.frameIndex = frameIndex;
    return s;
}

// A JPEG whose Exif data says "rotate 90° clockwise to display" (orientation 6).
QByteArray jpegWithOrientation6(const QImage& image)
{
    QByteArray jpeg;
    QBuffer buffer(&jpeg);
    buffer.open(QIODevice::WriteOnly);
    QImageWriter(&buffer, "jpeg").write(image);
    const QByteArray tiff = QByteArray("MM\x00\x2a\x00\x00\x00\x08", 8) // big-endian header, IFD at 8
        + QByteArray("\x00\x01", 2)                                      // one entry
        + QByteArray("\x01\x12\x00\x03\x00\x00\x00\x01\x00\x06\x00\x00", 12) // Orientation, SHORT, 1, 6
        + QByteArray("\x00\x00\x00\x00", 4);                             // no next IFD
    const QByteArray payload = QByteArray("Exif\x00\x00", 6) + tiff;
    const int length = payload.size() + 2;
    const QByteArray app1 = QByteArray("\xff\xe1", 2) + char(length >> 8) + char(length & 0xff) + payload;
    return jpeg.left(2) + app1 + jpeg.mid(2);
}

} // namespace

class FrameStoreTests : public QObject {
    Q_OBJECT

private slots:
    void sixHundredFramesFillASegmentAndTheNextStartsAtZero()
    {
        ManualClock clock;
        StorageFixture f;
        f.clock = &clock;
        StorageManager& s = f.open();
        FrameStore store(s);
        const QDateTime start = clock.now();
        for (int i = 0; i < 601; ++i)
            QVERIFY(store.append(FramePattern::image(i, 320, 240), start.addSecs(i), i % 7));

        QList<CaptureRow> all = rows(s);
        const QStringList paths = segmentPaths(all);
        QCOMPARE(paths.size(), 2);
        QVERIFY(QFileInfo(paths[0]).fileName().endsWith(QStringLiteral(".mp4")));
        QCOMPARE(QFileInfo(paths[0]).absolutePath(), QFileInfo(s.root()).absoluteFilePath());
        for (int i = 0; i < 600; ++i) {
            QCOMPARE(all[i].path, paths[0]);
            QCOMPARE(all[i].frameIndex, i);
        }
        QCOMPARE(all[600].path, paths[1]);
        QCOMPARE(all[600].frameIndex, 0);
        QCOMPARE(store.activeSegmentPath(), paths[1]);

        const auto info = probeVideoFile(paths[0]);
        QVERIFY(info);
        QCOMPARE(info->codecName, QStringLiteral("h264"));
        QCOMPARE(info->frameCount, 600);

        // The first segment was closed by the rotation, the second now.
        store.finishCurrentSegment();
        QCOMPARE(store.activeSegmentPath(), std::nullopt);
        all = rows(s);
        for (int seg = 0; seg < 2; ++seg) {
            const qint64 count = seg == 0 ? 600 : 1;
            const qint64 share = std::max<qint64>(1, QFileInfo(paths[seg]).size() / count);
            for (const CaptureRow& r : all)
                if (r.path == paths[seg])
                    QCOMPARE(r.fileSize, share);
        }

        // Frame k decodes to the image written as frame k (presentation time k s).
        for (int k : {0, 1, 29, 30, 31, 300, 599})
            QCOMPARE(FramePattern::identify(*store.image(capture(paths[0], k)), 600), k);
        QCOMPARE(FramePattern::identify(*store.image(capture(paths[1], 0)), 601), 600);
        QCOMPARE(store.image(capture(paths[0], 600)), std::nullopt);
        QCOMPARE(store.image(capture(paths[1], 1)), std::nullopt);
    }

    // Captures at a steady pace up to the one after which the next capture
    // goes into a new segment (600 s after the writer was made, the writer
    // made just after the first capture): that last capture is not coded as
    // a key frame when only the regular interval asks for one, as the next
    // segment's first frame is one; a capture that comes after all is the
    // key frame. No frame lies more than 30 frames from its key frame, the
    // last one included. Every frame decodes as itself from the file as a
    // killed writer leaves it, in any order.
    void aSegmentsLastCaptureLeavesTheCountedKeyFrameToTheNext_data()
    {
        QTest::addColumn<double>("interval");
        QTest::addColumn<bool>("still");
        QTest::addColumn<int>("frames");
        QTest::addColumn<int>("keyFrames");
        // Key frames every ten new pictures: 0, 10, … 50 (60 would be the
        // regular one), or up to 110 (not 120).
        QTest::newRow("typing, every 10 s") << 10.0 << false << 61 << 6;
        QTest::newRow("typing, every 5 s") << 5.0 << false << 121 << 12;
        // An unchanged screen: 0, 30 and 60, the 61st frame, the last.
        QTest::newRow("still, every 10 s") << 10.0 << true << 61 << 3;
    }

    void aSegmentsLastCaptureLeavesTheCountedKeyFrameToTheNext()
    {
        QFETCH(double, interval);
        QFETCH(bool, still);
        QFETCH(int, frames);
        QFETCH(int, keyFrames);
        const QTemporaryDir folder;
        const QString path = QDir(folder.path()).filePath(QStringLiteral("segment.mp4"));
        ManualClock clock;
        const double madeAt = clock.absoluteTime();
        auto writer = SegmentWriter::create(path, 320, 240, clock);
        QVERIFY(writer);
        QList<int> shown;
        for (int i = 0; i < frames; ++i) {
            clock.set(madeAt + std::max(0.0, i * interval - 0.5));
            QVERIFY(!writer->needsRotation(320, 240));
            if (still && i > 0)
                QVERIFY(writer->appendRepeat());
            else
                QVERIFY(writer->append(FramePattern::scrollingPage(i, 320, 240)));
            shown.append(still ? 0 : i);
        }
        QCOMPARE(writer->keyFramesWritten(), keyFrames);
        clock.set(madeAt + frames * interval - 0.5);
        QVERIFY(writer->needsRotation(320, 240));
        if (!still) {
            clock.set(madeAt + 599.6); // sooner than the pace said, and not the last either
            QVERIFY(!writer->needsRotation(320, 240));
            QVERIFY(writer->append(FramePattern::scrollingPage(frames, 320, 240)));
            QCOMPARE(writer->keyFramesWritten(), keyFrames + 1);
            shown.append(frames);
        }

        QList<int> order;
        for (int i = 0; i < shown.size(); ++i)
            order.append(i);
        std::shuffle(order.begin(), order.end(), *QRandomGenerator::global());
        auto reader = SegmentReader::open(path); // the writer not finished
        QVERIFY(reader);
        for (const int i : order) {
            const std::optional<QImage> frame = reader->frame(i);
            QVERIFY2(frame, qPrintable(QStringLiteral("frame %1 missing").arg(i)));
            QCOMPARE(FramePattern::identifyScrolling(*frame, shown.size()), shown[i]);
        }
        const auto info = probeVideoFile(path);
        QVERIFY(info);
        QCOMPARE(info->frameCount, shown.size());
        QList<qint64> runEnds = info->keyFrames.mid(1);
        runEnds.append(info->frameCount);
        for (int k = 0; k < runEnds.size(); ++k)
            QVERIFY2(runEnds[k] - info->keyFrames[k] <= SegmentWriter::maxKeyFrameInterval,
                     qPrintable(QStringLiteral("%1 frames from the key frame at %2")
                                    .arg(runEnds[k] - info->keyFrames[k])
                                    .arg(info->keyFrames[k])));
        QVERIFY(writer->finish());
    }

    // A picture coded from the one before (a line typed), then a still
    // screen: at a pace whose segment reaches the key frame bound for
    // repeats, the bound's key frame is coded before the encoder is let go,
    // and the encoder stays closed through the bound; every frame decodes
    // as the picture it shows from the file a killed writer leaves.
    void aStillScreenAfterTypingReachesTheBoundWithTheEncoderClosed_data()
    {
        QTest::addColumn<double>("interval");
        QTest::newRow("every second") << 1.0;
        QTest::newRow("every 5 s") << 5.0;
    }

    void aStillScreenAfterTypingReachesTheBoundWithTheEncoderClosed()
    {
        QFETCH(double, interval);
        const QTemporaryDir folder;
        const QString path = QDir(folder.path()).filePath(QStringLiteral("segment.mp4"));
        ManualClock clock;
        const double madeAt = clock.absoluteTime();
        auto writer = SegmentWriter::create(path, 320, 240, clock);
        QVERIFY(writer);
        const int bound = SegmentWriter::maxKeyFrameInterval;
        const int frames = bound + 8;
        const QImage before = FramePattern::image(0, 320, 240);
        QImage typed = before;
        QPainter(&typed).fillRect(QRect(40, 100, 64, 32), Qt::white);
        bool letGo = false;
        for (int i = 0; i < frames; ++i) {
            clock.set(madeAt + i * interval);
            QVERIFY(!writer->needsRotation(320, 240));
            if (i < 2)
                QVERIFY(writer->append(i == 0 ? before : typed));
            else
                QVERIFY(writer->appendRepeat());
            QVERIFY2(!letGo || !writer->holdsEncoder(), qPrintable(QStringLiteral("encoder opened again at %1").arg(i)));
            letGo = letGo || !writer->holdsEncoder();
        }
        QVERIFY(letGo);
        QCOMPARE(writer->keyFramesWritten(), 2); // the first frame and the bound's

        auto reader = SegmentReader::open(path); // the writer not finished
        QVERIFY(reader);
        for (const int i : {0, 1, 2, bound - 1, bound, bound + 1, bound + 2, frames - 1}) {
            const std::optional<QImage> frame = reader->frame(i);
            QVERIFY2(frame, qPrintable(QStringLiteral("frame %1 missing").arg(i)));
            QCOMPARE(qGray(frame->pixel(72, 116)) > 200, i > 0); // the typed line
            QCOMPARE(FramePattern::identify(*frame, 2), 0);
        }
        QVERIFY(writer->finish());
    }

    // The recorder hands over the full grab with the capture size: the
    // frame is stored at that size, and the segment follows it, not the grab.
    void grabsAreStoredAtTheCaptureSize()
    {
        StorageFixture f;
        StorageManager& s = f.open();
        FrameStore store(s);
        const QDateTime now = QDateTime::currentDateTime();
        QVERIFY(store.append(FramePattern::image(2, 640, 360), now, std::nullopt, nullptr, QSize(320, 180)));
        const auto segment = store.activeSegmentPath();
        QVERIFY(store.append(FramePattern::image(5, 320, 180), now, std::nullopt)); // same size: same segment
        QCOMPARE(store.activeSegmentPath(), segment);
        for (int k : {0, 1}) {
            const auto image = store.image(capture(*segment, k));
            QVERIFY(image);
            QCOMPARE(image->size(), QSize(320, 180));
            QCOMPARE(FramePattern::identify(*image, 8), k == 0 ? 2 : 5);
        }
    }

    void sizeChangeOrSixHundredSecondsStartANewSegment()
    {
        ManualClock clock;
        StorageFixture f;
        f.clock = &clock;
        StorageManager& s = f.open();
        FrameStore store(s);
        auto append = [&](int w, int h) { return store.append(FramePattern::image(0, w, h), clock.now(), std::nullopt); };

        QVERIFY(append(320, 240));
        const auto first = store.activeSegmentPath();
        QVERIFY(append(320, 240));
        QVERIFY(append(320, 200)); // another height, after two frames
        const auto second = store.activeSegmentPath();
        QVERIFY(second != first);
        QCOMPARE(rows(s)[0].fileSize, QFileInfo(*first).size() / 2); // the first was closed and sized

        QVERIFY(append(200, 200)); // another width, after one frame
        const auto third = store.activeSegmentPath();
        QVERIFY(third != second);

        clock.advance(599.9);
        QVERIFY(append(200, 200));
        QCOMPARE(store.activeSegmentPath(), third);
        clock.advance(0.1); // 600 s since the segment was opened
        QVERIFY(append(200, 200));
        QVERIFY(store.activeSegmentPath() != third);

        const QList<CaptureRow> all = rows(s);
        QList<qint64> indices;
        for (const CaptureRow& r : all)
            indices.append(r.frameIndex);
        QCOMPARE(indices, (QList<qint64>{0, 1, 0, 0, 1, 0}));
    }

    void decodingTheOpenSegmentClosesIt()
    {
        StorageFixture f;
        StorageManager& s = f.open();
        FrameStore store(s);
        for (int i = 0; i < 3; ++i)
            store.append(FramePattern::image(i, 320, 240), QDateTime::currentDateTime(), std::nullopt);
        const QString open = *store.activeSegmentPath();

        const auto image = store.image(capture(open, 2), 160);
        QVERIFY(image);
        QCOMPARE(image->size(), QSize(160, 120));
        QCOMPARE(FramePattern::identify(*image, 3), 2);
        QCOMPARE(store.activeSegmentPath(), std::nullopt);
        QVERIFY(rows(s)[0].fileSize);

        store.append(FramePattern::image(3, 320, 240), QDateTime::currentDateTime(), std::nullopt);
        QVERIFY(store.activeSegmentPath() != open);
        QCOMPARE(rows(s).last().frameIndex, 0);
    }

    // An unchanged screen is stored as a repeat of the open segment's last
    // frame, with its own row; with no frame to repeat (nothing open yet,
    // the segment closed by a read, another size) the caller is told to
    // store the whole capture.
    void unchangedCapturesRepeatTheLastFrameOfTheOpenSegment()
    {
        StorageFixture f;
        StorageManager& s = f.open();
        FrameStore store(s);
        const QDateTime now = QDateTime::currentDateTime();
        const QSize size(320, 240);
        FrameAppendFailure failure = FrameAppendFailure::none;
        QCOMPARE(store.appendRepeat(now, 3, size, &failure), std::nullopt);
        QCOMPARE(failure, FrameAppendFailure::noFrameToRepeat);
        QCOMPARE(store.activeSegmentPath(), std::nullopt); // no segment opened for nothing

        QVERIFY(store.append(FramePattern::image(1, 320, 240), now, std::nullopt));
        QVERIFY(store.appendRepeat(now.addSecs(1), 4, size, &failure));
        QCOMPARE(failure, FrameAppendFailure::none);
        QVERIFY(store.appendRepeat(now.addSecs(2), 5, size));
        QCOMPARE(store.appendRepeat(now.addSecs(3), 6, QSize(320, 200), &failure), std::nullopt);
        QCOMPARE(failure, FrameAppendFailure::noFrameToRepeat);

        const QList<CaptureRow> all = rows(s);
        QCOMPARE(all.size(), 3);
        QCOMPARE(all[2].path, all[0].path);
        QCOMPARE(all[2].frameIndex, 2);
        const QImage repeated = *store.image(capture(all[0].path, 2)); // closes the segment
        QCOMPARE(FramePattern::identify(repeated, 3), 1);
        QCOMPARE(repeated, *store.image(capture(all[0].path, 0)));
        QCOMPARE(store.appendRepeat(now.addSecs(4), 7, size, &failure), std::nullopt);
        QCOMPARE(failure, FrameAppendFailure::noFrameToRepeat);
    }

    // Segments recorded before new ones were coded as H.264 are HEVC, with
    // the same crash-safe layout and key frames: they keep reading back.
    void segmentsCodedAsHevcStillReadBack()
    {
        ManualClock clock;
        StorageFixture f;
        f.clock = &clock;
        StorageManager& s = f.open();
        const QString path = s.nextSegmentURL();
        auto writer = SegmentWriter::create(path, 320, 240, clock, VideoWriterSettings::Codec::HEVC);
        QVERIFY(writer);
        for (int i = 0; i < 25; ++i) {
            QCOMPARE(writer->append(FramePattern::image(i, 320, 240)), std::optional<qint64>(i));
            QVERIFY(s.saveScreenshot(path, i, clock.now().addSecs(i), 0));
        }
        QVERIFY(writer->finish());
        QCOMPARE(probeVideoFile(path)->codecName, QStringLiteral("hevc"));

        FrameStore store(s);
        for (int k : {24, 0, 13, 9, 10})
            QCOMPARE(FramePattern::identify(*store.image(capture(path, k)), 25), k);
        const auto thumbnail = store.image(capture(path, 7), 160);
        QVERIFY(thumbnail);
        QCOMPARE(thumbnail->size(), QSize(160, 120));
        QCOMPARE(FramePattern::identify(*thumbnail, 25), 7);
    }

    void readerCacheKeepsTheFourMostRecentlyUsedSegments()
    {
        StorageFixture f;
        StorageManager& s = f.open();
        FrameStore store(s);
        QStringList paths;
        for (int i = 0; i < 5; ++i) { // a new size each time: five segments
            store.append(FramePattern::image(i, 320, 240 - 2 * i), QDateTime::currentDateTime(), std::nullopt);
            paths.append(*store.activeSegmentPath());
        }
        store.finishCurrentSegment();

        for (int i = 0; i < 4; ++i)
            QVERIFY(store.image(capture(paths[i], 0)));
        QCOMPARE(store.cachedSegmentPaths(), paths.mid(0, 4));
        QVERIFY(store.image(capture(paths[0], 0))); // used again: most recent
        QCOMPARE(store.cachedSegmentPaths(), (QStringList{paths[1], paths[2], paths[3], paths[0]}));
        QVERIFY(store.image(capture(paths[4], 0))); // a fifth pushes out the least recent
        QCOMPARE(store.cachedSegmentPaths(), (QStringList{paths[2], paths[3], paths[0], paths[4]}));
    }

    void downscaledBoundsTheLongerSide_data()
    {
        QTest::addColumn<QSize>("size");
        QTest::addColumn<int>("maxPixelSize");
        QTest::addColumn<QSize>("expected");
        QTest::newRow("no limit") << QSize(640, 360) << -1 << QSize(640, 360);
        QTest::newRow("equal to the longer side") << QSize(640, 360) << 640 << QSize(640, 360);
        QTest::newRow("landscape halved") << QSize(1920, 1080) << 960 << QSize(960, 540);
        QTest::newRow("portrait") << QSize(300, 1000) << 100 << QSize(30, 100);
        QTest::newRow("never a zero side") << QSize(1, 1000) << 10 << QSize(1, 10);
        QTest::newRow("halves round away from zero") << QSize(5, 100) << 50 << QSize(3, 50);
    }

    void downscaledBoundsTheLongerSide()
    {
        QFETCH(QSize, size);
        QFETCH(int, maxPixelSize);
        QFETCH(QSize, expected);
        QImage image(size, QImage::Format_RGB32);
        image.fill(Qt::red);
        const auto result =
            FrameStore::downscaled(image, maxPixelSize < 0 ? std::nullopt : std::optional<int>(maxPixelSize));
        QVERIFY(result);
        QCOMPARE(result->size(), expected);
        if (expected == size)
            QCOMPARE(result->cacheKey(), image.cacheKey()); // the image itself
    }

    void legacyCapturesDecodeTheirJPEGWithItsOrientation()
    {
        StorageFixture f;
        StorageManager& s = f.open();
        FrameStore store(s);
        QImage image(400, 200, QImage::Format_RGB32);
        image.fill(Qt::blue);
        const QString path = QDir(f.env.root()).filePath(QStringLiteral("legacy.jpg"));
        TestEnvironment::writeFile(path, jpegWithOrientation6(image));
        QImageReader raw(path);
        QCOMPARE(raw.size(), QSize(400, 200)); // stored sideways

        const auto full = store.image(capture(path, std::nullopt));
        QVERIFY(full);
        QCOMPARE(full->size(), QSize(200, 400));
        const auto thumb = store.image(capture(path, std::nullopt), 100);
        QVERIFY(thumb);
        QCOMPARE(thumb->size(), QSize(50, 100));
        QCOMPARE(store.image(capture(path + QStringLiteral(".missing"), std::nullopt)), std::nullopt);
    }

    void killedWriterKeepsEveryStoredFrameAndRepairKeepsTheSegment()
    {
        StorageFixture f;
        QDir().mkpath(f.appFolder());
        QProcess probe;
        probe.start(TestPaths::programs("/frame_store_probe"), {f.appFolder(), QStringLiteral("20")});
        QVERIFY(probe.waitForStarted());
        QByteArray output;
        while (!output.contains("stored 20\n") && probe.waitForReadyRead(60000))
            output += probe.readAllStandardOutput();
        QVERIFY2(output.contains("stored 20\n"), output.constData());
        ::kill(static_cast<pid_t>(probe.processId()), SIGKILL);
        probe.waitForFinished();

        StorageManager& s = f.open();
        FrameStore store(s);
        store.reconcileAfterLaunch();
        QCOMPARE(store.activeSegmentPath(), std::nullopt); // waits for the repair

        const QList<CaptureRow> all = rows(s);
        QCOMPARE(all.size(), 20);
        const QString path = all[0].path;
        QVERIFY(QFileInfo::exists(path));
        const qint64 share = QFileInfo(path).size() / 20;
        for (int k = 0; k < 20; ++k) {
            QCOMPARE(all[k].path, path);
            QCOMPARE(all[k].deleted, false);
            QCOMPARE(all[k].fileSize, share);
            QCOMPARE(FramePattern::identify(*store.image(capture(path, k)), 20), k);
        }
    }

    // The disk fills up while a segment is open: the frames already written
    // stay readable and keep their rows, nothing is opened while the disk is
    // full, and recording goes on once space is freed.
    void fullDiskKeepsTheWrittenFramesAndRecordsAgainOnceSpaceReturns()
    {
        if (!PrivateMounts::available())
            QSKIP(qPrintable(PrivateMounts::unavailableReason()));
        StorageFixture f;
        StorageManager& s = f.open();
        QCOMPARE(PrivateMounts::mountSmallFileSystem(s.root(), 4 << 20), QString());
        const auto unmount = qScopeGuard([&] { PrivateMounts::unmount(s.root()); });
        LogCapture console;
        FrameStore store(s);
        const QDateTime start = QDateTime::currentDateTime();
        const int candidates = 100;
        int written = 0;
        FrameAppendFailure failure = FrameAppendFailure::rowNotSaved;
        for (; written < 12; ++written) {
            QVERIFY(store.append(FramePattern::image(written, 640, 480), start.addSecs(written), std::nullopt, &failure));
            QCOMPARE(failure, FrameAppendFailure::none);
        }
        const QString segment = *store.activeSegmentPath();

        const QString filler = QDir(s.root()).filePath(QStringLiteral("filler"));
        QVERIFY(PrivateMounts::fillFileSystem(filler) > 0);
        // A frame or two may still fit into the file's last page.
        while (written < candidates
               && store.append(FramePattern::image(written, 640, 480), start.addSecs(written), std::nullopt, &failure))
            ++written;
        QVERIFY(written < candidates);
        QCOMPARE(failure, FrameAppendFailure::noSpace);
        QCOMPARE(store.activeSegmentPath(), std::nullopt); // closed

        // Every frame written before the disk filled up is kept and reads back.
        const QList<CaptureRow> kept = rows(s);
        QCOMPARE(kept.size(), written);
        QVERIFY(QFileInfo::exists(segment));
        for (int k = 0; k < written; ++k) {
            QCOMPARE(kept[k].path, segment);
            QVERIFY(!kept[k].deleted);
            QVERIFY(kept[k].fileSize.value_or(0) > 0);
            QCOMPARE(FramePattern::identify(*store.image(capture(segment, k)), candidates), k);
        }
        QVERIFY2(console.contains(QStringLiteral("FrameStore: segment closed after a failed write, keeping its %1 frames in ")
                                      .arg(written)
                                  + QFileInfo(segment).fileName()),
                 qPrintable(console.lines().join(u'\n')));

        // While the disk stays full no segment is started (no empty files pile up).
        for (int k = 0; k < 3; ++k) {
            QCOMPARE(store.append(FramePattern::image(k, 640, 480), start.addSecs(100 + k), std::nullopt, &failure),
                     std::nullopt);
            QCOMPARE(failure, FrameAppendFailure::noSpace);
        }
        QCOMPARE(QDir(s.root()).entryList(QDir::Files).size(), 2); // the segment and the filler

        QVERIFY(QFile::remove(filler));
        QVERIFY(store.append(FramePattern::image(3, 640, 480), start.addSecs(200), std::nullopt, &failure));
        QCOMPARE(failure, FrameAppendFailure::none);
        QVERIFY(*store.activeSegmentPath() != segment);
        QCOMPARE(rows(s).size(), written + 1);
    }

    void launchRepairOfTheNewestSegment_data()
    {
        QTest::addColumn<QString>("kind");
        QTest::addColumn<bool>("rowsKept");
        QTest::addColumn<bool>("fileKept");
        QTest::addColumn<QString>("line");
        QTest::newRow("readable") << "readable" << true << true << QString();
        QTest::newRow("missing") << "missing" << false << false << QString();
        QTest::newRow("unreadable") << "unreadable" << false << false
                                    << "FrameStore: unreadable segment from previous run, dropping seg.mp4";
        QTest::newRow("unreadable outside the recordings folder") << "outside" << false << true << QString();
        QTest::newRow("link in the recordings folder") << "link" << false << true << QString();
    }

    void launchRepairOfTheNewestSegment()
    {
        QFETCH(QString, kind);
        QFETCH(bool, rowsKept);
        QFETCH(bool, fileKept);
        QFETCH(QString, line);
        StorageFixture f;
        StorageManager& s = f.open();
        const QString outside = QDir(f.env.root()).filePath(QStringLiteral("elsewhere/seg.mp4"));
        QString path = QDir(s.root()).filePath(QStringLiteral("seg.mp4"));
        QString target = path; // the file whose survival is checked
        if (kind == QLatin1String("readable")) {
            FrameStore writer(s);
            writer.append(FramePattern::image(0, 320, 240), QDateTime::currentDateTime(), std::nullopt);
            path = target = *writer.activeSegmentPath();
            // the store goes without closing the segment, as a killed process would
        } else if (kind == QLatin1String("unreadable")) {
            TestEnvironment::writeFile(path, "not a video");
        } else if (kind == QLatin1String("outside")) {
            TestEnvironment::writeFile(outside, "not a video");
            path = target = outside;
        } else if (kind == QLatin1String("link")) {
            TestEnvironment::writeFile(outside, "not a video");
            QVERIFY(QFile::link(outside, path));
            target = outside;
        }
        if (kind != QLatin1String("readable")) {
            // An older segment, then the newest one under test.
            s.saveScreenshot(QDir(s.root()).filePath(QStringLiteral("old.mp4")), 0, QDateTime::fromSecsSinceEpoch(1000), {});
            s.saveScreenshot(path, 0, QDateTime::fromSecsSinceEpoch(2000), {});
            s.saveScreenshot(path, 1, QDateTime::fromSecsSinceEpoch(2010), {});
        }

        LogCapture console;
        FrameStore store(s);
        store.reconcileAfterLaunch();
        store.activeSegmentPath();

        for (const CaptureRow& r : rows(s)) {
            if (r.path != path) {
                QVERIFY(!r.deleted); // only the newest segment is examined
                continue;
            }
            QCOMPARE(!r.deleted, rowsKept);
            if (kind == QLatin1String("readable"))
                QCOMPARE(r.fileSize, QFileInfo(path).size());
        }
        QCOMPARE(QFileInfo::exists(target), fileKept);
        if (kind == QLatin1String("link"))
            QVERIFY(!QFileInfo(path).isSymLink()); // the link itself is gone
        if (!line.isEmpty())
            QVERIFY2(console.contains(line), qPrintable(console.lines().join(u'\n')));
    }

    void jpegDataLimitsTheHeightWithoutEnlarging_data()
    {
        QTest::addColumn<QSize>("captureSize");
        QTest::addColumn<QSize>("jpegSize");
        QTest::newRow("1080p to 720") << QSize(1920, 1080) << QSize(1280, 720);
        QTest::newRow("720p stays") << QSize(1280, 720) << QSize(1280, 720);
    }

    void jpegDataLimitsTheHeightWithoutEnlarging()
    {
        QFETCH(QSize, captureSize);
        QFETCH(QSize, jpegSize);
        StorageFixture f;
        StorageManager& s = f.open();
        FrameStore store(s);
        const auto id = store.append(FramePattern::image(4, captureSize.width(), captureSize.height()),
                                     QDateTime::currentDateTime(), std::nullopt);
        QVERIFY(id);
        const Screenshot shot = capture(*store.activeSegmentPath(), 0);
        QVERIFY(ScreenshotImageLoading::isAvailable(shot));
        const auto bytes = ScreenshotImageLoading::jpegData(store, shot, 720, 0.8);
        QVERIFY(bytes);
        QVERIFY(bytes->startsWith("\xff\xd8"));
        const QImage decoded = QImage::fromData(*bytes, "JPEG");
        QCOMPARE(decoded.size(), jpegSize);
        QCOMPARE(FramePattern::identify(decoded, 8), 4);

        const QString out = QDir(f.env.root()).filePath(QStringLiteral("out.jpg"));
        QCOMPARE(ScreenshotImageLoading::writeJPEG(store, shot, out, 720, 0.8), std::nullopt);
        QCOMPARE(QImageReader(out).size(), jpegSize);
    }

    void writeJPEGOfADeletedSegmentFailsWithItsPath()
    {
        StorageFixture f;
        StorageManager& s = f.open();
        FrameStore store(s);
        store.append(FramePattern::image(0, 320, 240), QDateTime::currentDateTime(), std::nullopt);
        const Screenshot shot = capture(*store.activeSegmentPath(), 0);
        store.finishCurrentSegment();
        QVERIFY(QFile::remove(shot.filePath));
        QVERIFY(!ScreenshotImageLoading::isAvailable(shot));

        const QString out = QDir(f.env.root()).filePath(QStringLiteral("out.jpg"));
        const auto error = ScreenshotImageLoading::writeJPEG(store, shot, out, 720, 0.8);
        QVERIFY(error);
        QCOMPARE(error->localizedDescription(), QStringLiteral("Could not decode the screenshot at ") + shot.filePath + ".");
        QVERIFY(!QFileInfo::exists(out));
    }
};

QTEST_MAIN_WRAPPER(FrameStoreTests, PrivateMounts::enter(); QTEST_QAPP_SETUP(QCoreApplication))
#include "tst_frame_store.moc"
