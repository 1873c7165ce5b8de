// The session going away under the running program, driven from outside: the
// X server it records ends, or closes the connections of its recorder; the
// Wayland compositor ends while it records through the desktop's portal, or
// posts a fatal protocol error to the program's connection; the X server
// ends while the program starts and shows its window, and at chosen
// moments as Qt connects to it (through a display of the test's own in front
// of the server); or the session bus ends while it quits. Each time the run
// ends in order and never by a signal: no crash report, the run marker
// removed (a start that ends before its delegate launched puts back the one
// a crashed run before it left), the instance's locks removed, the database
// checkpointed, not cut short by the quit's deadline; with status 1 when the
// display went (the program lost its display, nobody asked it to quit), with
// status 0 for a quit during which the bus went. Started without a display
// (from a text console, an ssh shell) or on a platform of Qt's that cannot
// start, it says what it misses and ends with status 1, leaving no crash
// report and the run marker as it found it. A crash while Qt connects, with
// the display still there, is reported as one.
//
// The program records a capture a second, and reads the idle time before
// each, so that the display goes while the capture thread talks to it.

#include "helpers/AppSandbox.h"
#include "helpers/BusyProcessor.h"
#include "helpers/FakeDesktopPortal.h"
#include "helpers/OrderlyEnd.h"
#include "helpers/OwnXServer.h"
#include "helpers/PipeWireSandbox.h"
#include "helpers/WaylandSocketProxy.h"
#include "helpers/WestonCompositor.h"
#include "helpers/XDisplayProxy.h"

#include <QDeadlineTimer>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QScopeGuard>
#include <QTest>
#include <QThread>

#include <csignal>
#include <memory>

namespace {

const QString kStoredCaptures = QStringLiteral("SELECT COUNT(*) FROM screenshots");

// Launches the program recording on the X display (a capture a second):
// true once it has stored two captures.
bool launchRecording(AppSandbox& sandbox, const QString& display)
{
    sandbox.setVariable(QStringLiteral("DISPLAY"), display);
    sandbox.writeSettings({{QStringLiteral("didOnboard"), true},
                           {QStringLiteral("isRecording"), true},
                           {QStringLiteral("screenshotIntervalSeconds"), 1}});
    if (!sandbox.launch())
        return false;
    return QTest::qWaitFor([&] { return sandbox.queryNumber(kStoredCaptures) >= 2 || !sandbox.isRunning(); }, 90000)
        && sandbox.isRunning();
}

// Waits until the next capture is stored, then `delayMs` more.
bool waitForNextCapture(AppSandbox& sandbox, int delayMs)
{
    const qint64 stored = sandbox.queryNumber(kStoredCaptures);
    if (!QTest::qWaitFor([&] { return sandbox.queryNumber(kStoredCaptures) > stored || !sandbox.isRunning(); }, 20000))
        return false;
    QTest::qWait(delayMs);
    return sandbox.isRunning();
}

// What the program says when its display goes before its delegate took the
// run over: the start ends in order, without the delegate's steps.
const QByteArray kStartEnded = "[Quit] The display has gone: ending the start";
const QByteArray kRunEnded = "[Quit] The display has gone: ending the run";
const QByteArray kNoDisplay = "Ombrix needs a graphical session: ";

// A run that crashed before: the marker it left.
const QByteArray kCrashedRun = "4242\n2026-03-09T08:00:00Z\n0b5c8a1e-2a43-4c55-9b7e-3f0e6d1c2b3a\n";

QString markerPath(const AppSandbox& sandbox)
{
    return sandbox.path(QStringLiteral("state/Ombrix/running"));
}

void leaveCrashedRun(const AppSandbox& sandbox)
{
    QVERIFY(QDir().mkpath(QFileInfo(markerPath(sandbox)).path()));
    QFile file(markerPath(sandbox));
    QVERIFY(file.open(QIODevice::WriteOnly) && file.write(kCrashedRun) == kCrashedRun.size());
}

QByteArray markerLeft(const AppSandbox& sandbox)
{
    QFile file(markerPath(sandbox));
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// Launches the program on a display of the test's own in front of an X
// server, after a run that crashed when `previousRunCrashed`.
void launchOn(AppSandbox& sandbox, const XDisplayProxy& display, bool previousRunCrashed)
{
    QVERIFY(!display.display().isEmpty());
    sandbox.setVariable(QStringLiteral("DISPLAY"), display.display());
    if (previousRunCrashed)
        leaveCrashedRun(sandbox);
    if (!QTest::currentTestFailed())
        QVERIFY(sandbox.launch());
}

// The locks of the running instance (its own, and its journal's), which a
// run gives up as it ends.
QStringList locksLeft(const AppSandbox& sandbox)
{
    QStringList left;
    for (const QString& lock : {sandbox.path(QStringLiteral("runtime/ombrix/instance.lock")),
                                QDir(sandbox.applicationFolder()).filePath(QStringLiteral("journal.lock"))}) {
        if (QFile::exists(lock))
            left.append(lock);
    }
    return left;
}

// The program ended by itself with `status`, in order. A start that ended
// before its delegate launched leaves the marker as the run before left it
// (`previousMarker`; empty: none), a run that ended removes it.
void verifyEndedInOrder(AppSandbox& sandbox, int status, const QByteArray& previousMarker = {})
{
    const int code = sandbox.waitForExit(30000);
    const QByteArray output = sandbox.output();
    // Its last words (a test failure's message keeps only its beginning).
    const QByteArray context = sandbox.crashReports().toUtf8() + output.right(900);
    QVERIFY2(code == status, qPrintable(QStringLiteral("status %1 (-1: a signal, or still running)\n").arg(code)
                                        + QString::fromUtf8(context)));
    QVERIFY2(sandbox.crashReports().isEmpty(), context.constData());
    const bool startEnded = output.contains(kStartEnded) || output.contains(kNoDisplay);
    QVERIFY2(markerLeft(sandbox) == (startEnded ? previousMarker : QByteArray()),
             qPrintable(QStringLiteral("marker \"%1\"\n").arg(QString::fromUtf8(markerLeft(sandbox)))
                        + QString::fromUtf8(context)));
    QVERIFY2(locksLeft(sandbox).isEmpty(), qPrintable(locksLeft(sandbox).join(u' ') + u'\n' + QString::fromUtf8(context)));
    QVERIFY2(!output.contains(OrderlyEnd::kCutShort), context.constData());
    if (!startEnded) {
        QVERIFY2(output.contains(OrderlyEnd::kCheckpointed), context.constData());
        const QFileInfo log(sandbox.databaseFile() + QStringLiteral("-wal"));
        QVERIFY2(log.size() == 0, qPrintable(QStringLiteral("%1 bytes in the journal's log\n").arg(log.size())
                                             + QString::fromUtf8(context)));
    }
}

} // namespace

class GoingAwayRoadTest : public QObject {
    Q_OBJECT

