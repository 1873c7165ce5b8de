#include "Platform/Clock.h"

#include <chrono>
#include <cmath>

QDateTime Clock::now() const
{
    const double t = absoluteTime();
    return QDateTime::fromMSecsSinceEpoch(static_cast<qint64>(std::floor(t * 1000.0)));
}

Clock& Clock::system()
{
    static SystemClock clock;
    return clock;
}

double SystemClock::absoluteTime() const
{
    using namespace std::chrono;
    const auto ns = duration_cast<nanoseconds>(system_clock::now().time_since_epoch()).count();
    return static_cast<double>(ns) / 1e9;
}

double ManualClock::absoluteTime() const
{
    QMutexLocker lock(&m_mutex);
    return m_time;
}

void ManualClock::set(double seconds)
{
    QMutexLocker lock(&m_mutex);
    m_time = seconds;
}

void ManualClock::advance(double seconds)
{
    QMutexLocker lock(&m_mutex);
    m_time += seconds;
}
