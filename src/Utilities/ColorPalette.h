#pragma once

#include <QList>
#include <QPointF>
#include <QString>
#include <QStringList>

#include <numbers>

// The palette control of the category set-up: one handle on a disc picks a
// hue (its angle, radians clockwise from the right since y points down) and,
// by its distance from the centre, a lightness and how far apart the related
// colours lie.
struct ColorPaletteGeometry {
    double size = 224;          // side of the square control, points
    double padding = 20;        // between the usable disc and the square's edge
    double bulletRadius = 24;   // the main handle's diameter is twice this
    double spreadFactor = 0.4;
    double minSpread = 2 * std::numbers::pi / 3; // radians at the centre, before the factor
    double maxSpread = std::numbers::pi / 3;     // radians at the rim
    double minLight = 15;       // the wheel image's lightness at its centre, percent
    double maxLight = 90;       // at the rim, of the image and of the picked colours

    double usableRadius() const { return size * 0.5 - padding; }
    // The picked colours run from lightness 0 at the centre to maxLight.
    double light(double normalizedRadius) const { return maxLight * normalizedRadius; }
    // Radians between neighbouring colours; falls slowly near the centre, fast near the rim.
    double spread(double normalizedRadius) const;
};

namespace ColorPalette {

// Where the handle goes for a point of the control (origin at its top-left
// corner): the angle from 0 up to 2π and the distance from the centre, kept
// within the usable disc.
struct HandlePosition {
    double angle = 0;
    double radius = 0;
};
HandlePosition positionFrom(const ColorPaletteGeometry& geometry, QPointF location);

// The colour `offset` radians of hue away from the handle's, at its lightness.
QString colorAt(const ColorPaletteGeometry& geometry, double angle, double offset, double normalizedRadius);

// The derived colours in decreasing order of hue offset: 1 gives the main
// colour; 2: +s, main; 3: +s, main, −s; 4: +s, main, −s, −2s; any other count
// all five from +2s to −2s.
QStringList derivedColors(const ColorPaletteGeometry& geometry, double angle, double radius, int numPoints);

// One drawn handle, in drawing order.
struct Handle {
    QString color;
    double offset = 0;       // hue offset in multiples of the spread
    double diameter = 0;
    QPointF centre;
    double opacity = 1;
    double ringOpacity = 0.9;
    double ringWidth = 3;
    double shadowRadius = 8;
    int z = 30;
    bool isMain = false;
};
QList<Handle> handles(const ColorPaletteGeometry& geometry, double angle, double radius, int numPoints);

// The set-up screen's eight swatches: full saturation, hues 45° apart from
// the palette angle, all at the lightness 15 + 75 × normalizedRadius.
QStringList spectrumColors(double angle, double normalizedRadius);

// A reported palette value counts as the user's adjustment only when it moves
// by more than 0.0001.
bool isAdjustment(double previous, double next);

} // namespace ColorPalette