    // What the desktop's screen cast hands out: a stream of one colour.
    std::unique_ptr<PipeWireSandbox> m_pipewire;

    // Starts the portal stand-in, sharing that stream.
    void shareOneColour(FakeDesktopPortal& portal)
    {
        if (!m_pipewire) {
            m_pipewire = std::make_unique<PipeWireSandbox>();
            QString error;
            QVERIFY2(m_pipewire->start(&error), qPrintable(error));
        }
        QVERIFY(portal.start());
        portal.screenCast().setRemote([this] { return m_pipewire->connectClient(); });
        portal.screenCast().setStream(QSize(640, 360), [this]() -> std::optional<uint> {
            QString error;
            const auto node = m_pipewire->startProducer(QColor(0x33, 0x66, 0xcc), QSize(640, 360), 5, &error);
            if (!node)
                qWarning("%s", qPrintable(error));
            return node;
        });
    }

private slots:
    // The desktop's compositor ends (its shell crashed, or the session is
    // over) while the program records the screen through the desktop's
    // portal (a PipeWire stream), at moments of a capture second: on Qt's
    // Wayland platform, where Qt's event thread or the GUI thread finds the
    // connection broken and each would end the process at once; and on X
    // through Xwayland (as where Qt's Wayland platform is not installed),
    // which ends with the compositor.
    void theCompositorGoingAwayWhileRecordingEndsTheRunInOrder_data()
    {
        QTest::addColumn<QString>("platform"); // empty: Qt's choice on a Wayland desktop
        QTest::addColumn<int>("delayMs");
        for (const int delay : {0, 300, 700})
            QTest::addRow("Qt's Wayland platform, %d ms after a capture", delay) << QString() << delay;
        for (const int delay : {0, 500})
            QTest::addRow("X through Xwayland, %d ms after a capture", delay) << QStringLiteral("xcb") << delay;
    }

