// Focus mode in the whole program, under openbox with a fake `codex` on the
// login PATH. A session started by the focus page (a page on 127.0.0.1) is
// briefed, checked, and its off-task verdict brings up the floating overlay
// without taking the focus; the reply chosen over AT-SPI reaches the page,
// the session and its timeline are kept, and after a restart the agent is
// briefed again. A feisty session stored by an earlier run is restored at
// launch, its first check resumes the briefed thread, and the reply reaches
// the agent. The overlay window is on every desktop, above the others and out
// of the task bar and pager, lets the pointer through beside what it draws,
// and its creature drags it up the screen's edge, where it stays. At a
// session's end the overlay and all of its creature lie inside the screen.

#include "Core/Focus/FlowSessionState.h"
#include "helpers/AppSandbox.h"
#include "helpers/BoundedWait.h"
#include "helpers/FlowRoad.h"
#include "helpers/X11WindowManager.h"

#include <QGuiApplication>
#include <QImage>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QRect>
#include <QScreen>
#include <QScopeGuard>
#include <QStandardPaths>
#include <QTest>

#include <algorithm>
#include <cstdlib>

namespace {

QByteArray run(const QString& program, const QStringList& arguments)
{
    QProcess process;
    process.start(program, arguments);
    if (!process.waitForFinished(15000) || process.exitStatus() != QProcess::NormalExit || process.exitCode() != 0)
        return {};
    return process.readAllStandardOutput();
}

// The shell-style "KEY=value" lines of xdotool's answers.
QMap<QString, QString> shellValues(const QByteArray& text)
{
    QMap<QString, QString> values;
    for (const QByteArray& line : text.split('\n'))
        if (const int equals = line.indexOf('='); equals > 0)
            values.insert(QString::fromLatin1(line.left(equals)), QString::fromLatin1(line.mid(equals + 1)));
    return values;
}

QRect windowGeometry(const QString& id)
{
    const auto values = shellValues(run(u"xdotool"_qs, {u"getwindowgeometry"_qs, u"--shell"_qs, id}));
    return {values.value(u"X"_qs).toInt(), values.value(u"Y"_qs).toInt(), values.value(u"WIDTH"_qs).toInt(),
            values.value(u"HEIGHT"_qs).toInt()};
}

// The top-level window under the pointer at a screen point, as X finds it
// for a click.
QString windowUnderPointer(QPoint point)
{
    AppSandbox::moveTo(point);
    return shellValues(run(u"xdotool"_qs, {u"getmouselocation"_qs, u"--shell"_qs})).value(u"WINDOW"_qs);
}

// The mapped overlay window's id; empty while none shows.
QString overlayWindow()
{
    const QByteArray found = run(u"xdotool"_qs, {u"search"_qs, u"--onlyvisible"_qs, u"--name"_qs, u"^Ombrix Flow$"_qs});
    return QString::fromLatin1(found.split('\n').value(0)).trimmed();
}

// The window the window manager has made active, and the one with X's input focus.
QString activeWindow() { return QString::fromLatin1(run(u"xdotool"_qs, {u"getactivewindow"_qs})).trimmed(); }
QString focusedWindow() { return QString::fromLatin1(run(u"xdotool"_qs, {u"getwindowfocus"_qs})).trimmed(); }

// The rightmost column of `area` on the test's screen where something is
// drawn (a pixel that is not the black a see-through window shows without a
// compositor), and how many of its pixels have the creature's body colour;
// -1 and 0 when the screen cannot be read.
struct Drawn {
    int rightmost = -1;
    int bodyPixels = 0;
};

Drawn drawnIn(const QRect& area)
{
    const QImage image = QGuiApplication::primaryScreen()
                             ->grabWindow(0, area.x(), area.y(), area.width(), area.height())
                             .toImage()
                             .convertToFormat(QImage::Format_RGB32);
    Drawn drawn;
    for (int y = 0; y < image.height(); ++y) {
        const auto* line = reinterpret_cast<const QRgb*>(image.constScanLine(y));
        for (int x = 0; x < image.width(); ++x) {
            const QRgb pixel = line[x];
            if (std::max({qRed(pixel), qGreen(pixel), qBlue(pixel)}) >= 24)
                drawn.rightmost = std::max(drawn.rightmost, area.x() + x);
            if (std::abs(qRed(pixel) - 0x6C) + std::abs(qGreen(pixel) - 0xC2) + std::abs(qBlue(pixel) - 0xA8) < 24)
                ++drawn.bodyPixels;
        }
    }
    return drawn;
}

// The off-task verdict of a check that finds the person on Reddit.
const QByteArray kRedditNudge =
    "{\"status\":\"off_task\",\"action\":\"nudge\",\"message\":\"Reddit can wait\",\"reason\":\"reddit\"}";

} // namespace

