// Ombrix launched again while it quits, as a person does who quits it and
// opens it again at once: the quitting instance takes nothing from the launch
// (it shows no window and follows no link on its way out) and ends in order;
// the launch then starts as the one instance, its window shown and its link
// carried out. The quitting instance's window thread is held (as a loaded
// machine holds it in its quit's steps) from before its quit is asked for
// until the launch has been heard, so that the launch always reaches it while
// it quits.

#include "helpers/AppSandbox.h"
#include "helpers/BoundedWait.h"
#include "helpers/FirstInstance.h"
#include "helpers/HeldThread.h"
#include "helpers/OrderlyEnd.h"
#include "helpers/SecondLaunch.h"
#include "helpers/TestPaths.h"

#include <QDateTime>
#include <QDeadlineTimer>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonObject>
#include <QScopeGuard>
#include <QTest>
#include <QThread>

#include <csignal>

namespace {

const QString kTitle = QStringLiteral("Ombrix");
const QByteArray kWindowBuilt = "[OmbrixApp] Window loaded and built in";
const QByteArray kUncleanEnd = "The previous run ended without an orderly shutdown";
const QByteArray kToldItQuits = "[SingleInstance] The running instance is quitting";
const QString kTimedPause = QStringLiteral("timedRecordingPause");
const QString kRestoreToken = QStringLiteral("screenCastRestoreToken");

// Connections waiting at a listening socket that its program has not taken
// yet: Linux lists each under the listener's path, still connecting (02).
int connectionsWaitingAt(const QString& socket)
{
    QFile table(QStringLiteral("/proc/net/unix"));
    if (!table.open(QIODevice::ReadOnly))
        return -1;
    const QByteArray path = QFile::encodeName(socket);
    int waiting = 0;
    // Num RefCount Protocol Flags Type St Inode Path
    for (const QByteArray& line : table.readAll().split('\n')) {
        const QList<QByteArray> fields = line.simplified().split(' ');
        if (fields.size() == 8 && fields.at(7) == path && fields.at(5) == "02")
            ++waiting;
    }
    return waiting;
}

} // namespace

class RelaunchTest : public QObject {
    Q_OBJECT

private slots:
    void aLaunchWhileOmbrixQuitsRunsInItsPlace_data()
    {
        QTest::addColumn<QStringList>("arguments");
        QTest::addColumn<bool>("records");
        // Whether the quit's signal comes to the window thread as it is
        // held: the signal is received, its handler waits for that thread.
        QTest::addColumn<bool>("signalHeldWithTheThread");
        const QStringList start{QStringLiteral("ombrix://start")};
        QTest::newRow("ombrix") << QStringList() << false << false;
        QTest::newRow("ombrix ombrix://start") << start << true << false;
        QTest::newRow("ombrix, the signal held with the thread") << QStringList() << false << true;
        QTest::newRow("ombrix ombrix://start, the signal held with the thread") << start << true << true;
    }

