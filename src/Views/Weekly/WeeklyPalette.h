#pragma once

#include <QColor>

// The colours of the weekly page's cards, for the light or the dark appearance.
struct WeeklyPalette {
    QColor title;
    QColor text;
    QColor secondaryText;
    QColor swatchNeutral;
    QColor cardFill;
    QColor cardBorder;

    static WeeklyPalette forAppearance(bool isDark);
};
