#pragma once

#include <QColor>
#include <QSizeF>
#include "Views/Components/PaintedImageItem.h"

#include <functional>
#include <QtQml/qqmlregistration.h>

// Sets a property of a painted item: when the value differs, the item is
// painted again and announces `changed`.
template <typename Item, typename T> void setPaintedProperty(Item* item, T& field, const T& value)
{
    if (field == value)
        return;
    field = value;
    item->update();
    emit item->changed();
}

// A soft light along the inside edge of a rounded rectangle: its border
// stroked inside the edge `spread` wide (`radius` when not set), blurred by
// `blur` (`radius` when not set) and clipped to the shape. It takes no clicks.
class InnerGlowItem : public PaintedImageItem {
    Q_OBJECT
    QML_NAMED_ELEMENT(InnerGlow)
    Q_PROPERTY(QColor color READ color WRITE setColor NOTIFY changed)
    Q_PROPERTY(qreal cornerRadius READ cornerRadius WRITE setCornerRadius NOTIFY changed)
    Q_PROPERTY(qreal radius READ radius WRITE setRadius NOTIFY changed)
    Q_PROPERTY(qreal spread READ spread WRITE setSpread RESET resetSpread NOTIFY changed)
    Q_PROPERTY(qreal blur READ blur WRITE setBlur RESET resetBlur NOTIFY changed)
public:
    explicit InnerGlowItem(QQuickItem* parent = nullptr);

    QColor color() const { return m_color; }
    void setColor(const QColor& c) { set(m_color, c); }
    qreal cornerRadius() const { return m_cornerRadius; }
    void setCornerRadius(qreal r) { set(m_cornerRadius, r); }
    qreal radius() const { return m_radius; }
    void setRadius(qreal r) { set(m_radius, r); }
    // The stroke width and the blur radius in use.
    qreal spread() const { return m_spread.value_or(m_radius); }
    void setSpread(qreal s) { setOptional(m_spread, s); }
    void resetSpread() { setOptional(m_spread, std::nullopt); }
    qreal blur() const { return m_blur.value_or(m_radius); }
    void setBlur(qreal b) { setOptional(m_blur, b); }
    void resetBlur() { setOptional(m_blur, std::nullopt); }

    void paint(QPainter* painter) override;

signals:
    void changed();

private:
    template <typename T> void set(T& field, const T& value) { setPaintedProperty(this, field, value); }
    void setOptional(std::optional<qreal>& field, std::optional<qreal> value) { set(field, value); }

    QColor m_color = Qt::white;
    qreal m_cornerRadius = 0;
    qreal m_radius = 3;
    std::optional<qreal> m_spread;
    std::optional<qreal> m_blur;
};

// A blurred shadow of a rounded rectangle the size of the item, moved by
// (offsetX, offsetY), drawn only outside the item's own shape. No clicks.
class SoftShadowItem : public PaintedImageItem {
    Q_OBJECT
    QML_NAMED_ELEMENT(SoftShadow)
    Q_PROPERTY(QColor color READ color WRITE setColor NOTIFY changed)
    Q_PROPERTY(qreal cornerRadius READ cornerRadius WRITE setCornerRadius NOTIFY changed)
    Q_PROPERTY(qreal blur READ blur WRITE setBlur NOTIFY changed)
    Q_PROPERTY(qreal offsetX READ offsetX WRITE setOffsetX NOTIFY changed)
    Q_PROPERTY(qreal offsetY READ offsetY WRITE setOffsetY NOTIFY changed)
    // How far the item must reach past the shape on every side (anchors.margins: -margin).
    Q_PROPERTY(qreal margin READ margin NOTIFY changed)
public:
    explicit SoftShadowItem(QQuickItem* parent = nullptr);

    QColor color() const { return m_color; }
    void setColor(const QColor& c) { set(m_color, c); }
    qreal cornerRadius() const { return m_cornerRadius; }
    void setCornerRadius(qreal r) { set(m_cornerRadius, r); }
    qreal blur() const { return m_blur; }
    void setBlur(qreal b) { set(m_blur, b); }
    qreal offsetX() const { return m_offsetX; }
    void setOffsetX(qreal x) { set(m_offsetX, x); }
    qreal offsetY() const { return m_offsetY; }
    void setOffsetY(qreal y) { set(m_offsetY, y); }

    qreal margin() const;
    void paint(QPainter* painter) override;

signals:
    void changed();

private:
    template <typename T> void set(T& field, const T& value) { setPaintedProperty(this, field, value); }

    QColor m_color = QColor(0, 0, 0, 40);
    qreal m_cornerRadius = 0;
    qreal m_blur = 4;
    qreal m_offsetX = 0;
    qreal m_offsetY = 2;
};

// Blurs an ARGB32 premultiplied image in place (three box passes, close to a
// Gaussian blur), its outside taken as transparent.
void blurImage(QImage& image, qreal radius);
// A Gaussian blur of that deviation (pixels) of an ARGB32 premultiplied image
// in place, its outside taken as transparent; under 0.28 px, where no pixel
// would change, the image is left as it is.
void gaussianBlurImage(QImage& image, qreal deviation);
// Scales the saturation of an ARGB32 premultiplied image in place: each
// colour moves away from (factor > 1) or towards its luminance (Rec. 709
// weights), clamped to the channel's range; 1 leaves it as it is.
void saturateImage(QImage& image, qreal factor);
// How far (pixels) blurImage() spreads a pixel.
int blurReach(qreal radius);
// Paints a picture of `size` points whose rows and columns are alike all
// along its middle, farther than `edge` from its sides (a glow or a shadow
// of a rounded rectangle): `draw` paints it once at a small size, whose
// corners are drawn as they are and whose middle is stretched. A large
// window's glows and shadows cost a few thousand pixels of blurring
// instead of all of theirs.
void paintStretched(QPainter* painter, QSizeF size, qreal edge, qreal dpr,
                    const std::function<void(QPainter*, QSizeF)>& draw);