class FocusRoadTest : public QObject {
    Q_OBJECT

private slots:
    void initTestCase()
    {
        for (const char* tool : {"xdotool", "xprop", "openbox"})
            QVERIFY2(!QStandardPaths::findExecutable(QString::fromLatin1(tool)).isEmpty(),
                     qPrintable(QStringLiteral("%1 is missing: run scripts/install-deps.sh").arg(QLatin1String(tool))));
    }

    void aSessionStartedOnThePageIsNudgedAndTheReplyReachesThePage()
    {
        X11WindowManager windowManager;
        QVERIFY(windowManager.start());
        FlowTestPage page;
        AppSandbox sandbox({.sessionBus = true});
        QVERIFY2(sandbox.isReady(), qPrintable(sandbox.why()));
        const SandboxCodex codex(sandbox);
        codex.script(1, SandboxCodex::briefingReply("thread-1"));
        codex.script(2, kRedditNudge);
        QJsonObject settings = flowRoadSettings(page.url());
        settings.insert(u"flowToastSeconds"_qs, 60);
        sandbox.writeSettings(settings);
        QVERIFY(sandbox.launch());
        auto guard = qScopeGuard([&] { sandbox.kill(); });

        // The page starts a feisty 25-minute session.
        QVERIFY2(sandbox.pressAccessible(u"Flow"_qs, {}, 60000), qPrintable(sandbox.accessibleTree()));
        QTRY_VERIFY2_WITH_TIMEOUT(page.reported(u"state"_qs).value(u"ok"_qs).toBool(), qPrintable(sandbox.output()), 90000);
        BOUNDED_TRY_COMPARE(storedFlowSession(sandbox).value(u"phase"_qs).toString(), u"active"_qs, 30000);
        const QJsonObject stored = storedFlowSession(sandbox);
        QCOMPARE(stored.value(u"alertStyle"_qs).toString(), u"feisty"_qs);
        QCOMPARE(stored.value(u"sessionEndsAt"_qs).toInteger() - stored.value(u"sessionStartedAt"_qs).toInteger(), 25 * 60);
        const QString active = activeWindow();
        const QString focused = focusedWindow();
        QVERIFY(!active.isEmpty() && !focused.isEmpty());

        // Briefed, then checked in the same thread: off task, a nudge.
        QTRY_VERIFY_WITH_TIMEOUT(codex.callCount() >= 2, 90000);
        QVERIFY(codex.input(1).contains("Write the report"));
        QVERIFY(codex.args(2).startsWith("exec\nresume\nthread-1\n"));

        // The overlay comes up at the screen's right edge and takes no focus.
        QVERIFY2(sandbox.waitForAccessible(u"Show replies"_qs, {}, 30000), qPrintable(sandbox.accessibleTree()));
        const QString overlay = overlayWindow();
        QVERIFY(!overlay.isEmpty());
        const QRect panel = windowGeometry(overlay);
        QCOMPARE(panel.size(), QSize(680, 440));
        QCOMPARE(panel.right() + 1, 1920);
        QCOMPARE(activeWindow(), active);
        QCOMPARE(focusedWindow(), focused);

        // The reply chosen on the overlay reaches the page.
        QVERIFY(sandbox.pressAccessible(u"Show replies"_qs));
        QVERIFY2(sandbox.pressAccessible(u"Whoops! I'll get back to work."_qs, u"push button"_qs),
                 qPrintable(sandbox.accessibleTree()));
        QTRY_VERIFY_WITH_TIMEOUT(!page.event(u"overlayAction"_qs).isEmpty(), 30000);
        QCOMPARE(page.event(u"overlayAction"_qs).value(u"payload"_qs).toObject().value(u"action"_qs).toString(),
                 u"backToWork"_qs);
        QVERIFY2(sandbox.waitForAccessible(u"Nice! Keep at it"_qs), qPrintable(sandbox.accessibleTree()));
        QCOMPARE(focusedWindow(), focused);

        // The session and its timeline are kept: the page's session, with the off-task check.
        QCOMPARE(storedFlowSession(sandbox).value(u"phase"_qs).toString(), u"active"_qs);
        QCOMPARE(storedFlowSession(sandbox).value(u"sessionStartedAt"_qs), stored.value(u"sessionStartedAt"_qs));
        const auto offTaskKept = [&] {
            const QJsonArray observations = storedFlowTimeline(sandbox).value(u"observations"_qs).toArray();
            return std::any_of(observations.begin(), observations.end(),
                               [](const QJsonValue& observation) { return observation[u"offTask"_qs].toBool(); });
        };
        BOUNDED_TRY_VERIFY(offTaskKept(), 5000);
        const QString timelineStart = storedFlowTimeline(sandbox).value(u"sessionStartedAt"_qs).toString();
        QCOMPARE(QDateTime::fromString(timelineStart, Qt::ISODate).toSecsSinceEpoch(),
                 stored.value(u"sessionStartedAt"_qs).toInteger());

        // After a restart the restored session's agent is briefed again.
        guard.dismiss();
        QCOMPARE(sandbox.terminate(), 0);
        const int before = codex.callCount();
        for (int call = before + 1; call <= before + 30; ++call)
            codex.script(call, SandboxCodex::briefingReply("thread-2"));
        QVERIFY(sandbox.launch());
        auto restarted = qScopeGuard([&] { sandbox.kill(); });
        const auto briefedAgain = [&] {
            for (int call = before + 1; call <= codex.callCount(); ++call)
                if (!codex.args(call).startsWith("exec\nresume\n") && codex.input(call).contains("Write the report"))
                    return true;
            return false;
        };
        BOUNDED_TRY_VERIFY(briefedAgain(), 90000);
        QCOMPARE(storedFlowSession(sandbox).value(u"sessionStartedAt"_qs), stored.value(u"sessionStartedAt"_qs));

        restarted.dismiss();
        QCOMPARE(sandbox.terminate(), 0);
    }

