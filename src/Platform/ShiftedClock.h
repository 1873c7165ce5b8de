#pragma once

#include "Platform/Clock.h"

#include <memory>

// The system clock moved by a fixed number of seconds: it runs at the real
// pace from another starting point. End-to-end tests start the program on it
// (see fromTestStartVariable).
class ShiftedClock final : public Clock {
public:
    explicit ShiftedClock(double offsetSeconds) : m_offset(offsetSeconds) {}
    double absoluteTime() const override { return Clock::system().absoluteTime() + m_offset; }

    // For tests of the whole program only: when OMBRIX_TEST_CLOCK_START holds
    // a local date and time ("2025-03-09T03:59:30"), a clock that starts there
    // now; otherwise none.
    static std::unique_ptr<ShiftedClock> fromTestStartVariable();

private:
    double m_offset;
};
