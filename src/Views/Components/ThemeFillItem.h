#pragma once

#include "Views/Components/PaintedImageItem.h"
#include <QVariantMap>
#include <QtQml/qqmlregistration.h>

// Paints a theme fill (solid, linear or radial, as ThemeFill::toVariantMap
// gives it) over the whole item, clipped to rounded corners.
class ThemeFillItem : public PaintedImageItem {
    Q_OBJECT
    QML_NAMED_ELEMENT(ThemeFill)
    Q_PROPERTY(QVariantMap fill READ fill WRITE setFill NOTIFY fillChanged)
    Q_PROPERTY(qreal radius READ radius WRITE setRadius NOTIFY radiusChanged)
    Q_PROPERTY(qreal fillOpacity READ fillOpacity WRITE setFillOpacity NOTIFY fillOpacityChanged)
public:
    explicit ThemeFillItem(QQuickItem* parent = nullptr);

    QVariantMap fill() const { return m_fill; }
    void setFill(const QVariantMap& fill);
    qreal radius() const { return m_radius; }
    void setRadius(qreal radius);
    qreal fillOpacity() const { return m_fillOpacity; }
    void setFillOpacity(qreal opacity);

    void paint(QPainter* painter) override;
    // The brush of a fill map over a rectangle of that size.
    static QBrush brush(const QVariantMap& fill, const QSizeF& size);

signals:
    void fillChanged();
    void radiusChanged();
    void fillOpacityChanged();

private:
    QVariantMap m_fill;
    qreal m_radius = 0;
    qreal m_fillOpacity = 1;
};
