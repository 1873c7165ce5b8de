#include "helpers/TestPaths.h"

#include "Platform/VideoCodec.h"
#include "Platform/Yuv420Conversion.h"
#include "helpers/FramePattern.h"
#include "helpers/TestEnvironment.h"

#include <QDir>
#include <QFileInfo>
#include <QPainter>
#include <QProcess>
#include <QRandomGenerator>
#include <QTest>

#include <algorithm>
#include <array>
#include <csignal>
#include <optional>

extern "C" {
#include <libavcodec/avcodec.h>
}

Q_DECLARE_METATYPE(VideoWriterSettings::Codec)

namespace {

// The threads an H.264 decoder that leaves the count to FFmpeg (as Qt's
// media player does) is opened with.
int automaticDecodingThreads()
{
    AVCodecContext* context = avcodec_alloc_context3(avcodec_find_decoder(AV_CODEC_ID_H264));
    if (!context)
        return -1;
    context->thread_count = 0;
    const int threads = avcodec_open2(context, nullptr, nullptr) == 0 ? context->thread_count : -1;
    avcodec_free_context(&context);
    return threads;
}

QString writeSegment(const TestEnvironment& env, const QString& name, int frames, int width = 320, int height = 240)
{
    const QString path = QDir(env.root()).filePath(name);
    VideoWriterSettings settings;
    settings.width = width;
    settings.height = height;
    auto writer = VideoWriter::open(path, settings);
    if (!writer)
        return {};
    for (int i = 0; i < frames; ++i)
        if (!writer->append(FramePattern::image(i, width, height), i))
            return {};
    return writer->finish() ? path : QString();
}

// Screen captures as the segment store writes them (H.264 now, HEVC before),
// at 320×240.
VideoWriterSettings screenCaptureSettings(VideoWriterSettings::Codec codec)
{
    VideoWriterSettings settings;
    settings.codec = codec;
    settings.width = 320;
    settings.height = 240;
    settings.quality = 0.55;
    settings.maxKeyFrameInterval = 10;
    settings.screenCaptures = true;
    return settings;
}

void addScreenCaptureCodecs()
{
    QTest::addColumn<VideoWriterSettings::Codec>("codec");
    QTest::newRow("h264") << VideoWriterSettings::Codec::H264;
    QTest::newRow("hevc") << VideoWriterSettings::Codec::HEVC;
}

// Checks the numbering of an H.264 file's reference pictures as FFmpeg's
// header tracer reads it: 0 at each key frame, one more at each picture after
// (as decoders that follow the standard strictly expect). Empty when it holds
// or no `ffmpeg` program is installed to read it.
QString frameNumberingFault(const QString& path)
{
    QProcess ffmpeg;
    ffmpeg.start(QStringLiteral("ffmpeg"), {QStringLiteral("-v"), QStringLiteral("verbose"), QStringLiteral("-i"), path,
                                             QStringLiteral("-c"), QStringLiteral("copy"), QStringLiteral("-bsf:v"),
                                             QStringLiteral("trace_headers"), QStringLiteral("-f"), QStringLiteral("null"),
                                             QStringLiteral("-")});
    if (!ffmpeg.waitForStarted())
        return {};
    ffmpeg.waitForFinished(60000);
    int maxFrameNum = 0;
    int type = 0;
    int previous = -1;
    int pictures = 0;
    for (const QByteArray& line : ffmpeg.readAllStandardError().split('\n')) {
        const QList<QByteArray> words = line.simplified().split(' ');
        if (words.size() < 4)
            continue;
        const QByteArray& field = words[words.size() - 4];
        const int value = words.last().toInt();
        if (field == "log2_max_frame_num_minus4")
            maxFrameNum = 1 << (value + 4);
        else if (field == "nal_unit_type")
            type = value;
        else if (field == "frame_num" && (type == 1 || type == 5)) {
            const int expected = type == 5 ? 0 : (previous + 1) % std::max(maxFrameNum, 1);
            if (value != expected)
                return QStringLiteral("picture %1 numbered %2, not %3").arg(pictures).arg(value).arg(expected);
            previous = value;
            ++pictures;
        }
    }
    return pictures > 0 ? QString() : QStringLiteral("no picture traced");
}


// An image of random pixels: any pixel converted from a stale source shows.
QImage noise(QSize size, quint32 seed)
{
    QRandomGenerator rng(seed);
    QImage image(size, QImage::Format_RGB32);
    for (int y = 0; y < image.height(); ++y) {
        auto* row = reinterpret_cast<quint32*>(image.scanLine(y));
        for (int x = 0; x < image.width(); ++x)
            row[x] = rng.generate() | 0xff000000u;
    }
    return image;
}

// `image` with `area` painted over by random pixels.
QImage repainted(QImage image, const QRect& area, quint32 seed)
{
    const QImage patch = noise(area.size(), seed);
    QPainter painter(&image);
    painter.drawImage(area.topLeft(), patch);
    return image;
}

// Where the picture of `converter` differs from a whole conversion of
// `source`; empty when it is the same to the byte.
QString pictureFault(const PictureConverter& converter, const QImage& source, QSize pictureSize)
{
    PictureConverter whole(pictureSize, true);
    if (!whole.convert(source))
        return QStringLiteral("no conversion");
    for (int plane = 0; plane < 3; ++plane) {
        const QByteArray expected = whole.planeBytes(plane);
        const QByteArray actual = converter.planeBytes(plane);
        if (actual.size() != expected.size())
            return QStringLiteral("plane %1 has %2 bytes, not %3").arg(plane).arg(actual.size()).arg(expected.size());
        for (qsizetype i = 0; i < expected.size(); ++i)
            if (actual[i] != expected[i])
                return QStringLiteral("plane %1 differs first at byte %2").arg(plane).arg(i);
    }
    return {};
}
} // namespace

class VideoCodecTests : public QObject {
    Q_OBJECT

private slots:
    void everyFrameDecodesBackToItsOwnImage()
    {
        TestEnvironment env;
        const QString path = writeSegment(env, QStringLiteral("a.mp4"), 75);
        QVERIFY(!path.isEmpty());
        const auto info = probeVideoFile(path);
        QVERIFY(info);
        QCOMPARE(info->codecName, QStringLiteral("hevc"));
        QCOMPARE(info->frameCount, 75);

        auto reader = VideoReader::open(path);
        QVERIFY(reader);
        QCOMPARE(reader->width(), 320);
        // In order, then jumps backwards and forwards across key frames.
        for (int k : {0, 1, 2, 3, 10, 11, 74, 31, 30, 29, 45, 5, 60})
            QCOMPARE(FramePattern::identify(*reader->frame(k), 75), k);
        QCOMPARE(reader->frame(75), std::nullopt);
        QCOMPARE(reader->frame(-1), std::nullopt);
        QCOMPARE(FramePattern::identify(*reader->frame(12), 75), 12); // usable after running off the end
    }

