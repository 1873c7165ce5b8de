// A launch that ends with status 0 has had its link carried out, or kept for
// the next launch, whatever the moment: the running instance's window thread
// held through the quit's whole deadline after links were handed over (the
// quit cut short ends with a status of its own, and the next launch follows
// them, in the order they came); the quit asked for as a launch starts,
// after it has claimed the instance and before it has read its own link (its
// display held meanwhile); launches handed over while the window thread is
// busy are each followed once, in order. A launch told to stop records
// nothing on its way: no capture, and no screen cast asked of the desktop.

#include "App/AppProcess.h"
#include "helpers/AppSandbox.h"
#include "helpers/BoundedWait.h"
#include "helpers/FakeDesktopPortal.h"
#include "helpers/FirstInstance.h"
#include "helpers/HeldThread.h"
#include "helpers/OrderlyEnd.h"
#include "helpers/OwnXServer.h"
#include "helpers/SecondLaunch.h"
#include "helpers/TestPaths.h"

#include <QDir>
#include <QFile>
#include <QJsonObject>
#include <QScopeGuard>
#include <QTest>

#include <csignal>
#include <memory>

namespace {

const QString kTitle = QStringLiteral("Ombrix");
const QString kStart = QStringLiteral("ombrix://start");
const QString kStop = QStringLiteral("ombrix://stop");
const QString kRestoreToken = QStringLiteral("screenCastRestoreToken");
const QByteArray kWindowBuilt = "[OmbrixApp] Window loaded and built in";
// What a link followed a second time says.
const QByteArray kAlreadyStopped = "[DeepLink] Recording already stopped";
const QByteArray kAlreadyActive = "[DeepLink] Recording already active";

QJsonObject onboardedSettings(bool recording)
{
    return {{QStringLiteral("didOnboard"), true},
            {QStringLiteral("isRecording"), recording},
            {QStringLiteral("screenshotIntervalSeconds"), 1}};
}

qint64 captures(const AppSandbox& sandbox)
{
    return sandbox.queryNumber(QStringLiteral("SELECT COUNT(*) FROM screenshots"));
}

// The signal's bit in a mask of /proc's status files ("SigBlk:\t…").
bool maskHas(const QByteArray& status, const QByteArray& field, int signal)
{
    for (const QByteArray& line : status.split('\n')) {
        if (line.startsWith(field + ':'))
            return (line.mid(field.size() + 1).trimmed().toULongLong(nullptr, 16) >> (signal - 1)) & 1;
    }
    return false;
}

QByteArray procStatus(qint64 pid, bool mainThread)
{
    QFile file(mainThread ? QStringLiteral("/proc/%1/task/%1/status").arg(pid) : QStringLiteral("/proc/%1/status").arg(pid));
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// Whether the process takes SIGTERM itself (a handler, or the signal blocked
// on its main thread for a thread of its own to take), rather than being
// ended by it.
bool takesTermination(qint64 pid)
{
    return maskHas(procStatus(pid, false), "SigCgt", SIGTERM) || maskHas(procStatus(pid, true), "SigBlk", SIGTERM);
}

// Whether a SIGTERM sent to the process waits for a thread to take it.
bool terminationPending(qint64 pid)
{
    return maskHas(procStatus(pid, false), "ShdPnd", SIGTERM);
}

// The running instance of `sandbox`'s world, its window built.
bool startFirstInstance(FirstInstance& running)
{
    if (!running.hasStarted())
        return false;
    const QDeadlineTimer bound(90000);
    while (!running.said().contains(kWindowBuilt) && running.isRunning() && !bound.hasExpired())
        running.waitForEnd(100);
    return running.isRunning() && running.said().contains(kWindowBuilt);
}

QStringList linksLeft(const AppSandbox& sandbox)
{
    return QDir(QDir(sandbox.applicationFolder()).filePath(QStringLiteral("links-to-follow")))
        .entryList(QDir::Files | QDir::Hidden | QDir::System);
}

} // namespace

class LaunchLinksTest : public QObject {
    Q_OBJECT

private slots:
    // Links handed over, then the quit, while the window thread is held
    // through the quit's whole deadline (it never reaches the quit's first
    // step): the deadline ends the process with the status of a quit that
    // did not finish, and the next launch follows the links in the order
    // they came, the last one deciding.
    void linksTakenAsTheQuitIsCutShortAreFollowedByTheNextLaunch_data()
    {
        QTest::addColumn<QStringList>("links");
        QTest::addColumn<bool>("recordingBefore");
        QTest::newRow("stop, then start") << QStringList{kStop, kStart} << false;
        QTest::newRow("start, then stop") << QStringList{kStart, kStop} << true;
    }

