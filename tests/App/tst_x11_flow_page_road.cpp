// The Flow tab in the whole program: with "flowWebURLOverride" pointing at a
// page on 127.0.0.1, the tab loads it in a web view; the page talks to Ombrix
// over the bridge and starts a feisty session, which Ombrix stores and whose
// distraction agent it briefs (a fake `codex` on the login PATH). A page that
// fails to load shows "Couldn't load Flow", and "Retry" loads it again in a
// new web view. Without the override the tab shows Ombrix's own page, whose
// controls start and end a session; without codex it says nudges need it.
// Once the closed window is given up, the page's renderer process has ended.

#include "helpers/AppSandbox.h"
#include "helpers/BoundedWait.h"
#include "helpers/FlowRoad.h"

#include <QDeadlineTimer>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QHash>
#include <QJsonArray>
#include <QProcess>
#include <QScopeGuard>
#include <QTest>

#include <unistd.h>

namespace {

// Clicks a control of the page in the Flow tab. Qt WebEngine's AT-SPI nodes
// offer only a focus action, and place the page's nodes relative to the web
// view (its document node at 0,0), which fills the tab's "Flow" pane.
bool clickOnPage(const AppSandbox& sandbox, const QString& name, const QString& role = u"push button"_qs)
{
    const QRect pane = sandbox.accessibleExtents(u"Flow"_qs, u"panel"_qs);
    const QRect document = sandbox.accessibleExtents(u"Flow"_qs, u"document web"_qs);
    const QRect node = sandbox.accessibleExtents(name, role);
    if (pane.isEmpty() || document.isEmpty() || node.isEmpty())
        return false;
    return AppSandbox::clickAt(node.center() + pane.topLeft() - document.topLeft());
}

// The web renderer processes the program has started (Chromium's renderers
// are children of its zygote, a child of the program).
int rendererCount(qint64 program)
{
    QHash<qint64, qint64> parents;
    QHash<qint64, QByteArray> commands;
    for (const QFileInfo& entry : QDir(u"/proc"_qs).entryInfoList(QDir::Dirs | QDir::NoDotAndDotDot)) {
        bool isNumber = false;
        const qint64 pid = entry.fileName().toLongLong(&isNumber);
        if (!isNumber)
            continue;
        QFile stat(entry.filePath() + u"/stat"_qs);
        QFile command(entry.filePath() + u"/cmdline"_qs);
        if (!stat.open(QIODevice::ReadOnly) || !command.open(QIODevice::ReadOnly))
            continue;
        // "pid (name) state ppid …": the name may hold spaces, not a ')'.
        const QByteArray line = stat.readAll();
        const QList<QByteArray> fields = line.mid(line.lastIndexOf(')') + 2).split(' ');
        if (fields.size() > 1)
            parents.insert(pid, fields.at(1).toLongLong());
        commands.insert(pid, command.readAll());
    }
    int count = 0;
    for (auto it = commands.cbegin(); it != commands.cend(); ++it) {
        if (!it.value().contains("--type=renderer"))
            continue;
        for (qint64 ancestor = parents.value(it.key()); ancestor > 1; ancestor = parents.value(ancestor)) {
            if (ancestor == program) {
                ++count;
                break;
            }
        }
    }
    return count;
}

} // namespace

