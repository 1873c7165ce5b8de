#include "Views/Playback/PlaybackImageItem.h"

#include <QPainter>

PlaybackImageItem::PlaybackImageItem(QQuickItem* parent)
    : PaintedImageItem(parent)
{
    setAntialiasing(true);
}

void PlaybackImageItem::setImage(const QImage& image)
{
    m_image = image;
    emit imageChanged();
    update();
}

void PlaybackImageItem::setFill(bool fill)
{
    if (m_fill == fill)
        return;
    m_fill = fill;
    emit imageChanged();
    update();
}

void PlaybackImageItem::setZoom(double zoom)
{
    if (qFuzzyCompare(m_zoom, zoom))
        return;
    m_zoom = zoom;
    emit imageChanged();
    update();
}

void PlaybackImageItem::paint(QPainter* painter)
{
    if (m_image.isNull() || width() <= 0 || height() <= 0)
        return;
    const QSizeF box = size();
    QSizeF scaled = m_image.size().toSizeF();
    scaled.scale(box, m_fill ? Qt::KeepAspectRatioByExpanding : Qt::KeepAspectRatio);
    scaled *= m_zoom;
    const QRectF target((box.width() - scaled.width()) / 2, (box.height() - scaled.height()) / 2, scaled.width(),
                        scaled.height());
    painter->setRenderHint(QPainter::SmoothPixmapTransform);
    painter->setClipRect(QRectF(QPointF(0, 0), box));
    painter->drawImage(target, m_image);
}