    // A session's end brings the overlay up at the screen's right edge, where
    // the creature stands and waves: the window lies inside the screen, and
    // so does the whole creature, clear of the edge. (The edge of the
    // creature's picture lies on the screen's edge: a drawing cut there
    // reaches to within 2 pixels of it.) No compositor runs, so the window
    // shows only where it takes the pointer, black where it draws nothing.
    void theOverlayAtASessionsEndShowsTheWholeCreatureInsideTheScreen()
    {
        X11WindowManager windowManager;
        QVERIFY(windowManager.start());
        FlowTestPage page(20);
        AppSandbox sandbox({.sessionBus = true});
        QVERIFY2(sandbox.isReady(), qPrintable(sandbox.why()));
        const SandboxCodex codex(sandbox);
        for (int call = 1; call <= 10; ++call)
            codex.script(call, SandboxCodex::briefingReply("thread-1"));
        sandbox.writeSettings(flowRoadSettings(page.url()));
        QVERIFY(sandbox.launch());
        auto guard = qScopeGuard([&] { sandbox.kill(); });

        QVERIFY2(sandbox.pressAccessible(u"Flow"_qs, {}, 60000), qPrintable(sandbox.accessibleTree()));
        QTRY_VERIFY2_WITH_TIMEOUT(page.reported(u"state"_qs).value(u"ok"_qs).toBool(), qPrintable(sandbox.output()), 90000);
        BOUNDED_TRY_COMPARE(storedFlowSession(sandbox).value(u"phase"_qs).toString(), u"ended"_qs, 60000);
        QVERIFY2(sandbox.waitForAccessible(u"Show replies"_qs, {}, 30000), qPrintable(sandbox.accessibleTree()));
        const QString overlay = overlayWindow();
        QVERIFY(!overlay.isEmpty());
        const QRect screen = QGuiApplication::primaryScreen()->geometry();
        const QRect panel = windowGeometry(overlay);
        QVERIFY2(screen.contains(panel), qPrintable(u"%1,%2 %3x%4"_qs.arg(panel.x()).arg(panel.y()).arg(panel.width())
                                                         .arg(panel.height())));

        // Once the creature has come in, it waves over the hotspot.
        QTest::qWait(2000);
        const QRect hotspot = sandbox.accessibleExtents(u"Show replies"_qs);
        QVERIFY(!hotspot.isEmpty() && screen.contains(hotspot));
        const Drawn drawn = drawnIn(hotspot);
        QVERIFY2(drawn.bodyPixels > 500, qPrintable(QString::number(drawn.bodyPixels)));
        QVERIFY2(drawn.rightmost >= 0 && drawn.rightmost < screen.right() - 6,
                 qPrintable(u"drawn up to x = %1 on a screen to x = %2"_qs.arg(drawn.rightmost).arg(screen.right())));

        // It is the session's end the overlay shows.
        QVERIFY(sandbox.pressAccessible(u"Show replies"_qs));
        QVERIFY2(sandbox.waitForAccessible(u"Time's up! Great work."_qs), qPrintable(sandbox.accessibleTree()));
        guard.dismiss();
        QCOMPARE(sandbox.terminate(), 0);
    }

