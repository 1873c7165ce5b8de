#include "Views/Components/GlowItems.h"

#include <QPainter>
#include <QPainterPath>
#include <QQuickWindow>
#include <QtMath>

#include <algorithm>
#include <cmath>
#include <functional>
#include <vector>

namespace {

// Replaces every row (horizontal) or column of the image by what `blurLine`
// makes of it: blurLine(const QRgb* in, QRgb* out, int length). The pixels
// are reached through the image's memory once (a pixel accessor per pixel
// made blurring a window's shadows take most of its first frame).
template <typename BlurLine> void blurLines(QImage& image, bool horizontal, BlurLine blurLine)
{
    if (image.isNull())
        return;
    const int lines = horizontal ? image.height() : image.width();
    const int length = horizontal ? image.width() : image.height();
    const qsizetype stride = image.bytesPerLine() / qsizetype(sizeof(QRgb));
    QRgb* const pixels = reinterpret_cast<QRgb*>(image.bits());
    const qsizetype lineStep = horizontal ? stride : 1;
    const qsizetype pixelStep = horizontal ? 1 : stride;
    std::vector<QRgb> in(length), out(length);
    for (int l = 0; l < lines; ++l) {
        QRgb* const line = pixels + l * lineStep;
        for (int i = 0; i < length; ++i)
            in[i] = line[i * pixelStep];
        blurLine(in.data(), out.data(), length);
        for (int i = 0; i < length; ++i)
            line[i * pixelStep] = out[i];
    }
}

void boxBlurPass(QImage& image, int radius, bool horizontal)
{
    if (radius <= 0)
        return;
    blurLines(image, horizontal, [radius](const QRgb* line, QRgb* out, int length) {
        quint32 sum[4] = {0, 0, 0, 0};
        const quint32 window = 2 * radius + 1;
        const auto add = [&](QRgb c) {
            sum[0] += qAlpha(c);
            sum[1] += qRed(c);
            sum[2] += qGreen(c);
            sum[3] += qBlue(c);
        };
        const auto remove = [&](QRgb c) {
            sum[0] -= qAlpha(c);
            sum[1] -= qRed(c);
            sum[2] -= qGreen(c);
            sum[3] -= qBlue(c);
        };
        // Pixels outside the line are transparent: they add nothing.
        for (int i = 0; i <= radius && i < length; ++i)
            add(line[i]);
        for (int i = 0; i < length; ++i) {
            out[i] = qRgba(sum[1] / window, sum[2] / window, sum[3] / window, sum[0] / window);
            if (i - radius >= 0)
                remove(line[i - radius]);
            if (i + radius + 1 < length)
                add(line[i + radius + 1]);
        }
    });
}

// A corner radius as a Rectangle draws it: at most half the shorter side
// (QPainter would otherwise round each side by its own half, into an ellipse).
qreal cappedRadius(const QRectF& rect, qreal radius)
{
    return std::max<qreal>(0, std::min(radius, std::min(rect.width(), rect.height()) / 2));
}

QPainterPath roundedPath(const QRectF& rect, qreal radius)
{
    QPainterPath path;
    const qreal capped = cappedRadius(rect, radius);
    path.addRoundedRect(rect, capped, capped);
    return path;
}

} // namespace

void blurImage(QImage& image, qreal radius)
{
    // Three box blurs of this width come close to a Gaussian of that radius.
    const int box = int(std::round(radius / 2));
    for (int pass = 0; pass < 3; ++pass) {
        boxBlurPass(image, box, true);
        boxBlurPass(image, box, false);
    }
}

void saturateImage(QImage& image, qreal factor)
{
    if (qFuzzyCompare(factor, 1.0) || image.format() != QImage::Format_ARGB32_Premultiplied)
        return;
    for (int y = 0; y < image.height(); ++y) {
        auto* line = reinterpret_cast<QRgb*>(image.scanLine(y));
        for (int x = 0; x < image.width(); ++x) {
            const QRgb p = line[x];
            const int a = qAlpha(p);
            if (a == 0)
                continue;
            // Premultiplied channels scale linearly, so the luminance mix works on them as they are.
            const qreal r = qRed(p), g = qGreen(p), b = qBlue(p);
            const qreal luminance = 0.2126 * r + 0.7152 * g + 0.0722 * b;
            const auto channel = [&](qreal c) { return int(std::clamp(std::round(luminance + factor * (c - luminance)), 0.0, qreal(a))); };
            line[x] = qRgba(channel(r), channel(g), channel(b), a);
        }
    }
}