    void theCompositorGoingAwayWhileRecordingEndsTheRunInOrder()
    {
        QFETCH(QString, platform);
        QFETCH(int, delayMs);
        AppSandbox sandbox;
        QVERIFY2(sandbox.isReady(), qPrintable(sandbox.why()));
        FakeDesktopPortal portal(sandbox.environment().value(QStringLiteral("DBUS_SESSION_BUS_ADDRESS")));
        shareOneColour(portal);
        if (QTest::currentTestFailed())
            return;
        WestonCompositor compositor({.xwayland = true});
        QString error;
        QVERIFY2(compositor.start(&error), qPrintable(error));
        sandbox.setVariable(QStringLiteral("XDG_SESSION_TYPE"), QStringLiteral("wayland"));
        sandbox.setVariable(QStringLiteral("WAYLAND_DISPLAY"), compositor.display());
        if (platform.isEmpty())
            sandbox.unsetVariable(QStringLiteral("QT_QPA_PLATFORM"));
        else
            sandbox.setVariable(QStringLiteral("QT_QPA_PLATFORM"), platform);
        auto guard = qScopeGuard([&] { sandbox.kill(); });
        QVERIFY2(launchRecording(sandbox, compositor.xDisplay()), sandbox.output().right(3000).constData());
        QVERIFY(waitForNextCapture(sandbox, delayMs));
        compositor.kill();
        verifyEndedInOrder(sandbox, 1);
        if (QTest::currentTestFailed())
            return;
        const QByteArray output = sandbox.output();
        QVERIFY2(output.contains(kRunEnded), output.right(900).constData());
        if (platform.isEmpty())
            QVERIFY2(output.contains("The Wayland connection broke"), output.right(900).constData());
        else
            QVERIFY2(output.contains("The X11 connection broke") || output.contains("connection to the X display has gone"),
                     output.right(900).constData());
        guard.dismiss();
    }

    // The compositor posts a fatal protocol error to the program's connection
    // (through a socket of the test's own in front of the compositor) while
    // the program runs on Qt's Wayland platform: as Qt connects (in place of
    // one of the compositor's first messages: Qt goes on without what the
    // compositor never sent, and its first window would crash), as the
    // program's journal opens, once its window is shown, as its launch movie
    // plays, and while it records through the desktop's portal. Qt reads the
    // error as the connection's end ("The Wayland connection experienced a
    // fatal error: Protocol error") and would end the process at once; the
    // run (or the start) ends in order instead.
    void aProtocolErrorTheCompositorPostsEndsTheRunInOrder_data()
    {
        QTest::addColumn<int>("atMessage"); // 0: once `after` was said
        QTest::addColumn<QByteArray>("after");
        QTest::addColumn<bool>("recording");
        for (const int message : {1, 8, 30})
            QTest::addRow("as Qt connects, at the compositor's message %d", message) << message << QByteArray() << false;
        QTest::newRow("as the journal opens") << 0 << QByteArray("[StorageManager] Database opened successfully") << false;
        QTest::newRow("once the window is shown") << 0 << QByteArray("[OmbrixApp] Window loaded and built in") << false;
        QTest::newRow("as the launch movie plays") << 0 << QByteArray("The launch movie plays") << false;
        QTest::newRow("while recording") << 0 << QByteArray() << true;
    }

