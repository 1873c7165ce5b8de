#pragma once

#include <QColor>
#include <QVariantMap>

// The colours of the Weekly page, for the light or the dark appearance. Views
// pick them when they draw, from a `dark` flag, so an appearance change
// recolours the page without reloading it and an export can force light.
struct WeeklyPalette {
    QColor title;
    QColor text;
    QColor secondaryText;
    QColor swatchNeutral;
    QColor cardFill;
    QColor cardBorder;
    QColor footerSectionFill;
    QColor cardFillStrong;
    QColor contextCardFill;
    QColor cardInnerStroke;
    QColor solid;
    QColor footer;
    QColor accent;
    QColor mutedText;
    QColor rowFill;
    QColor rowBorder;
    QColor divider;
    QColor axis;
    QColor emptyCell;
    QColor softAccentFill;
    QColor softAccentBorder;
    QColor highlightChipFill;
    QColor tooltipFill;
    QColor shadow;
    QColor canvas;

    static WeeklyPalette forAppearance(bool isDark);
    // Every colour under its member's name, for QML.
    static QVariantMap colours(bool isDark);
};