    void linksTakenAsTheQuitIsCutShortAreFollowedByTheNextLaunch()
    {
        QFETCH(QStringList, links);
        QFETCH(bool, recordingBefore);
        const bool starts = links.last() == kStart;
        AppSandbox sandbox;
        QVERIFY2(sandbox.isReady(), qPrintable(sandbox.why()));
        sandbox.writeSettings(onboardedSettings(recordingBefore));
        auto guard = qScopeGuard([&] { sandbox.kill(); });
        {
            FirstInstance running(sandbox);
            QVERIFY2(startFirstInstance(running), running.end().constData());
            HeldThread window(running.pid());
            QVERIFY(window.isHeld());
            for (const QString& link : std::as_const(links)) {
                const SecondLaunch launch = SecondLaunch::run(TestPaths::binary(), {link}, sandbox.environment(), 15000);
                QVERIFY2(launch.status == 0, launch.report().constData());
            }
            QCOMPARE(::kill(running.pid(), SIGTERM), 0);
            const std::optional<int> status = running.waitForEnd(30000);
            QVERIFY2(status, running.end().constData());
            QVERIFY2(running.said().contains(OrderlyEnd::kCutShort), running.end().constData());
            QCOMPARE(*status, kQuitCutShortStatus);
        }

        const qint64 capturedBefore = captures(sandbox);
        QVERIFY(sandbox.launch());
        BOUNDED_TRY_COMPARE(sandbox.settings().value(QStringLiteral("isRecording")), QJsonValue(starts), 60000);
        if (starts)
            BOUNDED_TRY_VERIFY2(captures(sandbox) > capturedBefore, sandbox.outputEnd().constData(), 60000);
        else
            BOUNDED_TRY_VERIFY2(AppSandbox::isWindowShown(kTitle), sandbox.outputEnd().constData(), 60000);
        const int status = sandbox.terminate(30000);
        QVERIFY2(status == 0, sandbox.outputEnd().constData());
        if (!starts)
            QCOMPARE(captures(sandbox), capturedBefore);
        QCOMPARE(linksLeft(sandbox), QStringList());
        guard.dismiss();
    }

    // A quit asked for as a launch of `ombrix ombrix://stop` starts, once it
    // has claimed the instance and taken over its termination signals and
    // before it has read its own link (its X server holds it meanwhile):
    // when it ends with status 0, the stop is kept, and the next launch
    // follows it (recording off, and saved so).
    void aQuitAsALaunchStartsLeavesItsLinkToTheNext()
    {
        OwnXServer server;
        QVERIFY(!server.display().isEmpty());
        AppSandbox sandbox({.sessionBus = false});
        QVERIFY2(sandbox.isReady(), qPrintable(sandbox.why()));
        sandbox.setVariable(QStringLiteral("DISPLAY"), server.display());
        sandbox.writeSettings(onboardedSettings(true));
        const QString instanceLock = sandbox.path(QStringLiteral("runtime/ombrix/instance.lock"));
        server.pause();
        QVERIFY(sandbox.launch({kStop}));
        auto guard = qScopeGuard([&] {
            server.resume();
            sandbox.kill();
        });
        BOUNDED_TRY_VERIFY2((FirstInstance::lockHolder(instanceLock) == sandbox.processId()
                             && takesTermination(sandbox.processId()))
                                || !sandbox.isRunning(),
                            sandbox.outputEnd().constData(), 30000);
        QVERIFY2(sandbox.isRunning(), sandbox.outputEnd().constData());
        QCOMPARE(::kill(pid_t(sandbox.processId()), SIGTERM), 0);
        BOUNDED_TRY_VERIFY(!terminationPending(sandbox.processId()) || !sandbox.isRunning(), 10000);
        server.resume();
        const int status = sandbox.waitForExit(30000);
        QVERIFY2(status >= 0, sandbox.outputEnd().constData());
        if (status != 0)
            return; // it said that it did not finish

        QVERIFY(sandbox.launch());
        BOUNDED_TRY_COMPARE(sandbox.settings().value(QStringLiteral("isRecording")), QJsonValue(false), 60000);
        BOUNDED_TRY_VERIFY2(sandbox.output().contains(kWindowBuilt), sandbox.outputEnd().constData(), 60000);
        QCOMPARE(sandbox.terminate(30000), 0);
        QCOMPARE(captures(sandbox), 0);
        QCOMPARE(linksLeft(sandbox), QStringList());
        guard.dismiss();
    }

    // Launches handed over while the instance's window thread is busy (as
    // while it waits for the disk) are each followed once it is free, once,
    // in the order they came: a launch without a link brings the window
    // back (once it shows, those before it were followed), and the last link
    // decides. Recording from the start, each link changes something.
    void launchesHandedOverWhileTheWindowThreadIsBusyAreEachFollowedOnceInOrder_data()
    {
        QTest::addColumn<QList<QStringList>>("launches");
        QTest::addColumn<bool>("recordsAfter");
        QTest::newRow("ombrix, then ombrix ombrix://stop") << QList<QStringList>{{}, {kStop}} << false;
        QTest::newRow("ombrix ombrix://stop, then ombrix ombrix://start, then ombrix")
            << QList<QStringList>{{kStop}, {kStart}, {}} << true;
    }

