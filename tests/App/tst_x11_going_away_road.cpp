// The session going away under the running program, driven from outside: the
// X server it records ends, or closes the connections of its recorder, or the
// session bus ends while it quits. Each time the run ends in order and never
// by a signal: no crash report, the run marker removed; with status 1 when
// the display went (the program lost its display, nobody asked it to quit),
// with status 0 for a quit during which the bus went.
//
// The program records a capture a second, and reads the idle time before
// each, so that the display goes while the capture thread talks to it.

#include "helpers/AppSandbox.h"
#include "helpers/OwnXServer.h"

#include <QDeadlineTimer>
#include <QScopeGuard>
#include <QTest>

#include <csignal>

namespace {

const QString kStoredCaptures = QStringLiteral("SELECT COUNT(*) FROM screenshots");

// Launches the program recording on `server` (a capture a second): true
// once it has stored two captures.
bool launchRecording(AppSandbox& sandbox, const OwnXServer& server)
{
    sandbox.setVariable(QStringLiteral("DISPLAY"), server.display());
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

// The program ended by itself with `status`, in order.
void verifyEndedInOrder(AppSandbox& sandbox, int status)
{
    const int code = sandbox.waitForExit(30000);
    const QByteArray context = sandbox.crashReports().toUtf8() + sandbox.output().right(4000);
    QVERIFY2(code == status, qPrintable(QStringLiteral("status %1 (-1: a signal, or still running)\n").arg(code)
                                        + QString::fromUtf8(context)));
    QVERIFY2(sandbox.crashReports().isEmpty(), context.constData());
    QVERIFY2(!sandbox.runMarkerLeft(), context.constData());
}

} // namespace

class GoingAwayRoadTest : public QObject {
    Q_OBJECT

private slots:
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
        QVERIFY2(launchRecording(sandbox, server), sandbox.output().right(3000).constData());
        QVERIFY(waitForNextCapture(sandbox, delayMs));
        if (serverEnds)
            server.kill();
        else
            QVERIFY(server.closeConnectionsOfScreenRecorders() > 0);
        verifyEndedInOrder(sandbox, 1);
        QVERIFY(sandbox.output().contains("[Quit] The X display has gone: ending the run"));
        if (!serverEnds)
            QVERIFY(sandbox.output().contains("[Capture] The connection to the X display has gone"));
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
        const QByteArray running = "[OmbrixApp] Window loaded";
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
