// Quitting the whole program with and without a system tray. Without a tray
// (stock GNOME has none) a hidden Ombrix could be neither seen nor quit: its
// menu's Quit and Ctrl+Q end it in order, and closing its window while it
// records says once, through the desktop's notifications, that recording
// goes on and how to stop it. With a tray (trayer) Quit only hides the window
// and closing it says nothing; when the tray goes away, Quit ends it again.
// SIGTERM ends it in order within seconds while the daily recap waits on a
// local model that is down, or on a Secret Service that does not answer, and
// Ombrix then starts again; one that waited for the start to go on starts
// nothing after its steps (the analysis job, a reload). A hang-up (the
// terminal it was started from closes) quits in order as SIGTERM does,
// during the start or while it runs, unless it was started with hang-ups
// ignored (nohup); requests repeated while it quits join that quit. A quit
// asked for a moment after launch is taken (the next start reports no
// unclean end); one asked for as the window is built and its launch movie
// set up, on a processor it shares with busy programs, also while sixteen
// agents send edits, ends it with status 0 within 10 s; one asked for
// during the start never builds the window. Each of these ends in order:
// its termination steps done (the journal checkpointed) and not cut short by
// the quit's deadline. One whose steps the deadline cuts short ends with the
// status of a quit that did not finish, and leaves the run marked for the
// next start to report.

#include "App/AppProcess.h"
#include "helpers/AgentToolPath.h"
#include "helpers/AppSandbox.h"
#include "helpers/BoundedWait.h"
#include "helpers/BusyProcessor.h"
#include "helpers/FakeNotificationServer.h"
#include "helpers/LocalModelStandIn.h"
#include "helpers/OrderlyEnd.h"
#include "helpers/OwnXServer.h"
#include "helpers/TimelineSeed.h"
#include "helpers/X11WindowManager.h"

#include <QDeadlineTimer>
#include <QElapsedTimer>
#include <QFile>
#include <QJsonObject>
#include <QScopeGuard>
#include <QStandardPaths>
#include <QTcpServer>
#include <QTest>
#include <QThread>

#include <algorithm>
#include <csignal>
#include <memory>
#include <vector>

