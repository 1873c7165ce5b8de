#include "Platform/X11ScreenCapturer.h"
#include "Platform/DisplayLoss.h"
#include "helpers/OwnXServer.h"
#include "helpers/TestEnvironment.h"
#include "helpers/X11WindowManager.h"

#include <QDir>
#include <QProcess>
#include <QScopeGuard>
#include <QTemporaryDir>
#include <QTest>

#include <thread>

#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <X11/extensions/Xrandr.h>

namespace {

// An xterm of a known class and colour, placed where the test says.
struct TestWindow {
    QProcess process;
    TestWindow(const QString& windowClass, const QString& colour, const QString& geometry)
    {
        process.start(QStringLiteral("xterm"), {QStringLiteral("-class"), windowClass, QStringLiteral("-bg"), colour,
                                                QStringLiteral("-fg"), colour, QStringLiteral("-geometry"), geometry,
                                                QStringLiteral("-e"), QStringLiteral("sleep 60")});
        process.waitForStarted();
    }
    ~TestWindow()
    {
        process.kill();
        process.waitForFinished();
    }
};

std::optional<CaptureWindow> waitForWindow(X11ScreenCapturer& capturer, const QString& identifier)
{
    for (int i = 0; i < 300; ++i) {
        if (const auto content = capturer.shareableContent())
            for (const CaptureWindow& w : content->windows)
                if (w.application.identifier == identifier && w.frame.width() > 50)
                    return w;
        QTest::qWait(50);
    }
    return std::nullopt;
}

// An unmanaged (override-redirect) window, as menus, tooltips and drop-downs
// are: with a class of its own, or none but an owner it is transient for.
struct PopupWindow {
    Display* dpy = XOpenDisplay(nullptr);
    Window window = 0;
    PopupWindow(const QRect& rect, unsigned long pixel, const char* windowClass, Window transientFor = 0)
    {
        XSetWindowAttributes attributes{};
        attributes.override_redirect = True;
        attributes.background_pixel = pixel;
        window = XCreateWindow(dpy, DefaultRootWindow(dpy), rect.x(), rect.y(), unsigned(rect.width()),
                               unsigned(rect.height()), 0, CopyFromParent, InputOutput, CopyFromParent,
                               CWOverrideRedirect | CWBackPixel, &attributes);
        if (windowClass) {
            QByteArray name(windowClass);
            XClassHint hint{name.data(), name.data()};
            XSetClassHint(dpy, window, &hint);
        }
        if (transientFor)
            XSetTransientForHint(dpy, window, transientFor);
        XMapRaised(dpy, window);
        XSync(dpy, False);
    }
    ~PopupWindow()
    {
        XDestroyWindow(dpy, window);
        XCloseDisplay(dpy);
    }
};


// The display's mode switched to another resolution from a connection of
// its own, as a display settings tool does, and back when it goes.
struct DisplayMode {
    Display* dpy = XOpenDisplay(nullptr);
    Window root = DefaultRootWindow(dpy);
    XRRScreenResources* resources = XRRGetScreenResourcesCurrent(dpy, root);
    RRMode original = 0;

    bool switchTo(QSize size)
    {
        if (!resources || resources->ncrtc < 1 || resources->noutput < 1)
            return false;
        XRRCrtcInfo* crtc = XRRGetCrtcInfo(dpy, resources, resources->crtcs[0]);
        original = crtc->mode;
        XRRFreeCrtcInfo(crtc);
        QByteArray name = QStringLiteral("ombrix-test-%1x%2").arg(size.width()).arg(size.height()).toLatin1();
        XRRModeInfo info{};
        info.width = unsigned(size.width());
        info.height = unsigned(size.height());
        info.dotClock = 74250000;
        info.hSyncStart = info.width + 110;
        info.hSyncEnd = info.width + 150;
        info.hTotal = info.width + 370;
        info.vSyncStart = info.height + 5;
        info.vSyncEnd = info.height + 10;
        info.vTotal = info.height + 30;
        info.name = name.data();
        info.nameLength = unsigned(name.size());
        const RRMode mode = XRRCreateMode(dpy, root, &info);
        XRRAddOutputMode(dpy, resources->outputs[0], mode);
        return set(mode);
    }

