#include "Views/Timeline/SpinnerFramesItem.h"

#include "Views/Components/BlurItems.h"

#include <QPainter>
#include <QQuickWindow>
#include <QSGImageNode>

#include <cmath>

namespace {

// The strip's texture, showing the frame the item last chose whenever the
// window draws.
class SpinnerFramesNode : public QSGNode {
public:
    SpinnerFramesNode(QSGImageNode* image, std::shared_ptr<std::atomic<int>> frame, int side)
        : m_image(image), m_frame(std::move(frame)), m_side(side)
    {
        setFlag(UsePreprocess);
        appendChildNode(m_image);
        preprocess();
    }

    QSGImageNode* image() const { return m_image; }

    void preprocess() override
    {
        const int frame = m_frame->load();
        if (frame == m_shown)
            return;
        m_shown = frame;
        m_image->setSourceRect(QRectF((frame + 1) * m_side, 0, m_side, m_side));
        // The software renderer's image node does not mark this change itself.
        m_image->markDirty(DirtyMaterial);
    }

private:
    QSGImageNode* m_image;
    std::shared_ptr<std::atomic<int>> m_frame;
    int m_side;
    int m_shown = -2;
};

} // namespace

SpinnerFramesItem::SpinnerFramesItem(QQuickItem* parent) : QQuickItem(parent)
{
    setFlag(ItemHasContents);
    setAcceptedMouseButtons(Qt::NoButton);
    // Due at each frame's start: never early, so that no turn is wasted.
    m_timer.setSingleShot(true);
    m_timer.setTimerType(Qt::PreciseTimer);
    connect(&m_timer, &QTimer::timeout, this, &SpinnerFramesItem::showTimeReached);
}

void SpinnerFramesItem::setSpinner(TimelineSpinnerModel* spinner)
{
    if (m_spinner == spinner)
        return;
    if (m_spinner)
        m_spinner->disconnect(this);
    m_spinner = spinner;
    if (m_spinner)
        connect(m_spinner, &TimelineSpinnerModel::configurationChanged, this, &SpinnerFramesItem::stripChanged);
    stripChanged();
    emit spinnerChanged();
}

void SpinnerFramesItem::setVisualScale(qreal scale)
{
    if (qFuzzyCompare(m_visualScale, scale))
        return;
    m_visualScale = scale;
    stripChanged();
    emit visualScaleChanged();
}

void SpinnerFramesItem::setRunning(bool running)
{
    if (m_running == running)
        return;
    m_running = running;
    if (running) {
        // Each start begins the loop again.
        m_clock.start();
        showTimeReached();
    } else {
        m_timer.stop();
        setFrame(-1);
    }
    emit runningChanged();
}

int SpinnerFramesItem::loopFrameCount(double cycleDuration)
{
    return std::max(1, int(std::lround(cycleDuration * framesPerSecond)));
}

int SpinnerFramesItem::keyframeOf(int frame, int loopFrames, int keyframes)
{
    return std::clamp(int(std::lround(double(frame) * keyframes / std::max(1, loopFrames))), 0, keyframes);
}

void SpinnerFramesItem::showTimeReached()
{
    if (!m_running || !m_spinner)
        return;
    const int frames = loopFrameCount(m_spinner->cycleDuration());
    const double frameMs = m_spinner->cycleDuration() * 1000 / frames;
    const auto reached = qint64(std::floor(double(m_clock.elapsed()) / frameMs));
    setFrame(int(reached % frames));
    m_timer.start(std::max(1, int(std::ceil((reached + 1) * frameMs - double(m_clock.elapsed())))));
}

void SpinnerFramesItem::setFrame(int frame)
{
    if (m_frame->exchange(frame) == frame)
        return;
    // Only the picture's source changes: a new frame of the window, not of this item.
    if (window())
        window()->update();
    emit frameChanged();
}

