#pragma once

#include <QColor>
#include <QImage>
#include <QRect>
#include <QString>

// How well the words of an area (a button, a text) read on what lies under
// them, from a picture of it: the fill is the commonest colour of the area,
// the ink the colour there farthest from it in luminance, and the ratio
// their contrast (WCAG 2, which asks 4.5:1 of words this size). The area's
// edge is left out (a few pixels all round): a button's rounded corners show
// what lies behind it, and a focus ring may lie just outside it.
struct InkContrast {
    QColor fill;
    QColor ink;
    double ratio = 1;

    // "Cancel: #402b00 on #252839, 1.09:1"
    QString describe(const QString& name) const;
};

InkContrast inkContrast(const QImage& picture, const QRect& area);