    void aProtocolErrorTheCompositorPostsEndsTheRunInOrder()
    {
        QFETCH(int, atMessage);
        QFETCH(QByteArray, after);
        QFETCH(bool, recording);
        AppSandbox sandbox;
        QVERIFY2(sandbox.isReady(), qPrintable(sandbox.why()));
        std::unique_ptr<FakeDesktopPortal> portal;
        if (recording) {
            portal = std::make_unique<FakeDesktopPortal>(
                sandbox.environment().value(QStringLiteral("DBUS_SESSION_BUS_ADDRESS")));
            shareOneColour(*portal);
            if (QTest::currentTestFailed())
                return;
        }
        WestonCompositor compositor;
        QString error;
        QVERIFY2(compositor.start(&error), qPrintable(error));
        WaylandSocketProxy socket(compositor.display());
        QVERIFY(!socket.display().isEmpty());
        sandbox.setVariable(QStringLiteral("XDG_SESSION_TYPE"), QStringLiteral("wayland"));
        sandbox.setVariable(QStringLiteral("WAYLAND_DISPLAY"), socket.display());
        sandbox.setVariable(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("wayland"));
        sandbox.unsetVariable(QStringLiteral("DISPLAY"));
        sandbox.writeSettings({{QStringLiteral("didOnboard"), true},
                               {QStringLiteral("isRecording"), recording},
                               {QStringLiteral("screenshotIntervalSeconds"), 1}});
        const QString refused = QStringLiteral("the test's compositor refuses this client");
        if (atMessage > 0)
            socket.postProtocolErrorAt(atMessage, refused);
        QVERIFY(sandbox.launch());
        auto guard = qScopeGuard([&] { sandbox.kill(); });
        if (recording) {
            QVERIFY2(QTest::qWaitFor([&] { return sandbox.queryNumber(kStoredCaptures) >= 2 || !sandbox.isRunning(); },
                                     90000),
                     sandbox.output().right(3000).constData());
        } else if (atMessage == 0) {
            QVERIFY2(sandbox.waitForOutput(after, 120000), sandbox.output().right(3000).constData());
        }
        if (atMessage == 0) {
            QVERIFY2(sandbox.isRunning(), sandbox.output().right(3000).constData());
            QCOMPARE(socket.postProtocolError(refused), 1);
        }
        verifyEndedInOrder(sandbox, 1);
        if (QTest::currentTestFailed())
            return;
        QVERIFY(socket.hasPosted());
        // Qt reports the error as it reads it; one that came as Qt connected
        // may be found before Qt has read it.
        const QByteArray output = sandbox.output();
        const bool qtSaid = output.contains("The Wayland connection experienced a fatal error: Protocol error");
        QVERIFY2(qtSaid || atMessage > 0, output.right(900).constData());
        QVERIFY2((qtSaid && output.contains("[Quit] The display has gone: ending the"))
                     || output.contains(kNoDisplay + "the connection to the Wayland compositor ended with an error"),
                 output.right(900).constData());
        guard.dismiss();
    }

    // The X server ends (a logout, a crash), or closes only the recorder's
    // connections (as xkill does: then the capture thread is the one that
    // finds its connection gone), at several moments of a capture second:
    // before the next capture, or while it asks the idle time.
    void theDisplayGoingAwayWhileRecordingEndsTheRunInOrder_data()
    {
        QTest::addColumn<bool>("serverEnds");
        QTest::addColumn<int>("delayMs");
        for (const int delay : {0, 100, 350, 600, 850, 950})
            QTest::addRow("the server ends %d ms after a capture", delay) << true << delay;
        for (const int delay : {0, 500})
            QTest::addRow("the recorder's connections close %d ms after a capture", delay) << false << delay;
    }

    void theDisplayGoingAwayWhileRecordingEndsTheRunInOrder()
    {
        QFETCH(bool, serverEnds);
        QFETCH(int, delayMs);
        OwnXServer server;
        QVERIFY(!server.display().isEmpty());
        AppSandbox sandbox({.sessionBus = false});
        auto guard = qScopeGuard([&] { sandbox.kill(); });
        QVERIFY2(launchRecording(sandbox, server.display()), sandbox.output().right(3000).constData());
        QVERIFY(waitForNextCapture(sandbox, delayMs));
        if (serverEnds)
            server.kill();
        else
            QVERIFY(server.closeConnectionsOfScreenRecorders() > 0);
        verifyEndedInOrder(sandbox, 1);
        QVERIFY(sandbox.output().contains(kRunEnded));
        if (!serverEnds)
            QVERIFY(sandbox.output().contains("[Capture] The connection to the X display has gone"));
        guard.dismiss();
    }

    // The X server ends while the program starts and shows its window, on a
    // processor it shares with busy programs (so that each moment lasts):
    // as its run begins (before it has connected, or as it connects), while
    // the alert that its settings cannot be kept shows (before its delegate
    // launched), as its journal opens, as it looks for a tray, once its
    // window is shown, and as its launch movie plays. The run before it
    // crashed: a start that ends before its delegate launched leaves that
    // run's marker for the next start to report.
    void theDisplayGoingAwayDuringTheStartEndsItInOrder_data()
    {
        QTest::addColumn<QByteArray>("after"); // empty: once the run marker is there
        QTest::addColumn<QString>("window");   // the window shown, when it is what is waited for
        QTest::newRow("as the run begins") << QByteArray() << QString();
        QTest::newRow("while the settings alert shows") << QByteArray() << QStringLiteral("Ombrix Can't Keep Its Settings");
        QTest::newRow("as the journal opens") << QByteArray("[StorageManager] Database opened successfully") << QString();
        QTest::newRow("as the tray is looked for") << QByteArray("[StatusBar] No system tray") << QString();
        QTest::newRow("once the window is shown") << QByteArray("[OmbrixApp] Window loaded and built in") << QString();
        QTest::newRow("as the launch movie plays") << QByteArray("The launch movie plays") << QString();
    }

