#pragma once

#include "Platform/SerialQueue.h"

#include <QMutex>

#include <chrono>
#include <memory>
#include <optional>

// Samples this process's CPU use every 30 seconds on its own queue while it
// runs, and keeps the figures since the last heartbeat. Percent is percent of
// one core: a process keeping two cores busy reads 200. Callable from any thread.
class ProcessCPUMonitor {
public:
    static constexpr std::chrono::seconds samplingInterval{30};

    struct HeartbeatSnapshot {
        double currentPercent = 0;
        double averagePercent = 0;
        double peakPercent = 0;
        int sampleCount = 0;
        double samplerIntervalSeconds = 0;
    };

    static ProcessCPUMonitor& shared();

    ProcessCPUMonitor();
    ~ProcessCPUMonitor();
    ProcessCPUMonitor(const ProcessCPUMonitor&) = delete;
    ProcessCPUMonitor& operator=(const ProcessCPUMonitor&) = delete;

    // Takes one sample at once, then one every interval. Does nothing while running.
    void start();
    // Ends sampling and clears every figure (also when not running).
    void stop();
    bool isRunning() const;

    // The figures since the previous call, which are then reset (the current
    // percent stays); none when no sample was taken since.
    std::optional<HeartbeatSnapshot> heartbeatSnapshotAndReset();

    // Books one sample, as the sampler does.
    void recordSample(double percent);

    // CPU time used by the process since the previous measurement (the first
    // one: since the process started) over the wall time between them, in
    // percent; none when the clocks cannot be read. The sampler calls it on its
    // queue; call it directly only while the monitor is not running.
    std::optional<double> sampleProcessCPUPercent();

private:
    struct Reading {
        double cpuSeconds;
        double wallSeconds;
    };
    void captureSample();

    mutable QMutex m_mutex;
    std::unique_ptr<RepeatingTimer> m_timer;
    double m_currentPercent = 0;
    double m_rollingTotal = 0;
    double m_rollingPeak = 0;
    int m_rollingCount = 0;
    std::optional<Reading> m_lastReading; // used on the queue only
    SerialQueue m_queue; // last: destroyed first, after its work has finished
};
