#pragma once

#include <QDateTime>
#include <QMutex>

// Time source for services. Production code uses the system clock; tests
// hand a ManualClock to the service under test to control time precisely.
class Clock {
public:
    virtual ~Clock() = default;
    // Seconds since a fixed reference (Unix epoch), with sub-millisecond precision.
    virtual double absoluteTime() const = 0;
    virtual QDateTime now() const;

    static Clock& system();
};

class SystemClock final : public Clock {
public:
    double absoluteTime() const override;
};

// A clock whose time only moves when told to. Thread-safe.
class ManualClock final : public Clock {
public:
    explicit ManualClock(double start = 1'700'000'000.0) : m_time(start) {}
    double absoluteTime() const override;
    void set(double seconds);
    void advance(double seconds);

private:
    mutable QMutex m_mutex;
    double m_time;
};
