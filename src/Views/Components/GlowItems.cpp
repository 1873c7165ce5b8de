#include "Views/Components/GlowItems.h"

#include <QPainter>
#include <QPainterPath>
#include <QQuickWindow>
#include <QtMath>

#include <cmath>

namespace {

// Replaces every row (horizontal) or column of the image by what `blurLine`
// makes of it: blurLine(const QList<QRgb>& in, QList<QRgb>& out).
template <typename BlurLine> void blurLines(QImage& image, bool horizontal, BlurLine blurLine)
{
    const int lines = horizontal ? image.height() : image.width();
    const int length = horizontal ? image.width() : image.height();
    QList<QRgb> in(length), out(length);
    for (int l = 0; l < lines; ++l) {
        auto px = [&](int i) -> QRgb& {
            return horizontal ? reinterpret_cast<QRgb*>(image.scanLine(l))[i]
                              : reinterpret_cast<QRgb*>(image.scanLine(i))[l];
        };
        for (int i = 0; i < length; ++i)
            in[i] = px(i);
        blurLine(std::as_const(in), out);
        for (int i = 0; i < length; ++i)
            px(i) = out[i];
    }
}

void boxBlurPass(QImage& image, int radius, bool horizontal)
{
    if (radius <= 0)
        return;
    blurLines(image, horizontal, [radius](const QList<QRgb>& line, QList<QRgb>& out) {
        const int length = line.size();
        quint32 sum[4] = {0, 0, 0, 0};
        const int window = 2 * radius + 1;
        const auto add = [&](int i, int sign) {
            if (i < 0 || i >= length)
                return;
            const QRgb c = line[i];
            sum[0] += sign * qAlpha(c);
            sum[1] += sign * qRed(c);
            sum[2] += sign * qGreen(c);
            sum[3] += sign * qBlue(c);
        };
        for (int i = -radius; i <= radius; ++i)
            add(i, 1);
        for (int i = 0; i < length; ++i) {
            out[i] = qRgba(sum[1] / window, sum[2] / window, sum[3] / window, sum[0] / window);
            add(i - radius, -1);
            add(i + radius + 1, 1);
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

void gaussianBlurImage(QImage& image, qreal deviation)
{
    const int reach = qCeil(3 * deviation);
    if (reach <= 0 || image.isNull())
        return;
    QList<double> weights(2 * reach + 1);
    double total = 0;
    for (int i = -reach; i <= reach; ++i)
        total += weights[i + reach] = std::exp(-(i * i) / (2 * deviation * deviation));
    for (double& weight : weights)
        weight /= total;
    for (const bool horizontal : {true, false}) {
        blurLines(image, horizontal, [&](const QList<QRgb>& line, QList<QRgb>& out) {
            const int length = line.size();
            for (int i = 0; i < length; ++i) {
                double a = 0, r = 0, g = 0, b = 0;
                for (int k = std::max(-reach, -i); k <= reach && i + k < length; ++k) {
                    const QRgb c = line[i + k];
                    const double weight = weights[k + reach];
                    a += weight * qAlpha(c);
                    r += weight * qRed(c);
                    g += weight * qGreen(c);
                    b += weight * qBlue(c);
                }
                out[i] = qRgba(qRound(r), qRound(g), qRound(b), qRound(a));
            }
        });
    }
}

InnerGlowItem::InnerGlowItem(QQuickItem* parent) : PaintedImageItem(parent)
{
    setAcceptedMouseButtons(Qt::NoButton);
    setAcceptHoverEvents(false);
}

void InnerGlowItem::paint(QPainter* painter)
{
    const QRectF area(0, 0, width(), height());
    if (area.isEmpty() || m_color.alpha() == 0)
        return;
    const qreal dpr = window() ? window()->effectiveDevicePixelRatio() : 1;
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
    QImage layer(QSizeF(width(), height()).toSize(), QImage::Format_ARGB32_Premultiplied);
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
    outside.addRect(QRectF(0, 0, width(), height()));
    outside = outside.subtracted(roundedPath(shape, m_cornerRadius));
    painter->setRenderHint(QPainter::Antialiasing);
    painter->setClipPath(outside);
    painter->drawImage(QPointF(0, 0), layer);
}
