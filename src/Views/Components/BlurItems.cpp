#include "Views/Components/BlurItems.h"

#include <QPainter>
#include <QQuickItemGrabResult>
#include <QQuickWindow>
#include <QTimer>
#include <QtMath>

#include <algorithm>

BlurredSnapshotItem::BlurredSnapshotItem(QQuickItem* parent) : PaintedImageItem(parent)
{
    setAcceptedMouseButtons(Qt::NoButton);
}

void BlurredSnapshotItem::setSource(QQuickItem* source)
{
    if (m_source == source)
        return;
    if (m_source)
        m_source->disconnect(this);
    m_source = source;
    // A new size stretches the picture, it takes no new one: the source may
    // be hidden under it by then, and a hidden item is taken as nothing.
    if (m_source) {
        connect(m_source, &QQuickItem::widthChanged, this, [this] { update(); });
        connect(m_source, &QQuickItem::heightChanged, this, [this] { update(); });
    }
    emit sourceChanged();
    dropPicture();
    scheduleGrab();
}

void BlurredSnapshotItem::setDeviation(qreal deviation)
{
    if (qFuzzyCompare(m_deviation, deviation))
        return;
    m_deviation = deviation;
    emit deviationChanged();
}

void BlurredSnapshotItem::setSaturation(qreal saturation)
{
    if (qFuzzyCompare(m_saturation, saturation))
        return;
    m_saturation = saturation;
    emit saturationChanged();
}

// Both apply to the next picture: the one shown keeps its look.
void BlurredSnapshotItem::setMargin(qreal margin)
{
    margin = std::max<qreal>(0, margin);
    if (qFuzzyCompare(m_margin, margin))
        return;
    m_margin = margin;
    emit marginChanged();
}

void BlurredSnapshotItem::setPictureScale(qreal scale)
{
    scale = std::clamp<qreal>(scale, 0.1, 1);
    if (qFuzzyCompare(m_pictureScale, scale))
        return;
    m_pictureScale = scale;
    emit pictureScaleChanged();
}

void BlurredSnapshotItem::itemChange(ItemChange change, const ItemChangeData& value)
{
    PaintedImageItem::itemChange(change, value);
    if (change == ItemVisibleHasChanged || change == ItemSceneChange) {
        if (isVisible() && window())
            scheduleGrab();
        else
            dropPicture(); // nothing kept while nothing is shown
    }
}

// Once per turn of the event loop, however many changes come together.
void BlurredSnapshotItem::scheduleGrab()
{
    if (m_grabScheduled || isReady() || !m_source || !isVisible())
        return;
    m_grabScheduled = true;
    QTimer::singleShot(0, this, [this] {
        m_grabScheduled = false;
        grab();
    });
}

void BlurredSnapshotItem::grab()
{
    if (!m_source || !isVisible() || !window() || !window()->isVisible() || m_source->width() < 1
        || m_source->height() < 1)
        return;
    const qreal dpr = window()->effectiveDevicePixelRatio();
    const QSize size(qCeil(m_source->width() * dpr), qCeil(m_source->height() * dpr));
    m_pending = m_source->grabToImage(size);
    if (!m_pending)
        return;
    const QQuickItemGrabResult* pending = m_pending.data();
    connect(pending, &QQuickItemGrabResult::ready, this, [this, pending] {
        if (m_pending.data() != pending)
            return; // a later grab replaced this one
        const QImage image = m_pending->image();
        m_pending.reset();
        if (isVisible())
            takePicture(image);
    });
}

void BlurredSnapshotItem::takePicture(const QImage& image)
{
    if (image.isNull())
        return;
    const bool wasReady = isReady();
    const qreal dpr = (window() ? window()->effectiveDevicePixelRatio() : 1) * m_pictureScale;
    const QImage taken = m_pictureScale < 1
        ? image.scaled(image.size() * m_pictureScale, Qt::IgnoreAspectRatio, Qt::SmoothTransformation)
        : image;
    const int band = qCeil(m_margin * dpr);
    if (band > 0) {
        m_picture = QImage(taken.size() + QSize(2 * band, 2 * band), QImage::Format_ARGB32_Premultiplied);
        m_picture.fill(Qt::transparent);
        QPainter painter(&m_picture);
        painter.drawImage(QPoint(band, band), taken);
    } else {
        m_picture = taken.convertToFormat(QImage::Format_ARGB32_Premultiplied);
    }
    gaussianBlurImage(m_picture, m_deviation * dpr);
    saturateImage(m_picture, m_saturation);
    m_picture.setDevicePixelRatio(dpr);
    m_pictureBand = band / dpr;
    update();
    if (!wasReady)
        emit readyChanged();
}

void BlurredSnapshotItem::dropPicture()
{
    m_pending.reset();
    if (m_picture.isNull())
        return;
    m_picture = QImage();
    update();
    emit readyChanged();
}

void BlurredSnapshotItem::paint(QPainter* painter)
{
    if (m_picture.isNull() || !m_source)
        return;
    // Drawn where the source is, whatever this item's own geometry.
    const QPointF origin = mapFromItem(m_source, QPointF(0, 0));
    painter->setRenderHint(QPainter::SmoothPixmapTransform);
    const QRectF place(origin, m_source->size());
    painter->drawImage(place.adjusted(-m_pictureBand, -m_pictureBand, m_pictureBand, m_pictureBand), m_picture);
}

BloomGridItem::BloomGridItem(QQuickItem* parent) : PaintedImageItem(parent)
{
    setAcceptedMouseButtons(Qt::NoButton);
}

QImage BloomGridItem::draw(const Grid& grid, QSizeF size, qreal devicePixelRatio)
{
    QImage layer((size * devicePixelRatio).toSize(), QImage::Format_ARGB32_Premultiplied);
    layer.setDevicePixelRatio(devicePixelRatio);
    layer.fill(Qt::transparent);
    {
        QPainter p(&layer);
        p.setRenderHint(QPainter::Antialiasing);
        p.setPen(Qt::NoPen);
        const qreal step = grid.cellSize + grid.gap;
        for (int i = 0; i < grid.colors.size(); ++i) {
            const QColor& colour = grid.colors.at(i);
            if (!colour.isValid() || colour.alpha() == 0)
                continue;
            p.setBrush(colour);
            const QRectF cell(grid.margin + step * (i % grid.columns), grid.margin + step * (i / grid.columns),
                              grid.cellSize, grid.cellSize);
            p.drawRoundedRect(cell, grid.cornerRadius, grid.cornerRadius);
        }
    }
    gaussianBlurImage(layer, grid.deviation * devicePixelRatio);
    return layer;
}

void BloomGridItem::paint(QPainter* painter)
{
    if (width() < 1 || height() < 1 || m_columns < 1 || m_colors.isEmpty())
        return;
    Grid grid{{}, m_columns, m_cellSize, m_gap, m_cornerRadius, m_margin, m_deviation};
    for (const QVariant& colour : std::as_const(m_colors))
        grid.colors.append(colour.value<QColor>());
    painter->drawImage(QPointF(0, 0), draw(grid, size(), window() ? window()->effectiveDevicePixelRatio() : 1));
}
