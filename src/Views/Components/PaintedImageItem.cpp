#include "Views/Components/PaintedImageItem.h"

#include "Platform/FreedMemory.h"

#include <QPainter>
#include <QQuickWindow>
#include <QSGImageNode>

PaintedImageItem::PaintedImageItem(QQuickItem* parent) : QQuickItem(parent)
{
    setFlag(ItemHasContents);
}

void PaintedImageItem::update()
{
    m_dirty = true;
    QQuickItem::update();
}

void PaintedImageItem::geometryChange(const QRectF& newGeometry, const QRectF& oldGeometry)
{
    QQuickItem::geometryChange(newGeometry, oldGeometry);
    if (newGeometry.size() != oldGeometry.size())
        update();
}

void PaintedImageItem::itemChange(ItemChange change, const ItemChangeData& value)
{
    QQuickItem::itemChange(change, value);
    if (change == ItemDevicePixelRatioHasChanged || change == ItemSceneChange)
        update();
    // A picture left unpainted while hidden is painted when the item shows.
    else if (change == ItemVisibleHasChanged && value.boolValue && m_dirty)
        QQuickItem::update();
}

QSGNode* PaintedImageItem::updatePaintNode(QSGNode* oldNode, UpdatePaintNodeData*)
{
    QQuickWindow* shownIn = window();
    const QRectF area = boundingRect();
    const qreal dpr = shownIn ? shownIn->effectiveDevicePixelRatio() : 1;
    const QSize pixels = (area.size() * dpr).toSize();
    if (!shownIn || pixels.isEmpty()) {
        delete oldNode;
        return nullptr;
    }
    if (oldNode && !m_dirty)
        return oldNode;
    // Hidden items are not painted (the window's hidden cards, buttons and
    // the other theme's fills would take half its first frame); a stale
    // picture goes.
    if (!isVisible()) {
        delete oldNode;
        return nullptr;
    }
    m_dirty = false;

    // Large pictures (the window's background, a panel's fill) would
    // otherwise fault in page by page in the window's first frame.
    QImage picture = newImageInLargePages(pixels, QImage::Format_ARGB32_Premultiplied);
    if (picture.isNull())
        return oldNode;
    picture.setDevicePixelRatio(dpr);
    picture.fill(Qt::transparent);
    {
        QPainter painter(&picture);
        if (antialiasing())
            painter.setRenderHints(QPainter::Antialiasing | QPainter::SmoothPixmapTransform);
        paint(&painter);
    }
    // A new node owns the new texture; the old node takes the old one with it.
    delete oldNode;
    QSGImageNode* node = shownIn->createImageNode();
    node->setOwnsTexture(true);
    node->setTexture(shownIn->createTextureFromImage(picture));
    node->setFiltering(QSGTexture::Linear);
    node->setRect(area);
    return node;
}