    void shortForwardStepsReuseTheRunningDecoder()
    {
        TestEnvironment env;
        const QString path = writeSegment(env, QStringLiteral("b.mp4"), 40);
        auto reader = VideoReader::open(path);
        reader->frame(12);
        const int restarts = reader->restartCount();
        reader->frame(13);
        reader->frame(21); // eight frames skipped
        QCOMPARE(reader->restartCount(), restarts);
        reader->frame(31); // nine skipped
        QCOMPARE(reader->restartCount(), restarts + 1);
        reader->frame(30); // backwards
        QCOMPARE(reader->restartCount(), restarts + 2);
    }

    // A step forward past a key frame decodes from that key frame instead
    // of every frame between (busy screens put a key frame every few
    // captures).
    void forwardStepsPastAKeyFrameSeekToIt()
    {
        TestEnvironment env;
        const QString path = QDir(env.root()).filePath(QStringLiteral("keys.mp4"));
        auto writer = VideoWriter::open(path, screenCaptureSettings(VideoWriterSettings::Codec::H264));
        QVERIFY(writer);
        // A still screen with a bar that grows by 4 pixels a capture, like
        // typing: only the regular key frames.
        for (int i = 0; i < 40; ++i) {
            QImage image(320, 240, QImage::Format_RGB32);
            image.fill(Qt::black);
            for (int y = 4; y < 12; ++y)
                for (int x = 0; x < 4 * (i + 1); ++x)
                    image.setPixel(x, y, 0xffffffffu);
            QVERIFY(writer->append(image, i));
        }
        QCOMPARE(writer->keyFramesWritten(), 4); // 0, 10, 20, 30
        QVERIFY(writer->finish());
        const auto barLength = [](const QImage& image) {
            int x = 0;
            while (x < image.width() && qGray(image.pixel(x, 8)) > 128)
                ++x;
            return (x + 2) / 4 - 1;
        };

        auto reader = VideoReader::open(path);
        QCOMPARE(barLength(*reader->frame(12)), 12);
        const int restarts = reader->restartCount();
        QCOMPARE(barLength(*reader->frame(17)), 17); // no key frame between
        QCOMPARE(reader->restartCount(), restarts);
        QCOMPARE(barLength(*reader->frame(23)), 23); // past the one at 20
        QCOMPARE(reader->restartCount(), restarts + 1);
        QCOMPARE(barLength(*reader->frame(30)), 30); // the next key frame, seven frames on
        QCOMPARE(reader->restartCount(), restarts + 2);
        QCOMPARE(barLength(*reader->frame(31)), 31);
        QCOMPARE(reader->restartCount(), restarts + 2);
    }

    void narrowAndOddSizesKeepEveryPixel_data()
    {
        QTest::addColumn<QSize>("size");
        QTest::newRow("odd") << QSize(301, 201);
        // A width that is a multiple of 8 but not of 16: colour conversion
        // works in blocks and once wrote past the end of such rows.
        QTest::newRow("120 wide") << QSize(120, 90);
        QTest::newRow("136 wide portrait") << QSize(136, 240);
    }

    void narrowAndOddSizesKeepEveryPixel()
    {
        QFETCH(QSize, size);
        TestEnvironment env;
        const QString path = writeSegment(env, QStringLiteral("narrow.mp4"), 3, size.width(), size.height());
        QVERIFY(!path.isEmpty());
        auto reader = VideoReader::open(path);
        const auto image = reader->frame(2);
        QVERIFY(image);
        QCOMPARE(image->size(), size);
        QCOMPARE(FramePattern::identify(*image, 3), 2);
    }

    void largerImagesAreScaledWhileConverted_data()
    {
        QTest::addColumn<QSize>("source");
        QTest::addColumn<QSize>("frame");
        QTest::newRow("1080 to 720 shape") << QSize(480, 270) << QSize(320, 180);
        QTest::newRow("odd source") << QSize(301, 201) << QSize(150, 100);
    }

    // The recorder hands over the full grab; the writer scales it in the
    // same pass as the colour conversion.
    void largerImagesAreScaledWhileConverted()
    {
        QFETCH(QSize, source);
        QFETCH(QSize, frame);
        TestEnvironment env;
        const QString path = QDir(env.root()).filePath(QStringLiteral("scaled.mp4"));
        VideoWriterSettings settings;
        settings.width = frame.width();
        settings.height = frame.height();
        auto writer = VideoWriter::open(path, settings);
        QVERIFY(writer);
        for (int i = 0; i < 4; ++i)
            QVERIFY(writer->append(FramePattern::image(i, source.width(), source.height()), i));
        QVERIFY(writer->finish());
        auto reader = VideoReader::open(path);
        QVERIFY(reader);
        for (int k : {3, 0, 2}) {
            const auto image = reader->frame(k);
            QVERIFY(image);
            QCOMPARE(image->size(), frame);
            QCOMPARE(FramePattern::identify(*image, 4), k);
        }
    }

    // Thumbnails: the reader scales while it converts, to any size, and the
    // same reader still gives full frames afterwards.
    void framesAreReadScaledToTheAskedSize()
    {
        TestEnvironment env;
        const QString path = writeSegment(env, QStringLiteral("thumbs.mp4"), 4);
        QVERIFY(!path.isEmpty());
        auto reader = VideoReader::open(path);
        QVERIFY(reader);
        for (const auto& [k, size] : {std::pair{2, QSize(160, 120)}, std::pair{3, QSize(81, 61)}, std::pair{0, QSize(1, 1)}}) {
            const auto image = reader->frame(k, size);
            QVERIFY(image);
            QCOMPARE(image->size(), size);
            QCOMPARE(image->format(), QImage::Format_RGB32);
            if (size.width() > 40)
                QCOMPARE(FramePattern::identify(*image, 4), k);
        }
        QCOMPARE(reader->frame(1)->size(), QSize(320, 240));
        QCOMPARE(FramePattern::identify(*reader->frame(1), 4), 1);
    }

