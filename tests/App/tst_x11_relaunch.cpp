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
#include "helpers/OrderlyEnd.h"
#include "helpers/TestPaths.h"

#include <QDeadlineTimer>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonObject>
#include <QProcess>
#include <QScopeGuard>
#include <QTest>

#include <csignal>
#include <sys/ptrace.h>
#include <sys/wait.h>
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

// One thread of a child process held stopped (ptrace), the process's other
// threads running on, until released.
class HeldThread {
public:
    explicit HeldThread(pid_t thread)
    {
        if (::ptrace(PTRACE_SEIZE, thread, nullptr, nullptr) != 0)
            return;
        m_thread = thread;
        int status = 0;
        m_held = ::ptrace(PTRACE_INTERRUPT, thread, nullptr, nullptr) == 0 && ::waitpid(thread, &status, __WALL) == thread
            && WIFSTOPPED(status);
    }
    ~HeldThread() { release(); }
    HeldThread(const HeldThread&) = delete;
    HeldThread& operator=(const HeldThread&) = delete;

    bool isHeld() const { return m_held; }
    void release()
    {
        if (m_thread > 0)
            ::ptrace(PTRACE_DETACH, std::exchange(m_thread, 0), nullptr, nullptr);
        m_held = false;
    }

private:
    pid_t m_thread = 0;
    bool m_held = false;
};

// The process a lock file names (its first line); 0 when there is none.
qint64 lockHolder(const QString& file)
{
    QFile lock(file);
    return lock.open(QIODevice::ReadOnly) ? lock.readLine().trimmed().toLongLong() : 0;
}

} // namespace

class RelaunchTest : public QObject {
    Q_OBJECT

private slots:
    void aLaunchWhileOmbrixQuitsRunsInItsPlace_data()
    {
        QTest::addColumn<QStringList>("arguments");
        QTest::addColumn<bool>("records");
        QTest::newRow("ombrix") << QStringList() << false;
        QTest::newRow("ombrix ombrix://start") << QStringList{QStringLiteral("ombrix://start")} << true;
    }

    void aLaunchWhileOmbrixQuitsRunsInItsPlace()
    {
        QFETCH(QStringList, arguments);
        QFETCH(bool, records);
        AppSandbox sandbox;
        QVERIFY2(sandbox.isReady(), qPrintable(sandbox.why()));
        sandbox.writeSettings({{QStringLiteral("didOnboard"), true},
                               {QStringLiteral("isRecording"), false},
                               {QStringLiteral("screenshotIntervalSeconds"), 1}});
        const QString instanceLock = sandbox.path(QStringLiteral("runtime/ombrix/instance.lock"));
        const QString socket = sandbox.path(QStringLiteral("runtime/ombrix/instance.sock"));
        const QString journalLock = QDir(sandbox.applicationFolder()).filePath(QStringLiteral("journal.lock"));

        // The running instance, its window closed (it runs on without it).
        QProcess quitting;
        quitting.setProcessEnvironment(sandbox.environment());
        quitting.setProcessChannelMode(QProcess::MergedChannels);
        quitting.start(TestPaths::binary());
        QVERIFY(quitting.waitForStarted(10000));
        const pid_t quittingPid = pid_t(quitting.processId());
        auto guard = qScopeGuard([&] {
            if (quitting.state() != QProcess::NotRunning) {
                quitting.kill();
                quitting.waitForFinished(10000);
            }
            sandbox.kill();
        });
        QByteArray said;
        const auto saidSoFar = [&] { return said += quitting.readAll(); };
        BOUNDED_TRY_VERIFY2(saidSoFar().contains(kWindowBuilt) || quitting.state() != QProcess::Running,
                            said.right(900).constData(), 90000);
        QVERIFY2(quitting.state() == QProcess::Running, said.right(900).constData());
        BOUNDED_TRY_VERIFY(AppSandbox::isWindowShown(kTitle), 30000);
        QVERIFY(AppSandbox::requestWindowClose(kTitle));
        BOUNDED_TRY_VERIFY(!AppSandbox::isWindowShown(kTitle), 10000);

        // Its quit is asked for while its window thread is held, and the
        // launch comes while it quits: it is heard (told that the instance
        // quits), or waits at the socket of an instance that would hear it on
        // that thread. (Held longer than its quit's deadline, 8 s, the
        // instance would be cut short.)
        {
            HeldThread window(quittingPid);
            QVERIFY(window.isHeld());
            QCOMPARE(::kill(quittingPid, SIGTERM), 0);
            QVERIFY(sandbox.launch(arguments));
            BOUNDED_TRY_VERIFY2(sandbox.output().contains(kToldItQuits) || connectionsWaitingAt(socket) >= 1
                                    || !sandbox.isRunning(),
                                sandbox.output().right(900).constData(), 5000);
        }

        // On its way out it shows no window; it ends in order.
        bool showedItsWindow = false;
        const QDeadlineTimer quitBound(30000);
        while (quitting.state() == QProcess::Running && !quitBound.hasExpired()) {
            showedItsWindow = showedItsWindow || AppSandbox::processesShowingWindow(kTitle).contains(quittingPid);
            quitting.waitForFinished(20);
        }
        saidSoFar();
        const QByteArray last = said.right(900);
        QVERIFY2(quitting.state() == QProcess::NotRunning, last.constData());
        QVERIFY2(quitting.exitStatus() == QProcess::NormalExit && quitting.exitCode() == 0,
                 qPrintable(QStringLiteral("status %1\n").arg(quitting.exitCode()) + QString::fromUtf8(last)));
        QVERIFY2(!said.contains(OrderlyEnd::kCutShort), last.constData());
        QVERIFY2(said.contains(OrderlyEnd::kCheckpointed), last.constData());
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
};

QTEST_GUILESS_MAIN(RelaunchTest)
#include "tst_x11_relaunch.moc"
