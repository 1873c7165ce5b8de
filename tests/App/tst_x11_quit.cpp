// Quitting the whole program with and without a system tray. Without a tray
// (stock GNOME has none) a hidden Ombrix could be neither seen nor quit: its
// menu's Quit and Ctrl+Q end it in order, and closing its window while it
// records says once, through the desktop's notifications, that recording
// goes on and how to stop it. With a tray (trayer) Quit only hides the window
// and closing it says nothing; when the tray goes away, Quit ends it again.

#include "helpers/AppSandbox.h"
#include "helpers/FakeNotificationServer.h"
#include "helpers/X11WindowManager.h"

#include <QDeadlineTimer>
#include <QFile>
#include <QScopeGuard>
#include <QStandardPaths>
#include <QTest>

#include <X11/Xlib.h>

namespace {

const QString kMenuItem = QStringLiteral("menu item");

// The program's main window on the test's X display, found by its title.
class MainWindow {
public:
    MainWindow() : m_display(XOpenDisplay(nullptr))
    {
        // Windows of the program come and go while they are looked at.
        XSetErrorHandler([](Display*, XErrorEvent*) { return 0; });
    }
    ~MainWindow()
    {
        if (m_display)
            XCloseDisplay(m_display);
    }

    // The mapped top-level window titled "Ombrix", or 0. No window manager
    // runs here, so it is a child of the root window (the tray's icon, titled
    // alike, lives inside the tray's window).
    Window find() const
    {
        Window root = 0, parent = 0, *children = nullptr;
        unsigned count = 0;
        Window found = 0;
        if (!XQueryTree(m_display, DefaultRootWindow(m_display), &root, &parent, &children, &count))
            return 0;
        for (unsigned i = 0; i < count && !found; ++i) {
            XWindowAttributes attributes{};
            if (!XGetWindowAttributes(m_display, children[i], &attributes) || attributes.map_state != IsViewable)
                continue;
            char* title = nullptr;
            if (XFetchName(m_display, children[i], &title) && title) {
                if (qstrcmp(title, "Ombrix") == 0)
                    found = children[i];
                XFree(title);
            }
        }
        XFree(children);
        return found;
    }
    bool isShown() const { return find() != 0; }

    // Asks it to close, as a window manager's close button does.
    bool requestClose() const
    {
        const Window window = find();
        if (!window)
            return false;
        XEvent event{};
        event.xclient.type = ClientMessage;
        event.xclient.window = window;
        event.xclient.message_type = XInternAtom(m_display, "WM_PROTOCOLS", False);
        event.xclient.format = 32;
        event.xclient.data.l[0] = long(XInternAtom(m_display, "WM_DELETE_WINDOW", False));
        event.xclient.data.l[1] = CurrentTime;
        XSendEvent(m_display, window, False, NoEventMask, &event);
        XFlush(m_display);
        return true;
    }

private:
    Display* m_display;
};

// The application menu's Quit, pressed through the accessibility tree (the
// menu bar's entry is served under its text with the mnemonic mark).
bool chooseQuit(AppSandbox& sandbox)
{
    if (!sandbox.pressAccessible(QStringLiteral("&Ombrix"), QStringLiteral("menu bar"), 60000)
        || !sandbox.pressAccessible(QStringLiteral("Quit"), kMenuItem)) {
        qWarning("%s", qPrintable(sandbox.accessibleTree()));
        return false;
    }
    return true;
}

// The program ended by itself through the orderly way out: status 0, and the
// marker of a running instance removed.
void verifyOrderlyEnd(AppSandbox& sandbox)
{
    QCOMPARE(sandbox.waitForExit(30000), 0);
    QVERIFY2(!QFile::exists(sandbox.path(QStringLiteral("state/Ombrix/running"))), sandbox.output().constData());
}

// Waits until the program has printed that line `times` times in all.
bool waitForLine(AppSandbox& sandbox, const QByteArray& line, int times, int timeoutMs = 20000)
{
    QDeadlineTimer deadline(timeoutMs);
    while (sandbox.output().count(line) < times) {
        if (deadline.hasExpired() || !sandbox.isRunning())
            return false;
        QTest::qWait(100);
    }
    return true;
}

const QJsonObject kRecording{{QStringLiteral("didOnboard"), true},
                             {QStringLiteral("isRecording"), true},
                             {QStringLiteral("screenshotIntervalSeconds"), 2}};

} // namespace

