#include "System/ProcessCPUMonitor.h"

#include <QTest>

#include <thread>
#include <time.h>
#include <vector>

namespace {

double clockSeconds(clockid_t clock)
{
    timespec ts{};
    clock_gettime(clock, &ts);
    return double(ts.tv_sec) + double(ts.tv_nsec) / 1e9;
}

// Runs `threads` busy threads until each has used `cpuSeconds` of processor
// time, however long a loaded machine takes to give it.
void burn(int threads, double cpuSeconds)
{
    std::vector<std::thread> workers;
    for (int i = 0; i < threads; ++i)
        workers.emplace_back([cpuSeconds] {
            volatile double x = 0;
            while (clockSeconds(CLOCK_THREAD_CPUTIME_ID) < cpuSeconds)
                x = x + 1;
        });
    for (auto& worker : workers)
        worker.join();
}

// Waits for the monitor's first figures; none when none come within five seconds.
std::optional<ProcessCPUMonitor::HeartbeatSnapshot> waitForSnapshot(ProcessCPUMonitor& monitor)
{
    for (int i = 0; i < 500; ++i) {
        if (auto snapshot = monitor.heartbeatSnapshotAndReset())
            return snapshot;
        QTest::qWait(10);
    }
    return std::nullopt;
}

} // namespace

class ProcessCPUMonitorTests : public QObject {
    Q_OBJECT

private slots:
    void snapshotCoversSamplesSinceTheLastOneThenResets()
    {
        ProcessCPUMonitor monitor;
        QVERIFY(!monitor.heartbeatSnapshotAndReset());

        monitor.recordSample(10);
        monitor.recordSample(50);
        monitor.recordSample(30);
        const auto first = monitor.heartbeatSnapshotAndReset();
        QVERIFY(first);
        QCOMPARE(first->currentPercent, 30.0);
        QCOMPARE(first->averagePercent, 30.0);
        QCOMPARE(first->peakPercent, 50.0);
        QCOMPARE(first->sampleCount, 3);
        QCOMPARE(first->samplerIntervalSeconds, 30.0);

        QVERIFY(!monitor.heartbeatSnapshotAndReset());

        // The peak restarts with the next span.
        monitor.recordSample(4);
        const auto second = monitor.heartbeatSnapshotAndReset();
        QVERIFY(second);
        QCOMPARE(second->peakPercent, 4.0);
        QCOMPARE(second->sampleCount, 1);
    }

    void stopClearsFiguresEvenWhenNotRunning()
    {
        ProcessCPUMonitor monitor;
        monitor.recordSample(80);
        monitor.stop();
        QVERIFY(!monitor.heartbeatSnapshotAndReset());
    }

    void startSamplesAtOnceAndOnlyOnceWhileRunning()
    {
        ProcessCPUMonitor monitor;
        monitor.start();
        QVERIFY(monitor.isRunning());
        auto snapshot = waitForSnapshot(monitor);
        QVERIFY(snapshot);
        QCOMPARE(snapshot->sampleCount, 1);
        QVERIFY(snapshot->currentPercent >= 0);

        monitor.start();
        QTest::qWait(200);
        QVERIFY(!monitor.heartbeatSnapshotAndReset());

        monitor.stop();
        QVERIFY(!monitor.isRunning());
        monitor.start();
        snapshot = waitForSnapshot(monitor);
        QVERIFY(snapshot);
        QCOMPARE(snapshot->sampleCount, 1);
    }

    void measuresCpuTimeOverWallTimeAcrossCores()
    {
        if (std::thread::hardware_concurrency() < 3)
            QSKIP("needs at least three cores");
        ProcessCPUMonitor monitor;
        // The first measurement averages over the life of the process.
        QVERIFY(monitor.sampleProcessCPUPercent().has_value());
        const double wallStart = clockSeconds(CLOCK_BOOTTIME);

        burn(2, 0.5);
        const auto busy = monitor.sampleProcessCPUPercent();
        const double wall = clockSeconds(CLOCK_BOOTTIME) - wallStart;
        QVERIFY(busy);
        // One second of processor time over the wall time it took, in percent of one core.
        const double expected = 1.0 / wall * 100.0;
        QVERIFY2(*busy > expected * 0.8 && *busy < expected * 1.25 + 10,
                 qPrintable(QStringLiteral("%1 for %2").arg(*busy).arg(expected)));
        // When the threads ran side by side, more than one core's worth shows.
        if (expected > 130)
            QVERIFY2(*busy > 110 && *busy < 260, qPrintable(QString::number(*busy)));

        std::this_thread::sleep_for(std::chrono::milliseconds(300));
        const auto idle = monitor.sampleProcessCPUPercent();
        QVERIFY(idle);
        QVERIFY2(*idle < 30, qPrintable(QString::number(*idle)));
    }
};

QTEST_GUILESS_MAIN(ProcessCPUMonitorTests)
#include "tst_process_cpu_monitor.moc"