    // Screen captures: a still screen gets a key frame only every interval;
    // content that changes wholesale gets them as soon as the frames since
    // the last one outweigh it, and still decodes in any order.
    void screenCapturesPlaceKeyFramesByContent_data() { addScreenCaptureCodecs(); }
    void screenCapturesPlaceKeyFramesByContent()
    {
        QFETCH(VideoWriterSettings::Codec, codec);
        TestEnvironment env;
        const VideoWriterSettings settings = screenCaptureSettings(codec);
        const QImage still = FramePattern::image(1, 320, 240);
        const QString stillPath = QDir(env.root()).filePath(QStringLiteral("still.mp4"));
        auto writer = VideoWriter::open(stillPath, settings);
        QVERIFY(writer);
        for (int i = 0; i < 25; ++i)
            QVERIFY(writer->append(still, i));
        QCOMPARE(writer->keyFramesWritten(), 3);
        QVERIFY(writer->finish());

        const QString busyPath = QDir(env.root()).filePath(QStringLiteral("busy.mp4"));
        writer = VideoWriter::open(busyPath, settings);
        QRandomGenerator rng(3);
        QImage noise(320, 240, QImage::Format_RGB32);
        for (int i = 0; i < 25; ++i) {
            for (int y = 0; y < noise.height(); ++y) {
                auto* row = reinterpret_cast<quint32*>(noise.scanLine(y));
                for (int x = 0; x < noise.width(); ++x)
                    row[x] = rng.generate() | 0xff000000u;
            }
            QVERIFY(writer->append(noise, i));
        }
        QVERIFY(writer->keyFramesWritten() > 5);
        QVERIFY(writer->finish());
        auto reader = VideoReader::open(busyPath);
        QVERIFY(reader);
        for (int k : {24, 3, 17, 0, 9})
            QCOMPARE(reader->frame(k)->size(), QSize(320, 240));
        QCOMPARE(probeVideoFile(busyPath)->frameCount, 25);
    }

    // Typical work (a terminal scrolling beside still text) changes a third
    // of the screen at every capture: it gets the regular key frames only,
    // and every frame still decodes as itself from any starting point.
    void scrollingBesideStillTextGetsTheRegularKeyFrames()
    {
        TestEnvironment env;
        const QString path = QDir(env.root()).filePath(QStringLiteral("scrolling.mp4"));
        auto writer = VideoWriter::open(path, screenCaptureSettings(VideoWriterSettings::Codec::H264));
        QVERIFY(writer);
        for (int i = 0; i < 30; ++i)
            QVERIFY(writer->append(FramePattern::scrollingPage(i, 320, 240), i));
        QCOMPARE(writer->keyFramesWritten(), 3);
        QVERIFY(writer->finish());
        auto reader = VideoReader::open(path);
        QVERIFY(reader);
        for (int k : {29, 9, 10, 0, 19, 11})
            QCOMPARE(FramePattern::identifyScrolling(*reader->frame(k), 30), k);
    }

    // A capture whose screen changed for the most part (another window) is
    // a key frame; a small change (typing) is not.
    void wholesaleChangesStartAKeyFrame_data() { addScreenCaptureCodecs(); }
    void wholesaleChangesStartAKeyFrame()
    {
        QFETCH(VideoWriterSettings::Codec, codec);
        TestEnvironment env;
        const VideoWriterSettings settings = screenCaptureSettings(codec);
        const QString path = QDir(env.root()).filePath(QStringLiteral("switch.mp4"));
        auto writer = VideoWriter::open(path, settings);
        QVERIFY(writer);
        QImage typed = FramePattern::image(0, 320, 240);
        for (int i = 0; i < 3; ++i)
            QVERIFY(writer->append(typed, i));
        typed.setPixel(10, 12, 0xff00ff00u); // a few characters
        QVERIFY(writer->append(typed, 3));
        QCOMPARE(writer->keyFramesWritten(), 1);
        for (int i = 4; i < 7; ++i)
            QVERIFY(writer->append(FramePattern::image(1, 320, 240), i)); // another window
        QCOMPARE(writer->keyFramesWritten(), 2);
        QVERIFY(writer->finish());
        auto reader = VideoReader::open(path);
        QVERIFY(reader);
        QCOMPARE(FramePattern::identify(*reader->frame(5), 2), 1);
        QCOMPARE(FramePattern::identify(*reader->frame(2), 2), 0);
    }

    // A repeated picture decodes as the frame it repeats and costs a few
    // bytes; repeats leave the regular key frame interval to new pictures, and
    // a key frame still comes at the longer bound.
    void repeatedPicturesDecodeAsTheFrameBefore()
    {
        TestEnvironment env;
        const VideoWriterSettings settings = screenCaptureSettings(VideoWriterSettings::Codec::H264);
        const QString path = QDir(env.root()).filePath(QStringLiteral("still.mp4"));
        auto writer = VideoWriter::open(path, settings);
        QVERIFY(writer);
        QVERIFY(!writer->appendRepeat(0)); // nothing to repeat yet
        QImage screen = FramePattern::image(0, 320, 240);
        QVERIFY(writer->append(screen, 0));
        const qint64 afterFirst = QFileInfo(path).size();
        const int changeAt = 20;
        for (int i = 1; i < changeAt; ++i)
            QVERIFY(writer->appendRepeat(i));
        QVERIFY(!writer->appendRepeat(changeAt - 1)); // indices still increase
        QCOMPARE(writer->keyFramesWritten(), 1);
        QVERIFY2((QFileInfo(path).size() - afterFirst) / (changeAt - 1) < 200, "a repeat costs more than a few bytes");

        screen.setPixel(10, 12, 0xff00ff00u);
        QVERIFY(writer->append(screen, changeAt));
        const int bound = settings.maxKeyFrameInterval * VideoWriter::repeatedKeyFrameFactor;
        QCOMPARE(bound, 30);
        for (int i = changeAt + 1; i < changeAt + bound; ++i)
            QVERIFY(writer->appendRepeat(i));
        QCOMPARE(writer->keyFramesWritten(), 2); // the new picture after the encoder was let go
        QVERIFY(writer->appendRepeat(changeAt + bound));
        QCOMPARE(writer->keyFramesWritten(), 3); // the bound
        QVERIFY(writer->finish());

        QCOMPARE(probeVideoFile(path)->frameCount, changeAt + bound + 1);
        auto reader = VideoReader::open(path);
        QVERIFY(reader);
        const QImage first = *reader->frame(0);
        QCOMPARE(FramePattern::identify(first, 2), 0);
        QCOMPARE(*reader->frame(17), first);
        QCOMPARE(*reader->frame(changeAt - 1), first);
        const QImage changed = *reader->frame(changeAt);
        QVERIFY(changed != first);
        QCOMPARE(*reader->frame(changeAt + bound - 1), changed);
        QCOMPARE(*reader->frame(changeAt + bound), changed); // coded anew from the same picture
        QCOMPARE(*reader->frame(35), changed);
    }

