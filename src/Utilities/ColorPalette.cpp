#include "Utilities/ColorPalette.h"

#include "Utilities/ColorWheel.h"

#include <algorithm>
#include <cmath>

double ColorPaletteGeometry::spread(double normalizedRadius) const
{
    return spreadFactor * (minSpread + (maxSpread - minSpread) * std::pow(normalizedRadius, 3));
}

namespace ColorPalette {

HandlePosition positionFrom(const ColorPaletteGeometry& geometry, QPointF location)
{
    const double centre = geometry.size * 0.5;
    const double dx = location.x() - centre;
    const double dy = location.y() - centre;
    double angle = std::atan2(dy, dx);
    if (angle < 0)
        angle += 2 * std::numbers::pi;
    const double radius = std::min(std::max(std::sqrt(dx * dx + dy * dy), 0.0), centre - geometry.padding);
    return {angle, radius};
}

QString colorAt(const ColorPaletteGeometry& geometry, double angle, double offset, double normalizedRadius)
{
    return hslToHex((angle + offset) * 180 / std::numbers::pi, 100, geometry.light(normalizedRadius));
}

namespace {

double normalized(const ColorPaletteGeometry& geometry, double radius)
{
    const double usable = geometry.usableRadius();
    return usable != 0 ? radius / usable : 0;
}

} // namespace

QStringList derivedColors(const ColorPaletteGeometry& geometry, double angle, double radius, int numPoints)
{
    const double nr = normalized(geometry, radius);
    const double s = geometry.spread(nr);
    const auto at = [&](double offset) { return colorAt(geometry, angle, offset, nr); };
    switch (numPoints) {
    case 1: return {at(0)};
    case 2: return {at(s), at(0)};
    case 3: return {at(s), at(0), at(-s)};
    case 4: return {at(s), at(0), at(-s), at(-2 * s)};
    default: return {at(2 * s), at(s), at(0), at(-s), at(-2 * s)};
    }
}

QList<Handle> handles(const ColorPaletteGeometry& geometry, double angle, double radius, int numPoints)
{
    const double nr = normalized(geometry, radius);
    const double s = geometry.spread(nr);
    const double c = geometry.size * 0.5;
    const double b = geometry.bulletRadius;
    const auto centre = [&](double offset, double correction) {
        const double theta = angle + offset * s;
        return QPointF(c + radius * std::cos(theta) + correction, c + radius * std::sin(theta) + correction);
    };
    // The ±s handles sit a little off their point, as they always have.
    const double nearCorrection = 0.6 * b - b / 1.7;
    const auto make = [&](double offset, double diameter, double opacity, double ringOpacity, double ringWidth,
                          double shadowRadius, int z, double correction) {
        return Handle{colorAt(geometry, angle, offset * s, nr), offset, diameter, centre(offset, correction), opacity,
                      ringOpacity, ringWidth, shadowRadius, z, offset == 0};
    };
    QList<Handle> drawn;
    if (numPoints >= 2)
        drawn.append(make(1, 1.2 * b, 0.9, 0.8, 2, 4, 20, nearCorrection));
    drawn.append(make(0, 2 * b, 1, 0.9, 3, 8, 30, 0));
    if (numPoints >= 3)
        drawn.append(make(-1, 1.2 * b, 0.9, 0.8, 2, 4, 20, nearCorrection));
    if (numPoints >= 4)
        drawn.append(make(-2, b, 0.8, 0.7, 2, 4, 15, 0));
    if (numPoints >= 5)
        drawn.append(make(2, b, 0.8, 0.7, 2, 4, 15, 0));
    return drawn;
}

QStringList spectrumColors(double angle, double normalizedRadius)
{
    QStringList colors;
    const double lightness = normalizedRadius * 75 + 15;
    for (int i = 0; i < 8; ++i)
        colors.append(hslToHex((angle + i * 2 * std::numbers::pi * 0.125) * 180 / std::numbers::pi, 100, lightness));
    return colors;
}

bool isAdjustment(double previous, double next)
{
    return std::abs(previous - next) > 0.0001;
}

} // namespace ColorPalette
