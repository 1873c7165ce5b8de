// What the whole program records, read back from its segments after it was
// killed: an unchanged screen recorded every second gets a key frame at
// least every 30 frames; busy content (most of the screen new at every
// capture) is mostly predicted from the capture before; every frame decodes
// as the screen showed it, in any order, from the files as the killed
// program left them.

#include "Core/Recording/FrameStore.h"
#include "Platform/VideoCodec.h"
#include "helpers/AppSandbox.h"
#include "helpers/BoundedWait.h"
#include "helpers/FramePattern.h"

#include <QDir>
#include <QHash>
#include <QPainter>
#include <QRandomGenerator>
#include <QScopeGuard>
#include <QTest>
#include <QTimer>

#include <X11/Xlib.h>
#include <X11/Xutil.h>

#include <algorithm>
#include <cmath>
#include <iterator>

namespace {

constexpr int screenWidth = 1920;
constexpr int screenHeight = 1080;
constexpr int stripeHeight = 48;
constexpr int stripeCells = 12;
constexpr int cellWidth = screenWidth / stripeCells;

// Busy picture k: three terminals of text scrolled so far that every line is
// new, above a stripe that spells k in binary, a black or white cell a bit.
QImage busyScreen(int k)
{
    QImage image = FramePattern::busyPage(k, screenWidth, screenHeight);
    QPainter painter(&image);
    for (int bit = 0; bit < stripeCells; ++bit)
        painter.fillRect(bit * cellWidth, screenHeight - stripeHeight, cellWidth, stripeHeight,
                         (k >> bit) & 1 ? Qt::white : Qt::black);
    return image;
}

// The k a decoded busy picture's stripe spells; -1 when a cell is neither
// black nor white.
int stripeNumber(const QImage& frame)
{
    int k = 0;
    for (int bit = 0; bit < stripeCells; ++bit) {
        double grey = 0;
        int samples = 0;
        for (int y = screenHeight - stripeHeight + 8; y < screenHeight - 8; y += 4)
            for (int x = bit * cellWidth + 24; x < (bit + 1) * cellWidth - 24; x += 8, ++samples)
                grey += qGray(frame.pixel(x, y));
        grey /= samples;
        if (grey > 64 && grey < 192)
            return -1;
        k |= (grey >= 192 ? 1 : 0) << bit;
    }
    return k;
}

// An unmanaged window over the whole screen, above whatever the program
// maps, showing a picture the test sets.
struct Scene {
    Display* dpy = XOpenDisplay(nullptr);
    Window window = 0;
    Pixmap pixmap = 0;

    Scene()
    {
        if (!dpy)
            return;
        const Window root = DefaultRootWindow(dpy);
        XSetWindowAttributes attributes{};
        attributes.override_redirect = True;
        window = XCreateWindow(dpy, root, 0, 0, screenWidth, screenHeight, 0, CopyFromParent, InputOutput,
                               CopyFromParent, CWOverrideRedirect, &attributes);
        pixmap = XCreatePixmap(dpy, window, screenWidth, screenHeight, unsigned(DefaultDepth(dpy, DefaultScreen(dpy))));
        XMapRaised(dpy, window);
        XSync(dpy, False);
    }
    ~Scene()
    {
        if (!dpy)
            return;
        XFreePixmap(dpy, pixmap);
        XDestroyWindow(dpy, window);
        XCloseDisplay(dpy);
    }

