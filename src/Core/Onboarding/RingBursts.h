#pragma once

#include <QColor>
#include <QList>
#include <QUuid>
#include <QVariantMap>

#include <optional>

class QRandomGenerator;

// One particle thrown from the progress ring's centre towards a segment that
// has just started filling. Offsets are in points from the centre of the
// ring's area, x to the right and y downwards; times in seconds.
struct ParticleData {
    QUuid id;
    double size = 0;
    double targetX = 0;
    double targetY = 0;
    QColor color;
    double delay = 0;
    double duration = 0;

    QVariantMap toVariantMap() const;
};

// One piece of confetti thrown when the ring reaches its last segment.
struct ConfettiData {
    QUuid id;
    double width = 0;
    double height = 0;
    double targetX = 0;
    double targetY = 0;
    double spin = 0; // degrees, clockwise on screen
    double endScale = 1;
    QColor color;
    double delay = 0;
    double duration = 0;

    QVariantMap toVariantMap() const;
};

namespace RingBursts {

QList<QColor> particleColors();
QList<QColor> confettiColors();

// How long a burst's records stay in their list (longer than any delay plus
// flight), in milliseconds.
constexpr int particleLifetimeMs = 900;
constexpr int confettiLifetimeMs = 1600;

// `count` particles flying out within 60 degrees either side of `angle`
// (degrees, 0 = 3 o'clock, clockwise on screen), between half of `spread`
// and `spread` points far.
QList<ParticleData> makeParticles(int count, double spread, double angle, QRandomGenerator& random);
// `count` pieces of confetti flying out in every direction between 0.4 of
// `spread` and `spread` points far, then falling 30 to 80 points further.
QList<ConfettiData> makeConfetti(int count, double spread, QRandomGenerator& random);

} // namespace RingBursts

// The segmented progress ring's numbers: segment geometry as fractions of the
// circle and degrees (0 = 3 o'clock, clockwise on screen), the percentage,
// and what one advance does.
namespace ProgressRing {

// One segment's arc as a fraction of the circle; the gaps are 0.035 each.
double segmentFraction(int total);
// Where segment `index` starts: segment 0 at 12 o'clock.
double segmentRotation(int index, int total);
// The middle of segment `index`'s share of the circle (arc and gap).
double segmentMidAngle(int index, int total);
// `filled` of `total` as a whole percentage, halves away from zero.
int percent(int filled, int total);
// One step of the count-up from `from` to `to`, eased out (cubic), at
// progress `p` (0…1) of its duration.
int counterValue(int from, int to, double p);

// One advance of the ring from the segments it shows to a new target.
struct Advance {
    int from = 0;         // first segment that fills
    int to = 0;           // segments shown afterwards
    bool reachesEnd = false;
    int fromPercent = 0;
    int toPercent = 0;
    int newSegments() const { return to - from; }
    // The particle burst of each new segment.
    int particlesPerSegment() const;
    double particleSpread() const;
};
// None when the ring would not grow: it never empties.
std::optional<Advance> planAdvance(int rendered, int target, int total);

} // namespace ProgressRing