    void launchesHandedOverWhileTheWindowThreadIsBusyAreEachFollowedOnceInOrder()
    {
        QFETCH(QList<QStringList>, launches);
        QFETCH(bool, recordsAfter);
        AppSandbox sandbox;
        QVERIFY2(sandbox.isReady(), qPrintable(sandbox.why()));
        sandbox.writeSettings(onboardedSettings(true));
        FirstInstance running(sandbox);
        QVERIFY2(startFirstInstance(running), running.end().constData());
        BOUNDED_TRY_VERIFY(AppSandbox::isWindowShown(kTitle), 30000);
        QVERIFY(AppSandbox::requestWindowClose(kTitle));
        BOUNDED_TRY_VERIFY(!AppSandbox::isWindowShown(kTitle), 10000);

        {
            HeldThread window(running.pid());
            QVERIFY(window.isHeld());
            for (const QStringList& arguments : std::as_const(launches)) {
                const SecondLaunch launch = SecondLaunch::run(TestPaths::binary(), arguments, sandbox.environment(), 15000);
                QVERIFY2(launch.status == 0, launch.report().constData());
            }
        }
        BOUNDED_TRY_VERIFY2(AppSandbox::processesShowingWindow(kTitle).contains(running.pid()), running.end().constData(),
                            30000);
        BOUNDED_TRY_COMPARE(sandbox.settings().value(QStringLiteral("isRecording")), QJsonValue(recordsAfter), 30000);
        QCOMPARE(::kill(running.pid(), SIGTERM), 0);
        const QByteArray howItEnded = running.endedInOrder();
        QVERIFY2(howItEnded.isEmpty(), howItEnded.constData());
        QVERIFY2(!running.said().contains(kAlreadyStopped) && !running.said().contains(kAlreadyActive),
                 running.end().constData());
        QCOMPARE(sandbox.settings().value(QStringLiteral("isRecording")), QJsonValue(recordsAfter));
        QCOMPARE(linksLeft(sandbox), QStringList());
    }

    // `ombrix ombrix://stop` with recording kept on and none running starts
    // no recording on its way to the stop: no capture is stored and no
    // screen cast is asked of the desktop (whose dialog would wait for the
    // person when it refuses the kept restore token); it ends stopped, the
    // stop saved and the kept answer forgotten, as a stop does.
    void aLaunchToldToStopRecordsNothing_data()
    {
        QTest::addColumn<bool>("onWayland");
        QTest::newRow("X11") << false;
        QTest::newRow("Wayland, the kept restore token refused") << true;
    }

    void aLaunchToldToStopRecordsNothing()
    {
        QFETCH(bool, onWayland);
        AppSandbox sandbox;
        QVERIFY2(sandbox.isReady(), qPrintable(sandbox.why()));
        QJsonObject settings = onboardedSettings(true);
        std::unique_ptr<FakeDesktopPortal> portal;
        if (onWayland) {
            sandbox.setVariable(QStringLiteral("XDG_SESSION_TYPE"), QStringLiteral("wayland"));
            sandbox.unsetVariable(QStringLiteral("WAYLAND_DISPLAY"));
            portal = std::make_unique<FakeDesktopPortal>(sandbox.environment().value(QStringLiteral("DBUS_SESSION_BUS_ADDRESS")));
            QVERIFY(portal->start());
            portal->screenCast().setRefuseUnknownTokens(true);
            settings.insert(kRestoreToken, QStringLiteral("kept-from-an-earlier-share"));
        }
        sandbox.writeSettings(settings);
        QVERIFY(sandbox.launch({kStop}));
        auto guard = qScopeGuard([&] { sandbox.kill(); });
        BOUNDED_TRY_COMPARE(sandbox.settings().value(QStringLiteral("isRecording")), QJsonValue(false), 60000);
        BOUNDED_TRY_VERIFY2(AppSandbox::isWindowShown(kTitle) || !sandbox.isRunning(), sandbox.outputEnd().constData(),
                            60000);
        const int status = sandbox.terminate(30000);
        QVERIFY2(status == 0, sandbox.outputEnd().constData());
        QCOMPARE(captures(sandbox), 0);
        if (onWayland) {
            QCOMPARE(portal->screenCast().sessionsAsked(), 0);
            QCOMPARE(portal->screenCast().selectionsAsked(), 0);
            QVERIFY(!sandbox.settings().contains(kRestoreToken));
        }
        guard.dismiss();
    }
};

QTEST_GUILESS_MAIN(LaunchLinksTest)
#include "tst_x11_launch_links.moc"