    // The window shows `picture` (screen-sized, RGB32) from one request on.
    void show(const QImage& picture)
    {
        QImage pixels = picture.convertToFormat(QImage::Format_RGB32);
        XImage* image = XCreateImage(dpy, DefaultVisual(dpy, DefaultScreen(dpy)),
                                     unsigned(DefaultDepth(dpy, DefaultScreen(dpy))), ZPixmap, 0,
                                     reinterpret_cast<char*>(pixels.bits()), screenWidth, screenHeight, 32,
                                     int(pixels.bytesPerLine()));
        GC gc = XCreateGC(dpy, pixmap, 0, nullptr);
        XPutImage(dpy, pixmap, gc, image, 0, 0, 0, 0, screenWidth, screenHeight);
        XFreeGC(dpy, gc);
        image->data = nullptr; // the QImage's
        XDestroyImage(image);
        XSetWindowBackgroundPixmap(dpy, window, pixmap);
        XClearWindow(dpy, window);
        XRaiseWindow(dpy, window);
        XSync(dpy, False);
    }
};

const QJsonObject recordingEverySecond{{QStringLiteral("didOnboard"), true},
                                       {QStringLiteral("isRecording"), true},
                                       {QStringLiteral("screenshotIntervalSeconds"), 1},
                                       {QStringLiteral("captureHeightPixels"), screenHeight}};

// Starts the program recording every second and closes its window, as a
// person leaves it; what went wrong, or nothing.
QString startRecordingWithTheWindowClosed(AppSandbox& sandbox)
{
    sandbox.writeSettings(recordingEverySecond);
    if (!sandbox.launch())
        return QStringLiteral("the program did not start");
    const auto windowShown = [] { return AppSandbox::isWindowShown(QStringLiteral("Ombrix")); };
    if (!BoundedWait::lastReading(windowShown, [](bool shown) { return shown; }, 60000))
        return QStringLiteral("the window did not show");
    if (!AppSandbox::requestWindowClose(QStringLiteral("Ombrix"))
        || BoundedWait::lastReading(windowShown, [](bool shown) { return !shown; }, 10000))
        return QStringLiteral("the window did not close");
    return {};
}

struct Capture {
    QString path;
    qint64 frameIndex;
    qint64 id;
};

// The live captures from row `afterId` on, in the order they were taken.
QList<Capture> capturesAfter(const AppSandbox& sandbox, qint64 afterId)
{
    QList<Capture> captures;
    for (const QVariantMap& row : sandbox.queryRows(
             QStringLiteral("SELECT id, file_path, frame_index FROM screenshots WHERE is_deleted = 0 AND id > %1 "
                            "ORDER BY id")
                 .arg(afterId))) {
        const QString path = row.value(QStringLiteral("file_path")).toString();
        captures.append({QFileInfo(path).isAbsolute() ? path : QDir(sandbox.applicationFolder()).filePath(path),
                         row.value(QStringLiteral("frame_index")).toLongLong(),
                         row.value(QStringLiteral("id")).toLongLong()});
    }
    return captures;
}

qint64 lastCaptureId(const AppSandbox& sandbox)
{
    return sandbox.queryNumber(QStringLiteral("SELECT COALESCE(MAX(id), 0) FROM screenshots"));
}

// Where a segment has a frame further than `bound` frames from its key
// frame (its last frames included); empty when none is.
QString longRun(const VideoFileInfo& info, qint64 bound)
{
    if (info.keyFrames.value(0, -1) != 0)
        return QStringLiteral("the first frame is not a key frame");
    QList<qint64> ends = info.keyFrames.mid(1);
    ends.append(info.frameCount);
    for (int k = 0; k < ends.size(); ++k)
        if (ends[k] - info.keyFrames[k] > bound)
            return QStringLiteral("%1 frames from the key frame at %2").arg(ends[k] - info.keyFrames[k]).arg(info.keyFrames[k]);
    return {};
}

// Decodes captures from their segments, keeping one reader per segment.
class CaptureFrames {
public:
    std::optional<QImage> frame(const Capture& capture)
    {
        std::shared_ptr<SegmentReader>& reader = m_readers[capture.path];
        if (!reader)
            reader = SegmentReader::open(capture.path);
        return reader ? reader->frame(capture.frameIndex) : std::nullopt;
    }

private:
    QHash<QString, std::shared_ptr<SegmentReader>> m_readers;
};

QString missing(const Capture& capture)
{
    return QStringLiteral("frame %1 of %2 does not decode").arg(capture.frameIndex).arg(capture.path);
}

double meanDifference(const QImage& a, const QImage& b, const QRect& area)
{
    double sum = 0;
    for (int y = area.top(); y <= area.bottom(); ++y)
        for (int x = area.left(); x <= area.right(); ++x) {
            const QRgb p = a.pixel(x, y), q = b.pixel(x, y);
            sum += std::abs(qRed(p) - qRed(q)) + std::abs(qGreen(p) - qGreen(q)) + std::abs(qBlue(p) - qBlue(q));
        }
    return sum / (3.0 * area.width() * area.height());
}

} // namespace

class RecordingKeyFramesRoadTest : public QObject {
    Q_OBJECT

private slots:
    void anUnchangedScreenGetsAKeyFrameEveryThirtyFrames()
    {
        AppSandbox sandbox;
        QVERIFY2(sandbox.isReady(), qPrintable(sandbox.why()));
        Scene scene;
        QVERIFY(scene.dpy);
        const QImage still = FramePattern::scrollingPage(0, screenWidth, screenHeight);
        scene.show(still);
        auto guard = qScopeGuard([&] { sandbox.kill(); });
        const QString started = startRecordingWithTheWindowClosed(sandbox);
        QVERIFY2(started.isEmpty(), qPrintable(started + QLatin1Char('\n') + QString::fromUtf8(sandbox.output())));
        scene.show(still);

        // Well past 30 captures of the still screen; then the program is killed.
        QTest::qWait(2000);
        const qint64 settledAfter = lastCaptureId(sandbox);
        BOUNDED_TRY_VERIFY2(capturesAfter(sandbox, settledAfter).size() >= 45, sandbox.output().constData(), 120000);
        sandbox.kill();
        guard.dismiss();

        const QList<Capture> captures = capturesAfter(sandbox, settledAfter);
        QStringList paths;
        for (const Capture& capture : captures)
            if (!paths.contains(capture.path))
                paths.append(capture.path);
        QVERIFY(!paths.isEmpty());
        for (const QString& path : paths) {
            const auto info = probeVideoFile(path);
            QVERIFY2(info, qPrintable(path));
            const QString run = longRun(*info, SegmentWriter::maxKeyFrameInterval);
            QVERIFY2(run.isEmpty(), qPrintable(run));
        }
        // Every still capture shows the page, read in any order.
        QList<Capture> order = captures;
        std::shuffle(order.begin(), order.end(), *QRandomGenerator::global());
        CaptureFrames frames;
        for (const Capture& capture : order) {
            const auto frame = frames.frame(capture);
            QVERIFY2(frame, qPrintable(missing(capture)));
            QCOMPARE(frame->size(), still.size());
            QCOMPARE(FramePattern::identifyScrolling(*frame, 2), 0);
        }
    }

