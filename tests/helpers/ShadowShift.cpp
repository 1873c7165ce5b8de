#include "helpers/ShadowShift.h"

#include <cmath>

ShadowShift shadowShift(const QColor& seen, const QColor& under, const QColor& shadow)
{
    const qreal dr = shadow.redF() - under.redF(), dg = shadow.greenF() - under.greenF(),
                db = shadow.blueF() - under.blueF();
    const qreal length = std::sqrt(dr * dr + dg * dg + db * db);
    if (length < 1.0 / 255)
        return {};
    const qreal along = ((seen.redF() - under.redF()) * dr + (seen.greenF() - under.greenF()) * dg
                         + (seen.blueF() - under.blueF()) * db)
        / length;
    return {along / length, along * 255 / std::sqrt(3.0)};
}

QColor meanColour(const QImage& image, const QRect& area)
{
    qreal r = 0, g = 0, b = 0;
    int count = 0;
    for (int y = area.top(); y <= area.bottom(); ++y)
        for (int x = area.left(); x <= area.right(); ++x, ++count) {
            const QRgb p = image.pixel(x, y);
            r += qRed(p);
            g += qGreen(p);
            b += qBlue(p);
        }
    if (count == 0)
        return {};
    return QColor::fromRgbF(float(r / count / 255), float(g / count / 255), float(b / count / 255));
}