    bool set(RRMode mode)
    {
        const Status status = XRRSetCrtcConfig(dpy, resources, resources->crtcs[0], CurrentTime, 0, 0, mode,
                                               RR_Rotate_0, resources->outputs, 1);
        XSync(dpy, False);
        return status == RRSetConfigSuccess;
    }

    ~DisplayMode()
    {
        if (original)
            set(original);
        if (resources)
            XRRFreeScreenResources(resources);
        XCloseDisplay(dpy);
    }
};
} // namespace

class X11ScreenCapturerTests : public QObject {
    Q_OBJECT

private slots:
    void listsTheDisplay()
    {
        auto capturer = X11ScreenCapturer::open();
        QVERIFY(capturer);
        QCOMPARE(capturer->access(), ScreenCapturer::Access::Granted);
        const auto content = capturer->shareableContent();
        QVERIFY(content);
        QVERIFY(!content->displays.isEmpty());
        QCOMPARE(content->displays.first().frame, QRect(0, 0, 1920, 1080));
        QVERIFY(content->displays.first().isPrimary);
    }

    // A display's change stamp stays while nothing is drawn on it, whoever
    // grabs it meanwhile, and moves on once a window shows on it; an area
    // drawn elsewhere keeps its own.
    void changeStampsMoveOnWhenSomethingIsDrawn()
    {
        auto capturer = X11ScreenCapturer::open();
        const CaptureDisplay display = capturer->shareableContent()->displays.first();
        CaptureDisplay left = display, right = display;
        left.frame = QRect(0, 0, 960, 1080);
        right.frame = QRect(960, 0, 960, 1080);
        const auto first = capturer->displayChangeStamp(display);
        QVERIFY(first);
        const auto rightFirst = capturer->displayChangeStamp(right);
        QVERIFY(rightFirst != first);
        QVERIFY(!capturer->grabDisplay(display).isNull());
        QCOMPARE(capturer->displayChangeStamp(display), first);
        QCOMPARE(capturer->displayChangeStamp(display), first);
        {
            PopupWindow popup(QRect(300, 300, 80, 40), 0xff0000, "OmbrixTestDamage");
            QTRY_VERIFY(capturer->displayChangeStamp(display) != first);
        }
        QCOMPARE(capturer->displayChangeStamp(right), rightFirst); // drawn on the left half only
        const auto later = capturer->displayChangeStamp(display);
        QCOMPARE(capturer->displayChangeStamp(display), later);
    }

    void grabShowsWindowsWhereTheListSaysTheyAre()
    {
        auto capturer = X11ScreenCapturer::open();
        TestWindow red(QStringLiteral("OmbrixTestRed"), QStringLiteral("red"), QStringLiteral("40x10+200+150"));
        const auto window = waitForWindow(*capturer, QStringLiteral("OmbrixTestRed"));
        QVERIFY(window);
        QVERIFY(window->application.pid > 0);
        QTest::qWait(200); // let xterm paint its background
        const auto content = capturer->shareableContent();
        const QImage image = capturer->grabDisplay(content->displays.first());
        QCOMPARE(image.size(), QSize(1920, 1080));
        const QRgb centre = image.pixel(window->frame.center());
        QCOMPARE(qRed(centre), 255);
        QCOMPARE(qGreen(centre), 0);
        QCOMPARE(qBlue(centre), 0);
        QVERIFY(image.pixel(1900, 1060) != centre);
    }

