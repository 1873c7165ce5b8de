#include "Platform/Clock.h"
#include "Platform/SettingsStore.h"
#include "System/AnalyticsService.h"
#include "System/ProcessCPUMonitor.h"
#include "helpers/RecordingAnalyticsClient.h"

#include <QTemporaryDir>
#include <QTest>

#include <atomic>
#include <condition_variable>
#include <mutex>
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

// A monitor whose samples are handed in, over analytics with a hand-driven clock.
struct SpikeFixture {
    QTemporaryDir dir;
    SettingsStore settings{dir.filePath(QStringLiteral("settings.json"))};
    ManualClock clock;
    AnalyticsService analytics{settings, &clock};
    std::shared_ptr<RecordingAnalyticsClient> events = std::make_shared<RecordingAnalyticsClient>();
    ProcessCPUMonitor monitor{{&analytics, [] { return std::optional<double>(); }}};

    SpikeFixture() { analytics.setClient(events); }
    QList<QVariantMap> spikes() const { return events->propertiesOf(QStringLiteral("app_cpu_spike")); }
};

QVariantMap spike(const QString& current, const QString& peak)
{
    return {{QStringLiteral("cpu_current_pct_bucket"), current},
            {QStringLiteral("cpu_hour_peak_pct_bucket"), peak},
            {QStringLiteral("cpu_threshold_pct"), 150.0},
            {QStringLiteral("cpu_sampler_interval_s"), 30}};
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
        std::atomic<int> calls{0};
        ProcessCPUMonitor monitor{{nullptr, [&] {
                                       ++calls;
                                       return std::optional<double>(12.5);
                                   }}};
        monitor.start();
        QVERIFY(monitor.isRunning());
        auto snapshot = waitForSnapshot(monitor);
        QVERIFY(snapshot);
        QCOMPARE(snapshot->sampleCount, 1);
        QCOMPARE(snapshot->currentPercent, 12.5);

        monitor.start();
        QTest::qWait(200);
        QCOMPARE(calls.load(), 1);
        QVERIFY(!monitor.heartbeatSnapshotAndReset());

        monitor.stop();
        QVERIFY(!monitor.isRunning());
        monitor.start();
        snapshot = waitForSnapshot(monitor);
        QVERIFY(snapshot);
        QCOMPARE(snapshot->sampleCount, 1);
        QCOMPARE(calls.load(), 2);
    }

    // A sample being taken when stop() runs does not count: figures read
    // after stop are zero.
    void aSampleUnderWayWhenStoppedIsDropped()
    {
        std::mutex mutex;
        std::condition_variable cv;
        bool entered = false, released = false;
        std::atomic<int> calls{0};
        ProcessCPUMonitor monitor{{nullptr, [&]() -> std::optional<double> {
                                       if (++calls > 1)
                                           return std::nullopt;
                                       std::unique_lock lock(mutex);
                                       entered = true;
                                       cv.notify_all();
                                       cv.wait(lock, [&] { return released; });
                                       return 90.0;
                                   }}};
        monitor.start();
        {
            std::unique_lock lock(mutex);
            QVERIFY(cv.wait_for(lock, std::chrono::seconds(30), [&] { return entered; }));
        }
        monitor.stop();
        {
            std::lock_guard lock(mutex);
            released = true;
        }
        cv.notify_all();
        // The next run's first sample is queued behind the one under way.
        monitor.start();
        QTRY_COMPARE_WITH_TIMEOUT(calls.load(), 2, 30000);
        monitor.stop();
        QVERIFY(!monitor.heartbeatSnapshotAndReset());
    }

    void spikesAtOrAboveTheThresholdAreReported_data()
    {
        QTest::addColumn<double>("percent");
        QTest::addColumn<bool>("optedIn");
        QTest::addColumn<bool>("reported");
        QTest::newRow("exactly 150") << 150.0 << true << true;
        QTest::newRow("149.9") << 149.9 << true << false;
        QTest::newRow("opted out") << 400.0 << false << false;
    }
    void spikesAtOrAboveTheThresholdAreReported()
    {
        QFETCH(double, percent);
        QFETCH(bool, optedIn);
        QFETCH(bool, reported);
        SpikeFixture f;
        f.settings.setBool(QStringLiteral("analyticsOptIn"), optedIn);
        f.monitor.recordSample(percent);
        QCOMPARE(f.spikes().size(), reported ? 1 : 0);
        QCOMPARE(f.monitor.heartbeatSnapshotAndReset()->sampleCount, 1); // counted either way
    }

    void snapshotAndSpikeOfThreeSamples()
    {
        SpikeFixture f;
        for (double percent : {20.0, 40.0, 180.0})
            f.monitor.recordSample(percent);
        const auto snapshot = f.monitor.heartbeatSnapshotAndReset();
        QVERIFY(snapshot);
        QCOMPARE(snapshot->currentPercent, 180.0);
        QCOMPARE(snapshot->averagePercent, 80.0);
        QCOMPARE(snapshot->peakPercent, 180.0);
        QCOMPARE(snapshot->sampleCount, 3);
        QCOMPARE(snapshot->samplerIntervalSeconds, 30.0);
        QCOMPARE(f.spikes(), (QList<QVariantMap>{spike(u"150-200%"_qs, u"150-200%"_qs)}));
    }

    void oneSpikeEventPerFifteenMinutes()
    {
        SpikeFixture f;
        f.monitor.recordSample(250);
        f.clock.advance(600);
        f.monitor.recordSample(160);
        QCOMPARE(f.spikes().size(), 1);
        f.clock.advance(300); // 15 minutes after the first
        f.monitor.recordSample(170);
        // The peak is the span's, the earlier 250 included.
        QCOMPARE(f.spikes(), (QList<QVariantMap>{spike(u">200%"_qs, u">200%"_qs), spike(u"150-200%"_qs, u">200%"_qs)}));
    }

    void measuresCpuTimeOverWallTimeAcrossCores()
    {
        if (std::thread::hardware_concurrency() < 3)
            QSKIP("needs at least three cores");
        ProcessCPUMonitor monitor;
        // The first measurement only sets the baseline.
        QVERIFY(!monitor.sampleProcessCPUPercent().has_value());
        const double wallStart = clockSeconds(CLOCK_MONOTONIC);

        burn(2, 0.5);
        const auto busy = monitor.sampleProcessCPUPercent();
        const double wall = clockSeconds(CLOCK_MONOTONIC) - wallStart;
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
