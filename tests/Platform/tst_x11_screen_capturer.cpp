#include "Platform/X11ScreenCapturer.h"
#include "helpers/TestEnvironment.h"

#include <QDir>
#include <QProcess>
#include <QTest>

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

// Waits until a window manager has announced itself on the root window.
bool waitForWindowManager()
{
    for (int i = 0; i < 100; ++i) {
        QProcess xprop;
        xprop.start(QStringLiteral("xprop"), {QStringLiteral("-root"), QStringLiteral("_NET_SUPPORTING_WM_CHECK")});
        xprop.waitForFinished();
        if (xprop.readAllStandardOutput().contains("window id #"))
            return true;
        QTest::qWait(50);
    }
    return false;
}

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

    void frontmostApplicationFollowsTheFocusedWindow()
    {
        QProcess wm;
        wm.start(QStringLiteral("openbox"), {QStringLiteral("--sm-disable")});
        QVERIFY(wm.waitForStarted());
        QVERIFY(waitForWindowManager());
        auto capturer = X11ScreenCapturer::open();
        {
            TestWindow green(QStringLiteral("OmbrixTestGreen"), QStringLiteral("green"), QStringLiteral("30x8+100+600"));
            const auto window = waitForWindow(*capturer, QStringLiteral("OmbrixTestGreen"));
            QVERIFY(window);
            QTRY_COMPARE_WITH_TIMEOUT(capturer->frontmostApplication().value_or(CaptureApplication{}).identifier,
                                      QStringLiteral("OmbrixTestGreen"), 5000);
        }
        wm.terminate();
        wm.waitForFinished();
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
};

QTEST_GUILESS_MAIN(X11ScreenCapturerTests)
#include "tst_x11_screen_capturer.moc"
