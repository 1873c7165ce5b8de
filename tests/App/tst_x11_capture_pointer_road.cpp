// The mouse pointer in what the whole program records: a pointer of a known
// shape, moved through XTEST over a known spot of the screen, shows in the
// stored frame at that spot, decoded from the segment; moved over a window of
// a blocked application, the painted-over area stays painted over, pointer
// and all.

#include "Core/Recording/FrameStore.h"
#include "helpers/AppSandbox.h"
#include "helpers/BoundedWait.h"

#include <QDir>
#include <QJsonArray>
#include <QScopeGuard>
#include <QTest>

#include <X11/Xlib.h>
#include <X11/Xutil.h>

namespace {

// Unmanaged windows of a solid colour and a class, each showing the test's
// pointer: a solid green 16×16 square whose hot spot is (8, 8). The same
// pointer is the root window's.
struct PointerScene {
    Display* dpy = XOpenDisplay(nullptr);
    Window root = dpy ? DefaultRootWindow(dpy) : 0;
    Cursor cursor = 0;
    QList<Window> windows;

    PointerScene()
    {
        if (!dpy)
            return;
        const QByteArray bits(16 * 16 / 8, char(0xff));
        const Pixmap source = XCreateBitmapFromData(dpy, root, bits.constData(), 16, 16);
        XColor green{}, exact{};
        XAllocNamedColor(dpy, DefaultColormap(dpy, DefaultScreen(dpy)), "green", &green, &exact);
        cursor = XCreatePixmapCursor(dpy, source, source, &green, &green, 8, 8);
        XFreePixmap(dpy, source);
        XDefineCursor(dpy, root, cursor);
        XSync(dpy, False);
    }
    ~PointerScene()
    {
        if (!dpy)
            return;
        for (Window window : windows)
            XDestroyWindow(dpy, window);
        XUndefineCursor(dpy, root);
        XFreeCursor(dpy, cursor);
        XCloseDisplay(dpy);
    }

    void addWindow(const QRect& rect, const char* colour, const char* windowClass)
    {
        XColor pixel{}, exact{};
        XAllocNamedColor(dpy, DefaultColormap(dpy, DefaultScreen(dpy)), colour, &pixel, &exact);
        XSetWindowAttributes attributes{};
        attributes.override_redirect = True;
        attributes.background_pixel = pixel.pixel;
        attributes.cursor = cursor;
        const Window window = XCreateWindow(dpy, root, rect.x(), rect.y(), unsigned(rect.width()), unsigned(rect.height()),
                                            0, CopyFromParent, InputOutput, CopyFromParent,
                                            CWOverrideRedirect | CWBackPixel | CWCursor, &attributes);
        QByteArray name(windowClass);
        XClassHint hint{name.data(), name.data()};
        XSetClassHint(dpy, window, &hint);
        XMapRaised(dpy, window);
        XSync(dpy, False);
        windows.append(window);
    }

    // Above whatever the program mapped since.
    void raise()
    {
        for (Window window : windows)
            XRaiseWindow(dpy, window);
        XSync(dpy, False);
    }
};

bool isGreen(QRgb pixel)
{
    return qGreen(pixel) > 170 && qRed(pixel) < 90 && qBlue(pixel) < 90;
}

// The painted-over colour of a blocked window: a dark grey, the same in all three.
bool isMasked(QRgb pixel)
{
    return qRed(pixel) < 45 && qGreen(pixel) < 45 && qBlue(pixel) < 45;
}

} // namespace

