#pragma once

#include "Platform/SerialQueue.h"

#include <QMutex>

#include <chrono>
#include <functional>
#include <memory>
#include <optional>

class AnalyticsService;

// Samples this process's CPU use every 30 seconds on its own queue while it
// runs, keeps the figures since the last heartbeat, and reports a sample of
// 150 % or more as "app_cpu_spike" (at most once per 15 minutes). Percent is
// percent of one core: a process keeping two cores busy reads 200. Callable
// from any thread.
class ProcessCPUMonitor {
public:
    static constexpr std::chrono::seconds samplingInterval{30};
    static constexpr double spikeThresholdPercent = 150.0;
    static constexpr double spikeEventMinIntervalSeconds = 900.0;

    struct HeartbeatSnapshot {
        double currentPercent = 0;
        double averagePercent = 0;
        double peakPercent = 0;
        int sampleCount = 0;
        double samplerIntervalSeconds = 0;
    };

    struct Dependencies {
        // Receives the spike events; none: no events.
        AnalyticsService* analytics = nullptr;
        // Takes one measurement; none: this process's own (see
        // sampleProcessCPUPercent).
        std::function<std::optional<double>()> sampler;
    };

    static ProcessCPUMonitor& shared();

    ProcessCPUMonitor(); // no events, this process's own measurement
    explicit ProcessCPUMonitor(Dependencies dependencies);
    ~ProcessCPUMonitor();
    ProcessCPUMonitor(const ProcessCPUMonitor&) = delete;
    ProcessCPUMonitor& operator=(const ProcessCPUMonitor&) = delete;

    // Queues one sample at once, then takes one every interval. Does nothing
    // while running.
    void start();
    // Ends sampling and clears every figure (also when not running). A sample
    // already under way when it is called is dropped.
    void stop();
    bool isRunning() const;

    // The figures since the previous call, which are then reset (the current
    // percent stays); none when no sample was taken since.
    std::optional<HeartbeatSnapshot> heartbeatSnapshotAndReset();

    // Books one sample as the sampler does, spike event included.
    void recordSample(double percent);

    // CPU time used by the process since the previous measurement over the
    // monotonic time between them, in percent; none for the first measurement
    // (it only sets the baseline) and when the clocks cannot be read. The
    // sampler calls it on its queue; call it directly only while the monitor
    // is not running.
    std::optional<double> sampleProcessCPUPercent();

private:
    struct Reading {
        double cpuSeconds;
        double wallSeconds;
    };
    void captureSample(quint64 generation);
    // False when the sample belongs to an earlier run (stop came in between).
    bool book(double percent, quint64 generation);

    Dependencies m_deps;
    mutable QMutex m_mutex;
    std::unique_ptr<RepeatingTimer> m_timer;
    quint64 m_generation = 0; // moves at every start and stop
    double m_currentPercent = 0;
    double m_rollingTotal = 0;
    double m_rollingPeak = 0;
    int m_rollingCount = 0;
    std::optional<Reading> m_lastReading; // used on the queue only
    SerialQueue m_queue; // last: destroyed first, after its work has finished
};
