#pragma once

#include <QColor>
#include <QImage>
#include <QList>
#include <QPainterPath>
#include <QPair>
#include "Views/Components/PaintedImageItem.h"
#include <QVariantList>
#include <QtQml/qqmlregistration.h>

// The day donut's ring, painted on the CPU so that it looks the same with
// every scene graph back end: the ring's background disc with its shadow,
// the sectors ([{startAngle, sweepAngle, color}], degrees) with their gaps
// and rounded corners, the ring's sheen and the centre disc. The item is
// `size` across plus `margin` on every side, where the shadow spreads.
//
// Two looks: the plain one draws the sectors opaque under a white sheen
// fading out from the ring's inner edge to its outer edge; the glowing one
// (`glowing`) draws them at 0.8 under a soft band of each sector's own
// colour along its edges. In the glowing look on a dark theme the centre is
// a hole down to what lies under the item; otherwise it is `centerFill`.
// No clicks.
class CategoryDonutRingItem : public PaintedImageItem {
    Q_OBJECT
    QML_NAMED_ELEMENT(CategoryDonutRing)
    Q_PROPERTY(QVariantList sectors READ sectors WRITE setSectors NOTIFY changed)
    Q_PROPERTY(qreal size READ size WRITE setSize NOTIFY changed)
    Q_PROPERTY(qreal margin READ margin CONSTANT)
    Q_PROPERTY(bool glowing READ glowing WRITE setGlowing NOTIFY changed)
    Q_PROPERTY(bool dark READ dark WRITE setDark NOTIFY changed)
    Q_PROPERTY(QColor ringBackground READ ringBackground WRITE setRingBackground NOTIFY changed)
    Q_PROPERTY(QColor shadowColor READ shadowColor WRITE setShadowColor NOTIFY changed)
    Q_PROPERTY(QColor centerFill READ centerFill WRITE setCenterFill NOTIFY changed)
public:
    explicit CategoryDonutRingItem(QQuickItem* parent = nullptr);

    struct Look {
        QList<QPair<QPainterPath, QColor>> sectors; // at shrink 0 in the chart square
        QList<QPainterPath> shrunk;                 // the same sectors 4 points in
        qreal size = 205;
        bool glowing = true;
        bool dark = false;
        QColor ringBackground;
        QColor shadowColor;
        QColor centerFill;
    };
    // The ring on a transparent picture of side size + 2 × margin (points)
    // at that pixel ratio.
    static QImage draw(const Look& look, qreal devicePixelRatio);
    static constexpr qreal kMargin = 12;

    QVariantList sectors() const { return m_sectors; }
    void setSectors(const QVariantList& sectors);
    qreal size() const { return m_size; }
    void setSize(qreal size);
    qreal margin() const { return kMargin; }
    bool glowing() const { return m_glowing; }
    void setGlowing(bool glowing);
    bool dark() const { return m_dark; }
    void setDark(bool dark);
    QColor ringBackground() const { return m_ringBackground; }
    void setRingBackground(const QColor& color);
    QColor shadowColor() const { return m_shadowColor; }
    void setShadowColor(const QColor& color);
    QColor centerFill() const { return m_centerFill; }
    void setCenterFill(const QColor& color);

    void paint(QPainter* painter) override;

signals:
    void changed();

private:
    Look look() const;

    QVariantList m_sectors;
    qreal m_size = 205;
    bool m_glowing = true;
    bool m_dark = false;
    QColor m_ringBackground = Qt::lightGray;
    QColor m_shadowColor = QColor(0, 0, 0, 90);
    QColor m_centerFill = Qt::white;
};
