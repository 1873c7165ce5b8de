#pragma once

#include <QColor>
#include <QImage>
#include <QList>

#include <optional>

// Whether an icon drawn on a dark background should become a one-colour
// silhouette: dark or grey glyphs on transparency vanish against dark panels.
namespace FaviconContrast {

struct PixelSamples {
    QList<double> luminances; // of the opaque sample points
    bool isTransparentBlackSilhouette = false;
};

// The image drawn into 24 x 24 pixels and analysed; cached per image.
std::optional<PixelSamples> pixelSamples(const QImage& image);
// Relative luminance (WCAG 2) of sRGB components in 0...1.
double luminance(double r, double g, double b);
// The share of luminances with a contrast ratio of at least 3 against `against`.
double readableFraction(const QList<double>& luminances, double against);
// True for a dark silhouette of which fewer than one in ten opaque pixels
// stands out against `background` laid over `base`.
bool shouldTint(const QImage& image, const QColor& background, const QColor& base);

// Assets that are always drawn as silhouettes.
bool isAlwaysSilhouette(const QString& assetName);

} // namespace FaviconContrast
