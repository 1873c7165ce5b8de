// Termination signals, each sent to a fresh small program of ours (a quit
// once asked for stays asked for): each of SIGTERM, SIGINT and SIGHUP is one
// quit request, known at once and delivered once by the event loop, also
// when it came before any application object existed; none ends the process,
// also once the object is gone and nobody reads the requests any more; a
// hang-up or an interrupt ignored by whoever started the program stays
// ignored. A request starts the quit's deadline at once: a process whose only
// thread is busy ends by it; and it is known at once while the main thread
// cannot run (held as the signal comes, as a wait for the disk holds it),
// which never takes it.

#include "helpers/HeldThread.h"
#include "helpers/TestPaths.h"

#include <QDeadlineTimer>
#include <QDir>
#include <QFile>
#include <QElapsedTimer>
#include <QMap>
#include <QProcess>
#include <QTest>
#include <QThread>

#include <csignal>

namespace {

struct ProbeRun {
    int status = -1; // -1: killed, or ended by a signal
    QMap<QByteArray, QByteArray> values; // "<what> <value>" lines
    QByteArray output;
};

ProbeRun runProbe(const QStringList& arguments)
{
    ProbeRun run;
    QProcess probe;
    probe.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    probe.start(TestPaths::programs("/signal_probe"), arguments);
    if (!probe.waitForStarted(10000))
        return run;
    const bool ended = probe.waitForFinished(30000);
    if (!ended) {
        probe.kill();
        probe.waitForFinished(5000);
    }
    run.output = probe.readAllStandardOutput();
    for (const QByteArray& line : run.output.split('\n')) {
        const qsizetype space = line.indexOf(' ');
        if (space > 0)
            run.values.insert(line.left(space), line.mid(space + 1));
    }
    if (ended && probe.exitStatus() == QProcess::NormalExit)
        run.status = probe.exitCode();
    return run;
}

constexpr quint64 bit(int number) { return quint64(1) << (number - 1); }
constexpr quint64 kQuitSignals = bit(SIGTERM) | bit(SIGINT) | bit(SIGHUP);

// The quit signals a thread blocks, from its status file.
quint64 quitSignalsBlocked(const QString& status)
{
    QFile file(status);
    if (!file.open(QIODevice::ReadOnly))
        return ~quint64(0);
    for (const QByteArray& line : file.readAll().split('\n')) {
        if (line.startsWith("SigBlk:"))
            return line.mid(7).trimmed().toULongLong(nullptr, 16) & kQuitSignals;
    }
    return ~quint64(0);
}

// The threads of a process of that name.
QStringList threadsNamed(pid_t pid, const QByteArray& name)
{
    QStringList found;
    const QString tasks = QStringLiteral("/proc/%1/task").arg(pid);
    for (const QString& thread : QDir(tasks).entryList(QDir::Dirs | QDir::NoDotAndDotDot)) {
        QFile comm(tasks + u'/' + thread + QStringLiteral("/comm"));
        if (comm.open(QIODevice::ReadOnly) && comm.readAll().trimmed() == name)
            found << thread;
    }
    return found;
}

} // namespace

class UnixSignalsTest : public QObject {
    Q_OBJECT

private slots:
    void eachQuitSignalIsOneRequestDeliveredOnce_data()
    {
        QTest::addColumn<QString>("mode");
        QTest::addColumn<int>("number");
        for (const char* mode : {"each", "before"}) {
            QTest::addRow("%s, SIGTERM", mode) << QString::fromLatin1(mode) << int(SIGTERM);
            QTest::addRow("%s, SIGINT", mode) << QString::fromLatin1(mode) << int(SIGINT);
            QTest::addRow("%s, SIGHUP", mode) << QString::fromLatin1(mode) << int(SIGHUP);
        }
    }
    // "each": the object catches them; "before": they are caught before any
    // application object, and the request waits for the object.
    void eachQuitSignalIsOneRequestDeliveredOnce()
    {
        QFETCH(QString, mode);
        QFETCH(int, number);
        const ProbeRun run = runProbe({mode, QString::number(number)});
        QVERIFY2(run.status == 0, run.output.constData());
        // Known before any event loop has run, and the quit marked as asked for.
        QCOMPARE(run.values.value("known"), QByteArray("1"));
        QCOMPARE(run.values.value("asked"), QByteArray("1"));
        QCOMPARE(run.values.value("delivered"), QByteArray::number(number));
        QCOMPARE(run.values.value("deliveries"), QByteArray("1"));
    }