class FlowPageRoadTest : public QObject {
    Q_OBJECT

private slots:
    void aPageOnLoopbackStartsASessionOverTheBridge()
    {
        FlowTestPage page;
        AppSandbox sandbox({.sessionBus = true});
        QVERIFY2(sandbox.isReady(), qPrintable(sandbox.why()));
        const SandboxCodex codex(sandbox);
        codex.script(1, SandboxCodex::briefingReply("thread-1"));
        sandbox.writeSettings(flowRoadSettings(page.url()));
        QVERIFY(sandbox.launch());
        auto guard = qScopeGuard([&] { sandbox.kill(); });

        QVERIFY2(sandbox.pressAccessible(u"Flow"_qs, {}, 60000), qPrintable(sandbox.accessibleTree()));
        // The handshake: the stored (idle) session, no token when none is stored.
        QTRY_VERIFY2_WITH_TIMEOUT(!page.reported(u"ready"_qs).isEmpty(), qPrintable(sandbox.output()), 90000);
        const QJsonObject handshake = page.reported(u"ready"_qs);
        QVERIFY(handshake.value(u"ok"_qs).toBool());
        const QJsonObject payload = handshake.value(u"payload"_qs).toObject();
        QCOMPARE(payload.value(u"bridgeVersion"_qs).toInt(), 1);
        QCOMPARE(payload.value(u"nativeState"_qs).toObject().value(u"phase"_qs).toString(), u"idle"_qs);
        QVERIFY(!payload.contains(u"token"_qs));

        // The session the page started is Ombrix's: stored, and its agent briefed.
        QTRY_VERIFY_WITH_TIMEOUT(!page.reported(u"state"_qs).isEmpty(), 30000);
        QVERIFY(page.reported(u"state"_qs).value(u"ok"_qs).toBool());
        BOUNDED_TRY_COMPARE(storedFlowSession(sandbox).value(u"phase"_qs).toString(), u"active"_qs, 30000);
        const QJsonObject stored = storedFlowSession(sandbox);
        QCOMPARE(stored.value(u"alertStyle"_qs).toString(), u"feisty"_qs);
        QCOMPARE(stored.value(u"goals"_qs).toArray().first().toString(), u"Write the report"_qs);
        // (The fake agent counts a call before it has read the whole prompt.)
        QTRY_VERIFY_WITH_TIMEOUT(codex.input(1).contains("Write the report"), 60000);

        // Closed, the window is given up (30 s later) with its web view, and
        // the page's renderer process ends with it: the program running on
        // in the tray does not keep the page's memory.
        QVERIFY(rendererCount(sandbox.processId()) > 0);
        // Within one time-out, in two steps that tell apart a close that was
        // not taken from a window that was not given up.
        const QDeadlineTimer closing(90000);
        QVERIFY(AppSandbox::requestWindowClose(u"Ombrix"_qs));
        BOUNDED_TRY_VERIFY(!AppSandbox::isWindowShown(u"Ombrix"_qs), int(closing.remainingTime()));
        QVERIFY2(sandbox.waitForOutput("The closed window was given up", int(closing.remainingTime())),
                 qPrintable(sandbox.output()));
        BOUNDED_TRY_COMPARE(rendererCount(sandbox.processId()), 0, 60000);

        QVERIFY(sandbox.isRunning());
        guard.dismiss();
        QCOMPARE(sandbox.terminate(), 0);
    }

    // Going on from the Flow tab to Settings logs no QML warning: what the
    // window binds to the page shown reads the Settings page only once the
    // page has come.
    void goingOnToSettingsLogsNoQmlWarning()
    {
        FlowTestPage page;
        AppSandbox sandbox({.sessionBus = true});
        QVERIFY2(sandbox.isReady(), qPrintable(sandbox.why()));
        sandbox.writeSettings(flowRoadSettings(page.url()));
        QVERIFY(sandbox.launch());
        auto guard = qScopeGuard([&] { sandbox.kill(); });

        QVERIFY2(sandbox.pressAccessible(u"Flow"_qs, {}, 60000), qPrintable(sandbox.accessibleTree()));
        QTRY_VERIFY2_WITH_TIMEOUT(!page.reported(u"ready"_qs).isEmpty(), qPrintable(sandbox.output()), 90000);
        const qsizetype before = sandbox.output().size();
        QVERIFY2(sandbox.pressAccessible(u"Settings"_qs, u"push button"_qs), qPrintable(sandbox.accessibleTree()));
        QVERIFY2(sandbox.waitForAccessible(u"Providers"_qs, u"push button"_qs, 30000), qPrintable(sandbox.accessibleTree()));
        // The page's own first moments log nothing either.
        QTest::qWait(1000);
        const QByteArray logged = sandbox.output().mid(before);
        QVERIFY2(!logged.contains(".qml:"), logged.constData());

        guard.dismiss();
        QCOMPARE(sandbox.terminate(), 0);
    }

