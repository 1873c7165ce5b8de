#pragma once

#include <QColor>
#include <QImage>
#include <QRect>

// How far a shadow has moved the pixels it falls on from the colour of what
// lies under it towards its own colour: the share of the way (0 to 1), and
// the same in grey levels (for a black shadow over grey: how much darker).
// A shadow of opacity a shows just past its card with a good part of a.
struct ShadowShift {
    qreal share = 0;
    qreal levels = 0;
};
ShadowShift shadowShift(const QColor& seen, const QColor& under, const QColor& shadow);

// The mean colour of an area of an image (fractional channels kept).
QColor meanColour(const QImage& image, const QRect& area);
