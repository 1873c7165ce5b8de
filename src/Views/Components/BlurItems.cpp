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

void BlurredSnapshotItem::setLive(bool live)
{
    if (m_live == live)
        return;
    m_live = live;
    emit liveChanged();
    scheduleGrab();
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

// Once per turn of the event loop, however many changes come together; a
// live item takes its next picture once the one on its way has come.
void BlurredSnapshotItem::scheduleGrab()
{
    if (m_grabScheduled || m_pending || (isReady() && !m_live) || !m_source || !isVisible())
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
    // Taken at the pixels it is kept at: drawing fewer costs less than
    // drawing all and scaling them down.
    const qreal pixelsPerPoint =
        window()->effectiveDevicePixelRatio()
        * pictureFraction(m_deviation, m_pictureScale, window()->effectiveDevicePixelRatio());
    const QSize size(qCeil(m_source->width() * pixelsPerPoint), qCeil(m_source->height() * pixelsPerPoint));
    m_pending = m_source->grabToImage(size);
    if (!m_pending)
        return;
    const QQuickItemGrabResult* pending = m_pending.data();
    connect(pending, &QQuickItemGrabResult::ready, this, [this, pending, pixelsPerPoint] {
        if (m_pending.data() != pending)
            return; // a later grab replaced this one
        const QImage image = m_pending->image();
        m_pending.reset();
        if (!isVisible())
            return;
        takePicture(image, pixelsPerPoint);
        if (m_live)
            scheduleGrab();
    });
}

qreal BlurredSnapshotItem::pictureFraction(qreal deviation, qreal pictureScale, qreal devicePixelRatio)
{
    return deviation * devicePixelRatio >= 2 ? std::clamp<qreal>(pictureScale, 0.1, 1) : 1;
}

QImage BlurredSnapshotItem::blurredPicture(const QImage& taken, qreal pixelsPerPoint, qreal margin, qreal deviation,
                                           qreal saturation)
{
    if (taken.isNull())
        return {};
    const int band = qCeil(margin * pixelsPerPoint);
    QImage picture;
    if (band > 0) {
        picture = QImage(taken.size() + QSize(2 * band, 2 * band), QImage::Format_ARGB32_Premultiplied);
        picture.fill(Qt::transparent);
        QPainter painter(&picture);
        painter.setCompositionMode(QPainter::CompositionMode_Source);
        painter.drawImage(QPoint(band, band), taken);
    } else {
        picture = taken.convertToFormat(QImage::Format_ARGB32_Premultiplied);
    }
    gaussianBlurImage(picture, deviation * pixelsPerPoint);
    saturateImage(picture, saturation);
    picture.setDevicePixelRatio(pixelsPerPoint);
    return picture;
}

void BlurredSnapshotItem::takePicture(const QImage& image, qreal pixelsPerPoint)
{
    if (image.isNull())
        return;
    const bool wasReady = isReady();
    m_picture = blurredPicture(image, pixelsPerPoint, m_margin, m_deviation, m_saturation);
    m_pictureBand = qCeil(m_margin * pixelsPerPoint) / pixelsPerPoint;
    update();
    emit pictureTaken();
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