    void aPageThatFailsToLoadShowsTheCardAndRetryLoadsIt()
    {
        FlowTestPage page;
        page.setServing(false);
        AppSandbox sandbox({.sessionBus = true});
        QVERIFY2(sandbox.isReady(), qPrintable(sandbox.why()));
        sandbox.writeSettings(flowRoadSettings(page.url()));
        QVERIFY(sandbox.launch());
        auto guard = qScopeGuard([&] { sandbox.kill(); });

        QVERIFY2(sandbox.pressAccessible(u"Flow"_qs, {}, 60000), qPrintable(sandbox.accessibleTree()));
        QVERIFY2(sandbox.waitForAccessible(u"Couldn't load Flow"_qs, {}, 90000), qPrintable(sandbox.accessibleTree()));
        QVERIFY(page.reported(u"ready"_qs).isEmpty());

        page.setServing(true);
        QVERIFY(sandbox.pressAccessible(u"Retry"_qs, u"push button"_qs));
        QTRY_VERIFY2_WITH_TIMEOUT(!page.reported(u"ready"_qs).isEmpty(), qPrintable(sandbox.accessibleTree()), 60000);
        BOUNDED_TRY_COMPARE(storedFlowSession(sandbox).value(u"phase"_qs).toString(), u"active"_qs, 30000);
        // The card has gone: its title no longer shows.
        for (const QString& node : sandbox.accessibleTree().split(QLatin1Char('\n')))
            QVERIFY2(!(node.contains(u"Couldn't load Flow"_qs) && node.contains(u"showing"_qs)), qPrintable(node));

        guard.dismiss();
        QCOMPARE(sandbox.terminate(), 0);
    }

    // Run as root with Chromium's sandbox on (no QTWEBENGINE_DISABLE_SANDBOX,
    // no --no-sandbox), the first web page would end the whole program: the
    // tab says why and what to do instead, with no Retry (which could not
    // help), and the program keeps running and answering.
    void asRootTheTabSaysWhyAndTheProgramKeepsRunning()
    {
        if (::geteuid() != 0)
            QSKIP("needs root: Chromium refuses root only with its sandbox on, which is what this checks (CI runs as root)");
        FlowTestPage page;
        AppSandbox sandbox({.sessionBus = true});
        QVERIFY2(sandbox.isReady(), qPrintable(sandbox.why()));
        sandbox.unsetVariable(u"QTWEBENGINE_DISABLE_SANDBOX"_qs);
        sandbox.unsetVariable(u"QTWEBENGINE_CHROMIUM_FLAGS"_qs);
        sandbox.writeSettings(flowRoadSettings(page.url()));
        QVERIFY(sandbox.launch());
        auto guard = qScopeGuard([&] { sandbox.kill(); });

        const QString why = u"Flow is a web page, and web pages cannot be shown while Ombrix runs as root. Quit Ombrix "
                            "and start it again from your own user account to use Flow."_qs;
        QVERIFY2(sandbox.pressAccessible(u"Flow"_qs, {}, 60000), qPrintable(sandbox.accessibleTree()));
        QVERIFY2(sandbox.waitForAccessible(why, {}, 60000), qPrintable(sandbox.accessibleTree()));
        QVERIFY(sandbox.isShowing(u"Couldn't load Flow"_qs));
        QVERIFY(page.reported(u"ready"_qs).isEmpty());
        QVERIFY2(!sandbox.isShowing(u"Retry"_qs), qPrintable(sandbox.accessibleTree()));

        QVERIFY(sandbox.isRunning());
        QVERIFY(sandbox.accessibleLatencyMs() >= 0);
        guard.dismiss();
        QCOMPARE(sandbox.terminate(), 0);
    }

