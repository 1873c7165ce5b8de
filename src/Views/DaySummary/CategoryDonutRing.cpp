#include "Views/DaySummary/CategoryDonutRing.h"

#include "Models/DaySummary/DaySummaryLayout.h"
#include "Views/Components/GlowItems.h"

#include <QPainter>
#include <QPainterPath>
#include <QQuickWindow>
#include <QRadialGradient>

namespace {

QImage transparentLayer(QSizeF size, qreal dpr)
{
    QImage layer((size * dpr).toSize(), QImage::Format_ARGB32_Premultiplied);
    layer.setDevicePixelRatio(dpr);
    layer.fill(Qt::transparent);
    return layer;
}

QColor withOpacity(QColor color, qreal opacity)
{
    color.setAlphaF(color.alphaF() * opacity);
    return color;
}

} // namespace

CategoryDonutRingItem::CategoryDonutRingItem(QQuickItem* parent) : PaintedImageItem(parent)
{
    setAcceptedMouseButtons(Qt::NoButton);
}

template <typename T> static void assign(CategoryDonutRingItem* item, T& field, const T& value)
{
    setPaintedProperty(item, field, value);
}

void CategoryDonutRingItem::setSectors(const QVariantList& sectors) { assign(this, m_sectors, sectors); }
void CategoryDonutRingItem::setSize(qreal size) { assign(this, m_size, size); }
void CategoryDonutRingItem::setGlowing(bool glowing) { assign(this, m_glowing, glowing); }
void CategoryDonutRingItem::setDark(bool dark) { assign(this, m_dark, dark); }
void CategoryDonutRingItem::setRingBackground(const QColor& color) { assign(this, m_ringBackground, color); }
void CategoryDonutRingItem::setShadowColor(const QColor& color) { assign(this, m_shadowColor, color); }
void CategoryDonutRingItem::setCenterFill(const QColor& color) { assign(this, m_centerFill, color); }

CategoryDonutRingItem::Look CategoryDonutRingItem::look() const
{
    Look look;
    look.size = m_size;
    look.glowing = m_glowing;
    look.dark = m_dark;
    look.ringBackground = m_ringBackground;
    look.shadowColor = m_shadowColor;
    look.centerFill = m_centerFill;
    QList<DaySummaryLayout::DonutSector> sectors;
    QList<QColor> colors;
    for (const QVariant& entry : m_sectors) {
        const QVariantMap map = entry.toMap();
        sectors.append({map.value(QStringLiteral("startAngle")).toDouble(), map.value(QStringLiteral("sweepAngle")).toDouble(), {}});
        colors.append(map.value(QStringLiteral("color")).value<QColor>());
    }
    const qreal chartSide = m_size - 4;
    const QList<QPainterPath> ring = DaySummaryLayout::donutRing(sectors, chartSide, 0);
    for (qsizetype i = 0; i < ring.size(); ++i)
        look.sectors.append({ring[i], colors[i]});
    look.shrunk = DaySummaryLayout::donutRing(sectors, chartSide, 4);
    return look;
}

QImage CategoryDonutRingItem::draw(const Look& look, qreal dpr)
{
    const qreal side = look.size + 2 * kMargin;
    const QPointF centre(side / 2, side / 2);
    const qreal chartSide = look.size - 4;
    const qreal radius = chartSide / 2;
    // The ring's own square inside the picture.
    const QPointF chartOrigin = centre - QPointF(radius, radius);
    QImage picture = transparentLayer(QSizeF(side, side), dpr);

    // The background disc and its shadow (offset 0, 0).
    {
        QImage shadow = transparentLayer(QSizeF(side, side), dpr);
        QPainter p(&shadow);
        p.setRenderHint(QPainter::Antialiasing);
        p.setPen(Qt::NoPen);
        p.setBrush(look.shadowColor);
        p.drawEllipse(centre, look.size / 2, look.size / 2);
        p.end();
        blurImage(shadow, 5 * dpr);
        QPainter q(&picture);
        q.drawImage(QPointF(0, 0), shadow);
        q.setRenderHint(QPainter::Antialiasing);
        q.setPen(Qt::NoPen);
        q.setBrush(look.ringBackground);
        q.drawEllipse(centre, look.size / 2, look.size / 2);
    }

    QPainter p(&picture);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(Qt::NoPen);
    p.translate(chartOrigin);
    for (const auto& [path, color] : look.sectors)
        p.fillPath(path, withOpacity(color, look.glowing ? 0.8 : 1));

    const QPointF ringCentre(radius, radius);
    if (!look.glowing) {
        // White from the inner edge, fading out to the outer edge.
        QRadialGradient sheen(ringCentre, radius);
        sheen.setColorAt(0, QColor(255, 255, 255, 89));
        sheen.setColorAt(0.75, QColor(255, 255, 255, 89));
        sheen.setColorAt(1, QColor(255, 255, 255, 0));
        p.setBrush(sheen);
        p.drawEllipse(ringCentre, radius, radius);
    } else if (!look.sectors.isEmpty()) {
        // The edge glow: each sector less its shrunk self leaves a band 4
        // points wide along its edges; blurred, then kept inside the ring.
        QImage glow = transparentLayer(QSizeF(chartSide, chartSide), dpr);
        QPainter g(&glow);
        g.setRenderHint(QPainter::Antialiasing);
        g.setPen(Qt::NoPen);
        for (const auto& [path, color] : look.sectors)
            g.fillPath(path, color);
        g.setCompositionMode(QPainter::CompositionMode_DestinationOut);
        for (const QPainterPath& path : look.shrunk)
            g.fillPath(path, Qt::black);
        g.end();
        blurImage(glow, 4 * dpr);
        g.begin(&glow);
        g.setRenderHint(QPainter::Antialiasing);
        g.setCompositionMode(QPainter::CompositionMode_DestinationIn);
        QImage mask = transparentLayer(QSizeF(chartSide, chartSide), dpr);
        {
            QPainter m(&mask);
            m.setRenderHint(QPainter::Antialiasing);
            for (const auto& entry : look.sectors)
                m.fillPath(entry.first, Qt::black);
        }
        g.drawImage(QPointF(0, 0), mask);
        g.end();
        p.drawImage(QPointF(0, 0), glow);
    }

    // The centre disc, 3 points inside the ring's inner edge.
    const qreal disc = (chartSide * 0.75 - 6) / 2;
    if (look.glowing && look.dark) {
        p.setCompositionMode(QPainter::CompositionMode_DestinationOut);
        p.setBrush(Qt::black);
    } else {
        p.setBrush(look.centerFill);
    }
    p.drawEllipse(ringCentre, disc, disc);
    return picture;
}

void CategoryDonutRingItem::paint(QPainter* painter)
{
    const qreal dpr = window() ? window()->effectiveDevicePixelRatio() : 1;
    const QImage picture = draw(look(), dpr);
    painter->drawImage(QRectF(0, 0, width(), height()), picture);
}
