#include "System/ProcessCPUMonitor.h"

#include <QFile>

#include <time.h>
#include <unistd.h>

namespace {

std::optional<double> clockSeconds(clockid_t clock)
{
    timespec ts{};
    if (clock_gettime(clock, &ts) != 0)
        return std::nullopt;
    return double(ts.tv_sec) + double(ts.tv_nsec) / 1e9;
}

// When this process started, in seconds on the boot-time clock
// (the 22nd field of /proc/self/stat, in clock ticks since boot).
std::optional<double> processStartBootSeconds()
{
    QFile stat(QStringLiteral("/proc/self/stat"));
    if (!stat.open(QIODevice::ReadOnly))
        return std::nullopt;
    const QByteArray text = stat.readAll();
    // The command name in parentheses may hold spaces; the fields after it start at the 3rd.
    const QList<QByteArray> fields = text.mid(text.lastIndexOf(')') + 2).split(' ');
    bool ok = false;
    const qulonglong ticks = fields.value(22 - 3).toULongLong(&ok);
    const long ticksPerSecond = sysconf(_SC_CLK_TCK);
    if (!ok || ticksPerSecond <= 0)
        return std::nullopt;
    return double(ticks) / double(ticksPerSecond);
}

} // namespace

ProcessCPUMonitor& ProcessCPUMonitor::shared()
{
    static ProcessCPUMonitor* monitor = new ProcessCPUMonitor;
    return *monitor;
}

ProcessCPUMonitor::ProcessCPUMonitor() : m_queue(QStringLiteral("com.ombrix.app.cpu-monitor"), QualityOfService::Utility) {}

ProcessCPUMonitor::~ProcessCPUMonitor()
{
    stop();
}

void ProcessCPUMonitor::start()
{
    {
        QMutexLocker lock(&m_mutex);
        if (m_timer)
            return;
        m_timer = std::make_unique<RepeatingTimer>(m_queue, samplingInterval, samplingInterval,
                                                   [this] { captureSample(); });
    }
    m_queue.async([this] { captureSample(); });
}

void ProcessCPUMonitor::stop()
{
    std::unique_ptr<RepeatingTimer> timer;
    {
        QMutexLocker lock(&m_mutex);
        timer = std::move(m_timer);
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
    QMutexLocker lock(&m_mutex);
    m_currentPercent = percent;
    m_rollingTotal += percent;
    m_rollingPeak = std::max(m_rollingPeak, percent);
    ++m_rollingCount;
}

std::optional<double> ProcessCPUMonitor::sampleProcessCPUPercent()
{
    const auto cpu = clockSeconds(CLOCK_PROCESS_CPUTIME_ID);
    const auto wall = clockSeconds(CLOCK_BOOTTIME);
    if (!cpu || !wall)
        return std::nullopt;
    std::optional<Reading> previous = m_lastReading;
    if (!previous) {
        if (const auto started = processStartBootSeconds())
            previous = Reading{0, *started};
    }
    m_lastReading = Reading{*cpu, *wall};
    if (!previous || *wall <= previous->wallSeconds)
        return std::nullopt;
    return (*cpu - previous->cpuSeconds) / (*wall - previous->wallSeconds) * 100.0;
}

void ProcessCPUMonitor::captureSample()
{
    if (const auto percent = sampleProcessCPUPercent())
        recordSample(*percent);
}