    void busyContentIsPredictedAndEveryFrameDecodesAfterAKill()
    {
        AppSandbox sandbox;
        QVERIFY2(sandbox.isReady(), qPrintable(sandbox.why()));
        Scene scene;
        QVERIFY(scene.dpy);
        int shown = 0;
        scene.show(busyScreen(shown));
        auto guard = qScopeGuard([&] { sandbox.kill(); });
        const QString started = startRecordingWithTheWindowClosed(sandbox);
        QVERIFY2(started.isEmpty(), qPrintable(started + QLatin1Char('\n') + QString::fromUtf8(sandbox.output())));

        // A new picture several times a second, as terminals scrolling fast.
        QTimer busy;
        QObject::connect(&busy, &QTimer::timeout, [&] { scene.show(busyScreen(++shown)); });
        busy.start(300);
        QTest::qWait(2000);
        const qint64 settledAfter = lastCaptureId(sandbox);
        BOUNDED_TRY_VERIFY2(capturesAfter(sandbox, settledAfter).size() >= 25, sandbox.output().constData(), 120000);
        sandbox.kill();
        guard.dismiss();
        busy.stop();

        const QList<Capture> captures = capturesAfter(sandbox, settledAfter);
        // Key frames come as the bytes add up, within the regular interval
        // of new pictures, but most busy captures are predicted frames.
        QHash<QString, VideoFileInfo> infos;
        for (const Capture& capture : captures) {
            if (infos.contains(capture.path))
                continue;
            const auto info = probeVideoFile(capture.path);
            QVERIFY2(info, qPrintable(capture.path));
            const QString run = longRun(*info, SegmentWriter::maxKeyFrameInterval);
            QVERIFY2(run.isEmpty(), qPrintable(run));
            infos.insert(capture.path, *info);
        }
        int keyFrames = 0;
        for (const Capture& capture : captures) {
            const QList<qint64> keys = infos.value(capture.path).keyFrames;
            QVERIFY2(capture.frameIndex < infos.value(capture.path).frameCount,
                     qPrintable(QStringLiteral("frame %1 missing from %2").arg(capture.frameIndex).arg(capture.path)));
            keyFrames += keys.contains(capture.frameIndex);
            const qint64 key = *std::prev(std::upper_bound(keys.begin(), keys.end(), capture.frameIndex));
            QVERIFY2(capture.frameIndex - key < SegmentWriter::keyFrameInterval,
                     qPrintable(QStringLiteral("busy frame %1 after the key frame at %2").arg(capture.frameIndex).arg(key)));
        }
        QVERIFY2(keyFrames <= captures.size() / 2,
                 qPrintable(QStringLiteral("%1 of %2 busy captures are key frames").arg(keyFrames).arg(captures.size())));

        // Each capture shows one of the pictures, whole, later ones in later
        // captures: read in order from each segment's start, and in any order.
        const QRect text(700, 300, 400, 200);
        QHash<int, QImage> pictures;
        const auto pictureOf = [&](const QImage& frame) {
            const int k = stripeNumber(frame);
            if (k < 0 || k > shown)
                return -1;
            if (!pictures.contains(k))
                pictures.insert(k, busyScreen(k));
            return meanDifference(frame, pictures.value(k), text) > 12.0 ? -1 : k;
        };
        QList<int> inOrder;
        CaptureFrames inOrderFrames;
        for (const Capture& capture : captures) {
            const auto frame = inOrderFrames.frame(capture);
            QVERIFY2(frame, qPrintable(missing(capture)));
            const int k = pictureOf(*frame);
            QVERIFY2(k >= 0, qPrintable(QStringLiteral("frame %1 shows none of the pictures").arg(capture.frameIndex)));
            const int before = inOrder.isEmpty() ? 0 : inOrder.last();
            QVERIFY2(k >= before,
                     qPrintable(QStringLiteral("frame %1 shows picture %2 after %3").arg(capture.frameIndex).arg(k).arg(before)));
            inOrder.append(k);
        }
        QList<int> order;
        for (int i = 0; i < captures.size(); ++i)
            order.append(i);
        std::shuffle(order.begin(), order.end(), *QRandomGenerator::global());
        CaptureFrames shuffledFrames;
        for (const int i : order) {
            const auto frame = shuffledFrames.frame(captures[i]);
            QVERIFY2(frame, qPrintable(missing(captures[i])));
            QCOMPARE(pictureOf(*frame), inOrder[i]);
        }
    }
};

QTEST_GUILESS_MAIN(RecordingKeyFramesRoadTest)
#include "tst_x11_recording_key_frames_road.moc"