    void aLaunchWhileOmbrixQuitsRunsInItsPlace()
    {
        QFETCH(QStringList, arguments);
        QFETCH(bool, records);
        QFETCH(bool, signalHeldWithTheThread);
        AppSandbox sandbox;
        QVERIFY2(sandbox.isReady(), qPrintable(sandbox.why()));
        sandbox.writeSettings({{QStringLiteral("didOnboard"), true},
                               {QStringLiteral("isRecording"), false},
                               {QStringLiteral("screenshotIntervalSeconds"), 1}});
        const QString instanceLock = sandbox.path(QStringLiteral("runtime/ombrix/instance.lock"));
        const QString socket = sandbox.path(QStringLiteral("runtime/ombrix/instance.sock"));
        const QString journalLock = QDir(sandbox.applicationFolder()).filePath(QStringLiteral("journal.lock"));

        // The running instance, its window closed (it runs on without it).
        FirstInstance quitting(sandbox);
        QVERIFY(quitting.hasStarted());
        const pid_t quittingPid = quitting.pid();
        auto guard = qScopeGuard([&] { sandbox.kill(); });
        BOUNDED_TRY_VERIFY2(quitting.said().contains(kWindowBuilt) || !quitting.isRunning(), quitting.end().constData(),
                            90000);
        QVERIFY2(quitting.isRunning(), quitting.end().constData());
        BOUNDED_TRY_VERIFY(AppSandbox::isWindowShown(kTitle), 30000);
        QVERIFY(AppSandbox::requestWindowClose(kTitle));
        BOUNDED_TRY_VERIFY(!AppSandbox::isWindowShown(kTitle), 10000);

        // Its quit is asked for while its window thread is held, and the
        // launch comes while it quits: it is heard (told that the instance
        // quits), or waits at the socket of an instance that would hear it on
        // that thread. (Held longer than its quit's deadline, 8 s, the
        // instance would be cut short.)
        {
            HeldThread window(quittingPid, signalHeldWithTheThread ? SIGTERM : 0);
            QVERIFY(window.isHeld());
            if (!signalHeldWithTheThread)
                QCOMPARE(::kill(quittingPid, SIGTERM), 0);
            QVERIFY(sandbox.launch(arguments));
            BOUNDED_TRY_VERIFY2(sandbox.output().contains(kToldItQuits) || connectionsWaitingAt(socket) >= 1
                                    || !sandbox.isRunning(),
                                sandbox.output().right(900).constData(), 5000);
        }

        // On its way out it shows no window; it ends in order.
        bool showedItsWindow = false;
        const QByteArray howItEnded = quitting.endedInOrder([&] {
            showedItsWindow = showedItsWindow || AppSandbox::processesShowingWindow(kTitle).contains(quittingPid);
        });
        QVERIFY2(howItEnded.isEmpty(), howItEnded.constData());
        QVERIFY2(!showedItsWindow, "the quitting instance showed its window on its way out");

        // The launch runs in its place: the one instance now (it holds both
        // locks), after a run that ended in order, its window shown, its link
        // carried out.
        const qint64 launched = sandbox.processId();
        BOUNDED_TRY_VERIFY2(AppSandbox::processesShowingWindow(kTitle).contains(launched) || !sandbox.isRunning(),
                            sandbox.output().right(900).constData(), 90000);
        if (!sandbox.isRunning()) {
            const int status = sandbox.waitForExit(0);
            const QByteArray said = sandbox.output().right(800);
            QFAIL(("the launch ended (status " + QByteArray::number(status) + ") instead of running; "
                   + (said.isEmpty() ? QByteArray("it printed nothing") : "it printed:\n" + said))
                      .constData());
        }
        QCOMPARE(AppSandbox::processesShowingWindow(kTitle), QList<qint64>{launched});
        QCOMPARE(FirstInstance::lockHolder(instanceLock), launched);
        QCOMPARE(FirstInstance::lockHolder(journalLock), launched);
        QVERIFY2(!sandbox.output().contains(kUncleanEnd), sandbox.output().right(900).constData());
        if (records) {
            BOUNDED_TRY_COMPARE(sandbox.settings().value(QStringLiteral("isRecording")), QJsonValue(true), 30000);
            BOUNDED_TRY_VERIFY2(sandbox.queryNumber(QStringLiteral("SELECT COUNT(*) FROM screenshots")) > 0,
                                sandbox.output().right(900).constData(), 60000);
        } else {
            QCOMPARE(sandbox.settings().value(QStringLiteral("isRecording")), QJsonValue(false));
        }

        // It ends in order too, and leaves nothing of either behind.
        const int status = sandbox.terminate(30000);
        const QByteArray output = sandbox.output();
        QVERIFY2(status == 0, qPrintable(QStringLiteral("status %1\n").arg(status) + QString::fromUtf8(output.right(900))));
        QVERIFY2(!output.contains(OrderlyEnd::kCutShort), output.right(900).constData());
        QVERIFY2(output.contains(OrderlyEnd::kCheckpointed), output.right(900).constData());
        QVERIFY(!sandbox.runMarkerLeft());
        for (const QString& left : {instanceLock, socket, journalLock})
            QVERIFY2(!QFileInfo::exists(left), qPrintable(left));
        QCOMPARE(QFileInfo(sandbox.databaseFile() + QStringLiteral("-wal")).size(), 0);
        guard.dismiss();
    }