    // A still screen's key frames, the bound's included, are what an encoder
    // opened for them would code, to the byte; the encoder let go during the
    // stretch is not opened again for them.
    void aStillScreensKeyFramesNeedNoEncoder()
    {
        TestEnvironment env;
        const VideoWriterSettings settings = screenCaptureSettings(VideoWriterSettings::Codec::H264);
        const int bound = settings.maxKeyFrameInterval * VideoWriter::repeatedKeyFrameFactor;
        const QString path = QDir(env.root()).filePath(QStringLiteral("still-keys.mp4"));
        auto writer = VideoWriter::open(path, settings);
        QVERIFY(writer);
        const QImage screen = FramePattern::image(3, 320, 240);
        QVERIFY(writer->append(screen, 0));
        const int frames = 2 * bound + 5;
        QList<int> encoderHeldAt;
        for (int i = 1; i < frames; ++i) {
            QVERIFY(writer->appendRepeat(i));
            if (writer->holdsEncoder())
                encoderHeldAt.append(i);
        }
        QCOMPARE(writer->keyFramesWritten(), 3);
        QVERIFY(writer->finish());

        // Each packet's flags and bytes, as the file holds them.
        QProcess probe;
        probe.start(QStringLiteral("ffprobe"), {QStringLiteral("-v"), QStringLiteral("error"), QStringLiteral("-select_streams"),
                                                QStringLiteral("v"), QStringLiteral("-show_packets"), QStringLiteral("-show_data"), path});
        QVERIFY(probe.waitForFinished(60000));
        QList<QByteArray> keys;
        for (const QByteArray& packet : probe.readAllStandardOutput().split('[')) {
            if (!packet.startsWith("PACKET]"))
                continue;
            const int data = packet.indexOf("data=");
            if (packet.contains("flags=K") && data > 0)
                keys.append(packet.mid(data));
        }
        QCOMPARE(keys.size(), 3);
        QCOMPARE(keys[1], keys[0]);
        QCOMPARE(keys[2], keys[0]);
        QCOMPARE(probeVideoFile(path)->frameCount, frames);
        const QString numbering = frameNumberingFault(path);
        QVERIFY2(numbering.isEmpty(), qPrintable(numbering));
        auto reader = VideoReader::open(path);
        QVERIFY(reader);
        const QImage first = *reader->frame(0);
        for (const int i : {bound - 1, bound, bound + 1, 2 * bound, frames - 1})
            QCOMPARE(*reader->frame(i), first);
        // Held after the first picture until let go, then no more.
        QCOMPARE(encoderHeldAt.size(), VideoWriter::repeatsBeforeEncoderRelease - 1);
    }

    // A picture coded from the one before it (a few characters typed), then
    // held still past the key frame bound with the encoder let go: at the
    // bound the held picture is coded anew as a key frame, and that frame
    // and every one after it, the later bounds' included, decode as the
    // typed picture and not as the one before; so they do in the file as a
    // killed writer leaves it. When the file is expected to go on past the
    // bound (or nothing is said), that key frame is coded before the
    // encoder is let go, which then stays closed; when the file is expected
    // to end first, nothing is coded for it, and the bound opens the
    // encoder should the file go on after all.
    void aTypedPictureHeldStillDecodesAsItselfPastTheBound_data()
    {
        QTest::addColumn<int>("framesLeft"); // -1: not known
        QTest::addColumn<bool>("encoderOpenedAgain");
        QTest::newRow("end not known") << -1 << false;
        QTest::newRow("end past the bound") << 500 << false;
        QTest::newRow("end before the bound") << 20 << true;
    }

    void aTypedPictureHeldStillDecodesAsItselfPastTheBound()
    {
        QFETCH(int, framesLeft);
        QFETCH(bool, encoderOpenedAgain);
        const std::optional<qint64> left = framesLeft < 0 ? std::nullopt : std::optional<qint64>(framesLeft);
        TestEnvironment env;
        const VideoWriterSettings settings = screenCaptureSettings(VideoWriterSettings::Codec::H264);
        const int bound = settings.maxKeyFrameInterval * VideoWriter::repeatedKeyFrameFactor;
        const QString path = QDir(env.root()).filePath(QStringLiteral("typed-still.mp4"));
        auto writer = VideoWriter::open(path, settings);
        QVERIFY(writer);
        const QImage before = FramePattern::image(0, 320, 240);
        QImage typed = before;
        {
            QPainter painter(&typed);
            painter.fillRect(QRect(40, 100, 64, 32), Qt::white);
        }
        QVERIFY(writer->append(before, 0));
        QVERIFY(writer->append(typed, 1));
        QCOMPARE(writer->keyFramesWritten(), 1); // coded from the picture before
        const int frames = 2 * bound + 4;
        bool letGo = false;
        bool openedAgain = false;
        for (int i = 2; i < frames; ++i) {
            QVERIFY(writer->appendRepeat(i, left));
            letGo = letGo || !writer->holdsEncoder();
            openedAgain = openedAgain || (letGo && writer->holdsEncoder());
        }
        QVERIFY(letGo);
        QCOMPARE(openedAgain, encoderOpenedAgain);
        QCOMPARE(writer->keyFramesWritten(), 3); // at 1 + bound and 1 + 2 × bound
        QVERIFY(!writer->holdsEncoder());

        const auto showsTyped = [](const QImage& frame) { return qGray(frame.pixel(72, 116)) > 200; };
        const QList<int> checked{0, 1, 2, bound - 1, bound, bound + 1, bound + 2, 2 * bound, 2 * bound + 1, 2 * bound + 2, frames - 1};
        for (const bool finished : {false, true}) {
            if (finished)
                QVERIFY(writer->finish());
            auto reader = VideoReader::open(path);
            QVERIFY(reader);
            for (const int i : checked) {
                const std::optional<QImage> frame = reader->frame(i);
                QVERIFY2(frame, qPrintable(QStringLiteral("frame %1 missing").arg(i)));
                QVERIFY2(showsTyped(*frame) == (i > 0), qPrintable(QStringLiteral("frame %1").arg(i)));
                QCOMPARE(FramePattern::identify(*frame, 2), 0);
            }
        }
        const QString numbering = frameNumberingFault(path);
        QVERIFY2(numbering.isEmpty(), qPrintable(numbering));
    }