namespace {

const QString kTitle = QStringLiteral("Ombrix");
const QString kRunMarker = QStringLiteral("state/Ombrix/running");
const QString kMenuItem = QStringLiteral("menu item");

// The application menu's Quit, pressed through the accessibility tree (the
// menu bar's entry is served under its text with the mnemonic mark).
bool chooseQuit(AppSandbox& sandbox)
{
    if (!sandbox.pressAccessible(QStringLiteral("Ombrix"), QStringLiteral("menu bar"), 60000)
        || !sandbox.pressAccessible(QStringLiteral("Quit"), kMenuItem)) {
        qWarning("%s", qPrintable(sandbox.accessibleTree()));
        return false;
    }
    return true;
}

// The program ended with `status` 0 through the orderly way out: the marker
// of a running instance removed, a journal it had opened checkpointed by its
// termination steps, and nothing cut short by the quit's deadline (which
// gives the same status).
void verifyEndedInOrder(AppSandbox& sandbox, int status)
{
    const QByteArray output = sandbox.output();
    // Its last words (a test failure's message keeps only its beginning).
    const QByteArray last = output.right(900);
    QVERIFY2(status == 0, qPrintable(QStringLiteral("status %1\n").arg(status) + QString::fromUtf8(last)));
    QVERIFY2(!QFile::exists(sandbox.path(kRunMarker)), last.constData());
    QVERIFY2(!output.contains(OrderlyEnd::kCutShort), last.constData());
    if (output.contains("[StorageManager] Database opened successfully"))
        QVERIFY2(output.contains(OrderlyEnd::kCheckpointed), last.constData());
}

// The program ends by itself, in order.
void verifyOrderlyEnd(AppSandbox& sandbox)
{
    verifyEndedInOrder(sandbox, sandbox.waitForExit(30000));
}

// Printed once the window is built: a quit asked for before never sees it.
const QByteArray kWindowBuilt = "[OmbrixApp] Window loaded and built in";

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

// Launches the program recording, once onboarded.
bool launchRecording(AppSandbox& sandbox)
{
    sandbox.writeSettings({{QStringLiteral("didOnboard"), true},
                           {QStringLiteral("isRecording"), true},
                           {QStringLiteral("screenshotIntervalSeconds"), 2}});
    return sandbox.launch();
}

// Closes the main window as a window manager's close button does.
bool closeWindow()
{
    return AppSandbox::requestWindowClose(kTitle) && QTest::qWaitFor([] { return !AppSandbox::isWindowShown(kTitle); }, 10000);
}

// Launching again brings the hidden window back.
bool bringWindowBack(const AppSandbox& sandbox)
{
    return sandbox.runSecondLaunch({}) == 0 && QTest::qWaitFor([] { return AppSandbox::isWindowShown(kTitle); }, 10000);
}

// Quit only hid the window: the program runs on.
void verifyHidden(AppSandbox& sandbox)
{
    BOUNDED_TRY_VERIFY(!AppSandbox::isWindowShown(kTitle), 10000);
    QTest::qWait(2000);
    QVERIFY2(sandbox.isRunning(), sandbox.output().constData());
}

// Printed once the program acts on SIGTERM (its start is under way).
const QByteArray kStarted = "[Updater] Feed:";

// An onboarded program, not recording, on March 10 at 11:00 with twenty
// analysed quarter hours the day before, whose daily recap is written by the
// local model at `baseUrl` (with the "custom" engine its API key is read from
// the Secret Service before each request).
void prepareLocalRecap(AppSandbox& sandbox, const QString& baseUrl, const QString& engine)
{
    sandbox.setVariable(QStringLiteral("OMBRIX_TEST_CLOCK_START"), QStringLiteral("2026-03-10T11:00:00"));
    sandbox.writeSettings({{QStringLiteral("didOnboard"), true},
                           {QStringLiteral("isRecording"), false},
                           {QStringLiteral("isDailyUnlocked"), true},
                           {QStringLiteral("dailyRecapProvider_v1"), QStringLiteral("local")},
                           {QStringLiteral("llmLocalEngine"), engine},
                           {QStringLiteral("llmLocalBaseURL"), baseUrl},
                           {QStringLiteral("llmLocalModelId"), QStringLiteral("qwen3-vl:4b")}});
    TimelineSeed seed(sandbox.storage());
    const QDateTime nine(QDate(2026, 3, 9), QTime(9, 0));
    for (int i = 0; i < 20; ++i)
        seed.card(nine.addSecs(i * 900), nine.addSecs((i + 1) * 900), QStringLiteral("Wrote the quarterly plan"),
                  QStringLiteral("Work"));
    sandbox.closeStorage();
}

// Launches the program with its recap written by a local model that is down
// (nothing listens at its address), until the recap's first request has
// failed: launching has scheduled its delayed starts by then.
bool launchAskingAModelThatIsDown(AppSandbox& sandbox)
{
    QTcpServer closed;
    if (!closed.listen(QHostAddress::LocalHost))
        return false;
    const QString baseUrl = QStringLiteral("http://127.0.0.1:%1").arg(closed.serverPort());
    closed.close();
    prepareLocalRecap(sandbox, baseUrl, QStringLiteral("ollama"));
    if (sandbox.launch() && sandbox.waitForOutput("[OLLAMA] Request failed (attempt 1/3)", 60000))
        return true;
    qWarning("%s", sandbox.output().constData());
    return false;
}

// SIGTERM ends the program in order within a few seconds (a stuck quit is
// killed after 20 s and fails), and a launch after it starts.
void verifyTerminationEndsAndAllowsALaunch(AppSandbox& sandbox)
{
    verifyEndedInOrder(sandbox, sandbox.terminate(20000));
    if (QTest::currentTestFailed())
        return;
    QVERIFY(sandbox.launch());
    QVERIFY2(sandbox.waitForOutput(kStarted, 60000), sandbox.output().constData());
    QCOMPARE(sandbox.terminate(20000), 0);
}

// Sends `number` and waits up to 10 s for the program to end: its status
// (-1 when it was still running, or died of the signal).
int quitWithin10Seconds(AppSandbox& sandbox, int number)
{
    QElapsedTimer elapsed;
    elapsed.start();
    ::kill(pid_t(sandbox.processId()), number);
    const int status = sandbox.waitForExit(10000);
    qInfo("quit: status %d after %lld ms", status, elapsed.elapsed());
    return status;
}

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
        QVERIFY(launchRecording(sandbox));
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
        QVERIFY(launchRecording(sandbox));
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
        QVERIFY(launchRecording(sandbox));
        auto guard = qScopeGuard([&] { sandbox.kill(); });
        QVERIFY2(sandbox.waitForOutput("[StatusBar] No system tray", 60000), sandbox.output().constData());
        const QString captures = QStringLiteral("SELECT COUNT(*) FROM screenshots");
        BOUNDED_TRY_VERIFY(sandbox.queryNumber(captures) > 0, 30000);

