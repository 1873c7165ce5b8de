#include "Core/Onboarding/RingBursts.h"

#include <QRandomGenerator>

#include <algorithm>
#include <cmath>
#include <numbers>

namespace {

double uniform(QRandomGenerator& random, double low, double high)
{
    // Both ends possible: generateDouble() is in [0, 1).
    return low + (high - low) * (static_cast<double>(random.generate64() >> 11) / double((1ULL << 53) - 1));
}

QColor pick(QRandomGenerator& random, const QList<QColor>& palette)
{
    return palette.at(random.bounded(static_cast<int>(palette.size())));
}

double radians(double degrees) { return degrees * std::numbers::pi / 180.0; }

} // namespace

QVariantMap ParticleData::toVariantMap() const
{
    return {{QStringLiteral("id"), id.toString(QUuid::WithoutBraces)},
            {QStringLiteral("size"), size},
            {QStringLiteral("targetX"), targetX},
            {QStringLiteral("targetY"), targetY},
            {QStringLiteral("color"), color},
            {QStringLiteral("delay"), delay},
            {QStringLiteral("duration"), duration}};
}

QVariantMap ConfettiData::toVariantMap() const
{
    return {{QStringLiteral("id"), id.toString(QUuid::WithoutBraces)},
            {QStringLiteral("width"), width},
            {QStringLiteral("height"), height},
            {QStringLiteral("targetX"), targetX},
            {QStringLiteral("targetY"), targetY},
            {QStringLiteral("spin"), spin},
            {QStringLiteral("endScale"), endScale},
            {QStringLiteral("color"), color},
            {QStringLiteral("delay"), delay},
            {QStringLiteral("duration"), duration}};
}

namespace RingBursts {

QList<QColor> particleColors()
{
    return {QColor(0xFF8D40), QColor(0xFFB69B), QColor(0xFFCC66), QColor(0xFFA060), QColor(0xFFD4A8)};
}

QList<QColor> confettiColors()
{
    return {QColor(0xFF6B6B), QColor(0xFFD93D), QColor(0x6BCB77), QColor(0x4D96FF),
            QColor(0xFF8D40), QColor(0xC780FA), QColor(0xFF6B9D), QColor(0x45B7D1)};
}

QList<ParticleData> makeParticles(int count, double spread, double angle, QRandomGenerator& random)
{
    const QList<QColor> palette = particleColors();
    QList<ParticleData> particles;
    for (int i = 0; i < count; ++i) {
        ParticleData particle;
        particle.id = QUuid::createUuid();
        particle.size = uniform(random, 3, 7);
        const double offset = uniform(random, -60, 60);
        const double distance = uniform(random, 0.5 * spread, spread);
        particle.color = pick(random, palette);
        particle.delay = uniform(random, 0, 0.1);
        particle.duration = uniform(random, 0.4, 0.6);
        const double r = radians(angle + offset);
        particle.targetX = distance * std::cos(r);
        particle.targetY = distance * std::sin(r);
        particles.append(particle);
    }
    return particles;
}

QList<ConfettiData> makeConfetti(int count, double spread, QRandomGenerator& random)
{
    const QList<QColor> palette = confettiColors();
    QList<ConfettiData> pieces;
    for (int i = 0; i < count; ++i) {
        ConfettiData piece;
        piece.id = QUuid::createUuid();
        piece.width = uniform(random, 4, 10);
        piece.height = uniform(random, 6, 14);
        const double angle = radians(uniform(random, 0, 360));
        const double distance = uniform(random, 0.4 * spread, spread);
        piece.color = pick(random, palette);
        piece.delay = uniform(random, 0, 0.15);
        piece.spin = uniform(random, -720, 720);
        piece.duration = uniform(random, 0.8, 1.4);
        const double fall = uniform(random, 30, 80);
        piece.endScale = uniform(random, 0.3, 0.8);
        piece.targetX = distance * std::cos(angle);
        piece.targetY = distance * std::sin(angle) + fall;
        pieces.append(piece);
    }
    return pieces;
}

} // namespace RingBursts

namespace ProgressRing {

double segmentFraction(int total)
{
    if (total <= 0)
        return 0;
    return (1.0 - 0.035 * total) / total;
}

double segmentRotation(int index, int total)
{
    if (total <= 0)
        return -90;
    return double(index) / total * 360.0 - 90.0;
}

double segmentMidAngle(int index, int total)
{
    if (total <= 0)
        return -90;
    return segmentRotation(index, total) + (360.0 / total) * 0.5;
}

int percent(int filled, int total)
{
    if (total <= 0)
        return 0;
    return static_cast<int>(std::round(double(filled) / total * 100.0));
}

int counterValue(int from, int to, double p)
{
    const double progress = std::clamp(p, 0.0, 1.0);
    const double eased = 1.0 - std::pow(1.0 - progress, 3);
    return static_cast<int>(std::round(from + (to - from) * eased));
}

int Advance::particlesPerSegment() const
{
    const int n = std::max(1, newSegments());
    return static_cast<int>(std::ceil((reachesEnd ? 25.0 : 6.0) / n));
}

double Advance::particleSpread() const { return reachesEnd ? 52 : 40; }

std::optional<Advance> planAdvance(int rendered, int target, int total)
{
    const int to = std::min(target, total);
    if (rendered >= to)
        return std::nullopt;
    Advance advance;
    advance.from = rendered;
    advance.to = to;
    advance.reachesEnd = target >= total;
    advance.fromPercent = percent(rendered, total);
    advance.toPercent = percent(to, total);
    return advance;
}

} // namespace ProgressRing