class QuitTest : public QObject {
    Q_OBJECT

private slots:
    void initTestCase()
    {
        for (const char* tool : {"trayer", "xdotool", "openbox"})
            QVERIFY2(!QStandardPaths::findExecutable(QString::fromLatin1(tool)).isEmpty(),
                     qPrintable(QStringLiteral("%1 is missing: run scripts/install-deps.sh").arg(QLatin1String(tool))));
    }

    void withoutATrayQuitEndsTheProgram()
    {
        AppSandbox sandbox;
        QVERIFY2(sandbox.isReady(), qPrintable(sandbox.why()));
        sandbox.writeSettings(kRecording);
        QVERIFY(sandbox.launch());
        auto guard = qScopeGuard([&] { sandbox.kill(); });
        QVERIFY2(sandbox.waitForOutput("[StatusBar] No system tray", 60000), sandbox.output().constData());

        QVERIFY(chooseQuit(sandbox));
        verifyOrderlyEnd(sandbox);
        guard.dismiss();
    }

    void withoutATrayCtrlQEndsTheProgram()
    {
        // The window manager gives the window the keyboard focus.
        X11WindowManager windowManager;
        QVERIFY(windowManager.start());
        AppSandbox sandbox;
        QVERIFY2(sandbox.isReady(), qPrintable(sandbox.why()));
        sandbox.writeSettings(kRecording);
        QVERIFY(sandbox.launch());
        auto guard = qScopeGuard([&] { sandbox.kill(); });
        QVERIFY2(sandbox.waitForAccessible(QStringLiteral("Timeline"), QStringLiteral("push button"), 60000),
                 sandbox.output().constData());
        QVERIFY(sandbox.waitForOutput("[StatusBar] No system tray", 10000));

        QVERIFY(AppSandbox::pressKey(QStringLiteral("ctrl+q")));
        verifyOrderlyEnd(sandbox);
        guard.dismiss();
    }

    void withoutATrayClosingTheWindowWhileRecordingNotifiesOnce()
    {
        AppSandbox sandbox;
        QVERIFY2(sandbox.isReady(), qPrintable(sandbox.why()));
        FakeNotificationServer notifications(sandbox.environment().value(QStringLiteral("DBUS_SESSION_BUS_ADDRESS")));
        QVERIFY(notifications.isRegistered());
        sandbox.writeSettings(kRecording);
        QVERIFY(sandbox.launch());
        auto guard = qScopeGuard([&] { sandbox.kill(); });
        QVERIFY2(sandbox.waitForOutput("[StatusBar] No system tray", 60000), sandbox.output().constData());
        QTRY_VERIFY_WITH_TIMEOUT(sandbox.queryNumber(QStringLiteral("SELECT COUNT(*) FROM screenshots")) > 0, 30000);

        MainWindow window;
        QTRY_VERIFY_WITH_TIMEOUT(window.isShown(), 30000);
        QVERIFY(window.requestClose());
        QTRY_VERIFY_WITH_TIMEOUT(!window.isShown(), 10000);
        QTRY_COMPARE_WITH_TIMEOUT(notifications.notices().size(), 1, 10000);
        const FakeNotificationServer::Notice notice = notifications.notices().first();
        QCOMPARE(notice.appName, QStringLiteral("Ombrix"));
        QCOMPARE(notice.summary, QStringLiteral("Ombrix is still recording"));
        QVERIFY2(notice.body.contains(QStringLiteral("Ctrl+Q")), qPrintable(notice.body));

        // It records on; brought back and closed again, the window says nothing more.
        const qint64 captures = sandbox.queryNumber(QStringLiteral("SELECT COUNT(*) FROM screenshots"));
        QTRY_VERIFY_WITH_TIMEOUT(sandbox.queryNumber(QStringLiteral("SELECT COUNT(*) FROM screenshots")) > captures, 30000);
        QCOMPARE(sandbox.runSecondLaunch({}), 0);
        QTRY_VERIFY_WITH_TIMEOUT(window.isShown(), 10000);
        QVERIFY(window.requestClose());
        QTRY_VERIFY_WITH_TIMEOUT(!window.isShown(), 10000);
        QTest::qWait(2000);
        QCOMPARE(notifications.notices().size(), 1);
        QVERIFY(sandbox.isRunning());

        guard.dismiss();
        QCOMPARE(sandbox.terminate(), 0);
    }