    // No codex on the login PATH: the distraction agent cannot start, and the
    // tab says so under the page instead of only in the log.
    void withoutCodexTheTabSaysNudgesNeedIt()
    {
        AppSandbox sandbox({.sessionBus = true});
        QVERIFY2(sandbox.isReady(), qPrintable(sandbox.why()));
        if (QProcess::execute(u"bash"_qs, {u"-lc"_qs, u"command -v codex"_qs}) == 0)
            QSKIP("codex is installed on this machine");
        sandbox.writeSettings(flowRoadSettings());
        QVERIFY(sandbox.launch());
        auto guard = qScopeGuard([&] { sandbox.kill(); });

        QVERIFY2(sandbox.pressAccessible(u"Flow"_qs, {}, 60000), qPrintable(sandbox.accessibleTree()));
        QVERIFY2(sandbox.waitForAccessible(u"Nudges need the Codex agent. Install the codex command-line tool, then start a "
                                           "focus session to get nudges when you drift."_qs,
                                           {}, 60000),
                 qPrintable(sandbox.accessibleTree()));
        guard.dismiss();
        QCOMPARE(sandbox.terminate(), 0);
    }

    // Ombrix's own focus page (no override), used as a person uses it: the
    // page's controls are Chromium's, in the AT-SPI tree as the rest of the
    // window is (the program asks Qt WebEngine for them itself).
    void theOwnPageStartsAndEndsASessionFromItsControls()
    {
        AppSandbox sandbox({.sessionBus = true});
        QVERIFY2(sandbox.isReady(), qPrintable(sandbox.why()));
        const SandboxCodex codex(sandbox);
        codex.script(1, SandboxCodex::briefingReply("thread-1"));
        sandbox.unsetVariable(u"QTWEBENGINE_ENABLE_LINUX_ACCESSIBILITY"_qs);
        sandbox.writeSettings(flowRoadSettings());
        QVERIFY(sandbox.launch());
        auto guard = qScopeGuard([&] { sandbox.kill(); });

        QVERIFY2(sandbox.pressAccessible(u"Flow"_qs, {}, 60000), qPrintable(sandbox.accessibleTree()));
        QVERIFY2(sandbox.waitForAccessible(u"Start focus"_qs, u"push button"_qs, 90000), qPrintable(sandbox.accessibleTree()));
        QVERIFY(clickOnPage(sandbox, u"What are you working on?"_qs, u"text"_qs));
        QVERIFY(AppSandbox::typeText(u"Write the report"_qs));
        QVERIFY(clickOnPage(sandbox, u"50 min"_qs));
        QVERIFY(clickOnPage(sandbox, u"Feisty"_qs));
        QVERIFY(clickOnPage(sandbox, u"Start focus"_qs));

        // The session the page started is Ombrix's, and its agent is briefed on the goal.
        QVERIFY2(sandbox.waitForAccessible(u"Focusing (feisty)"_qs), qPrintable(sandbox.accessibleTree()));
        BOUNDED_TRY_COMPARE(storedFlowSession(sandbox).value(u"phase"_qs).toString(), u"active"_qs, 30000);
        const QJsonObject started = storedFlowSession(sandbox);
        QCOMPARE(started.value(u"alertStyle"_qs).toString(), u"feisty"_qs);
        QCOMPARE(started.value(u"sessionEndsAt"_qs).toInteger() - started.value(u"sessionStartedAt"_qs).toInteger(), 50 * 60);
        QCOMPARE(started.value(u"goals"_qs).toArray(), QJsonArray{u"Write the report"_qs});
        QTRY_VERIFY_WITH_TIMEOUT(codex.input(1).contains("Write the report"), 60000);

        QVERIFY(clickOnPage(sandbox, u"End session"_qs));
        QVERIFY2(sandbox.waitForAccessible(u"Session finished. Nice work."_qs), qPrintable(sandbox.accessibleTree()));
        BOUNDED_TRY_COMPARE(storedFlowSession(sandbox).value(u"phase"_qs).toString(), u"ended"_qs, 30000);

        guard.dismiss();
        QCOMPARE(sandbox.terminate(), 0);
    }
};

QTEST_MAIN(FlowPageRoadTest)
#include "tst_x11_flow_page_road.moc"
