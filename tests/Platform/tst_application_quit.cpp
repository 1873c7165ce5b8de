// The way out of a process that has quit, through a small program of ours
// that ends its event loop and then waits for something that would
// otherwise never end.
#include "Platform/ApplicationQuit.h"
#include "Platform/SerialQueue.h"
#include "helpers/TestPaths.h"

#include <QElapsedTimer>
#include <QProcess>
#include <QRegularExpression>
#include <QScopeGuard>
#include <QTcpServer>
#include <QTest>
#include <QThread>

#include <atomic>
#include <mutex>

namespace {

// Runs the probe to its end (killing it after 15 s, which fails the test):
// its exit code, or -1 when it had to be killed; its output in `output`.
int runProbe(const QStringList& arguments, QByteArray* output)
{
    QProcess probe;
    probe.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    probe.start(TestPaths::programs("/quit_probe"), arguments);
    if (!probe.waitForStarted(10000))
        return -1;
    const bool ended = probe.waitForFinished(15000);
    if (!ended) {
        probe.kill();
        probe.waitForFinished(5000);
    }
    *output = probe.readAllStandardOutput();
    return ended && probe.exitStatus() == QProcess::NormalExit ? probe.exitCode() : -1;
}

// The outcome the probe printed for `what` ("<what> <outcome> <ms>").
QByteArray outcomeOf(const QByteArray& output, const QByteArray& what)
{
    for (const QByteArray& line : output.split('\n')) {
        const QList<QByteArray> words = line.split(' ');
        if (words.size() == 3 && words[0] == what)
            return words[1];
    }
    return {};
}

} // namespace

class ApplicationQuitTest : public QObject {
    Q_OBJECT

private slots:
    // Qt Network never finishes a request made while the application object
    // is destroyed, and that destruction waits for the global pool: the
    // process would never end. The request fails at once instead.
    void aRequestWhileTheApplicationGoesFailsAtOnce()
    {
        QTcpServer closed;
        QVERIFY(closed.listen(QHostAddress::LocalHost));
        const QString port = QString::number(closed.serverPort());
        closed.close(); // nothing listens there
        QByteArray output;
        QCOMPARE(runProbe({QStringLiteral("teardown"), port}, &output), 0);
        QCOMPARE(outcomeOf(output, "teardown"), QByteArray("cancelled"));
    }

    // A request to a server that never answers ends when the quit begins, and
    // a later one is not sent at all.
    void theQuitEndsARequestUnderWayAndRefusesNewOnes()
    {
        QByteArray output;
        QCOMPARE(runProbe({QStringLiteral("in-flight")}, &output), 0);
        QCOMPARE(outcomeOf(output, "in-flight"), QByteArray("cancelled"));
        QCOMPARE(outcomeOf(output, "after"), QByteArray("cancelled"));
    }

    // The services' work is told to stop, then waited for, the latest
    // registered first (a service made later may use one made before it).
    // Work registered once the quit has begun stops at once. Work still
    // running at the deadline (a queue stuck in an item) makes the wait
    // false and is named on the log; the others are still waited for, each
    // given the time to show that it has ended, so that none of them is
    // named; once the stuck one ends, the wait succeeds.
    void registeredWorkStopsLatestFirstWithinOneDeadline()
    {
        std::mutex mutex;
        QStringList steps;
        const auto note = [&](const QString& step) {
            std::lock_guard lock(mutex);
            steps.append(step);
        };
        const auto work = [&](const QString& name) {
            return ApplicationQuit::Work{name, [&note, name] { note(QStringLiteral("cancel ") + name); },
                                         [&note, name](QDeadlineTimer) {
                                             note(QStringLiteral("wait ") + name);
                                             return true;
                                         }};
        };
        SerialQueue stuck(QStringLiteral("test.quit.stuck"));
        std::atomic<bool> release{false};
        stuck.async([&release] {
            while (!release)
                QThread::msleep(5);
        });
        // However the test ends, the stuck queue's item ends with it (the
        // queue waits for it when it goes).
        const auto releaseStuck = qScopeGuard([&release] { release = true; });
        // Work that has ended but takes a moment to say so (a queue's thread
        // must first get to run a last item).
        ApplicationQuit::addWork({QStringLiteral("ended work"), {}, [](QDeadlineTimer deadline) {
                                      const QDeadlineTimer answered(20);
                                      while (!answered.hasExpired()) {
                                          if (deadline.hasExpired())
                                              return false;
                                          QThread::msleep(1);
                                      }
                                      return true;
                                  }});
        ApplicationQuit::addWork(work(QStringLiteral("first")));
        ApplicationQuit::addQueue(QStringLiteral("stuck queue"), stuck);
        ApplicationQuit::addWork(work(QStringLiteral("second")));

        ApplicationQuit::cancelWork();
        ApplicationQuit::cancelWork();
        QCOMPARE(steps, (QStringList{"cancel second", "cancel first"}));
        ApplicationQuit::addWork(work(QStringLiteral("late")));
        QCOMPARE(steps.last(), QStringLiteral("cancel late"));

        steps.clear();
        QElapsedTimer clock;
        clock.start();
        QTest::ignoreMessage(QtWarningMsg, "[Quit] Still running at the quit's deadline: stuck queue");
        QTest::failOnWarning(QRegularExpression(QStringLiteral("ended work")));
        QVERIFY(!ApplicationQuit::waitForWork(QDeadlineTimer(300)));
        QVERIFY2(clock.elapsed() < 5000, qPrintable(QString::number(clock.elapsed())));
        QCOMPARE(steps, (QStringList{"wait late", "wait second", "wait first"}));
        release = true;
        QVERIFY(ApplicationQuit::waitForWork(QDeadlineTimer(5000)));
    }

    // Whatever still runs, the process ends at the deadline with the status
    // last given (the display's, set after the deadline was made ready),
    // after its last step.
    void theDeadlineEndsAProcessHeldByAJobThatNeverEnds()
    {
        QByteArray output;
        QCOMPARE(runProbe({QStringLiteral("deadline")}, &output), 7);
        QVERIFY2(output.contains("last step"), output.constData());
    }
};

QTEST_GUILESS_MAIN(ApplicationQuitTest)
#include "tst_application_quit.moc"
