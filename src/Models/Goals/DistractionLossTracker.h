#pragma once

#include "Platform/Clock.h"

#include <QUuid>

#include <optional>

// The slice of the distraction budget just used up, which the distraction
// bar plays once (a new token plays again).
struct DistractionLossSnapshot {
    double startRatio = 0;
    double endRatio = 0;
    QUuid token;
    bool operator==(const DistractionLossSnapshot& other) const = default;
};

// The header's loss snapshots: a growth of the distracted time by more than
// one second makes a snapshot of the used ratios before and after it (the
// limit taken as at least one second) and shakes the row; the snapshot goes
// 0.76 s after the last growth. With reduce motion nothing is recorded.
class DistractionLossTracker {
public:
    static constexpr double lifetimeSeconds = 0.76;

    explicit DistractionLossTracker(const Clock& clock = Clock::system()) : m_clock(clock) {}

    // The shown distracted time moves from `from` to `to` seconds; whether
    // it made a snapshot (and a shake).
    bool animate(double from, double to, double limitSeconds, bool reduceMotion);
    // The snapshot in force now, none once its lifetime has passed.
    std::optional<DistractionLossSnapshot> snapshot() const;
    // Grows by one per shake.
    int impactToken() const { return m_impactToken; }
    // Values shown at once: any pending snapshot goes.
    void clear() { m_snapshot.reset(); }

private:
    const Clock& m_clock;
    std::optional<DistractionLossSnapshot> m_snapshot;
    double m_lastGrowth = 0;
    int m_impactToken = 0;
};