    // A link handed over just before the quit (the instance's window thread
    // busy, as while it builds its window or waits for the disk, so that it
    // takes the link only once the quit is asked for): the launch was told
    // that its link was taken, and the quit keeps what it asked for as its
    // start or stop would have (any pause ended; the capture consent, a
    // screen cast's restore token, forgotten by a stop and only by a stop),
    // so that the next launch does it; nothing is left for a launch after
    // that to follow again. (On a busy machine the instance may see the link
    // before the signal: it follows it then, to the same end; a stop in a
    // pause is no "already stopped" either way.)
    void aLinkHandedOverJustBeforeTheQuitIsKept_data()
    {
        QTest::addColumn<QString>("link");
        QTest::addColumn<bool>("recordingBefore");
        QTest::addColumn<bool>("heldOnceItListens"); // else once its window is built
        QTest::addColumn<bool>("pausedBefore");      // a timed pause the last run left
        QTest::addColumn<bool>("onWayland");         // with a restore token kept
        const QString stop = QStringLiteral("ombrix://stop");
        const QString start = QStringLiteral("ombrix://start");
        for (const bool early : {true, false}) {
            const char* when = early ? "as soon as it listens" : "its window built";
            QTest::addRow("stop, %s", when) << stop << true << early << false << false;
            QTest::addRow("start, %s", when) << start << false << early << false << false;
        }
        QTest::newRow("start, during a timed pause") << start << false << false << true << false;
        QTest::newRow("stop, on a Wayland session") << stop << false << false << true << true;
        QTest::newRow("start, on a Wayland session") << start << false << false << false << true;
    }

    void aLinkHandedOverJustBeforeTheQuitIsKept()
    {
        QFETCH(QString, link);
        QFETCH(bool, recordingBefore);
        QFETCH(bool, heldOnceItListens);
        QFETCH(bool, pausedBefore);
        QFETCH(bool, onWayland);
        const bool starts = link == QLatin1String("ombrix://start");
        AppSandbox sandbox;
        QVERIFY2(sandbox.isReady(), qPrintable(sandbox.why()));
        QJsonObject settings{{QStringLiteral("didOnboard"), true},
                             {QStringLiteral("isRecording"), recordingBefore},
                             {QStringLiteral("screenshotIntervalSeconds"), 1}};
        if (pausedBefore)
            settings.insert(kTimedPause, QJsonObject{{QStringLiteral("endTime"), double(QDateTime::currentSecsSinceEpoch() + 600)},
                                                     {QStringLiteral("duration"), QStringLiteral("15_mins")}});
        if (onWayland) {
            // Not recording, it never asks the desktop: the token stays as kept.
            sandbox.setVariable(QStringLiteral("XDG_SESSION_TYPE"), QStringLiteral("wayland"));
            sandbox.unsetVariable(QStringLiteral("WAYLAND_DISPLAY"));
            settings.insert(kRestoreToken, QStringLiteral("kept-from-an-earlier-share"));
        }
        sandbox.writeSettings(settings);
        const QString socket = sandbox.path(QStringLiteral("runtime/ombrix/instance.sock"));

        FirstInstance running(sandbox);
        QVERIFY(running.hasStarted());
        if (heldOnceItListens) {
            // Its window thread goes on with the start from there.
            const QDeadlineTimer bound(90000);
            while (!FirstInstance::listensAt(socket) && running.isRunning() && !bound.hasExpired()) {
                running.drain();
                QThread::usleep(500);
            }
        } else {
            BOUNDED_TRY_VERIFY2(running.said().contains(kWindowBuilt) || !running.isRunning(), running.end().constData(),
                                90000);
        }
        QVERIFY2(running.isRunning() && FirstInstance::listensAt(socket), running.end().constData());

        {
            HeldThread window(running.pid());
            QVERIFY(window.isHeld());
            const SecondLaunch launch = SecondLaunch::run(TestPaths::binary(), {link}, sandbox.environment(), 15000);
            QVERIFY2(launch.status == 0, launch.report().constData());
            QCOMPARE(::kill(running.pid(), SIGTERM), 0);
        }
        const QByteArray howItEnded = running.endedInOrder();
        QVERIFY2(howItEnded.isEmpty(), howItEnded.constData());
        const QJsonObject after = sandbox.settings();
        QCOMPARE(after.value(QStringLiteral("isRecording")), QJsonValue(starts));
        QVERIFY2(!after.contains(kTimedPause), running.end().constData());
        if (onWayland)
            QVERIFY2(after.contains(kRestoreToken) == starts, running.end().constData());
        const QDir left(QDir(sandbox.applicationFolder()).filePath(QStringLiteral("links-to-follow")));
        QCOMPARE(left.entryList(QDir::Files | QDir::Hidden | QDir::System), QStringList());
    }
};

QTEST_GUILESS_MAIN(RelaunchTest)
#include "tst_x11_relaunch.moc"
