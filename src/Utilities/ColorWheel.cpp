#include "Utilities/ColorWheel.h"

#include <algorithm>
#include <cmath>

namespace {

struct Rgb {
    double r = 0;
    double g = 0;
    double b = 0;
};

// The usual HSL to RGB conversion of CSS colours; a saturation of 0 is the
// grey of the lightness.
Rgb hslToRGB(double hue, double saturation, double lightness)
{
    double h = std::fmod(hue, 360.0);
    if (h < 0)
        h += 360.0;
    const double s = saturation >= 100 ? 1.0 : saturation >= 0 ? saturation / 100.0 : 0.0;
    const double l = (lightness >= 100 ? 100.0 : lightness >= 0 ? lightness : 0.0) / 100.0;
    const double a = s * std::min(l, 1 - l);
    const auto f = [&](double n) {
        const double k = std::fmod(n + h / 30.0, 12.0);
        return l - a * std::max(-1.0, std::min({k - 3, 9 - k, 1.0}));
    };
    return {f(0), f(8), f(4)};
}

// A component of 0...1 as a byte, halves away from zero.
int toByte(double component)
{
    return std::clamp(int(std::round(component * 255)), 0, 255);
}

} // namespace

QString hslToHex(double hue, double saturation, double lightness)
{
    const Rgb rgb = hslToRGB(hue, saturation, lightness);
    return QStringLiteral("#%1%2%3")
        .arg(toByte(rgb.r), 2, 16, QLatin1Char('0'))
        .arg(toByte(rgb.g), 2, 16, QLatin1Char('0'))
        .arg(toByte(rgb.b), 2, 16, QLatin1Char('0'))
        .toUpper();
}

QImage makeColorWheelImage(double size, double padding, double minLight, double maxLight, double scale)
{
    const double sidePixels = std::round(size * scale);
    if (!(sidePixels >= 1) || sidePixels > 16384)
        return QImage();
    const int n = int(sidePixels);
    QImage image(n, n, QImage::Format_RGBA8888_Premultiplied);
    if (image.isNull())
        return QImage();
    const double centre = n * 0.5;
    const double radius = (size * 0.5 - padding) * scale;
    for (int y = 0; y < n; ++y) {
        uchar* row = image.scanLine(y);
        for (int x = 0; x < n; ++x) {
            uchar* pixel = row + 4 * x;
            const double dx = x - centre;
            const double dy = y - centre;
            const double distance = std::sqrt(dx * dx + dy * dy);
            if (distance > radius) {
                pixel[0] = pixel[1] = pixel[2] = pixel[3] = 0;
                continue;
            }
            double angle = std::atan2(dy, dx);
            if (angle < 0)
                angle += 2 * M_PI;
            const double fraction = radius > 0 ? distance / radius : 0;
            const Rgb rgb = hslToRGB(angle * 180 / M_PI, 100, minLight + (maxLight - minLight) * fraction);
            pixel[0] = uchar(toByte(rgb.r));
            pixel[1] = uchar(toByte(rgb.g));
            pixel[2] = uchar(toByte(rgb.b));
            pixel[3] = 255;
        }
    }
    return image;
}
