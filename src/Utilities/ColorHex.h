#pragma once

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
