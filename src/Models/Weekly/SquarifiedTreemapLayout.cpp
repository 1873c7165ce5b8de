#include "Models/Weekly/SquarifiedTreemapLayout.h"

double SquarifiedTreemapLayout::worstAspectRatio(const QList<double>& areas, double totalArea, double shortSide)
{
    const double thickness = totalArea / shortSide;
    if (!(thickness > 0))
        return std::numeric_limits<double>::infinity();
    double worst = 0;
    for (double value : areas) {
        const double length = value / thickness;
        if (!(length > 0))
            continue;
        worst = std::max(worst, std::max(length / thickness, thickness / length));
    }
    return worst;
}

QList<QRectF> SquarifiedTreemapLayout::squarify(const QList<double>& areas, const QRectF& rect)
{
    if (areas.isEmpty() || !(rect.width() > 0) || !(rect.height() > 0))
        return {};
    if (areas.size() == 1)
        return {rect};
    QList<QRectF> result;
    QRectF free = rect;
    qsizetype next = 0;
    while (next < areas.size()) {
        if (!(free.width() > 0) || !(free.height() > 0))
            break;
        const double shortSide = std::min(free.width(), free.height());
        QList<double> row;
        double rowSum = 0;
        double best = std::numeric_limits<double>::infinity();
        qsizetype end = next;
        while (end < areas.size()) {
            QList<double> candidate = row;
            candidate.append(areas.at(end));
            const double candidateSum = rowSum + areas.at(end);
            const double worst = worstAspectRatio(candidate, candidateSum, shortSide);
            if (!row.isEmpty() && worst > best)
                break;
            row = candidate;
            rowSum = candidateSum;
            best = worst;
            ++end;
        }
        const double thickness = rowSum / shortSide;
        const bool wide = free.width() >= free.height();
        double offset = 0;
        for (double a : row) {
            const double length = thickness > 0 ? a / thickness : 0;
            if (wide)
                result.append(QRectF(free.x(), free.y() + offset, thickness, length));
            else
                result.append(QRectF(free.x() + offset, free.y(), length, thickness));
            offset += length;
        }
        if (wide)
            free = QRectF(free.x() + thickness, free.y(), free.width() - thickness, free.height());
        else
            free = QRectF(free.x(), free.y() + thickness, free.width(), free.height() - thickness);
        next = end;
    }
    return result;
}
