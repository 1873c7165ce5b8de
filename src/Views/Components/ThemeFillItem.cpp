#include "Views/Components/ThemeFillItem.h"

#include <QColor>
#include <QLinearGradient>
#include <QPainter>
#include <QPainterPath>
#include <QRadialGradient>

#include <algorithm>

namespace {

QPointF unitPoint(const QVariant& value)
{
    const QVariantMap map = value.toMap();
    return {map.value(QStringLiteral("x")).toDouble(), map.value(QStringLiteral("y")).toDouble()};
}

struct Stop {
    qreal location;
    QColor color;
};

QList<Stop> stopsOf(const QVariantMap& fill)
{
    QList<Stop> stops;
    for (const QVariant& stop : fill.value(QStringLiteral("stops")).toList()) {
        const QVariantMap map = stop.toMap();
        stops.append({map.value(QStringLiteral("position")).toDouble(), map.value(QStringLiteral("color")).value<QColor>()});
    }
    return stops;
}

// Gradient stops must lie in 0...1: stretch the axis to hold stops outside it.
void setStops(QGradient& gradient, const QList<Stop>& stops, qreal low, qreal high)
{
    for (const Stop& stop : stops)
        gradient.setColorAt((stop.location - low) / (high - low), stop.color);
}

} // namespace

ThemeFillItem::ThemeFillItem(QQuickItem* parent) : PaintedImageItem(parent)
{
    setAntialiasing(true);
}

void ThemeFillItem::setFill(const QVariantMap& fill)
{
    if (fill == m_fill)
        return;
    m_fill = fill;
    update();
    emit fillChanged();
}

void ThemeFillItem::setRadius(qreal radius)
{
    if (qFuzzyCompare(radius, m_radius))
        return;
    m_radius = radius;
    update();
    emit radiusChanged();
}

void ThemeFillItem::setFillOpacity(qreal opacity)
{
    if (qFuzzyCompare(opacity, m_fillOpacity))
        return;
    m_fillOpacity = opacity;
    update();
    emit fillOpacityChanged();
}

QBrush ThemeFillItem::brush(const QVariantMap& fill, const QSizeF& size)
{
    const QString kind = fill.value(QStringLiteral("kind")).toString();
    const QList<Stop> stops = stopsOf(fill);
    qreal low = 0, high = 1;
    for (const Stop& stop : stops) {
        low = std::min(low, stop.location);
        high = std::max(high, stop.location);
    }
    if (kind == QLatin1String("linear")) {
        const QPointF a = unitPoint(fill.value(QStringLiteral("start")));
        const QPointF b = unitPoint(fill.value(QStringLiteral("end")));
        const QPointF start(a.x() * size.width(), a.y() * size.height());
        const QPointF axis = QPointF(b.x() * size.width(), b.y() * size.height()) - start;
        QLinearGradient gradient(start + axis * low, start + axis * high);
        setStops(gradient, stops, low, high);
        return QBrush(gradient);
    }
    if (kind == QLatin1String("radial")) {
        const QPointF c = unitPoint(fill.value(QStringLiteral("centre")));
        const qreal startRadius = fill.value(QStringLiteral("startRadius")).toDouble();
        const qreal endRadius = fill.value(QStringLiteral("endRadius")).toDouble();
        const QPointF centre(c.x() * size.width(), c.y() * size.height());
        QRadialGradient gradient(centre, std::max<qreal>(endRadius, 0.001), centre, startRadius);
        setStops(gradient, stops, low, high);
        return QBrush(gradient);
    }
    return QBrush(fill.value(QStringLiteral("color")).value<QColor>());
}

void ThemeFillItem::paint(QPainter* painter)
{
    const QRectF area(0, 0, width(), height());
    painter->setRenderHint(QPainter::Antialiasing);
    painter->setOpacity(m_fillOpacity);
    painter->setPen(Qt::NoPen);
    painter->setBrush(brush(m_fill, area.size()));
    if (m_radius > 0)
        painter->drawRoundedRect(area, m_radius, m_radius);
    else
        painter->drawRect(area);
}
