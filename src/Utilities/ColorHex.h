#pragma once

#include <QColor>
#include <QString>

#include <optional>

// An sRGB colour with components from 0 to 1.
struct RgbaColor {
    double red = 0;
    double green = 0;
    double blue = 0;
    double alpha = 1;
};

// "#RRGGBB", "AARRGGBB" or "RGB" (each digit doubled). Characters other than
// letters, marks and digits are trimmed from both ends. The rest is scanned as
// a hexadecimal number up to its first non-hex character, and its length in
// characters picks the form: "12345g" reads as 0x12345 in the six-digit form.
// Any other length, or a rest that does not start with a hex digit, gives none.
std::optional<RgbaColor> colorFromHex(const QString& text);

// The stored form of a colour given as text: "#" and exactly six hexadecimal
// digits, upper-cased; none for any other text.
std::optional<QString> storableColorHex(const QString& text);

QColor toQColor(const RgbaColor& colour);
// The colour of the text, black when it cannot be read.
QColor hexColor(const QString& text);
// The same with its alpha multiplied by `opacity`.
QColor hexColor(const QString& text, double opacity);
// Each component (1 - fraction) of `colour` and `fraction` of `other`, in sRGB;
// none when either colour is invalid.
std::optional<QColor> blendedColor(const QColor& colour, double fraction, const QColor& other);