    // Runs of repeats between pictures that change a little (coded from the
    // picture before unless the encoder was let go during a long run), one
    // run long enough to reach the key frame bound: every frame decodes as
    // the picture it shows, read in order from the file as it lies on disk
    // before the writer finishes (what a killed writer leaves) and in random
    // order from the finished file, and the pictures are numbered as a strict
    // decoder expects.
    void picturesAfterRepeatsDecodeAsThemselves()
    {
        TestEnvironment env;
        const VideoWriterSettings settings = screenCaptureSettings(VideoWriterSettings::Codec::H264);
        const int bound = settings.maxKeyFrameInterval * VideoWriter::repeatedKeyFrameFactor;
        const QString path = QDir(env.root()).filePath(QStringLiteral("runs.mp4"));
        auto writer = VideoWriter::open(path, settings);
        QVERIFY(writer);
        // Picture k shows squares 1…k white and the others black.
        const int squares = 6;
        auto picture = [&](int k) {
            QImage image = FramePattern::image(0, 320, 240);
            QPainter painter(&image);
            for (int j = 1; j <= squares; ++j)
                painter.fillRect(QRect(8 + 48 * (j - 1), 100, 32, 32), j <= k ? Qt::white : Qt::black);
            painter.end();
            return image;
        };
        const QList<int> starts{0, 1, 4, 5, 30, 30 + bound + 7, 30 + bound + 9};
        const int frames = starts.last() + 3;
        QList<int> shown;
        for (int i = 0, k = -1; i < frames; ++i) {
            if (starts.contains(i)) {
                ++k;
                QVERIFY(writer->append(picture(k), i));
                QVERIFY(writer->holdsEncoder());
            } else {
                QVERIFY(writer->appendRepeat(i));
            }
            shown.append(k);
            if (i == 29)
                QVERIFY(!writer->holdsEncoder()); // let go during the long run
        }
        // The first frame; the new pictures after the encoder was let go (30,
        // 30 + bound + 7); the bound in the long run (30 + bound). The
        // others after repeats are coded from the picture before.
        QCOMPARE(writer->keyFramesWritten(), 4);

        auto check = [&](VideoReader& reader, const QList<int>& order) {
            for (const int i : order) {
                const std::optional<QImage> frame = reader.frame(i);
                if (!frame)
                    return QStringLiteral("frame %1 missing").arg(i);
                for (int j = 1; j <= squares; ++j) {
                    const int grey = qGray(frame->pixel(8 + 48 * (j - 1) + 16, 116));
                    if ((j <= shown[i]) != (grey > 128))
                        return QStringLiteral("frame %1: square %2 is %3, picture %4 expected").arg(i).arg(j).arg(grey).arg(shown[i]);
                }
            }
            return QString();
        };
        QList<int> inOrder;
        for (int i = 0; i < frames; ++i)
            inOrder.append(i);
        {
            auto unfinished = VideoReader::open(path);
            QVERIFY(unfinished);
            const QString fault = check(*unfinished, inOrder);
            QVERIFY2(fault.isEmpty(), qPrintable(fault));
        }
        QVERIFY(writer->finish());
        QCOMPARE(probeVideoFile(path)->frameCount, frames);
        const QString numbering = frameNumberingFault(path);
        QVERIFY2(numbering.isEmpty(), qPrintable(numbering));
        QList<int> shuffled = inOrder;
        std::shuffle(shuffled.begin(), shuffled.end(), *QRandomGenerator::global());
        auto reader = VideoReader::open(path);
        QVERIFY(reader);
        const QString fault = check(*reader, shuffled);
        QVERIFY2(fault.isEmpty(), qPrintable(fault));
    }

    // Screen captures are converted again only around the blocks that
    // changed; the picture must still be what a conversion of the whole
    // capture gives, wherever the change lies: between the rows a sample
    // would read, at the edges of the bands of blocks, at the picture's edges,
    // in the narrower last column and band of blocks.
    void changedBlocksConvertToTheWholeImagesPicture_data()
    {
        QTest::addColumn<QSize>("size");
        QTest::addColumn<QSize>("pictureSize");
        QTest::addColumn<QList<QRect>>("changes");
        QTest::addColumn<bool>("partly");
        const QSize size(640, 360); // the last band of blocks is 8 rows
        QTest::newRow("one pixel between sampled rows") << size << size << QList<QRect>{{100, 33, 1, 1}} << true;
        QTest::newRow("first row of a band") << size << size << QList<QRect>{{5, 64, 3, 1}} << true;
        QTest::newRow("last row of a band") << size << size << QList<QRect>{{5, 95, 3, 1}} << true;
        QTest::newRow("the first row") << size << size << QList<QRect>{{0, 0, 640, 1}} << true;
        QTest::newRow("the last row") << size << size << QList<QRect>{{0, 359, 640, 1}} << true;
        QTest::newRow("bands far apart") << size << size << QList<QRect>{{10, 40, 20, 5}, {300, 300, 30, 30}} << true;
        QTest::newRow("more bands than one window") << size << size << QList<QRect>{{0, 64, 640, 170}} << true;
        QTest::newRow("most of the screen") << size << size << QList<QRect>{{0, 0, 640, 300}} << true;
        QTest::newRow("narrower last column") << QSize(1366, 768) << QSize(1366, 768) << QList<QRect>{{1365, 400, 1, 1}}
                                              << true;
        QTest::newRow("odd size, 4:4:4") << QSize(301, 201) << QSize(301, 201) << QList<QRect>{{10, 10, 1, 1}} << false;
        QTest::newRow("scaled") << size << QSize(320, 180) << QList<QRect>{{100, 33, 1, 1}} << false;
    }

