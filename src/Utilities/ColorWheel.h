#pragma once

#include <QImage>
#include <QString>

// Colours from hue, saturation and lightness: hue in degrees (any value,
// wrapped into 0...360), saturation and lightness in percent (clamped to
// 0...100).

// "#RRGGBB" in upper-case hexadecimal: the form a category's colour is stored in.
QString hslToHex(double hue, double saturation, double lightness);

// A disc of colours on a transparent square of round(size × scale) pixels:
// the hue grows clockwise from the right (y points down), the lightness from
// `minLight` at the centre to `maxLight` on the rim of the disc, whose radius
// is size / 2 − padding points. Pixels are RGBA, premultiplied, rows from the
// top. A null image when it cannot be made (an empty square).
QImage makeColorWheelImage(double size, double padding, double minLight, double maxLight, double scale);
