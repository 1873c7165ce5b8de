#include "Views/Components/VideoPictureItem.h"

#include "Platform/VideoCodec.h"

#include <QQuickWindow>
#include <QSGImageNode>
#include <QSGTexture>
#include <QTransform>
#include <QVideoFrameFormat>
#include <QVideoSink>

#include <mutex>
#include <optional>
#include <utility>

// What the player's thread and the GUI thread share: the newest frame and,
// when the player's thread could make it, its image.
struct VideoPictureItem::Exchange {
    std::mutex mutex;
    VideoPictureItem* owner = nullptr; // null once the item is gone
    bool shown = false;
    QVideoFrame frame;
    QImage image;
    bool fresh = false;      // not taken by the GUI thread yet
    bool takePosted = false; // a call of takeFrame() is on its way
};

namespace {

// The picture's texture belongs to this node: the scene graph deletes the
// node (and so the texture) when the window lets its scene graph go.
class FrameNode : public QSGNode {
public:
    explicit FrameNode(QSGImageNode* imageNode) : m_imageNode(imageNode)
    {
        m_imageNode->setFiltering(QSGTexture::Linear);
        m_imageNode->setOwnsTexture(false);
        appendChildNode(m_imageNode);
    }
    ~FrameNode() override
    {
        removeChildNode(m_imageNode);
        delete m_imageNode;
    }
    QSGImageNode* imageNode() const { return m_imageNode; }
    void setTexture(QSGTexture* texture)
    {
        m_imageNode->setTexture(texture);
        m_texture.reset(texture);
    }

private:
    QSGImageNode* m_imageNode;
    std::unique_ptr<QSGTexture> m_texture;
};

std::optional<VideoPicturePlanes::Layout> planarLayout(QVideoFrameFormat::PixelFormat format)
{
    using Layout = VideoPicturePlanes::Layout;
    switch (format) {
    case QVideoFrameFormat::Format_YUV420P:
    case QVideoFrameFormat::Format_YV12: return Layout::Yuv420p;
    case QVideoFrameFormat::Format_YUV422P: return Layout::Yuv422p;
    case QVideoFrameFormat::Format_NV12: return Layout::Nv12;
    case QVideoFrameFormat::Format_NV21: return Layout::Nv21;
    case QVideoFrameFormat::Format_UYVY: return Layout::Uyvy;
    case QVideoFrameFormat::Format_YUYV: return Layout::Yuyv;
    case QVideoFrameFormat::Format_P010: return Layout::P010;
    case QVideoFrameFormat::Format_YUV420P10: return Layout::Yuv420p10;
    case QVideoFrameFormat::Format_Y8: return Layout::Gray8;
    case QVideoFrameFormat::Format_Y16: return Layout::Gray16;
    default: return std::nullopt;
    }
}

VideoPicturePlanes::Matrix matrixOf(const QVideoFrameFormat& format)
{
    switch (format.colorSpace()) {
    case QVideoFrameFormat::ColorSpace_BT709: return VideoPicturePlanes::Matrix::Bt709;
    case QVideoFrameFormat::ColorSpace_BT2020: return VideoPicturePlanes::Matrix::Bt2020;
    case QVideoFrameFormat::ColorSpace_BT601: return VideoPicturePlanes::Matrix::Bt601;
    default:
        // Untagged: high definition video is BT.709, standard definition BT.601.
        return format.frameHeight() > 576 ? VideoPicturePlanes::Matrix::Bt709 : VideoPicturePlanes::Matrix::Bt601;
    }
}

// The image of a mapped frame; null for a layout read neither way.
QImage mappedImage(const QVideoFrame& frame)
{
    const QVideoFrameFormat::PixelFormat format = frame.pixelFormat();
    const QImage::Format imageFormat = QVideoFrameFormat::imageFormatFromPixelFormat(format);
    if (imageFormat != QImage::Format_Invalid)
        return QImage(frame.bits(0), frame.width(), frame.height(), frame.bytesPerLine(0), imageFormat)
            .convertToFormat(QImage::Format_RGB32);
    const auto layout = planarLayout(format);
    if (!layout)
        return {};
    VideoPicturePlanes picture;
    picture.layout = *layout;
    picture.width = frame.width();
    picture.height = frame.height();
    for (int plane = 0; plane < std::min(frame.planeCount(), 3); ++plane) {
        picture.planes[plane] = frame.bits(plane);
        picture.strides[plane] = frame.bytesPerLine(plane);
    }
    if (format == QVideoFrameFormat::Format_YV12) { // V before U
        std::swap(picture.planes[1], picture.planes[2]);
        std::swap(picture.strides[1], picture.strides[2]);
    }
    picture.matrix = matrixOf(frame.surfaceFormat());
    picture.fullRange = frame.surfaceFormat().colorRange() == QVideoFrameFormat::ColorRange_Full;
    return convertVideoPicture(picture);
}

QSize uprightSize(const QVideoFrame& frame)
{
    const QSize size = frame.size();
    const bool sideways = frame.rotationAngle() == QVideoFrame::Rotation90
                          || frame.rotationAngle() == QVideoFrame::Rotation270;
    return sideways ? size.transposed() : size;
}

} // namespace