namespace {

// Lines of channel values as floats, eight at a time: runs of a length known
// to the compiler become vector instructions at the project's optimisation
// level, which the Gaussian blur's many taps need.
constexpr int kRun = 8;

qsizetype roundedToRuns(qsizetype count) { return (count + kRun - 1) / kRun * kRun; }

// acc[0, count) += weight × from[0, count), count a multiple of kRun.
void addWeighted(float* acc, const float* from, float weight, qsizetype count)
{
    for (qsizetype run = 0; run < count; run += kRun)
        for (int i = 0; i < kRun; ++i)
            acc[run + i] += weight * from[run + i];
}

void toFloats(const uchar* bytes, float* out, qsizetype count)
{
    for (qsizetype i = 0; i < count; ++i)
        out[i] = bytes[i];
}

void toBytes(const float* values, uchar* out, qsizetype count)
{
    for (qsizetype i = 0; i < count; ++i)
        out[i] = uchar(std::min(255.0f, values[i] + 0.5f));
}

} // namespace

void gaussianBlurImage(QImage& image, qreal deviation)
{
    // Under 0.28 px a neighbour weighs less than 1/512: no pixel would change.
    const int reach = qCeil(3 * deviation);
    if (deviation < 0.28 || image.isNull() || image.depth() != 32)
        return;
    std::vector<float> weights(2 * reach + 1);
    double total = 0;
    for (int i = -reach; i <= reach; ++i)
        total += std::exp(-(i * i) / (2 * deviation * deviation));
    for (int i = -reach; i <= reach; ++i)
        weights[i + reach] = float(std::exp(-(i * i) / (2 * deviation * deviation)) / total);

    // The four channels of a pixel are blurred alike, so a row is a line of
    // bytes and a neighbour one pixel away lies four values away.
    const int width = image.width(), height = image.height();
    const qsizetype values = qsizetype(width) * 4;
    const qsizetype runs = roundedToRuns(values);
    std::vector<float> acc(runs);

    // Along the rows: each row with `reach` transparent pixels on each side.
    std::vector<float> padded(roundedToRuns(values + 8 * qsizetype(reach)) + kRun, 0.0f);
    for (int y = 0; y < height; ++y) {
        uchar* row = image.scanLine(y);
        toFloats(row, padded.data() + 4 * reach, values);
        std::fill(acc.begin(), acc.end(), 0.0f);
        for (int k = 0; k <= 2 * reach; ++k)
            addWeighted(acc.data(), padded.data() + 4 * k, weights[k], runs);
        toBytes(acc.data(), row, values);
    }

    // Along the columns: an output row is the weighted sum of the rows
    // around it (outside the image, nothing). The rows it reads are kept as
    // floats in a ring of 2 × reach + 1, read before the row is written over.
    const int ringSize = 2 * reach + 1;
    std::vector<float> ring(size_t(ringSize) * runs, 0.0f);
    const auto ringRow = [&](int y) { return ring.data() + (y % ringSize) * runs; };
    int read = 0; // rows read into the ring so far
    for (int y = 0; y < height; ++y) {
        for (; read < height && read <= y + reach; ++read)
            toFloats(image.constScanLine(read), ringRow(read), values);
        std::fill(acc.begin(), acc.end(), 0.0f);
        for (int k = std::max(0, reach - y); k <= 2 * reach && y + k - reach < height; ++k)
            addWeighted(acc.data(), ringRow(y + k - reach), weights[k], runs);
        toBytes(acc.data(), image.scanLine(y), values);
    }
}

int blurReach(qreal radius)
{
    // Three box passes, each reaching its half width further.
    return 3 * int(std::round(radius / 2));
}

void paintStretched(QPainter* painter, QSizeF size, qreal edge, qreal dpr,
                    const std::function<void(QPainter*, QSizeF)>& draw)
{
    // What lies within `edge` of a side (plus a pixel of antialiasing) is
    // drawn as it is; a few uniform pixels in the middle are stretched.
    constexpr int middle = 8;
    const int corner = qCeil(edge) + 1;
    const auto axis = [&](qreal length) { return length > 2 * corner + 2 * middle; };
    const bool stretchX = axis(size.width()), stretchY = axis(size.height());
    if (!stretchX && !stretchY) {
        draw(painter, size);
        return;
    }
    const QSizeF small(stretchX ? 2 * corner + middle : size.width(), stretchY ? 2 * corner + middle : size.height());
    QImage picture((small * dpr).toSize(), QImage::Format_ARGB32_Premultiplied);
    picture.setDevicePixelRatio(dpr);
    picture.fill(Qt::transparent);
    {
        QPainter p(&picture);
        p.setRenderHints(painter->renderHints());
        draw(&p, small);
    }
    // Per axis: (source from, source to, target from, target to), in points;
    // the middle is taken from inside the uniform pixels so that filtering
    // reads only their like.
    struct Span {
        qreal from, to, targetFrom, targetTo;
    };
    const auto spans = [&](bool stretch, qreal smallLength, qreal length) {
        if (!stretch)
            return QList<Span>{{0, length, 0, length}};
        return QList<Span>{{0, qreal(corner), 0, qreal(corner)},
                           {corner + 2.0, corner + middle - 2.0, qreal(corner), length - corner},
                           {smallLength - corner, smallLength, length - corner, length}};
    };
    for (const Span& x : spans(stretchX, small.width(), size.width()))
        for (const Span& y : spans(stretchY, small.height(), size.height()))
            painter->drawImage(QRectF(x.targetFrom, y.targetFrom, x.targetTo - x.targetFrom, y.targetTo - y.targetFrom),
                               picture,
                               QRectF(x.from * dpr, y.from * dpr, (x.to - x.from) * dpr, (y.to - y.from) * dpr));
}