void SpinnerFramesItem::stripChanged()
{
    m_stripStale = true;
    // A loop of another length, or the first spinner when `running` came
    // first: the frame and the timer follow the new loop.
    showTimeReached();
    update();
}

QImage SpinnerFramesItem::drawStrip(const TimelineSpinnerModel& spinner, qreal visualScale, qreal devicePixelRatio)
{
    const qreal side = (spinner.sideLength() + 2 * bloomMargin) * visualScale; // points
    const int pixels = int(std::ceil(side * devicePixelRatio));
    const int loopFrames = loopFrameCount(spinner.cycleDuration());
    QImage strip(pixels * (loopFrames + 1), pixels, QImage::Format_ARGB32_Premultiplied);
    strip.fill(Qt::transparent);

    const qreal step = spinner.pixelSize() + spinner.gap();
    // As a Gaussian blur reaching twice the spinner's blur radius.
    const qreal deviation = (std::max(1.0, spinner.blurRadius() * 2) + 1) / 3.3333 * visualScale;
    QPainter painter(&strip);
    for (int index = 0; index <= loopFrames; ++index) {
        const int keyframe = index == 0 ? -1 : keyframeOf(index - 1, loopFrames, spinner.frameCount());
        painter.save();
        painter.translate(index * pixels, 0);
        painter.setClipRect(0, 0, pixels, pixels);
        painter.scale(devicePixelRatio, devicePixelRatio);

        // The pixels, drawn at the spinner's scale …
        painter.save();
        painter.setRenderHint(QPainter::Antialiasing);
        painter.setPen(Qt::NoPen);
        painter.scale(visualScale, visualScale);
        painter.translate(bloomMargin, bloomMargin);
        const QList<QColor> colours = spinner.pixelColors(keyframe);
        for (int i = 0; i < colours.size(); ++i) {
            painter.setBrush(colours.at(i));
            painter.drawRoundedRect(QRectF(step * (i % 3), step * (i / 3), spinner.pixelSize(), spinner.pixelSize()),
                                    spinner.cornerRadius(), spinner.cornerRadius());
        }
        painter.restore();

        // … and the bloom over them, drawn at that size rather than scaled up.
        const BloomGridItem::Grid bloom{spinner.bloomColors(keyframe),
                                        3,
                                        spinner.pixelSize() * visualScale,
                                        spinner.gap() * visualScale,
                                        spinner.cornerRadius() * visualScale,
                                        bloomMargin * visualScale,
                                        deviation};
        painter.drawImage(QPointF(0, 0), BloomGridItem::draw(bloom, QSizeF(side, side), devicePixelRatio));
        painter.restore();
    }
    return strip;
}

QSGNode* SpinnerFramesItem::updatePaintNode(QSGNode* oldNode, UpdatePaintNodeData*)
{
    auto* node = static_cast<SpinnerFramesNode*>(oldNode);
    if (!m_spinner || !window()) {
        delete node;
        return nullptr;
    }
    const qreal pixelRatio = window()->effectiveDevicePixelRatio();
    if (m_stripStale || m_strip.isNull() || !qFuzzyCompare(m_stripPixelRatio, pixelRatio)) {
        m_strip = drawStrip(*m_spinner, m_visualScale, pixelRatio);
        m_stripPixelRatio = pixelRatio;
        m_stripStale = false;
        // A new strip, a new texture: the node that owns the old one goes.
        delete node;
        node = nullptr;
    }
    if (!node) {
        QSGImageNode* image = window()->createImageNode();
        image->setTexture(window()->createTextureFromImage(m_strip));
        image->setOwnsTexture(true);
        image->setFiltering(QSGTexture::Linear);
        node = new SpinnerFramesNode(image, m_frame, m_strip.height());
    }
    const qreal side = m_strip.height() / pixelRatio;
    node->image()->setRect(QRectF((width() - side) / 2, (height() - side) / 2, side, side));
    return node;
}
