#include "Views/Components/BlurItems.h"

#include <QMutex>
#include <QPainter>
#include <QQuickItemGrabResult>
#include <QQuickWindow>
#include <QSGRenderNode>
#include <QSGRendererInterface>
#include <QTimer>
#include <QtMath>

#include <algorithm>

// What the window's drawing hands back to an asShown snapshot: filled once,
// on the thread that draws the window, read on the item's.
struct ShownPixels {
    QMutex mutex;
    bool read = false;
    QImage pixels; // none when the window's drawing cannot be read
};

namespace {

// Copies, while the software renderer draws the window, the pixels drawn so
// far where it lies: what shows under it. It draws nothing itself.
class ShownPixelsNode final : public QSGRenderNode {
public:
    ShownPixelsNode(QQuickWindow* window, const QRectF& area, std::shared_ptr<ShownPixels> shown)
        : m_window(window), m_area(area), m_shown(std::move(shown))
    {
    }

    void render(const RenderState*) override
    {
        QMutexLocker lock(&m_shown->mutex);
        if (m_shown->read)
            return;
        m_shown->read = true;
        auto* painter = static_cast<QPainter*>(
            m_window->rendererInterface()->getResource(m_window, QSGRendererInterface::PainterResource));
        // The window's own picture; not the pixmap of a layer this is drawn into.
        if (!painter || !painter->device() || painter->device()->devType() != QInternal::Image)
            return;
        // Faded or scaled by an item over both it and the source (the
        // window's reveal), the window does not show the source as it is.
        const QTransform toWindow = matrix()->toTransform();
        if (inheritedOpacity() < 0.999 || toWindow.type() > QTransform::TxTranslate)
            return;
        const auto* drawn = static_cast<const QImage*>(painter->device());
        const qreal ratio = drawn->devicePixelRatio();
        const QRectF area = toWindow.mapRect(m_area);
        const QRect pixels(qRound(area.x() * ratio), qRound(area.y() * ratio), qRound(area.width() * ratio),
                           qRound(area.height() * ratio));
        if (pixels.isEmpty())
            return;
        // Beyond the window's edges nothing is drawn: transparent there.
        QImage copy(pixels.size(), QImage::Format_ARGB32_Premultiplied);
        copy.fill(Qt::transparent);
        QPainter into(&copy);
        into.setCompositionMode(QPainter::CompositionMode_Source);
        const QRect inside = pixels & drawn->rect();
        into.drawImage(inside.topLeft() - pixels.topLeft(), *drawn, inside);
        into.end();
        m_shown->pixels = std::move(copy);
    }
    StateFlags changedStates() const override { return {}; }
    RenderingFlags flags() const override { return BoundedRectRendering; }
    QRectF rect() const override { return m_area; }

private:
    QQuickWindow* m_window;
    QRectF m_area;
    std::shared_ptr<ShownPixels> m_shown;
};

// Whether the window shows the item unfaded and unscaled: nothing over it
// (the window's reveal) fades, scales or turns it.
bool shownAsItIs(const QQuickItem* item)
{
    for (const QQuickItem* over = item; over; over = over->parentItem())
        if (over->opacity() < 0.999)
            return false;
    const QPointF origin = item->mapToScene(QPointF(0, 0));
    return item->mapToScene(QPointF(1, 0)) - origin == QPointF(1, 0)
        && item->mapToScene(QPointF(0, 1)) - origin == QPointF(0, 1);
}

} // namespace

// The child of an asShown snapshot, over the source's place, whose node reads
// the window's drawing in the next frame it draws.
class ShownPixelsTap final : public QQuickItem {
public:
    explicit ShownPixelsTap(QQuickItem* parent) : QQuickItem(parent) { setFlag(ItemHasContents); }

    void read(std::shared_ptr<ShownPixels> shown)
    {
        m_shown = std::move(shown);
        update();
    }

protected:
    QSGNode* updatePaintNode(QSGNode* oldNode, UpdatePaintNodeData*) override
    {
        delete oldNode; // a node reads once
        if (!m_shown || !window() || width() <= 0 || height() <= 0)
            return nullptr;
        return new ShownPixelsNode(window(), boundingRect(), m_shown);
    }

private:
    std::shared_ptr<ShownPixels> m_shown;
};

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

void BlurredSnapshotItem::setAsShown(bool asShown)
{
    if (m_asShown == asShown)
        return;
    m_asShown = asShown;
    emit asShownChanged();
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
    if (m_grabScheduled || m_pending || m_shown || (isReady() && (!m_live || m_asShown)) || !m_source
        || !isVisible())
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
    // A source taken alone is drawn at the pixels it is kept at: drawing
    // fewer costs less than drawing all and scaling them down.
    const qreal pixelsPerPoint =
        window()->effectiveDevicePixelRatio()
        * pictureFraction(m_deviation, m_pictureScale, window()->effectiveDevicePixelRatio());
    if (m_asShown && window()->rendererInterface()->graphicsApi() == QSGRendererInterface::Software
        && shownAsItIs(this))
        copyShown(pixelsPerPoint);
    else
        grabSource(pixelsPerPoint);
}

void BlurredSnapshotItem::grabSource(qreal pixelsPerPoint)
{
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

// The tap over the source's place reads the next frame the window draws;
// the frame after which it has read hands the pixels over.
void BlurredSnapshotItem::copyShown(qreal pixelsPerPoint)
{
    if (!m_tap)
        m_tap = new ShownPixelsTap(this);
    m_tap->setPosition(mapFromItem(m_source, QPointF(0, 0)));
    m_tap->setSize(m_source->size());
    m_shown = std::make_shared<ShownPixels>();
    m_tap->read(m_shown);
    m_shownFrame = connect(window(), &QQuickWindow::frameSwapped, this, [this, pixelsPerPoint] { takeShown(pixelsPerPoint); },
                           Qt::QueuedConnection);
}

void BlurredSnapshotItem::takeShown(qreal pixelsPerPoint)
{
    if (!m_shown)
        return;
    QImage pixels;
    {
        QMutexLocker lock(&m_shown->mutex);
        if (!m_shown->read)
            return; // a frame drawn before the tap's node was there
        pixels = std::move(m_shown->pixels);
    }
    disconnect(m_shownFrame);
    m_shown.reset();
    m_tap->read(nullptr);
    if (!isVisible() || !m_source || !window())
        return;
    // Drawn into a layer, the window's own drawing is out of reach, and
    // faded or scaled it is not the source as it is: the source alone, then.
    if (pixels.isNull()) {
        grabSource(pixelsPerPoint);
        return;
    }
    // Read at the screen's pixels, kept at the picture's fraction of them.
    if (pixelsPerPoint < window()->effectiveDevicePixelRatio())
        pixels = pixels.scaled(QSize(qCeil(m_source->width() * pixelsPerPoint), qCeil(m_source->height() * pixelsPerPoint)),
                               Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
    takePicture(pixels, pixelsPerPoint);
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
    if (m_shown) {
        disconnect(m_shownFrame);
        m_shown.reset();
        m_tap->read(nullptr);
    }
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
