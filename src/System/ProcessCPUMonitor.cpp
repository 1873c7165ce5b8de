#include "System/ProcessCPUMonitor.h"

#include "System/AnalyticsService.h"

#include <time.h>

namespace {

std::optional<double> clockSeconds(clockid_t clock)
{
    timespec ts{};
    if (clock_gettime(clock, &ts) != 0)
        return std::nullopt;
    return double(ts.tv_sec) + double(ts.tv_nsec) / 1e9;
}

} // namespace

ProcessCPUMonitor& ProcessCPUMonitor::shared()
{
    static ProcessCPUMonitor* monitor = new ProcessCPUMonitor({&AnalyticsService::shared(), {}});
    return *monitor;
}

ProcessCPUMonitor::ProcessCPUMonitor() : ProcessCPUMonitor(Dependencies{}) {}

ProcessCPUMonitor::ProcessCPUMonitor(Dependencies dependencies)
    : m_deps(std::move(dependencies)), m_queue(QStringLiteral("com.ombrix.app.cpu-monitor"), QualityOfService::Utility)
{
}

ProcessCPUMonitor::~ProcessCPUMonitor()
{
    stop();
}

void ProcessCPUMonitor::start()
{
    quint64 generation = 0;
    {
        QMutexLocker lock(&m_mutex);
        if (m_timer)
            return;
        generation = ++m_generation;
        m_timer = std::make_unique<RepeatingTimer>(m_queue, samplingInterval, samplingInterval,
                                                   [this, generation] { captureSample(generation); });
    }
    m_queue.async([this, generation] {
        // A new run measures from now, not from the end of the last one.
        m_lastReading.reset();
        captureSample(generation);
    });
}

void ProcessCPUMonitor::stop()
{
    std::unique_ptr<RepeatingTimer> timer;
    {
        QMutexLocker lock(&m_mutex);
        timer = std::move(m_timer);
        ++m_generation;
        m_currentPercent = m_rollingTotal = m_rollingPeak = 0;
        m_rollingCount = 0;
    }
    timer.reset();
}

bool ProcessCPUMonitor::isRunning() const
{
    QMutexLocker lock(&m_mutex);
    return m_timer != nullptr;
}

std::optional<ProcessCPUMonitor::HeartbeatSnapshot> ProcessCPUMonitor::heartbeatSnapshotAndReset()
{
    QMutexLocker lock(&m_mutex);
    if (m_rollingCount < 1)
        return std::nullopt;
    const HeartbeatSnapshot snapshot{m_currentPercent, m_rollingTotal / m_rollingCount, m_rollingPeak, m_rollingCount,
                                     double(samplingInterval.count())};
    m_rollingTotal = m_rollingPeak = 0;
    m_rollingCount = 0;
    return snapshot;
}

void ProcessCPUMonitor::recordSample(double percent)
{
    quint64 generation = 0;
    {
        QMutexLocker lock(&m_mutex);
        generation = m_generation;
    }
    book(percent, generation);
}

bool ProcessCPUMonitor::book(double percent, quint64 generation)
{
    double peak = 0;
    {
        QMutexLocker lock(&m_mutex);
        if (generation != m_generation)
            return false;
        m_currentPercent = percent;
        m_rollingTotal += percent;
        m_rollingPeak = std::max(m_rollingPeak, percent);
        ++m_rollingCount;
        peak = m_rollingPeak;
    }
    AnalyticsService* analytics = m_deps.analytics;
    if (percent >= spikeThresholdPercent && analytics && analytics->isOptedIn()) {
        analytics->throttled(QStringLiteral("app_cpu_spike"), spikeEventMinIntervalSeconds, [&] {
            analytics->capture(QStringLiteral("app_cpu_spike"),
                               {{QStringLiteral("cpu_current_pct_bucket"), AnalyticsService::cpuPercentBucket(percent)},
                                {QStringLiteral("cpu_hour_peak_pct_bucket"), AnalyticsService::cpuPercentBucket(peak)},
                                {QStringLiteral("cpu_threshold_pct"), spikeThresholdPercent},
                                {QStringLiteral("cpu_sampler_interval_s"), int(samplingInterval.count())}});
        });
    }
    return true;
}

std::optional<double> ProcessCPUMonitor::sampleProcessCPUPercent()
{
    const auto cpu = clockSeconds(CLOCK_PROCESS_CPUTIME_ID);
    const auto wall = clockSeconds(CLOCK_MONOTONIC);
    if (!cpu || !wall)
        return std::nullopt;
    const std::optional<Reading> previous = std::exchange(m_lastReading, Reading{*cpu, *wall});
    if (!previous || *wall <= previous->wallSeconds)
        return std::nullopt;
    return (*cpu - previous->cpuSeconds) / (*wall - previous->wallSeconds) * 100.0;
}

void ProcessCPUMonitor::captureSample(quint64 generation)
{
    const auto percent = m_deps.sampler ? m_deps.sampler() : sampleProcessCPUPercent();
    if (percent)
        book(*percent, generation);
}
