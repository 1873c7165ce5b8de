#include "System/ProcessCPUMonitor.h"

#include <QTest>

#include <atomic>
#include <thread>

namespace {

// Keeps `threads` cores busy for `duration`.
void burn(int threads, std::chrono::milliseconds duration)
{
    std::atomic<bool> stop{false};
    std::vector<std::thread> workers;
    for (int i = 0; i < threads; ++i)
        workers.emplace_back([&stop] {
            volatile double x = 0;
            while (!stop.load(std::memory_order_relaxed))
                x = x + 1;
        });
    std::this_thread::sleep_for(duration);
    stop = true;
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

        burn(2, std::chrono::milliseconds(500));
        const auto busy = monitor.sampleProcessCPUPercent();
        QVERIFY(busy);
        QVERIFY2(*busy > 110 && *busy < 260, qPrintable(QString::number(*busy)));

        std::this_thread::sleep_for(std::chrono::milliseconds(300));
        const auto idle = monitor.sampleProcessCPUPercent();
        QVERIFY(idle);
        QVERIFY2(*idle < 30, qPrintable(QString::number(*idle)));
    }
};

QTEST_GUILESS_MAIN(ProcessCPUMonitorTests)
#include "tst_process_cpu_monitor.moc"