        BOUNDED_TRY_VERIFY(AppSandbox::isWindowShown(kTitle), 30000);
        QVERIFY(closeWindow());
        QTRY_COMPARE_WITH_TIMEOUT(notifications.notices().size(), 1, 10000);
        const FakeNotificationServer::Notice notice = notifications.notices().first();
        QCOMPARE(notice.appName, QStringLiteral("Ombrix"));
        QCOMPARE(notice.summary, QStringLiteral("Ombrix is still recording"));
        QVERIFY2(notice.body.contains(QStringLiteral("Ctrl+Q")), qPrintable(notice.body));

        // It records on; brought back and closed again, the window says nothing more.
        const qint64 closedAt = sandbox.queryNumber(captures);
        BOUNDED_TRY_VERIFY(sandbox.queryNumber(captures) > closedAt, 30000);
        // Left closed, the window is given up; opened again, it is built
        // anew and shows its page, whose controls work: "Previous" shows
        // the day before.
        QVERIFY2(sandbox.waitForOutput("[OmbrixApp] The closed window was given up", 60000), sandbox.output().constData());
        QVERIFY(bringWindowBack(sandbox));
        QVERIFY2(sandbox.waitForOutput("[OmbrixApp] Window built in", 10000), sandbox.output().constData());
        QVERIFY2(sandbox.pressAccessible(QStringLiteral("Previous"), QStringLiteral("push button"), 30000),
                 qPrintable(sandbox.accessibleTree()));
        BOUNDED_TRY_VERIFY(sandbox.accessibleTree().contains(QStringLiteral("\tpush button\tNext\tenabled,")), 10000);
        QVERIFY(closeWindow());
        QTest::qWait(2000);
        QCOMPARE(notifications.notices().size(), 1);
        QVERIFY(sandbox.isRunning());