    // Nobody reads the requests once the object is gone: a flood of them
    // neither ends nor blocks the process (it would be killed or hang), and a
    // new object delivers them as one request.
    void requestsOnceTheObjectIsGoneDoNotEndTheProcess()
    {
        const ProbeRun run = runProbe({QStringLiteral("flood")});
        QVERIFY2(run.status == 0, run.output.constData());
        QCOMPARE(run.values.value("deliveries"), QByteArray("1"));
    }

    // nohup ignores SIGHUP; a shell without job control ignores SIGINT for
    // what it starts in the background.
    void aSignalIgnoredAtStartStaysIgnored_data()
    {
        QTest::addColumn<int>("number");
        QTest::newRow("SIGHUP") << int(SIGHUP);
        QTest::newRow("SIGINT") << int(SIGINT);
    }

    void aSignalIgnoredAtStartStaysIgnored()
    {
        QFETCH(int, number);
        struct sigaction ignore{};
        ignore.sa_handler = SIG_IGN;
        struct sigaction before{};
        QCOMPARE(::sigaction(number, &ignore, &before), 0);
        const ProbeRun run = runProbe({QStringLiteral("ignored"), QString::number(number)}); // inherits it ignored
        ::sigaction(number, &before, nullptr);
        QVERIFY2(run.status == 0, run.output.constData());
        QCOMPARE(run.values.value("known"), QByteArray("0"));
        QCOMPARE(run.values.value("deliveries"), QByteArray("0"));
        QCOMPARE(run.values.value("ignored"), QByteArray("1"));
    }

    // The deadline runs from the signal, not from whenever the main thread
    // gets to the request: a process whose only thread stays busy (it would
    // run for 20 s) ends half a second later, with the deadline's status and
    // after its last step.
    void aSignalStartsTheQuitsDeadlineAtOnce()
    {
        QElapsedTimer clock;
        clock.start();
        const ProbeRun run = runProbe({QStringLiteral("deadline")});
        QCOMPARE(run.status, 7);
        QVERIFY2(run.output.contains("last step"), run.output.constData());
        QVERIFY2(clock.elapsed() < 10000, qPrintable(QString::number(clock.elapsed())));
    }

    // The signal comes as the main thread is held: the quit is known at once
    // all the same, by the program's other threads.
    void aSignalIsKnownAtOnceWhileTheMainThreadCannotRun()
    {
        QProcess probe;
        probe.start(TestPaths::programs("/signal_probe"), {QStringLiteral("held")});
        QVERIFY(probe.waitForStarted(10000));
        QByteArray said;
        const QDeadlineTimer ready(10000);
        while (!said.contains("ready") && !ready.hasExpired() && probe.state() == QProcess::Running) {
            probe.waitForReadyRead(50);
            said += probe.readAllStandardOutput();
        }
        QVERIFY2(said.contains("ready"), said.constData());
        // Whatever the moment of the signal: the main thread never takes it,
        // the signal thread alone does.
        const pid_t pid = pid_t(probe.processId());
        QCOMPARE(quitSignalsBlocked(QStringLiteral("/proc/%1/task/%1/status").arg(pid)), kQuitSignals);
        const QStringList signalThreads = threadsNamed(pid, "ombrix-signals");
        QCOMPARE(signalThreads.size(), 1);
        // Until it first runs, a new thread blocks everything (the C library
        // makes it so, then gives it its maker's mask).
        const QString signalThread = QStringLiteral("/proc/%1/task/%2/status").arg(pid).arg(signalThreads.constFirst());
        const QDeadlineTimer started(10000);
        while (quitSignalsBlocked(signalThread) != 0 && !started.hasExpired())
            QThread::msleep(5);
        QCOMPARE(quitSignalsBlocked(signalThread), quint64(0));
        {
            HeldThread main(pid, SIGTERM);
            QVERIFY(main.isHeld());
            const QDeadlineTimer asked(5000);
            while (!said.contains("asked 1") && !asked.hasExpired()) {
                probe.waitForReadyRead(50);
                said += probe.readAllStandardOutput();
            }
            QVERIFY2(said.contains("asked 1"), "the quit was not known while the main thread was held");
            QCOMPARE(main.signalTaken(), 0);
        }
        QVERIFY(probe.waitForFinished(10000));
        QCOMPARE(probe.exitCode(), 0);
    }
};

QTEST_GUILESS_MAIN(UnixSignalsTest)
#include "tst_unix_signals.moc"