    // Grabs come without a copy from the memory the server grabs into: an
    // image still held keeps its pixels through later grabs and after the
    // capturer lets its buffers go.
    void aHeldGrabKeepsItsPixels()
    {
        auto capturer = X11ScreenCapturer::open();
        const CaptureDisplay display = capturer->shareableContent()->displays.first();
        const QPoint spot(230, 170);
        QImage before = capturer->grabDisplay(display);
        const QRgb empty = before.pixel(spot);
        {
            TestWindow red(QStringLiteral("OmbrixTestHeld"), QStringLiteral("red"), QStringLiteral("40x10+200+150"));
            QVERIFY(waitForWindow(*capturer, QStringLiteral("OmbrixTestHeld")));
            QTRY_COMPARE_WITH_TIMEOUT(capturer->grabDisplay(display).pixel(spot), qRgb(255, 0, 0), 10000);
            const QImage during = capturer->grabDisplay(display);
            QCOMPARE(before.pixel(spot), empty);
            before = QImage(); // the next grab may reuse its memory
            const QImage again = capturer->grabDisplay(display);
            QCOMPARE(again.pixel(spot), qRgb(255, 0, 0));
            QCOMPARE(during.pixel(spot), qRgb(255, 0, 0));
            capturer->releaseBuffers();
            QCOMPARE(during.pixel(spot), qRgb(255, 0, 0));
            QCOMPARE(again.pixel(spot), qRgb(255, 0, 0));
        }
    }

    void windowClassesMapToDesktopEntries()
    {
        TestEnvironment env;
        TestEnvironment::writeFile(QDir(env.dataHome()).filePath(QStringLiteral("applications/org.example.Blue.desktop")),
                                   "[Desktop Entry]\nType=Application\nName=Blue Vault\nExec=true\nStartupWMClass=OmbrixTestBlue\n");
        auto capturer = X11ScreenCapturer::open();
        TestWindow blue(QStringLiteral("OmbrixTestBlue"), QStringLiteral("blue"), QStringLiteral("30x8+600+300"));
        const auto window = waitForWindow(*capturer, QStringLiteral("org.example.Blue"));
        QVERIFY(window);
        QCOMPARE(window->application.name, QStringLiteral("Blue Vault"));
    }

    void applicationsInstalledAfterLaunchAreRecognised()
    {
        TestEnvironment env;
        auto capturer = X11ScreenCapturer::open();
        TestWindow cyan(QStringLiteral("OmbrixTestCyan"), QStringLiteral("cyan"), QStringLiteral("30x8+600+500"));
        QVERIFY(waitForWindow(*capturer, QStringLiteral("OmbrixTestCyan"))); // the entries have been read

        // Installed now, into a folder that did not exist at the first read.
        TestEnvironment::writeFile(QDir(env.dataHome()).filePath(QStringLiteral("applications/vendor/org.example.Cyan.desktop")),
                                   "[Desktop Entry]\nType=Application\nName=Cyan Safe\nExec=true\nStartupWMClass=OmbrixTestCyan\n");
        auto window = waitForWindow(*capturer, QStringLiteral("vendor-org.example.Cyan"));
        QVERIFY(window);
        QCOMPARE(window->application.name, QStringLiteral("Cyan Safe"));

        // And another one, into the folder that now exists.
        TestWindow magenta(QStringLiteral("OmbrixTestMagenta"), QStringLiteral("magenta"), QStringLiteral("30x8+900+500"));
        QVERIFY(waitForWindow(*capturer, QStringLiteral("OmbrixTestMagenta")));
        TestEnvironment::writeFile(QDir(env.dataHome()).filePath(QStringLiteral("applications/vendor/org.example.Magenta.desktop")),
                                   "[Desktop Entry]\nType=Application\nName=Magenta\nExec=true\nStartupWMClass=OmbrixTestMagenta\n");
        QVERIFY(waitForWindow(*capturer, QStringLiteral("vendor-org.example.Magenta")));
    }