        guard.dismiss();
        QCOMPARE(sandbox.terminate(), 0);
    }

    // The recap's provider call, retried against a local model that is down,
    // is cancelled at quit.
    void terminationEndsWhileTheRecapAsksALocalModelThatIsDown()
    {
        AppSandbox sandbox;
        QVERIFY2(sandbox.isReady(), qPrintable(sandbox.why()));
        auto guard = qScopeGuard([&] { sandbox.kill(); });
        QVERIFY(launchAskingAModelThatIsDown(sandbox));
        QVERIFY(sandbox.waitForOutput(kStarted, 60000));

        verifyTerminationEndsAndAllowsALaunch(sandbox);
        guard.dismiss();
    }

    // The quit is asked for while the start still runs, held up (as a
    // processor that busy programs share holds it) past the moment the
    // analysis job's delayed start came due. The event loop's first pass
    // takes the quit's steps, and nothing starts after them: no analysis
    // job, no reload for a window that shows or becomes active then.
    void aQuitWaitingForTheStartStartsNoNewWork()
    {
        AppSandbox sandbox;
        QVERIFY2(sandbox.isReady(), qPrintable(sandbox.why()));
        auto guard = qScopeGuard([&] { sandbox.kill(); });
        // The analysis job's start is due 2 s after launching; the start
        // goes on to build the window meanwhile.
        QVERIFY(launchAskingAModelThatIsDown(sandbox));
        const pid_t program = pid_t(sandbox.processId());
        QCOMPARE(::kill(program, SIGSTOP), 0);
        QTest::qWait(3000);
        QCOMPARE(::kill(program, SIGTERM), 0);
        QCOMPARE(::kill(program, SIGCONT), 0);

        verifyEndedInOrder(sandbox, sandbox.waitForExit(20000));
        if (QTest::currentTestFailed())
            return;
        const QByteArray output = sandbox.output();
        const qsizetype steps = output.indexOf("[LLMService] Quitting");
        QVERIFY2(steps >= 0, output.right(2000).constData());
        const QByteArray afterwards = output.mid(steps);
        for (const char* started : {"AppDelegate: LLM analysis job started", "weeklyTrackedMinutes.schedule", "reviewCount.schedule"})
            QVERIFY2(!afterwards.contains(started), afterwards.constData());
        guard.dismiss();
    }

    // The recap reads keys (the providers' availability, the local server's
    // key) from a Secret Service that keeps its name on the bus and answers
    // nothing (as one showing a prompt nobody answers): the quit does not
    // wait for its answer.
    void terminationEndsWhileTheSecretServiceDoesNotAnswer()
    {
        LocalModelStandIn local;
        AppSandbox sandbox({.sessionBus = true, .secretService = true});
        QVERIFY2(sandbox.isReady(), qPrintable(sandbox.why()));
        prepareLocalRecap(sandbox, local.baseUrl(), QStringLiteral("custom"));
        QVERIFY(sandbox.pauseSecretService());
        auto resume = qScopeGuard([&] { sandbox.resumeSecretService(); });
        QVERIFY(sandbox.launch());
        auto guard = qScopeGuard([&] { sandbox.kill(); });
        QVERIFY2(sandbox.waitForOutput("[Keyring] Reading the key", 60000), sandbox.output().constData());
        QVERIFY(sandbox.waitForOutput(kStarted, 60000));
        QTest::qWait(1000);

        verifyEndedInOrder(sandbox, sandbox.terminate(20000));
        QVERIFY(local.chatRequests().isEmpty());
        guard.dismiss();
    }

    void aQuitAskedForAtAnyMomentEndsTheRunInOrder_data()
    {
        QTest::addColumn<QByteArray>("after"); // what the program printed first
        QTest::addColumn<int>("number");
        QTest::addColumn<int>("count"); // 0: until the program has ended
        QTest::addColumn<int>("intervalMs");
        const QByteArray opened = "[StorageManager] Database opened successfully";
        // Once the window's build and its launch movie's set-up (each long
        // on a loaded machine, and not cut short by a quit) are done.
        const QByteArray running = "The launch movie plays";
        QTest::newRow("a hang-up as the journal opens") << opened << SIGHUP << 1 << 0;
        QTest::newRow("a hang-up while it runs") << running << SIGHUP << 1 << 0;
        QTest::newRow("SIGTERMs all through the quit") << running << SIGTERM << 0 << 5;
        QTest::newRow("hang-ups all through the quit") << running << SIGHUP << 0 << 5;
    }
    void aQuitAskedForAtAnyMomentEndsTheRunInOrder()
    {
        QFETCH(QByteArray, after);
        QFETCH(int, number);
        QFETCH(int, count);
        QFETCH(int, intervalMs);
        AppSandbox sandbox;
        QVERIFY2(sandbox.isReady(), qPrintable(sandbox.why()));
        QVERIFY(launchRecording(sandbox));
        auto guard = qScopeGuard([&] { sandbox.kill(); });
        QVERIFY2(sandbox.waitForOutput(after, 60000), sandbox.output().constData());

        const pid_t program = pid_t(sandbox.processId());
        QDeadlineTimer deadline(20000);
        for (int sent = 0; (count == 0 || sent < count) && sandbox.isRunning() && !deadline.hasExpired(); ++sent) {
            ::kill(program, number);
            QTest::qWait(intervalMs);
        }
        verifyOrderlyEnd(sandbox);
        guard.dismiss();
    }

    // The window is built, and its launch movie set up and started, while a
    // busy program takes half of the one processor the program has; the
    // signal comes before the window is built, just after it was, or as the
    // movie plays (which is left playing, and not named as still running).
    // On a processor eight busy programs share with it, where the rest of
    // the start and the window take many seconds, the quit does not wait for
    // them: the window is never built.
    void aQuitAsTheWindowIsBuiltOnABusyProcessorEndsWithinTenSeconds_data()
    {
        QTest::addColumn<QByteArray>("after");
        QTest::addColumn<int>("number");
        QTest::addColumn<int>("busy"); // programs on the processor besides it
        QTest::addColumn<bool>("neverBuilt"); // the quit comes long before the window would be built
        const QByteArray building = "[StatusBar] No system tray";
        const QList<QPair<const char*, QByteArray>> moments = {
            {"as the window is built", building},
            {"as the launch movie is set up", kWindowBuilt},
            {"as the launch movie plays", "The launch movie plays"},
        };
        for (const auto& [name, after] : moments) {
            QTest::addRow("SIGTERM %s", name) << after << int(SIGTERM) << 1 << false;
            QTest::addRow("SIGHUP %s", name) << after << int(SIGHUP) << 1 << false;
        }
        QTest::newRow("SIGTERM as the window is built, saturated") << building << int(SIGTERM) << 8 << true;
        QTest::newRow("SIGHUP as the window is built, saturated") << building << int(SIGHUP) << 8 << true;
    }
    void aQuitAsTheWindowIsBuiltOnABusyProcessorEndsWithinTenSeconds()
    {
        QFETCH(QByteArray, after);
        QFETCH(int, number);
        QFETCH(int, busy);
        QFETCH(bool, neverBuilt);
        BusyProcessor processor(busy);
        QVERIFY(processor.isBusy(busy));
        AppSandbox sandbox;
        QVERIFY2(sandbox.isReady(), qPrintable(sandbox.why()));
        sandbox.writeSettings({{QStringLiteral("didOnboard"), true}, {QStringLiteral("isRecording"), true},
                               {QStringLiteral("screenshotIntervalSeconds"), 2}});
        QVERIFY(processor.startOnIt([&] { return sandbox.launch(); }));
        auto guard = qScopeGuard([&] { sandbox.kill(); });
        QVERIFY2(sandbox.waitForOutput(after, 120000), sandbox.output().constData());

        verifyEndedInOrder(sandbox, quitWithin10Seconds(sandbox, number));
        if (QTest::currentTestFailed())
            return;
        const QByteArray output = sandbox.output();
        QVERIFY2(!output.contains("[Quit] Still running"), output.constData());
        if (neverBuilt)
            QVERIFY2(!output.contains(kWindowBuilt), output.constData());
        guard.dismiss();
    }

    // Sixteen agents send edits (retitling a card) one after another, from
    // the moment the bridge listens, to a program whose start and window take
    // many seconds on a processor it shares with eight busy programs; the
    // quit comes once edits are being done, while the program still starts,
    // and waits neither for the rest of the start (the window is never
    // built) nor for the agents.
    void aQuitWhileSixteenAgentsSendEditsEndsWithinTenSeconds()
    {
        AppSandbox sandbox;
        QVERIFY2(sandbox.isReady(), qPrintable(sandbox.why()));
        sandbox.writeSettings({{QStringLiteral("didOnboard"), true},
                               {QStringLiteral("isRecording"), false},
                               {QStringLiteral("agentEditsEnabled"), true}});
        const QDateTime nine(QDate::currentDate(), QTime(9, 0));
        const qint64 card = TimelineSeed(sandbox.storage())
                                .card(nine, nine.addSecs(900), QStringLiteral("Drafting the plan"), QStringLiteral("Work"));
        sandbox.closeStorage();
        BusyProcessor processor(8);
        QVERIFY(processor.isBusy(8));
        QVERIFY(processor.startOnIt([&] { return sandbox.launch(); }));
        auto guard = qScopeGuard([&] { sandbox.kill(); });

        std::vector<std::unique_ptr<QProcess>> agents;
        auto stopAgents = qScopeGuard([&] {
            for (const auto& agent : agents) {
                agent->kill();
                agent->waitForFinished(10000);
            }
        });
        // Each agent tries until its first edit is taken (the bridge listens
        // early in the start), then edits on and on; its loop ends once the
        // tool finds no program to talk to.
        const QString loop = QStringLiteral("edit() { \"$0\" update-activity --record-id %1 --title \"Edit %2 $1\" >/dev/null 2>&1; }; "
                                            "until edit 0; do sleep 0.1; done; n=1; while edit $n; do n=$((n+1)); done");
        for (int i = 0; i < 16; ++i) {
            auto agent = std::make_unique<QProcess>();
            agent->setProcessEnvironment(sandbox.environment());
            agent->start(QStringLiteral("sh"), {QStringLiteral("-c"), loop.arg(card).arg(i), ombrixAgentBinary()});
            QVERIFY(agent->waitForStarted(10000));
            agents.push_back(std::move(agent));
        }
        QVERIFY2(sandbox.waitForOutput("AgentBridge: an edit is under way", 60000), sandbox.output().constData());

        verifyEndedInOrder(sandbox, quitWithin10Seconds(sandbox, SIGTERM));
        if (QTest::currentTestFailed())
            return;
        QVERIFY2(!sandbox.output().contains(kWindowBuilt), sandbox.output().constData());
        guard.dismiss();
    }

    // A quit asked for right as the run begins (its marker appears), before
    // the application object or its window exist, is taken: the run ends in
    // order, and the next start reports no unclean end.
    void aQuitRightAfterLaunchIsTaken_data()
    {
        QTest::addColumn<int>("number");
        QTest::newRow("SIGTERM") << int(SIGTERM);
        QTest::newRow("SIGINT") << int(SIGINT);
        QTest::newRow("SIGHUP") << int(SIGHUP);
    }
    void aQuitRightAfterLaunchIsTaken()
    {
        QFETCH(int, number);
        AppSandbox sandbox;
        QVERIFY2(sandbox.isReady(), qPrintable(sandbox.why()));
        QVERIFY(launchRecording(sandbox));
        auto guard = qScopeGuard([&] { sandbox.kill(); });
        const QString marker = sandbox.path(kRunMarker);
        QDeadlineTimer deadline(60000);
        while (!QFile::exists(marker) && !deadline.hasExpired() && sandbox.isRunning())
            QThread::usleep(200);
        QVERIFY2(QFile::exists(marker), sandbox.output().constData());

        verifyEndedInOrder(sandbox, quitWithin10Seconds(sandbox, number));
        if (QTest::currentTestFailed())
            return;
        QVERIFY2(!sandbox.output().contains(kWindowBuilt), sandbox.output().constData());

        QVERIFY(sandbox.launch());
        QVERIFY2(sandbox.waitForOutput(kStarted, 60000), sandbox.output().constData());
        QVERIFY2(!sandbox.output().contains("The previous run ended without an orderly shutdown"),
                 sandbox.output().constData());
        const int status = sandbox.terminate(20000);
        QVERIFY2(status == 0, qPrintable(QStringLiteral("status %1\n").arg(status) + QString::fromUtf8(sandbox.output())));
        guard.dismiss();
    }

    // A quit whose termination steps cannot finish (the recording waits for
    // a capture from an X server that has stopped answering) is ended by the
    // quit's deadline, with the status of a quit that did not finish; the run
    // did not end in order: its marker stays, and the next start says so.
    void aQuitCutShortBeforeItsStepsLeavesTheRunMarked()
    {
        OwnXServer server;
        QVERIFY(!server.display().isEmpty());
        AppSandbox sandbox({.sessionBus = false});
        sandbox.setVariable(QStringLiteral("DISPLAY"), server.display());
        sandbox.writeSettings({{QStringLiteral("didOnboard"), true},
                               {QStringLiteral("isRecording"), true},
                               {QStringLiteral("screenshotIntervalSeconds"), 1}});
        QVERIFY(sandbox.launch());
        auto guard = qScopeGuard([&] { sandbox.kill(); });
        BOUNDED_TRY_VERIFY(sandbox.queryNumber(QStringLiteral("SELECT COUNT(*) FROM screenshots")) >= 1
                               || !sandbox.isRunning(),
                           90000);
        server.pause();
        QTest::qWait(2000); // more than a capture's interval: the next capture waits on the server

        QCOMPARE(::kill(pid_t(sandbox.processId()), SIGTERM), 0);
        const int status = sandbox.waitForExit(20000);
        const QByteArray output = sandbox.output();
        QVERIFY2(status == kQuitCutShortStatus, qPrintable(QStringLiteral("status %1\n").arg(status) + QString::fromUtf8(output)));
        QVERIFY2(output.contains(OrderlyEnd::kCutShort), output.constData());
        QVERIFY2(sandbox.runMarkerLeft(), output.constData());
        server.kill();

        sandbox.setVariable(QStringLiteral("DISPLAY"), qEnvironmentVariable("DISPLAY"));
        QVERIFY(sandbox.launch());
        QVERIFY2(sandbox.waitForOutput("[CrashReporter] The previous run ended without an orderly shutdown", 60000),
                 sandbox.output().constData());
        QCOMPARE(sandbox.terminate(20000), 0);
        guard.dismiss();
    }

    // Started with hang-ups ignored (nohup), it keeps running when the
    // terminal closes.
    void aHangUpIgnoredByTheStarterLeavesItRunning()
    {
        AppSandbox sandbox;
        QVERIFY2(sandbox.isReady(), qPrintable(sandbox.why()));
        struct sigaction ignore{};
        ignore.sa_handler = SIG_IGN;
        struct sigaction before{};
        QCOMPARE(::sigaction(SIGHUP, &ignore, &before), 0);
        const bool launched = launchRecording(sandbox);
        ::sigaction(SIGHUP, &before, nullptr);
        QVERIFY(launched);
        auto guard = qScopeGuard([&] { sandbox.kill(); });
        QVERIFY2(sandbox.waitForOutput("[OmbrixApp] Window loaded and built in", 60000), sandbox.output().constData());

        QCOMPARE(::kill(pid_t(sandbox.processId()), SIGHUP), 0);
        QTest::qWait(2000);
        QVERIFY2(sandbox.isRunning(), sandbox.output().constData());
        QCOMPARE(sandbox.terminate(20000), 0);
        guard.dismiss();
    }

    // With a tray, Quit hides and a close says nothing; the tray going away
    // and coming back is followed.
    void withATrayQuitHidesUntilTheTrayGoes()
    {
        AppSandbox sandbox({.sessionBus = true, .secretService = false, .trayHost = true});
        QVERIFY2(sandbox.isReady(), qPrintable(sandbox.why()));
        FakeNotificationServer notifications(sandbox.environment().value(QStringLiteral("DBUS_SESSION_BUS_ADDRESS")));
        QVERIFY(notifications.isRegistered());
        QVERIFY(launchRecording(sandbox));
        auto guard = qScopeGuard([&] { sandbox.kill(); });
        BOUNDED_TRY_VERIFY(AppSandbox::isWindowShown(kTitle), 60000);
        QVERIFY(sandbox.waitForAccessible(QStringLiteral("Ombrix"), QStringLiteral("menu bar"), 60000));
        QVERIFY(!sandbox.output().contains("[StatusBar] No system tray"));

        QVERIFY(chooseQuit(sandbox));
        verifyHidden(sandbox);
        QVERIFY(bringWindowBack(sandbox));
        QVERIFY(closeWindow());
        QTest::qWait(2000);
        QCOMPARE(notifications.notices().size(), 0);

        // The tray goes, and comes back: Quit hides again.
        sandbox.stopTrayHost();
        QVERIFY2(waitForLine(sandbox, "[StatusBar] The system tray is gone", 1), sandbox.output().constData());
        QVERIFY2(sandbox.startTrayHost(), qPrintable(sandbox.why()));
        QVERIFY2(waitForLine(sandbox, "[StatusBar] A system tray is available", 1), sandbox.output().constData());
        QVERIFY(bringWindowBack(sandbox));
        QVERIFY(chooseQuit(sandbox));
        verifyHidden(sandbox);

        // Gone again: Quit ends the program.
        sandbox.stopTrayHost();
        QVERIFY2(waitForLine(sandbox, "[StatusBar] The system tray is gone", 2), sandbox.output().constData());
        QVERIFY(bringWindowBack(sandbox));
        QVERIFY(chooseQuit(sandbox));
        verifyOrderlyEnd(sandbox);
        guard.dismiss();
    }
};

QTEST_GUILESS_MAIN(QuitTest)
#include "tst_x11_quit.moc"