    void aStoredSessionComesBackAndNudgesOverTheOverlay()
    {
        X11WindowManager windowManager;
        QVERIFY(windowManager.start());
        AppSandbox sandbox({.sessionBus = true});
        QVERIFY2(sandbox.isReady(), qPrintable(sandbox.why()));
        const SandboxCodex codex(sandbox);
        // The briefing opens thread-1; the first check finds the person on Reddit.
        codex.script(1, SandboxCodex::briefingReply("thread-1"));
        codex.script(2, kRedditNudge);

        FlowNativeSnapshot session;
        session.phase = FlowPhase::active;
        session.alertStyle = FlowAlertStyle::feisty;
        const qint64 now = QDateTime::currentSecsSinceEpoch();
        session.sessionStartedAt = now - 60;
        session.sessionEndsAt = now + 24 * 60;
        QJsonObject settings = flowRoadSettings();
        settings.insert(u"flowToastSeconds"_qs, 60);
        settings.insert(FlowNativeSnapshot::settingsKey(),
                        AppSandbox::dataValue(QJsonDocument(session.toJson()).toJson(QJsonDocument::Compact)));
        sandbox.writeSettings(settings);
        QVERIFY(sandbox.launch());
        auto guard = qScopeGuard([&] { sandbox.kill(); });

        // Briefed again after the restart, then checked in the same thread.
        QTRY_VERIFY_WITH_TIMEOUT(codex.callCount() >= 2, 90000);
        QVERIFY(codex.args(1).contains("--json\n"));
        QVERIFY(codex.args(2).startsWith("exec\nresume\nthread-1\n"));
        QVERIFY(codex.args(2).contains("--image\n"));

        QVERIFY2(sandbox.pressAccessible(u"Show replies"_qs, {}, 60000), qPrintable(sandbox.accessibleTree()));
        QVERIFY2(sandbox.waitForAccessible(u"Reddit can wait"_qs), qPrintable(sandbox.accessibleTree()));

        // The overlay window: on every desktop, above the rest, in no task bar or pager.
        const QString overlay = overlayWindow();
        QVERIFY(!overlay.isEmpty());
        const QByteArray properties = run(u"xprop"_qs, {u"-id"_qs, overlay, u"_NET_WM_DESKTOP"_qs, u"_NET_WM_STATE"_qs});
        QVERIFY2(properties.contains("_NET_WM_DESKTOP(CARDINAL) = 4294967295"), properties.constData());
        // A window manager keeps only the states it knows (openbox has no
        // "sticky" state: every desktop is the desktop number above).
        const QByteArray supported = run(u"xprop"_qs, {u"-root"_qs, u"_NET_SUPPORTED"_qs});
        for (const char* state : {"_NET_WM_STATE_STICKY", "_NET_WM_STATE_ABOVE", "_NET_WM_STATE_SKIP_TASKBAR",
                                  "_NET_WM_STATE_SKIP_PAGER"})
            if (supported.contains(QByteArray(state) + ',') || supported.endsWith(QByteArray(state) + '\n'))
                QVERIFY2(properties.contains(state), properties.constData());
        QVERIFY2(properties.contains("_NET_WM_STATE_ABOVE") && properties.contains("_NET_WM_STATE_SKIP_TASKBAR"),
                 properties.constData());

        // The pointer reaches the window below beside the creature, bubble and pills.
        const QRect panel = windowGeometry(overlay);
        QCOMPARE(panel.size(), QSize(680, 440));
        const QString outside = windowUnderPointer(panel.topLeft() + QPoint(20, 20));
        const QString onCreature = windowUnderPointer(panel.topLeft() + QPoint(640, 400));
        QVERIFY2(!onCreature.isEmpty() && outside != onCreature, qPrintable(outside + u" / "_qs + onCreature));

        // Dragged by the creature up and to the left, the side panel only rises.
        QVERIFY(AppSandbox::dragBy(panel.topLeft() + QPoint(600, 330), QPoint(-200, -150)));
        BOUNDED_TRY_COMPARE(windowGeometry(overlay).topLeft(), panel.topLeft() - QPoint(0, 150), 5000);
        BOUNDED_TRY_COMPARE(sandbox.settings().value(u"flowOverlaySideOffsetY"_qs).toDouble(), 150.0, 5000);
        QVERIFY(sandbox.pressAccessible(u"Whoops! I'll get back to work."_qs, u"push button"_qs));
        // The reply reaches the agent with its next check.
        QTRY_VERIFY_WITH_TIMEOUT(codex.laterInputContains(2, "tapped \"I'll get back to work\""), 30000);
        QVERIFY2(sandbox.waitForAccessible(u"Nice! Keep at it"_qs), qPrintable(sandbox.accessibleTree()));
        // The praise is placed by the stored offset: where the panel was dropped.
        QCOMPARE(windowGeometry(overlay).topLeft(), panel.topLeft() - QPoint(0, 150));

        // The session and its timeline are kept for the next launch.
        QCOMPARE(storedFlowSession(sandbox).value(u"phase"_qs).toString(), u"active"_qs);
        QVERIFY(!storedFlowTimeline(sandbox).value(u"observations"_qs).toArray().isEmpty());
        QVERIFY(sandbox.isRunning());

        guard.dismiss();
        QCOMPARE(sandbox.terminate(), 0);
    }
};

QTEST_MAIN(FocusRoadTest)
#include "tst_x11_focus_road.moc"
