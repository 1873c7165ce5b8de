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
#include "helpers/HeldThread.h"
#include "helpers/OrderlyEnd.h"
#include "helpers/SecondLaunch.h"
#include "helpers/TestPaths.h"

#include <QDeadlineTimer>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonObject>
#include <QProcess>
#include <QScopeGuard>
#include <QTest>
#include <QThread>

#include <csignal>
#include <functional>
#include <utility>

namespace {

const QString kTitle = QStringLiteral("Ombrix");
const QByteArray kWindowBuilt = "[OmbrixApp] Window loaded and built in";
const QByteArray kUncleanEnd = "The previous run ended without an orderly shutdown";
const QByteArray kToldItQuits = "[SingleInstance] The running instance is quitting";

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

// Whether a program listens at the socket: Linux lists a listening socket
// under its path with the "accepts connections" flag.
bool listensAt(const QString& socket)
{
    QFile table(QStringLiteral("/proc/net/unix"));
    if (!table.open(QIODevice::ReadOnly))
        return false;
    const QByteArray path = QFile::encodeName(socket);
    for (const QByteArray& line : table.readAll().split('\n')) {
        const QList<QByteArray> fields = line.simplified().split(' ');
        if (fields.size() == 8 && fields.at(7) == path && (fields.at(3).toUInt(nullptr, 16) & 0x10000) != 0)
            return true;
    }
    return false;
}

// The process a lock file names (its first line); 0 when there is none.
qint64 lockHolder(const QString& file)
{
    QFile lock(file);
    return lock.open(QIODevice::ReadOnly) ? lock.readLine().trimmed().toLongLong() : 0;
}

// The running instance, started apart from the sandbox's own program (which
// is the later launch), with what it prints so far.
class FirstInstance {
public:
    explicit FirstInstance(const AppSandbox& sandbox)
    {
        m_process.setProcessEnvironment(sandbox.environment());
        m_process.setProcessChannelMode(QProcess::MergedChannels);
        m_process.start(TestPaths::binary());
    }
    ~FirstInstance()
    {
        if (m_process.state() != QProcess::NotRunning) {
            m_process.kill();
            m_process.waitForFinished(10000);
        }
    }
    FirstInstance(const FirstInstance&) = delete;
    FirstInstance& operator=(const FirstInstance&) = delete;

    bool hasStarted() { return m_process.waitForStarted(10000); }
    pid_t pid() const { return pid_t(m_process.processId()); }
    bool isRunning() const { return m_process.state() == QProcess::Running; }
    const QByteArray& said()
    {
        m_said += m_process.readAll();
        return m_said;
    }
    QByteArray end() { return said().right(900); }
    // Takes what it printed meanwhile, without running events: its output's
    // pipe never fills while a test waits in a loop of its own.
    void drain()
    {
        m_process.waitForReadyRead(0);
        said();
    }
    // Waits for its end and checks that it was orderly: status 0, the journal
    // checkpointed, nothing cut short. Empty when so, else what went wrong.
    // `whileRunning` is looked at every few milliseconds until then.
    QByteArray endedInOrder(const std::function<void()>& whileRunning = {})
    {
        const QDeadlineTimer bound(30000);
        while (m_process.state() == QProcess::Running && !bound.hasExpired()) {
            if (whileRunning)
                whileRunning();
            m_process.waitForFinished(20);
        }
        said();
        if (m_process.state() != QProcess::NotRunning)
            return "still running\n" + end();
        if (m_process.exitStatus() != QProcess::NormalExit || m_process.exitCode() != 0)
            return "status " + QByteArray::number(m_process.exitCode()) + "\n" + end();
        if (m_said.contains(OrderlyEnd::kCutShort) || !m_said.contains(OrderlyEnd::kCheckpointed))
            return "not in order\n" + end();
        return {};
    }

private:
    QProcess m_process;
    QByteArray m_said;
};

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
        QCOMPARE(lockHolder(instanceLock), launched);
        QCOMPARE(lockHolder(journalLock), launched);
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
    // that its link was taken, and the quit keeps what it asked for, so that
    // the next launch does it.
    void aLinkHandedOverJustBeforeTheQuitIsKept_data()
    {
        QTest::addColumn<QString>("link");
        QTest::addColumn<bool>("recordingBefore");
        QTest::addColumn<bool>("heldOnceItListens"); // else once its window is built
        for (const bool early : {true, false}) {
            const char* when = early ? "as soon as it listens" : "its window built";
            QTest::addRow("stop, %s", when) << QStringLiteral("ombrix://stop") << true << early;
            QTest::addRow("start, %s", when) << QStringLiteral("ombrix://start") << false << early;
        }
    }

    void aLinkHandedOverJustBeforeTheQuitIsKept()
    {
        QFETCH(QString, link);
        QFETCH(bool, recordingBefore);
        QFETCH(bool, heldOnceItListens);
        AppSandbox sandbox;
        QVERIFY2(sandbox.isReady(), qPrintable(sandbox.why()));
        sandbox.writeSettings({{QStringLiteral("didOnboard"), true},
                               {QStringLiteral("isRecording"), recordingBefore},
                               {QStringLiteral("screenshotIntervalSeconds"), 1}});
        const QString socket = sandbox.path(QStringLiteral("runtime/ombrix/instance.sock"));

        FirstInstance running(sandbox);
        QVERIFY(running.hasStarted());
        if (heldOnceItListens) {
            // Its window thread goes on with the start from there.
            const QDeadlineTimer bound(90000);
            while (!listensAt(socket) && running.isRunning() && !bound.hasExpired()) {
                running.drain();
                QThread::usleep(500);
            }
        } else {
            BOUNDED_TRY_VERIFY2(running.said().contains(kWindowBuilt) || !running.isRunning(), running.end().constData(),
                                90000);
        }
        QVERIFY2(running.isRunning() && listensAt(socket), running.end().constData());

        {
            HeldThread window(running.pid());
            QVERIFY(window.isHeld());
            const SecondLaunch launch = SecondLaunch::run(TestPaths::binary(), {link}, sandbox.environment(), 15000);
            QVERIFY2(launch.status == 0, launch.report().constData());
            QCOMPARE(::kill(running.pid(), SIGTERM), 0);
        }
        const QByteArray howItEnded = running.endedInOrder();
        QVERIFY2(howItEnded.isEmpty(), howItEnded.constData());
        QCOMPARE(sandbox.settings().value(QStringLiteral("isRecording")), QJsonValue(!recordingBefore));
    }
};

QTEST_GUILESS_MAIN(RelaunchTest)
#include "tst_x11_relaunch.moc"
