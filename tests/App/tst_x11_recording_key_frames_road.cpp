// What the whole program records, read back from its segments after it was
// killed: an unchanged screen recorded every second gets a key frame at
// least every 30 frames; every frame decodes as the screen showed it, in any
// order, from the files as the killed program left them.

#include "Core/Recording/FrameStore.h"
#include "Platform/VideoCodec.h"
#include "helpers/AppSandbox.h"
#include "helpers/BoundedWait.h"
#include "helpers/FramePattern.h"

#include <QDir>
#include <QHash>
#include <QRandomGenerator>
#include <QScopeGuard>
#include <QTest>

#include <X11/Xlib.h>
#include <X11/Xutil.h>

#include <algorithm>

namespace {

constexpr int screenWidth = 1920;
constexpr int screenHeight = 1080;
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
};

QTEST_GUILESS_MAIN(RecordingKeyFramesRoadTest)
#include "tst_x11_recording_key_frames_road.moc"
