#include "helpers/InkContrast.h"

#include "Utilities/FaviconContrast.h"

#include <QHash>

#include <algorithm>
#include <cmath>

namespace {

double luminance(const QColor& colour) { return FaviconContrast::luminance(colour.redF(), colour.greenF(), colour.blueF()); }

} // namespace

QString InkContrast::describe(const QString& name) const
{
    return QStringLiteral("%1: %2 on %3, %4:1").arg(name, ink.name(), fill.name()).arg(ratio, 0, 'f', 2);
}

InkContrast inkContrast(const QImage& picture, const QRect& area)
{
    constexpr int edge = 4;
    const QRect inside = area.adjusted(edge, edge, -edge, -edge).intersected(picture.rect());
    const QImage pixels = picture.copy(inside).convertToFormat(QImage::Format_RGB32);
    QHash<QRgb, int> counts;
    for (int y = 0; y < pixels.height(); ++y) {
        const auto* line = reinterpret_cast<const QRgb*>(pixels.constScanLine(y));
        for (int x = 0; x < pixels.width(); ++x)
            ++counts[line[x]];
    }
    InkContrast result;
    if (counts.isEmpty())
        return result;
    const auto commonest = std::max_element(counts.cbegin(), counts.cend());
    result.fill = QColor(commonest.key());
    result.ink = result.fill;
    const double fillLuminance = luminance(result.fill);
    double farthest = 0;
    for (auto it = counts.cbegin(); it != counts.cend(); ++it) {
        const QColor colour(it.key());
        if (const double distance = std::abs(luminance(colour) - fillLuminance); distance > farthest) {
            farthest = distance;
            result.ink = colour;
        }
    }
    const double inkLuminance = luminance(result.ink);
    result.ratio = (std::max(fillLuminance, inkLuminance) + 0.05) / (std::min(fillLuminance, inkLuminance) + 0.05);
    return result;
}