    // With a tray, Quit hides and a close says nothing; the tray going away
    // and coming back is followed.
    void withATrayQuitHidesUntilTheTrayGoes()
    {
        AppSandbox sandbox({.sessionBus = true, .secretService = false, .trayHost = true});
        QVERIFY2(sandbox.isReady(), qPrintable(sandbox.why()));
        FakeNotificationServer notifications(sandbox.environment().value(QStringLiteral("DBUS_SESSION_BUS_ADDRESS")));
        QVERIFY(notifications.isRegistered());
        sandbox.writeSettings(kRecording);
        QVERIFY(sandbox.launch());
        auto guard = qScopeGuard([&] { sandbox.kill(); });
        MainWindow window;
        QTRY_VERIFY_WITH_TIMEOUT(window.isShown(), 60000);
        QVERIFY(sandbox.waitForAccessible(QStringLiteral("&Ombrix"), QStringLiteral("menu bar"), 60000));
        QVERIFY(!sandbox.output().contains("[StatusBar] No system tray"));

        QVERIFY(chooseQuit(sandbox));
        QTRY_VERIFY_WITH_TIMEOUT(!window.isShown(), 10000);
        QTest::qWait(2000);
        QVERIFY2(sandbox.isRunning(), sandbox.output().constData());
        QCOMPARE(sandbox.runSecondLaunch({}), 0);
        QTRY_VERIFY_WITH_TIMEOUT(window.isShown(), 10000);
        QVERIFY(window.requestClose());
        QTRY_VERIFY_WITH_TIMEOUT(!window.isShown(), 10000);
        QTest::qWait(2000);
        QCOMPARE(notifications.notices().size(), 0);

        // The tray goes, and comes back: Quit hides again.
        sandbox.stopTrayHost();
        QVERIFY2(waitForLine(sandbox, "[StatusBar] The system tray is gone", 1), sandbox.output().constData());
        QVERIFY2(sandbox.startTrayHost(), qPrintable(sandbox.why()));
        QVERIFY2(waitForLine(sandbox, "[StatusBar] A system tray is available", 1), sandbox.output().constData());
        QCOMPARE(sandbox.runSecondLaunch({}), 0);
        QTRY_VERIFY_WITH_TIMEOUT(window.isShown(), 10000);
        QVERIFY(chooseQuit(sandbox));
        QTRY_VERIFY_WITH_TIMEOUT(!window.isShown(), 10000);
        QTest::qWait(2000);
        QVERIFY(sandbox.isRunning());

        // Gone again: Quit ends the program.
        sandbox.stopTrayHost();
        QVERIFY2(waitForLine(sandbox, "[StatusBar] The system tray is gone", 2), sandbox.output().constData());
        QCOMPARE(sandbox.runSecondLaunch({}), 0);
        QTRY_VERIFY_WITH_TIMEOUT(window.isShown(), 10000);
        QVERIFY(chooseQuit(sandbox));
        verifyOrderlyEnd(sandbox);
        guard.dismiss();
    }
};

QTEST_GUILESS_MAIN(QuitTest)
#include "tst_x11_quit.moc"