    void changedBlocksConvertToTheWholeImagesPicture()
    {
        QFETCH(QSize, size);
        QFETCH(QSize, pictureSize);
        QFETCH(QList<QRect>, changes);
        QFETCH(bool, partly);
        const QImage before = noise(size, 1);
        QImage after = before;
        for (const QRect& change : changes)
            after = repainted(after, change, quint32(change.y() + 7));
        PictureConverter converter(pictureSize, true);
        QVERIFY(converter.convert(before));
        QCOMPARE(converter.changedShare(), 1.0);
        QVERIFY(converter.convert(after));
        QVERIFY(converter.changedShare() > 0);
        QCOMPARE(converter.convertedRows() < size.height(), partly);
        const QString fault = pictureFault(converter, after, pictureSize);
        QVERIFY2(fault.isEmpty(), qPrintable(fault));
    }

    // Pure colours land on their BT.709 values in limited range, in every
    // column: 1366 is not a multiple of the 16 pixels converted at a time.
    void coloursConvertToTheirBt709Values()
    {
        struct Expected {
            QRgb rgb;
            int y, cb, cr;
        };
        const Expected colours[] = {{qRgb(0, 0, 0), 16, 128, 128},     {qRgb(255, 255, 255), 235, 128, 128},
                                    {qRgb(255, 0, 0), 63, 102, 240},   {qRgb(0, 255, 0), 173, 42, 26},
                                    {qRgb(0, 0, 255), 32, 240, 118},   {qRgb(128, 128, 128), 126, 128, 128}};
        const int count = int(std::size(colours));
        // Each 2×2 square one colour, the colours in turn along the row.
        QImage image(1366, 4, QImage::Format_RGB32);
        for (int y = 0; y < image.height(); ++y)
            for (int x = 0; x < image.width(); ++x)
                image.setPixel(x, y, colours[(x / 2 + y / 2) % count].rgb);
        PictureConverter converter(image.size(), false);
        QVERIFY(converter.convert(image));
        const QByteArray planes[3] = {converter.planeBytes(0), converter.planeBytes(1), converter.planeBytes(2)};
        for (int y = 0; y < image.height(); ++y)
            for (int x = 0; x < image.width(); ++x) {
                const Expected& colour = colours[(x / 2 + y / 2) % count];
                const int luma = uchar(planes[0][y * image.width() + x]);
                const int cb = uchar(planes[1][(y / 2) * (image.width() / 2) + x / 2]);
                const int cr = uchar(planes[2][(y / 2) * (image.width() / 2) + x / 2]);
                QVERIFY2(luma == colour.y && cb == colour.cb && cr == colour.cr,
                         qPrintable(QStringLiteral("(%1, %2): %3 %4 %5, not %6 %7 %8")
                                        .arg(x).arg(y).arg(luma).arg(cb).arg(cr)
                                        .arg(colour.y).arg(colour.cb).arg(colour.cr)));
            }
    }

    // Rows converted many pixels at a time (32 with AVX2, 16 with SSE2, then
    // two) give the bytes that converting each 2×2 square on its own gives,
    // whatever the pixels: random ones, and the extremes where sums
    // saturate; converted whole, or in pieces that end mid-word. Each width
    // the processor has is chosen explicitly, so the narrower ones that
    // other processors fall back to are checked here too.
    void wideConversionsMatchTheConversionOfEachSquare()
    {
        QImage image = noise(QSize(32 * 5 + 16 + 6, 6), 17);
        for (int x = 0; x < 40; ++x)
            image.setPixel(x, 2, x % 2 ? 0xffffffffu : 0xff000000u);
        for (int x = 40; x < 80; ++x)
            image.setPixel(x, 3, x % 3 ? 0xffff00ffu : 0xff00ff00u);
        const auto picture = [&](Yuv420Words words, int pieceWidth) {
            const size_t pixels = size_t(image.width()) * size_t(image.height());
            std::array<std::vector<uint8_t>, 3> planes{std::vector<uint8_t>(pixels), std::vector<uint8_t>(pixels / 4),
                                                       std::vector<uint8_t>(pixels / 4)};
            uint8_t* const pointers[3] = {planes[0].data(), planes[1].data(), planes[2].data()};
            const int strides[3] = {image.width(), image.width() / 2, image.width() / 2};
            for (int x = 0; x < image.width(); x += pieceWidth)
                convertToYuv420(image.constBits(), image.bytesPerLine(),
                                QRect(x, 0, std::min(pieceWidth, image.width() - x), image.height()), pointers, strides,
                                words);
            return planes;
        };
        const auto squares = picture(Yuv420Words::Squares, image.width());
        for (const Yuv420Words words : {Yuv420Words::Sse2, Yuv420Words::Avx2}) {
            if (words > widestYuv420Words()) {
                qInfo("this processor has no %s", words == Yuv420Words::Avx2 ? "AVX2" : "SSE2");
                continue;
            }
            for (const int pieceWidth : {image.width(), 48, 34}) {
                const auto wide = picture(words, pieceWidth);
                for (int plane = 0; plane < 3; ++plane)
                    QVERIFY2(wide[size_t(plane)] == squares[size_t(plane)],
                             qPrintable(QStringLiteral("words %1, pieces of %2, plane %3")
                                            .arg(int(words))
                                            .arg(pieceWidth)
                                            .arg(plane)));
            }
        }
        // The conversion without a choice takes the widest and gives the same.
        const size_t pixels = size_t(image.width()) * size_t(image.height());
        std::vector<uint8_t> y(pixels), u(pixels / 4), v(pixels / 4);
        uint8_t* const pointers[3] = {y.data(), u.data(), v.data()};
        const int strides[3] = {image.width(), image.width() / 2, image.width() / 2};
        convertToYuv420(image.constBits(), image.bytesPerLine(), image.rect(), pointers, strides);
        QVERIFY(y == squares[0] && u == squares[1] && v == squares[2]);
    }

    // A run of edits of every size and place, some undone again, each
    // picture the same as its capture converted whole.
    void editsInARowKeepThePictureExact()
    {
        const QSize size(1280, 720);
        QRandomGenerator rng(11);
        const QImage first = noise(size, 2);
        QImage screen = first;
        PictureConverter converter(size, true);
        QVERIFY(converter.convert(screen));
        int partly = 0;
        for (int step = 0; step < 40; ++step) {
            if (step % 13 == 12) {
                screen = first;
            } else {
                for (int edits = 1 + int(rng.bounded(3)); edits > 0; --edits) {
                    const int width = 1 + int(rng.bounded(300));
                    const int height = 1 + int(rng.bounded(rng.bounded(2) ? 8 : 200));
                    const QRect area(int(rng.bounded(size.width() - width + 1)), int(rng.bounded(size.height() - height + 1)),
                                     width, height);
                    screen = repainted(screen, area, rng.generate());
                }
            }
            QVERIFY(converter.convert(screen));
            partly += converter.convertedRows() < size.height();
            const QString fault = pictureFault(converter, screen, size);
            QVERIFY2(fault.isEmpty(), qPrintable(QStringLiteral("step %1: ").arg(step) + fault));
        }
        QVERIFY2(partly > 20, "the edits were converted whole");
    }