    void theDisplayGoingAwayDuringTheStartEndsItInOrder()
    {
        QFETCH(QByteArray, after);
        QFETCH(QString, window);
        OwnXServer server;
        QVERIFY(!server.display().isEmpty());
        BusyProcessor processor(2);
        QVERIFY(processor.isBusy(2));
        AppSandbox sandbox({.sessionBus = false});
        sandbox.setVariable(QStringLiteral("DISPLAY"), server.display());
        if (window.isEmpty()) {
            sandbox.writeSettings({{QStringLiteral("didOnboard"), true},
                                   {QStringLiteral("isRecording"), true},
                                   {QStringLiteral("screenshotIntervalSeconds"), 1}});
        } else {
            QVERIFY(QDir().mkpath(sandbox.settingsFile())); // a folder where the settings file goes
        }
        leaveCrashedRun(sandbox);
        if (QTest::currentTestFailed())
            return;
        QVERIFY(processor.startOnIt([&] { return sandbox.launch(); }));
        auto guard = qScopeGuard([&] { sandbox.kill(); });
        if (!window.isEmpty()) {
            QVERIFY2(QTest::qWaitFor([&] { return AppSandbox::isWindowShown(window, server.display()) || !sandbox.isRunning(); },
                                     120000),
                     sandbox.output().right(3000).constData());
        } else if (after.isEmpty()) {
            // The run begins: its own marker in place of the one left.
            QDeadlineTimer deadline(60000);
            while (markerLeft(sandbox) == kCrashedRun && !deadline.hasExpired() && sandbox.isRunning())
                QThread::usleep(200);
        } else {
            QVERIFY2(sandbox.waitForOutput(after, 120000), sandbox.output().right(3000).constData());
        }
        QVERIFY2(sandbox.isRunning(), sandbox.output().right(3000).constData());
        server.kill();
        verifyEndedInOrder(sandbox, 1, kCrashedRun);
        if (QTest::currentTestFailed())
            return;
        const QByteArray output = sandbox.output();
        QVERIFY2(output.contains("[Quit] The display has gone: ending the")
                     || output.contains(kNoDisplay + "the X display \"" + server.display().toUtf8() + "\" cannot be reached"),
                 output.right(3000).constData());
        if (!window.isEmpty())
            QVERIFY2(output.contains(kStartEnded), output.right(3000).constData());
        guard.dismiss();
    }

    // The X server ends while Qt connects to it, inside the making of the
    // application object, at each of its first connections to the display
    // (its look whether one is there, its watch of it, Qt's) and at requests
    // of Qt's connection all through it (Qt makes some 310 before the
    // application object is made, on Xvfb): the run had begun, so the start
    // ends as one without a display does, with status 1, no crash report and
    // the marker of the run before as that run left it.
    void theDisplayGoingAwayWhileQtConnectsEndsTheStartInOrder_data()
    {
        QTest::addColumn<int>("connection");
        QTest::addColumn<int>("request");
        QTest::addColumn<bool>("previousRunCrashed");
        for (const int connection : {1, 2, 3})
            QTest::addRow("as connection %d opens", connection) << connection << 0 << true;
        for (const int request : {1, 2, 3, 4, 5, 6, 8, 10, 12, 16, 20, 24, 32, 40, 48, 64, 80, 96, 112, 128, 160, 192,
                                  224, 256, 280, 296, 304, 310, 314})
            QTest::addRow("at request %d", request) << 0 << request << true;
        QTest::newRow("as Qt's connection opens, no run before") << 3 << 0 << false;
        QTest::newRow("at request 1, no run before") << 0 << 1 << false;
        QTest::newRow("at request 200, no run before") << 0 << 200 << false;
    }