InnerGlowItem::InnerGlowItem(QQuickItem* parent) : PaintedImageItem(parent)
{
    setAcceptedMouseButtons(Qt::NoButton);
    setAcceptHoverEvents(false);
}

void InnerGlowItem::paint(QPainter* painter)
{
    if (width() <= 0 || height() <= 0 || m_color.alpha() == 0)
        return;
    const qreal dpr = window() ? window()->effectiveDevicePixelRatio() : 1;
    const qreal edge = cappedRadius(QRectF(0, 0, width(), height()), m_cornerRadius) + spread()
        + blurReach(blur() * dpr) / dpr;
    paintStretched(painter, size(), edge, dpr, [this, dpr](QPainter* painter, QSizeF size) {
        const QRectF area(QPointF(0, 0), size);
        QImage layer((area.size() * dpr).toSize(), QImage::Format_ARGB32_Premultiplied);
        layer.setDevicePixelRatio(dpr);
        layer.fill(Qt::transparent);
        {
            QPainter p(&layer);
            p.setRenderHint(QPainter::Antialiasing);
            const qreal width = spread();
            p.setPen(QPen(m_color, width));
            p.setBrush(Qt::NoBrush);
            // Inset by half the line so that the stroke lies inside the edge.
            const QRectF inset = area.adjusted(width / 2, width / 2, -width / 2, -width / 2);
            const qreal insetRadius = cappedRadius(inset, cappedRadius(area, m_cornerRadius) - width / 2);
            p.drawRoundedRect(inset, insetRadius, insetRadius);
        }
        blurImage(layer, blur() * dpr);
        painter->setRenderHint(QPainter::Antialiasing);
        painter->setClipPath(roundedPath(area, m_cornerRadius));
        painter->drawImage(area, layer);
    });
}

SoftShadowItem::SoftShadowItem(QQuickItem* parent) : PaintedImageItem(parent)
{
    setAcceptedMouseButtons(Qt::NoButton);
}

qreal SoftShadowItem::margin() const
{
    return std::ceil(m_blur * 2 + std::max(std::abs(m_offsetX), std::abs(m_offsetY)));
}

void SoftShadowItem::paint(QPainter* painter)
{
    // The item is laid out larger than the shape by `margin` on every side.
    const qreal margin = this->margin();
    const QRectF shape(margin, margin, width() - 2 * margin, height() - 2 * margin);
    if (shape.isEmpty() || m_color.alpha() == 0)
        return;
    const qreal edge = margin + cappedRadius(shape, m_cornerRadius) + std::max(std::abs(m_offsetX), std::abs(m_offsetY))
        + blurReach(m_blur);
    const qreal dpr = window() ? window()->effectiveDevicePixelRatio() : 1;
    paintStretched(painter, size(), edge, dpr, [this, margin](QPainter* painter, QSizeF size) {
        const QRectF shape(margin, margin, size.width() - 2 * margin, size.height() - 2 * margin);
        QImage layer(size.toSize(), QImage::Format_ARGB32_Premultiplied);
        layer.fill(Qt::transparent);
        {
            QPainter p(&layer);
            p.setRenderHint(QPainter::Antialiasing);
            p.setPen(Qt::NoPen);
            p.setBrush(m_color);
            p.drawPath(roundedPath(shape.translated(m_offsetX, m_offsetY), m_cornerRadius));
        }
        blurImage(layer, m_blur);
        QPainterPath outside;
        outside.addRect(QRectF(QPointF(0, 0), size));
        outside = outside.subtracted(roundedPath(shape, m_cornerRadius));
        painter->setRenderHint(QPainter::Antialiasing);
        painter->setClipPath(outside);
        painter->drawImage(QPointF(0, 0), layer);
    });
}