    // The unused byte of a screen's pixels is no part of the picture: a
    // capture that differs only there converts nothing.
    void theUnusedByteIsNoChange()
    {
        const QImage screen = noise(QSize(320, 240), 3);
        QImage other = screen;
        for (int y = 0; y < other.height(); ++y) {
            auto* row = reinterpret_cast<quint32*>(other.scanLine(y));
            for (int x = 0; x < other.width(); ++x)
                row[x] &= 0x00ffffffu;
        }
        PictureConverter converter(screen.size(), true);
        QVERIFY(converter.convert(screen));
        QVERIFY(converter.convert(other));
        QCOMPARE(converter.changedShare(), 0.0);
        QCOMPARE(converter.convertedRows(), 0);
        const QString fault = pictureFault(converter, screen, screen.size());
        QVERIFY2(fault.isEmpty(), qPrintable(fault));
    }

    // A line drawn in rows that a sample of every fourth row skips, then
    // gone again: the stored frames show it, and then do not.
    void aChangeBetweenSampledRowsReachesTheFile()
    {
        TestEnvironment env;
        const QString path = QDir(env.root()).filePath(QStringLiteral("line.mp4"));
        auto writer = VideoWriter::open(path, screenCaptureSettings(VideoWriterSettings::Codec::H264));
        QVERIFY(writer);
        QImage screen(320, 240, QImage::Format_RGB32);
        screen.fill(QColor(30, 30, 30));
        QImage lined = screen;
        QPainter(&lined).fillRect(QRect(40, 13, 240, 2), Qt::white);
        QVERIFY(writer->append(screen, 0));
        QVERIFY(writer->append(lined, 1));
        QVERIFY(writer->append(screen, 2));
        QCOMPARE(writer->keyFramesWritten(), 1);
        QVERIFY(writer->finish());
        auto reader = VideoReader::open(path);
        QVERIFY(reader);
        for (const auto& [index, bright] : {std::pair{0, false}, std::pair{1, true}, std::pair{2, false}}) {
            const QImage frame = *reader->frame(index);
            for (int x : {60, 160, 260})
                QCOMPARE(qGray(frame.pixel(x, 13)) > 128, bright);
            QVERIFY(qGray(frame.pixel(160, 40)) < 64);
        }
    }

    void killedWriterLeavesEveryAppendedFrameReadable()
    {
        TestEnvironment env;
        const QString path = QDir(env.root()).filePath(QStringLiteral("killed.mp4"));
        QProcess probe;
        probe.start(TestPaths::programs("/video_writer_probe"), {path, QStringLiteral("20")});
        QVERIFY(probe.waitForStarted());
        QByteArray output;
        while (!output.contains("wrote 20\n") && probe.waitForReadyRead(30000))
            output += probe.readAllStandardOutput();
        QVERIFY2(output.contains("wrote 20\n"), output.constData());
        ::kill(static_cast<pid_t>(probe.processId()), SIGKILL);
        probe.waitForFinished();

        auto reader = VideoReader::open(path);
        QVERIFY(reader);
        for (int k = 0; k < 20; ++k)
            QCOMPARE(FramePattern::identify(*reader->frame(k), 20), k);
        QCOMPARE(reader->frame(20), std::nullopt);
    }

    // Screen captures as the recorder writes them (a terminal scrolling
    // beside still text, repeats among them, key frames placed by content;
    // or busy content, every capture predicted from the one before): killed
    // at any moment, every frame appended so far decodes as itself, in any
    // order.
    void killedScreenCaptureSegmentDecodesInAnyOrder_data()
    {
        QTest::addColumn<QString>("content");
        QTest::newRow("scrolling beside still text") << QStringLiteral("screen");
        QTest::newRow("busy") << QStringLiteral("busy");
    }

    void killedScreenCaptureSegmentDecodesInAnyOrder()
    {
        QFETCH(QString, content);
        const bool busy = content == QLatin1String("busy");
        TestEnvironment env;
        const QString path = QDir(env.root()).filePath(QStringLiteral("killed-screen.mp4"));
        QProcess probe;
        probe.start(TestPaths::programs("/video_writer_probe"), {path, QStringLiteral("37"), content});
        QVERIFY(probe.waitForStarted());
        QByteArray output;
        while (!output.contains("wrote 37\n") && probe.waitForReadyRead(30000))
            output += probe.readAllStandardOutput();
        QVERIFY2(output.contains("wrote 37\n"), output.constData());
        ::kill(static_cast<pid_t>(probe.processId()), SIGKILL);
        probe.waitForFinished();

        auto reader = VideoReader::open(path);
        QVERIFY(reader);
        for (int k : {36, 3, 22, 9, 0, 35, 17, 18, 19, 4, 30}) {
            const std::optional<QImage> frame = reader->frame(k);
            QVERIFY2(frame, qPrintable(QStringLiteral("frame %1").arg(k)));
            if (busy) {
                QCOMPARE(FramePattern::identifyBusy(*frame, 37), k);
            } else {
                const int shown = k % 5 == 4 ? k - 1 : k; // a repeat shows the frame before
                QCOMPARE(FramePattern::identifyScrolling(*frame, 37), shown);
            }
        }
        QCOMPARE(reader->frame(37), std::nullopt);
        if (busy) // most frames are predicted from the one before
            QVERIFY(probeVideoFile(path)->keyFrames.size() < 37 / 2);
    }

