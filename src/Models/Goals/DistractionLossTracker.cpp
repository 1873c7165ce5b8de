#include "Models/Goals/DistractionLossTracker.h"

#include <algorithm>

bool DistractionLossTracker::animate(double from, double to, double limitSeconds, bool reduceMotion)
{
    if (reduceMotion || !(to > from + 1))
        return false;
    const double divisor = std::max(limitSeconds, 1.0);
    m_snapshot = DistractionLossSnapshot{std::clamp(from / divisor, 0.0, 1.0), std::clamp(to / divisor, 0.0, 1.0),
                                         QUuid::createUuid()};
    m_lastGrowth = m_clock.absoluteTime();
    ++m_impactToken;
    return true;
}

std::optional<DistractionLossSnapshot> DistractionLossTracker::snapshot() const
{
    if (m_snapshot && m_clock.absoluteTime() - m_lastGrowth >= lifetimeSeconds)
        return std::nullopt;
    return m_snapshot;
}
