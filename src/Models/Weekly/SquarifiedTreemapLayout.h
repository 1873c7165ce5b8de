#pragma once

#include <QList>
#include <QRectF>

#include <algorithm>
#include <functional>
#include <limits>

// Weighted items turned into rectangles that fill a rectangle, each with an
// area in proportion to its weight and as close to a square as the greedy
// squarified method allows. Larger items sit towards the top left; every frame
// is inset by half the gap, so neighbours end up `gap` apart. Frames that the
// gap would leave empty are dropped.
template <typename T>
struct TreemapPlacement {
    T item;
    QRectF frame;
};

namespace SquarifiedTreemapLayout {

inline double area(const QRectF& rect) { return rect.width() * rect.height(); }

// The worst aspect ratio of a row of `areas` laid along `shortSide`; 1 is square.
double worstAspectRatio(const QList<double>& areas, double totalArea, double shortSide);

// The frames (before the gap inset) of areas already scaled to fill `rect`, in order.
QList<QRectF> squarify(const QList<double>& areas, const QRectF& rect);

template <typename T>
QList<TreemapPlacement<T>> place(const QList<T>& items, const std::function<double(const T&)>& value,
                                 const std::function<bool(const T&, const T&)>& order, const QRectF& rect,
                                 double gap)
{
    QList<T> kept;
    for (const T& item : items)
        if (value(item) > 0)
            kept.append(item);
    if (kept.isEmpty() || !(rect.width() > 0) || !(rect.height() > 0))
        return {};
    std::stable_sort(kept.begin(), kept.end(), order);
    double total = 0;
    for (const T& item : kept)
        total += value(item);
    if (!(total > 0))
        return {};
    const double whole = area(rect);
    QList<double> areas;
    for (const T& item : kept)
        areas.append(whole * (value(item) / total));
    const QList<QRectF> raw = squarify(areas, rect);
    QList<TreemapPlacement<T>> result;
    for (qsizetype i = 0; i < raw.size(); ++i) {
        const QRectF& f = raw.at(i);
        const QRectF inset(f.x() + gap / 2, f.y() + gap / 2, f.width() - gap, f.height() - gap);
        if (inset.width() > 0 && inset.height() > 0)
            result.append({kept.at(i), inset});
    }
    return result;
}

} // namespace SquarifiedTreemapLayout