    void theDisplayGoingAwayWhileQtConnectsEndsTheStartInOrder()
    {
        QFETCH(int, connection);
        QFETCH(int, request);
        QFETCH(bool, previousRunCrashed);
        OwnXServer server;
        XDisplayProxy display(server.display());
        if (connection > 0)
            display.endAtConnection(connection);
        else
            display.endAtRequest(request);
        AppSandbox sandbox({.sessionBus = false});
        auto guard = qScopeGuard([&] { sandbox.kill(); });
        launchOn(sandbox, display, previousRunCrashed);
        if (QTest::currentTestFailed())
            return;
        verifyEndedInOrder(sandbox, 1, previousRunCrashed ? kCrashedRun : QByteArray());
        if (QTest::currentTestFailed())
            return;
        QVERIFY(display.hasEnded());
        const QByteArray output = sandbox.output();
        QVERIFY2(output.contains(kNoDisplay) || output.contains(kStartEnded), output.right(3000).constData());
        guard.dismiss();
    }

    // A crash while Qt connects, with the display still there, is a crash:
    // the report is written and the run's marker stays for the next start.
    void aCrashWhileQtConnectsIsReportedAsOne_data()
    {
        QTest::addColumn<int>("request");
        QTest::addColumn<int>("signalNumber");
        QTest::newRow("SIGSEGV as Xlib opens the display") << 1 << SIGSEGV;
        QTest::newRow("SIGABRT halfway") << 150 << SIGABRT;
        QTest::newRow("SIGSEGV near the end") << 300 << SIGSEGV;
    }

    void aCrashWhileQtConnectsIsReportedAsOne()
    {
        QFETCH(int, request);
        QFETCH(int, signalNumber);
        OwnXServer server;
        XDisplayProxy display(server.display());
        display.holdAtRequest(request);
        AppSandbox sandbox({.sessionBus = false});
        auto guard = qScopeGuard([&] { sandbox.kill(); });
        launchOn(sandbox, display, true);
        if (QTest::currentTestFailed())
            return;
        QVERIFY2(display.waitUntilHeld(60000), sandbox.output().right(1500).constData());
        QCOMPARE(::kill(pid_t(sandbox.processId()), signalNumber), 0);
        QCOMPARE(sandbox.waitForExit(30000), -1);
        const QString reports = sandbox.crashReports();
        QVERIFY2(reports.contains(QStringLiteral("signal: %1").arg(signalNumber)), qPrintable(reports));
        const QByteArray marker = markerLeft(sandbox);
        QVERIFY2(!marker.isEmpty() && marker != kCrashedRun, marker.constData());
        QVERIFY(!display.hasEnded());
        guard.dismiss();
    }

    // Started without a display Qt could show its window on, or on a platform
    // of Qt's that cannot start (a frame buffer or a graphics device that is
    // not there): the program says what it misses and ends, touching nothing
    // of the previous run (a marker a crashed run left is still there for the
    // next start to report). With a platform that needs no display
    // (offscreen) it starts.
    void startedWithoutADisplayItSaysSoAndEnds_data()
    {
        QTest::addColumn<QString>("display"); // empty: DISPLAY unset
        QTest::addColumn<QString>("platform"); // QT_QPA_PLATFORM; empty: unset
        QTest::addColumn<bool>("previousRunCrashed");
        QTest::addColumn<QByteArray>("said"); // empty: it starts
        QTest::newRow("nothing set, as in a text console")
            << QString() << QString() << false << QByteArray("neither DISPLAY nor WAYLAND_DISPLAY is set");
        QTest::newRow("X asked for, after a crashed run")
            << QString() << QStringLiteral("xcb") << true << QByteArray("DISPLAY is not set");
        // No X server takes a number that high (each takes the lowest free).
        const QString nowhere = QStringLiteral(":%1").arg(60000 + QCoreApplication::applicationPid() % 5000);
        QTest::newRow("a display that cannot be reached")
            << nowhere << QString() << false << QByteArray("the X display \"" + nowhere.toUtf8() + "\" cannot be reached");
        // The platform's run began: its marker goes back as the run before left it.
        QTest::newRow("a frame buffer that is not there, after a crashed run")
            << QString() << QStringLiteral("linuxfb:fb=/nonexistent/fb0") << true
            << QByteArray("Qt's platform \"linuxfb\" has no screen");
        QTest::newRow("a graphics device that is not there")
            << QString() << QStringLiteral("eglfs") << false
            << QByteArray("Qt's platform \"eglfs\" cannot start: Could not open DRM device");
        QTest::newRow("offscreen needs none") << QString() << QStringLiteral("offscreen") << false << QByteArray();
    }