VideoPictureItem::VideoPictureItem(QQuickItem* parent)
    : QQuickItem(parent), m_sink(new QVideoSink(this)), m_exchange(std::make_shared<Exchange>())
{
    setFlag(ItemHasContents);
    m_exchange->owner = this;
    // Runs on the player's thread: the frame becomes an image there, and the
    // GUI thread is asked once to take whatever is newest when it gets to it.
    const std::shared_ptr<Exchange> exchange = m_exchange;
    connect(
        m_sink, &QVideoSink::videoFrameChanged, m_sink,
        [exchange](const QVideoFrame& frame) {
            bool convert = false;
            QImage untaken;
            {
                std::lock_guard lock(exchange->mutex);
                if (!exchange->owner)
                    return;
                convert = exchange->shown && frame.isValid();
                // An image the GUI thread has not taken yet is dropped before
                // the next one is made, not after: a busy GUI thread would
                // otherwise have three frames' images live at once (several
                // MiB each at 1280×720). It keeps showing the one it has.
                if (convert && exchange->fresh) {
                    untaken = std::exchange(exchange->image, QImage());
                    exchange->fresh = false;
                }
            }
            untaken = QImage();
            QImage image = convert ? frameImage(frame) : QImage();
            std::lock_guard lock(exchange->mutex);
            if (!exchange->owner)
                return;
            exchange->frame = frame;
            exchange->image = std::move(image);
            exchange->fresh = true;
            if (!exchange->takePosted) {
                exchange->takePosted = true;
                QMetaObject::invokeMethod(exchange->owner, &VideoPictureItem::takeFrame, Qt::QueuedConnection);
            }
        },
        Qt::DirectConnection);
}

VideoPictureItem::~VideoPictureItem()
{
    // Waits for a frame being handed over, and turns away the ones after it.
    std::lock_guard lock(m_exchange->mutex);
    m_exchange->owner = nullptr;
    m_exchange->frame = {};
    m_exchange->image = {};
}

QImage VideoPictureItem::frameImage(const QVideoFrame& frame)
{
    if (!frame.isValid())
        return {};
    QVideoFrame mapped = frame;
    QImage image;
    if (mapped.map(QVideoFrame::ReadOnly)) {
        image = mappedImage(mapped);
        mapped.unmap();
    }
    if (image.isNull())
        image = frame.toImage(); // a layout of its own: Qt's conversion
    if (image.isNull())
        return {};
    QTransform upright;
    if (frame.mirrored())
        upright.scale(-1, 1);
    upright.rotate(int(frame.rotationAngle()));
    return upright.isIdentity() ? image : image.transformed(upright);
}