    // Menus, tooltips and drop-downs are not the window manager's clients:
    // they are listed from the root's children, under their own class or
    // that of the window they belong to.
    void unmanagedPopupsAreListedUnderTheirApplication()
    {
        X11WindowManager wm;
        QVERIFY(wm.start());
        auto capturer = X11ScreenCapturer::open();
        TestWindow owner(QStringLiteral("OmbrixTestOwner"), QStringLiteral("yellow"), QStringLiteral("30x8+100+100"));
        const auto ownerWindow = waitForWindow(*capturer, QStringLiteral("OmbrixTestOwner"));
        QVERIFY(ownerWindow);

        const QRect menu(700, 100, 120, 80), tooltip(900, 100, 120, 40), stray(1100, 100, 60, 60);
        PopupWindow withClass(menu, 0xff0000, "OmbrixTestOwner");
        PopupWindow transient(tooltip, 0x00ff00, nullptr, Window(ownerWindow->id));
        PopupWindow unknown(stray, 0x0000ff, nullptr);

        auto listed = [&](const QRect& frame) -> QString {
            if (const auto content = capturer->shareableContent())
                for (const CaptureWindow& w : content->windows)
                    if (w.frame == frame)
                        return w.application.identifier;
            return QStringLiteral("(not listed)");
        };
        QTRY_COMPARE_WITH_TIMEOUT(listed(menu), QStringLiteral("OmbrixTestOwner"), 5000);
        QCOMPARE(listed(tooltip), QStringLiteral("OmbrixTestOwner"));
        QCOMPARE(listed(stray), QStringLiteral("(not listed)")); // belongs to no known application
        // The manager's frames are not listed as windows of their own.
        const auto content = capturer->shareableContent();
        QVERIFY(std::all_of(content->windows.begin(), content->windows.end(),
                            [](const CaptureWindow& w) { return !w.application.identifier.isEmpty(); }));
    }

    void frontmostApplicationFollowsTheFocusedWindow()
    {
        X11WindowManager wm;
        QVERIFY(wm.start());
        auto capturer = X11ScreenCapturer::open();
        {
            TestWindow green(QStringLiteral("OmbrixTestGreen"), QStringLiteral("green"), QStringLiteral("30x8+100+600"));
            const auto window = waitForWindow(*capturer, QStringLiteral("OmbrixTestGreen"));
            QVERIFY(window);
            QTRY_COMPARE_WITH_TIMEOUT(capturer->frontmostApplication().value_or(CaptureApplication{}).identifier,
                                      QStringLiteral("OmbrixTestGreen"), 5000);
        }
    }

    void pointerAndIdleTime()
    {
        auto capturer = X11ScreenCapturer::open();
        capturer->warpPointer(QPoint(321, 654));
        QCOMPARE(capturer->pointerPosition(), std::optional<QPoint>(QPoint(321, 654)));
        const auto idle = capturer->idleSeconds();
        QVERIFY(idle);
        QVERIFY(*idle >= 0 && *idle < 5);
    }

    // The pointer's shape comes from the server with its hot spot; it is
    // read again only when the shape changes, and its place every time.
    void pointerShapeIsReadAgainOnlyWhenItChanges()
    {
        auto capturer = X11ScreenCapturer::open();
        // The pointer shows the shape of the window under it: one of the test's own.
        PopupWindow area(QRect(600, 300, 400, 300), 0, "OmbrixPointerArea");
        Display* dpy = area.dpy;
        const Window root = DefaultRootWindow(dpy);
        // A solid 16×16 square of `colour` with its hot spot at (3, 5).
        const auto squareCursor = [&](const char* colour) {
            const QByteArray bits(16 * 16 / 8, char(0xff));
            const Pixmap source = XCreateBitmapFromData(dpy, root, bits.constData(), 16, 16);
            XColor foreground{}, exact{};
            XAllocNamedColor(dpy, DefaultColormap(dpy, DefaultScreen(dpy)), colour, &foreground, &exact);
            const Cursor cursor = XCreatePixmapCursor(dpy, source, source, &foreground, &foreground, 3, 5);
            XFreePixmap(dpy, source);
            XDefineCursor(dpy, area.window, cursor);
            XFreeCursor(dpy, cursor);
            XSync(dpy, False);
        };
        squareCursor("green");
        capturer->warpPointer(QPoint(700, 400));
        QTRY_VERIFY(capturer->pointer() && capturer->pointer()->image.size() == QSize(16, 16));
        const CapturePointer green = *capturer->pointer();
        QCOMPARE(green.position, QPoint(700, 400));
        QCOMPARE(green.hotSpot, QPoint(3, 5));
        QCOMPARE(green.image.pixel(8, 8), qRgb(0, 255, 0));

        capturer->warpPointer(QPoint(900, 500));
        const CapturePointer moved = *capturer->pointer();
        QCOMPARE(moved.position, QPoint(900, 500));
        QCOMPARE(moved.shapeSerial, green.shapeSerial);
        QCOMPARE(moved.image.cacheKey(), green.image.cacheKey()); // the same pixels, not read again

        // Moved by a person's device (here XTEST): the idle time read before
        // the pointer tells that input came, and the new place is read.
        QVERIFY(capturer->idleSeconds());
        QCOMPARE(capturer->pointer()->position, QPoint(900, 500));
        QCOMPARE(QProcess::execute(QStringLiteral("xdotool"), {QStringLiteral("mousemove"), QStringLiteral("760"),
                                                              QStringLiteral("450")}),
                 0);
        QVERIFY(capturer->idleSeconds());
        QCOMPARE(capturer->pointer()->position, QPoint(760, 450));
        capturer->warpPointer(QPoint(900, 500));

        squareCursor("blue");
        QTRY_VERIFY(capturer->pointer()->shapeSerial != green.shapeSerial);
        const CapturePointer blue = *capturer->pointer();
        QCOMPARE(blue.image.pixel(8, 8), qRgb(0, 0, 255));
        QCOMPARE(blue.position, QPoint(900, 500));
    }