    void startedWithoutADisplayItSaysSoAndEnds()
    {
        QFETCH(QString, display);
        QFETCH(QString, platform);
        QFETCH(bool, previousRunCrashed);
        QFETCH(QByteArray, said);
        AppSandbox sandbox({.sessionBus = false});
        sandbox.unsetVariable(QStringLiteral("WAYLAND_DISPLAY"));
        if (display.isEmpty())
            sandbox.unsetVariable(QStringLiteral("DISPLAY"));
        else
            sandbox.setVariable(QStringLiteral("DISPLAY"), display);
        if (platform.isEmpty())
            sandbox.unsetVariable(QStringLiteral("QT_QPA_PLATFORM"));
        else
            sandbox.setVariable(QStringLiteral("QT_QPA_PLATFORM"), platform);
        // Whatever graphics devices the machine has, the one eglfs opens is none.
        const QString kms = sandbox.path(QStringLiteral("kms.json"));
        QFile config(kms);
        QVERIFY(config.open(QIODevice::WriteOnly) && config.write("{\"device\": \"/nonexistent/card0\"}") > 0);
        config.close();
        sandbox.setVariable(QStringLiteral("QT_QPA_EGLFS_KMS_CONFIG"), kms);
        if (previousRunCrashed)
            leaveCrashedRun(sandbox);
        if (QTest::currentTestFailed())
            return;
        QVERIFY(sandbox.launch());
        auto guard = qScopeGuard([&] { sandbox.kill(); });
        if (said.isEmpty()) {
            QVERIFY2(sandbox.waitForOutput("[StorageManager] Database opened successfully", 60000),
                     sandbox.output().constData());
            QCOMPARE(sandbox.terminate(20000), 0);
            guard.dismiss();
            return;
        }
        const int code = sandbox.waitForExit(30000);
        const QByteArray output = sandbox.output();
        QVERIFY2(code == 1, qPrintable(QStringLiteral("status %1\n").arg(code) + QString::fromUtf8(output)));
        QVERIFY2(output.contains(kNoDisplay + said), output.constData());
        QVERIFY2(sandbox.crashReports().isEmpty(), qPrintable(sandbox.crashReports()));
        QCOMPARE(markerLeft(sandbox), previousRunCrashed ? kCrashedRun : QByteArray());
        QVERIFY2(locksLeft(sandbox).isEmpty(), qPrintable(locksLeft(sandbox).join(u' ')));
        guard.dismiss();
    }

    // SIGTERM while the program starts (its services still connect to the
    // bus's signals) or once it runs, and the session bus ends at once or a
    // little later.
    void theSessionBusEndingDuringTheQuitNeverAborts_data()
    {
        QTest::addColumn<QByteArray>("quitAfter");
        QTest::addColumn<int>("busEndsAfterMs");
        const QByteArray starting = "[StorageManager] Database opened successfully";
        // Once the window's build and its launch movie's set-up (each long
        // on a loaded machine, and not cut short by a quit) are done.
        const QByteArray running = "The launch movie plays";
        for (const int delay : {0, 150, 400})
            QTest::addRow("quit while starting, bus ends %d ms later", delay) << starting << delay;
        for (const int delay : {0, 50, 200, 600})
            QTest::addRow("quit while running, bus ends %d ms later", delay) << running << delay;
    }

    void theSessionBusEndingDuringTheQuitNeverAborts()
    {
        QFETCH(QByteArray, quitAfter);
        QFETCH(int, busEndsAfterMs);
        AppSandbox sandbox;
        QVERIFY2(sandbox.isReady(), qPrintable(sandbox.why()));
        sandbox.writeSettings({{QStringLiteral("didOnboard"), true}, {QStringLiteral("isRecording"), true}});
        auto guard = qScopeGuard([&] { sandbox.kill(); });
        QVERIFY(sandbox.launch());
        QVERIFY2(sandbox.waitForOutput(quitAfter, 90000), sandbox.output().right(3000).constData());
        QCOMPARE(::kill(pid_t(sandbox.processId()), SIGTERM), 0);
        QTest::qWait(busEndsAfterMs);
        QVERIFY(sandbox.killSessionBus());
        verifyEndedInOrder(sandbox, 0);
        guard.dismiss();
    }
};

QTEST_GUILESS_MAIN(GoingAwayRoadTest)
#include "tst_x11_going_away_road.moc"
