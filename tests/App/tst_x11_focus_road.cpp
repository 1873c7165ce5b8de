// Focus mode in the whole program: a feisty session stored by an earlier run
// is restored at launch and its distraction agent briefed again (a fake
// `codex` on the login PATH), the first check resumes the briefed thread and
// its off-task verdict brings up the floating overlay, whose replies are
// revealed and answered over AT-SPI; the session and its timeline are kept in
// the settings and the timeline file. Under openbox, the overlay window is on
// every desktop, above the others and out of the task bar and pager, lets the
// pointer through beside what it draws, and its creature drags it up the
// screen's edge, where it stays.

#include "Core/Focus/FlowSessionState.h"
#include "helpers/AppSandbox.h"
#include "helpers/X11WindowManager.h"

#include <QDir>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QProcess>
#include <QRect>
#include <QScopeGuard>
#include <QStandardPaths>
#include <QTest>

namespace {

QByteArray readFile(const QString& path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

void writeFile(const QString& path, const QByteArray& bytes)
{
    QFile file(path);
    QVERIFY(file.open(QIODevice::WriteOnly));
    file.write(bytes);
}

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

    void aStoredSessionComesBackAndNudgesOverTheOverlay()
    {
        X11WindowManager windowManager;
        QVERIFY(windowManager.start());
        AppSandbox sandbox({.sessionBus = true});
        QVERIFY2(sandbox.isReady(), qPrintable(sandbox.why()));
        sandbox.installOnLoginPath(u"codex"_qs, QStringLiteral(OMBRIX_TEST_SOURCE_DIR "/fixtures/agents/fake-agent"));
        const QString calls = sandbox.path(u"calls"_qs);
        QDir().mkpath(calls);
        sandbox.setVariable(u"FAKE_AGENT_DIR"_qs, calls);
        // The briefing opens thread-1; the first check finds the person on Reddit.
        writeFile(calls + u"/stdout-1"_qs,
                  "{\"type\":\"thread.started\",\"thread_id\":\"thread-1\"}\n"
                  "{\"type\":\"item.completed\",\"item\":{\"type\":\"agent_message\",\"text\":\"{\\\"status\\\":\\\"on_task\\\"}\"}}\n");
        writeFile(calls + u"/stdout-2"_qs,
                  "{\"status\":\"off_task\",\"action\":\"nudge\",\"message\":\"Reddit can wait\",\"reason\":\"reddit\"}");

        FlowNativeSnapshot session;
        session.phase = FlowPhase::active;
        session.alertStyle = FlowAlertStyle::feisty;
        const qint64 now = QDateTime::currentSecsSinceEpoch();
        session.sessionStartedAt = now - 60;
        session.sessionEndsAt = now + 24 * 60;
        sandbox.writeSettings({{u"didOnboard"_qs, true},
                               {u"isRecording"_qs, false},
                               {u"flowAgentTickSeconds"_qs, 5},
                               {u"flowToastSeconds"_qs, 60},
                               {FlowNativeSnapshot::settingsKey(),
                                AppSandbox::dataValue(QJsonDocument(session.toJson()).toJson(QJsonDocument::Compact))}});
        QVERIFY(sandbox.launch());
        auto guard = qScopeGuard([&] { sandbox.kill(); });

        // Briefed again after the restart, then checked in the same thread.
        QTRY_VERIFY_WITH_TIMEOUT(readFile(calls + u"/count"_qs).trimmed().toInt() >= 2, 90000);
        // The fake counts a call before it writes down its arguments.
        QTRY_VERIFY(readFile(calls + u"/args-1"_qs).contains("--json\n"));
        QTRY_VERIFY(readFile(calls + u"/args-2"_qs).startsWith("exec\nresume\nthread-1\n"));
        QVERIFY(readFile(calls + u"/args-2"_qs).contains("--image\n"));

        QVERIFY2(sandbox.pressAccessible(u"Show replies"_qs, {}, 60000), qPrintable(sandbox.accessibleTree()));
        QVERIFY2(sandbox.waitForAccessible(u"Reddit can wait"_qs), qPrintable(sandbox.accessibleTree()));

        // The overlay window: on every desktop, above the rest, in no task bar or pager.
        const QByteArray found = run(u"xdotool"_qs, {u"search"_qs, u"--name"_qs, u"^Ombrix Flow$"_qs});
        const QString overlay = QString::fromLatin1(found.split('\n').value(0)).trimmed();
        QVERIFY2(!overlay.isEmpty(), found.constData());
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
        QTRY_COMPARE(windowGeometry(overlay).topLeft(), panel.topLeft() - QPoint(0, 150));
        QTRY_COMPARE(sandbox.settings().value(u"flowOverlaySideOffsetY"_qs).toDouble(), 150.0);
        QVERIFY(sandbox.pressAccessible(u"Whoops! I'll get back to work."_qs, u"push button"_qs));
        // The reply reaches the agent with its next check.
        const auto noteSent = [&] {
            const int count = readFile(calls + u"/count"_qs).trimmed().toInt();
            for (int call = 3; call <= count; ++call)
                if (readFile(calls + u"/stdin-"_qs + QString::number(call)).contains("tapped \"I'll get back to work\""))
                    return true;
            return false;
        };
        QTRY_VERIFY_WITH_TIMEOUT(noteSent(), 30000);
        QVERIFY2(sandbox.waitForAccessible(u"Nice! Keep at it"_qs), qPrintable(sandbox.accessibleTree()));
        // The praise is placed by the stored offset: where the panel was dropped.
        QCOMPARE(windowGeometry(overlay).topLeft(), panel.topLeft() - QPoint(0, 150));

        // The session and its timeline are kept for the next launch.
        const QJsonObject stored = sandbox.settings();
        const QByteArray snapshot = QByteArray::fromBase64(
            stored.value(FlowNativeSnapshot::settingsKey()).toObject().value(u"$data"_qs).toString().toLatin1());
        QCOMPARE(QJsonDocument::fromJson(snapshot).object().value(u"phase"_qs).toString(), u"active"_qs);
        const QJsonObject timeline =
            QJsonDocument::fromJson(readFile(sandbox.applicationFolder() + u"/flow-session-timeline.json"_qs)).object();
        QVERIFY(!timeline.value(u"observations"_qs).toArray().isEmpty());
        QVERIFY(sandbox.isRunning());

        guard.dismiss();
        QCOMPARE(sandbox.terminate(), 0);
    }
};

QTEST_MAIN(FocusRoadTest)
#include "tst_x11_focus_road.moc"