    // The displays are listed from the server once, and again when it
    // reports that their arrangement changed: a new resolution shows at once.
    void displaysFollowANewResolution()
    {
        auto capturer = X11ScreenCapturer::open();
        QCOMPARE(capturer->displays().first().frame, QRect(0, 0, 1920, 1080));
        {
            DisplayMode mode;
            QVERIFY(mode.switchTo(QSize(1280, 720)));
            QTRY_COMPARE(capturer->displays().first().frame, QRect(0, 0, 1280, 720));
            QCOMPARE(capturer->shareableContent()->displays.first().frame, QRect(0, 0, 1280, 720));
        }
        QTRY_COMPARE(capturer->displays().first().frame, QRect(0, 0, 1920, 1080));
    }

    // The X server it captures ends while the capturer is in use (as at a
    // logout): Xlib's handling would end this process from the capturing
    // thread. The process goes on; every call answers nothing, and the loss
    // is reported once, on the event loop. A capturer of another display is
    // unaffected.
    void aServerThatEndsEndsNoProcess()
    {
        int reported = 0;
        DisplayLoss::setHandler([&reported] { ++reported; });
        auto guard = qScopeGuard([] { DisplayLoss::setHandler({}); });
        auto other = X11ScreenCapturer::open();
        OwnXServer server;
        QVERIFY(!server.display().isEmpty());
        auto capturer = X11ScreenCapturer::open(server.display());
        QVERIFY(capturer);
        const QList<CaptureDisplay> displays = capturer->displays();
        QCOMPARE(displays.first().frame, QRect(0, 0, 1280, 720));
        QVERIFY(capturer->idleSeconds());

        server.kill();
        // The first call to find the connection gone, on a thread of its own
        // (as the capture thread is); then calls from another thread.
        std::optional<double> idle = 0.0;
        std::thread([&] { idle = capturer->idleSeconds(); }).join();
        QVERIFY(!idle);
        QVERIFY(capturer->displays().isEmpty());
        QVERIFY(capturer->grabDisplay(displays.first()).isNull());
        QVERIFY(!capturer->displayChangeStamp(displays.first()));
        QVERIFY(!capturer->shareableContent());
        QVERIFY(!capturer->frontmostApplication());
        QVERIFY(!capturer->pointerPosition());
        QVERIFY(!capturer->pointer());
        capturer->releaseBuffers();
        QTRY_COMPARE(reported, 1);
        QTest::qWait(100);
        QCOMPARE(reported, 1);
        capturer.reset();

        QVERIFY(other->idleSeconds());
        QVERIFY(!other->grabDisplay(other->displays().first()).isNull());
    }
};

QTEST_GUILESS_MAIN(X11ScreenCapturerTests)
#include "tst_x11_screen_capturer.moc"