class CapturePointerRoadTest : public QObject {
    Q_OBJECT

private slots:
    void thePointerIsRecordedWhereItIsAndMaskedOverABlockedWindow()
    {
        const QRect backdrop(200, 200, 400, 300);
        const QRect blocked(1000, 500, 400, 300);
        const QPoint overBackdrop(400, 350);
        const QPoint overBlocked(1200, 650);

        AppSandbox sandbox;
        QVERIFY2(sandbox.isReady(), qPrintable(sandbox.why()));
        PointerScene scene;
        QVERIFY(scene.dpy);
        scene.addWindow(backdrop, "black", "OmbrixPointerBackdrop");
        scene.addWindow(blocked, "red", "OmbrixPointerSecret");
        QVERIFY(AppSandbox::moveTo(overBackdrop));

        sandbox.writeSettings({{QStringLiteral("didOnboard"), true},
                               {QStringLiteral("isRecording"), true},
                               {QStringLiteral("recordingPrivacyDidSeedDefaultSecretApps"), true},
                               {QStringLiteral("recordingPrivacyBlockedApplicationIdentifiers"),
                                QJsonArray{QStringLiteral("ombrixpointersecret")}},
                               {QStringLiteral("screenshotIntervalSeconds"), 1},
                               {QStringLiteral("captureHeightPixels"), 1080}});
        QVERIFY(sandbox.launch());
        auto guard = qScopeGuard([&] { sandbox.kill(); });
        // The program's window goes, as a person leaves it; the test's
        // windows stay on top of anything it maps.
        BOUNDED_TRY_VERIFY(AppSandbox::isWindowShown(QStringLiteral("Ombrix")), 60000);
        QVERIFY(AppSandbox::requestWindowClose(QStringLiteral("Ombrix")));
        BOUNDED_TRY_VERIFY(!AppSandbox::isWindowShown(QStringLiteral("Ombrix")), 10000);
        scene.raise();

        const auto capturesSince = [&sandbox](qint64 from, qint64 until = std::numeric_limits<qint64>::max()) {
            return sandbox.queryNumber(QStringLiteral("SELECT COUNT(*) FROM screenshots WHERE is_deleted = 0 "
                                                      "AND captured_at >= %1 AND captured_at < %2")
                                           .arg(from)
                                           .arg(until));
        };
        // Captures are stamped in whole seconds, with the tick's time: one
        // stamped in the second before a move, or in its own, may have read
        // the pointer after it. Only those a second clear of it are looked at.
        const auto now = [] { return QDateTime::currentSecsSinceEpoch(); };
        const qint64 settledAt = now() + 2;
        BOUNDED_TRY_VERIFY2(capturesSince(settledAt, now() - 1) >= 2, sandbox.output().constData(), 60000);
        const qint64 lastBeforeMove = now() - 2;
        QVERIFY(AppSandbox::moveTo(overBlocked));
        const qint64 movedAt = now() + 1;
        BOUNDED_TRY_VERIFY2(capturesSince(movedAt) >= 3, sandbox.output().constData(), 60000);
        guard.dismiss();
        QCOMPARE(sandbox.terminate(), 0);

        int overBackdropFrames = 0, overBlockedFrames = 0;
        QMap<QString, std::shared_ptr<SegmentReader>> readers;
        for (const QVariantMap& row : sandbox.queryRows(
                 QStringLiteral("SELECT file_path, frame_index, captured_at FROM screenshots WHERE is_deleted = 0"))) {
            const qint64 at = row.value(QStringLiteral("captured_at")).toLongLong();
            const bool beforeMove = at >= settledAt && at <= lastBeforeMove;
            const bool afterMove = at >= movedAt;
            if (!beforeMove && !afterMove)
                continue;
            const QString path = row.value(QStringLiteral("file_path")).toString();
            if (!readers.contains(path))
                readers.insert(path, SegmentReader::open(QFileInfo(path).isAbsolute()
                                                             ? path
                                                             : QDir(sandbox.applicationFolder()).filePath(path)));
            const auto& reader = readers.value(path);
            QVERIFY2(reader, qPrintable(path));
            const auto decoded = reader->frame(row.value(QStringLiteral("frame_index")).toLongLong());
            QVERIFY(decoded && !decoded->isNull());
            const QImage frame = decoded->convertToFormat(QImage::Format_RGB32);
            QCOMPARE(frame.size(), QSize(1920, 1080));
            const auto where = [&](QPoint p) { return QStringLiteral("at %1,%2 of the frame of %3").arg(p.x()).arg(p.y()).arg(at); };
            if (beforeMove) {
                // The square, its hot spot at its centre, on the black window.
                for (const QPoint& p : {overBackdrop, overBackdrop + QPoint(-6, -6), overBackdrop + QPoint(6, 6)})
                    QVERIFY2(isGreen(frame.pixel(p)), qPrintable(where(p)));
                for (const QPoint& p : {overBackdrop + QPoint(-14, 0), overBackdrop + QPoint(14, 0), overBackdrop + QPoint(0, 14)})
                    QVERIFY2(!isGreen(frame.pixel(p)), qPrintable(where(p)));
                ++overBackdropFrames;
            } else {
                // The blocked window, the pointer over it, painted over whole.
                for (int y = blocked.top() + 4; y < blocked.bottom() - 4; y += 3)
                    for (int x = blocked.left() + 4; x < blocked.right() - 4; x += 3)
                        QVERIFY2(isMasked(frame.pixel(x, y)), qPrintable(where(QPoint(x, y))));
                QVERIFY2(!isGreen(frame.pixel(overBackdrop)), qPrintable(where(overBackdrop)));
                ++overBlockedFrames;
            }
        }
        QVERIFY(overBackdropFrames >= 2);
        QVERIFY(overBlockedFrames >= 2);
    }
};

QTEST_GUILESS_MAIN(CapturePointerRoadTest)
#include "tst_x11_capture_pointer_road.moc"
