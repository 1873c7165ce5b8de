// The way out of a process that has quit, through a small program of ours
// that ends its event loop and then waits for something that would
// otherwise never end.
#include "helpers/TestPaths.h"

#include <QProcess>
#include <QTcpServer>
#include <QTest>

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

    // Whatever still runs, the process ends at the deadline with the status
    // it was given, after its last step.
    void theDeadlineEndsAProcessHeldByAJobThatNeverEnds()
    {
        QByteArray output;
        QCOMPARE(runProbe({QStringLiteral("deadline")}, &output), 7);
        QVERIFY2(output.contains("last step"), output.constData());
    }
};

QTEST_GUILESS_MAIN(ApplicationQuitTest)
#include "tst_application_quit.moc"