    // Busy content (most of the screen new at every capture, three terminals
    // scrolling fast) is predicted from the capture before, after a first
    // key frame, which such a change after a calmer capture still is: its
    // key frames then come as the bytes since the last add up, every few
    // captures and within the regular interval. They are coded no finer than
    // the captures around them, as the same picture is when it is one of a
    // run of key frames (each capture a key frame, as busy captures were);
    // the whole costs less than that run.
    void busyContentIsPredictedFromTheCaptureBefore()
    {
        TestEnvironment env;
        VideoWriterSettings settings = screenCaptureSettings(VideoWriterSettings::Codec::H264);
        settings.width = 640;
        settings.height = 480;
        const int frames = 40;
        const int calm = 3; // a still page before the busy stretch
        const auto write = [&](const QString& name, const VideoWriterSettings& with) {
            const QString path = QDir(env.root()).filePath(name);
            auto writer = VideoWriter::open(path, with);
            for (int i = 0; writer && i < frames; ++i)
                if (!writer->append(FramePattern::busyPage(std::max(0, i - calm), with.width, with.height), i))
                    return QString();
            return writer && writer->finish() ? path : QString();
        };
        const QString busyPath = write(QStringLiteral("busy.mp4"), settings);
        VideoWriterSettings everyFrameAKey = settings;
        everyFrameAKey.maxKeyFrameInterval = 1;
        const QString keysPath = write(QStringLiteral("keys.mp4"), everyFrameAKey);
        QVERIFY(!busyPath.isEmpty() && !keysPath.isEmpty());
        const VideoFileInfo busy = *probeVideoFile(busyPath);
        const VideoFileInfo keys = *probeVideoFile(keysPath);
        QCOMPARE(keys.keyFrames.size(), frames);
        QCOMPARE(busy.frameCount, frames);

        QCOMPARE(busy.keyFrames.mid(0, 2), (QList<qint64>{0, calm + 1})); // the first change is a key frame
        QVERIFY2(busy.keyFrames.size() >= frames / settings.maxKeyFrameInterval && busy.keyFrames.size() <= frames / 3,
                 qPrintable(QStringLiteral("%1 key frames").arg(busy.keyFrames.size())));
        qint64 busyBytes = 0, keyBytes = 0;
        for (int i = 0; i < frames; ++i) {
            busyBytes += busy.frameBytes[i];
            keyBytes += keys.frameBytes[i];
        }
        for (int k = 1; k < busy.keyFrames.size(); ++k) {
            const qint64 at = busy.keyFrames[k];
            QVERIFY2(busy.keyFrames[k] - busy.keyFrames[k - 1] <= settings.maxKeyFrameInterval,
                     qPrintable(QStringLiteral("key frames at %1 and %2").arg(busy.keyFrames[k - 1]).arg(at)));
            if (at <= calm + 1)
                continue;
            const double ratio = double(busy.frameBytes[at]) / double(keys.frameBytes[at]);
            QVERIFY2(ratio > 0.97 && ratio < 1.03,
                     qPrintable(QStringLiteral("key frame %1: %2 bytes, %3 in a run of key frames")
                                    .arg(at).arg(busy.frameBytes[at]).arg(keys.frameBytes[at])));
        }
        QVERIFY2(busyBytes < keyBytes, qPrintable(QStringLiteral("%1 bytes, %2 as key frames").arg(busyBytes).arg(keyBytes)));

        QList<int> order;
        for (int i = 0; i < frames; ++i)
            order.append(i);
        std::shuffle(order.begin(), order.end(), *QRandomGenerator::global());
        auto reader = VideoReader::open(busyPath);
        QVERIFY(reader);
        for (const int i : order)
            QCOMPARE(FramePattern::identifyBusy(*reader->frame(i), frames), std::max(0, i - calm));
    }

    void h264HighFileForTimelapses()
    {
        TestEnvironment env;
        const QString path = QDir(env.root()).filePath(QStringLiteral("t.mp4"));
        VideoWriterSettings settings;
        settings.codec = VideoWriterSettings::Codec::H264;
        settings.width = 320;
        settings.height = 180;
        settings.frameRate = 24;
        settings.crashSafe = false;
        settings.profile = QStringLiteral("high");
        settings.averageBitRate = 800000;
        auto writer = VideoWriter::open(path, settings);
        QVERIFY(writer);
        for (int i = 0; i < 30; ++i)
            QVERIFY(writer->append(FramePattern::image(i, 320, 180), i));
        QVERIFY(writer->finish());
        const auto info = probeVideoFile(path);
        QCOMPARE(info->codecName, QStringLiteral("h264"));
        QCOMPARE(info->profileName, QStringLiteral("High"));
        QCOMPARE(info->frameCount, 30);
        QCOMPARE(info->frameRate, 24.0);
        auto reader = VideoReader::open(path);
        QCOMPARE(FramePattern::identify(*reader->frame(17), 30), 17);
    }

    // Movies drawn over a window decode on one thread while a holder lives;
    // the limit set for other players is back once the last holder goes.
    void movieDecodersGetOneThreadWhileHeld()
    {
        limitAutomaticDecodingThreads(2);
        QCOMPARE(automaticDecodingThreads(), 3); // FFmpeg: one per processor and one more
        {
            std::optional<SingleDecodingThread> first;
            first.emplace();
            QCOMPARE(automaticDecodingThreads(), 1);
            {
                SingleDecodingThread second;
                QCOMPARE(automaticDecodingThreads(), 1);
            }
            QCOMPARE(automaticDecodingThreads(), 1);
            // Set meanwhile, the limit applies once the movie is done.
            limitAutomaticDecodingThreads(3);
            QCOMPARE(automaticDecodingThreads(), 1);
            first.reset();
            QCOMPARE(automaticDecodingThreads(), 4);
        }
        limitAutomaticDecodingThreads(2);
        QCOMPARE(automaticDecodingThreads(), 3);
    }

    void failuresAreReported()
    {
        TestEnvironment env;
        QString error;
        VideoWriterSettings settings; // no size
        QVERIFY(!VideoWriter::open(QDir(env.root()).filePath(QStringLiteral("x.mp4")), settings, &error));
        QVERIFY(!error.isEmpty());
        settings.width = 64;
        settings.height = 64;
        QVERIFY(!VideoWriter::open(QDir(env.root()).filePath(QStringLiteral("missing/dir/x.mp4")), settings, &error));

        auto empty = VideoWriter::open(QDir(env.root()).filePath(QStringLiteral("empty.mp4")), settings);
        QVERIFY(!empty->finish()); // no frame: not a usable file
        TestEnvironment::writeFile(QDir(env.root()).filePath(QStringLiteral("junk.mp4")), "not a video");
        QVERIFY(!VideoReader::open(QDir(env.root()).filePath(QStringLiteral("junk.mp4"))));
    }
};

QTEST_GUILESS_MAIN(VideoCodecTests)
#include "tst_video_codec.moc"