VideoPlacement VideoPictureItem::place(QSizeF frameSize, QRectF bounds, FillMode mode)
{
    if (frameSize.isEmpty() || bounds.isEmpty())
        return {};
    const QRectF whole(QPointF(0, 0), frameSize);
    if (mode == Stretch)
        return {whole, bounds};
    const qreal widthScale = bounds.width() / frameSize.width();
    const qreal heightScale = bounds.height() / frameSize.height();
    if (mode == PreserveAspectFit) {
        const QSizeF fitted = frameSize * std::min(widthScale, heightScale);
        QRectF target(QPointF(0, 0), fitted);
        target.moveCenter(bounds.center());
        return {whole, target};
    }
    // Cropped: the frame covers the bounds, its middle part shows.
    QRectF source(QPointF(0, 0), bounds.size() / std::max(widthScale, heightScale));
    source.moveCenter(whole.center());
    return {source, bounds};
}

void VideoPictureItem::setFillMode(FillMode mode)
{
    if (m_fillMode == mode)
        return;
    m_fillMode = mode;
    update();
    emit fillModeChanged();
}

void VideoPictureItem::clear()
{
    {
        std::lock_guard lock(m_exchange->mutex);
        m_exchange->frame = {};
        m_exchange->image = {};
        m_exchange->fresh = false;
    }
    showImage({});
    if (!m_sourceRect.isEmpty()) {
        m_sourceRect = {};
        emit sourceRectChanged();
    }
}

void VideoPictureItem::takeFrame()
{
    QVideoFrame frame;
    QImage image;
    {
        std::lock_guard lock(m_exchange->mutex);
        m_exchange->takePosted = false;
        if (!m_exchange->fresh)
            return;
        m_exchange->fresh = false;
        frame = m_exchange->frame;
        image = std::exchange(m_exchange->image, QImage());
    }
    const QRectF sourceRect = frame.isValid() ? QRectF(QPointF(0, 0), uprightSize(frame)) : QRectF();
    if (!frame.isValid())
        showImage({});
    else if (m_shown)
        showImage(image.isNull() ? frameImage(frame) : image);
    if (m_sourceRect != sourceRect) {
        m_sourceRect = sourceRect;
        emit sourceRectChanged();
    }
}

void VideoPictureItem::showImage(const QImage& image)
{
    if (image.isNull() && m_image.isNull())
        return;
    m_image = image;
    m_textureStale = true;
    update();
}

void VideoPictureItem::refreshShown()
{
    const bool shown = isVisible() && window() && window()->isVisible();
    if (shown == m_shown)
        return;
    m_shown = shown;
    QVideoFrame frame;
    {
        std::lock_guard lock(m_exchange->mutex);
        m_exchange->shown = shown;
        frame = m_exchange->frame;
    }
    // Hidden, the item holds no picture of its own; shown again, it draws
    // the newest frame (a paused player sends no other).
    showImage(shown ? frameImage(frame) : QImage());
}

void VideoPictureItem::itemChange(ItemChange change, const ItemChangeData& value)
{
    if (change == ItemSceneChange) {
        disconnect(m_windowVisibility);
        if (value.window)
            m_windowVisibility = connect(value.window, &QWindow::visibleChanged, this, &VideoPictureItem::refreshShown);
    }
    QQuickItem::itemChange(change, value);
    if (change == ItemSceneChange || change == ItemVisibleHasChanged)
        refreshShown();
}

void VideoPictureItem::geometryChange(const QRectF& newGeometry, const QRectF& oldGeometry)
{
    QQuickItem::geometryChange(newGeometry, oldGeometry);
    if (newGeometry.size() != oldGeometry.size())
        update();
}

QSGNode* VideoPictureItem::updatePaintNode(QSGNode* oldNode, UpdatePaintNodeData*)
{
    auto* node = static_cast<FrameNode*>(oldNode);
    const VideoPlacement placement = place(m_image.size(), boundingRect(), m_fillMode);
    if (m_image.isNull() || placement.target.isEmpty()) {
        delete node;
        m_textureStale = true;
        return nullptr;
    }
    if (!node) {
        node = new FrameNode(window()->createImageNode());
        m_textureStale = true;
    }
    if (m_textureStale) {
        node->setTexture(window()->createTextureFromImage(m_image, QQuickWindow::TextureIsOpaque));
        m_textureStale = false;
    }
    node->imageNode()->setSourceRect(placement.source);
    node->imageNode()->setRect(placement.target);
    return node;
}
