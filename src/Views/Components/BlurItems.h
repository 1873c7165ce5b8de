#pragma once

#include <QColor>
#include <QImage>
#include <QPointer>
#include "Views/Components/PaintedImageItem.h"
#include <QSharedPointer>
#include <QtQml/qqmlregistration.h>

#include <memory>

#include "Views/Components/GlowItems.h"

class QQuickItemGrabResult;
struct ShownPixels;
class ShownPixelsTap;

// A picture of another item (`source`) blurred by a Gaussian blur of that
// `deviation` (points), drawn on the CPU so that it shows with every scene
// graph back end. The picture is taken once when this item is shown (a later
// change of the source's size stretches it); while hidden it keeps none.
// `ready` says a picture is there, so that the source can be hidden under it.
// With a `margin` the picture reaches that far (points) past the source on
// every side, transparent before the blur, so that the blurred edges fade
// out instead of ending at the source's bounds (the item must cover that
// band too). `pictureScale` below 1 takes and blurs the picture at that
// fraction of the screen's pixels, drawn smoothly enlarged: a fraction of
// the time and memory, for a blur wide enough that the lost detail is blurred
// away anyway (pictureFraction()).
// While `live`, a new picture is taken for every frame the window draws (one
// on its way at a time), each blurred by the deviation of the moment it
// arrives: a source that changes and a deviation that is animated show as
// they are, a frame late. Each picture costs the window's thread a drawing of
// the source and its blur (benchmarks/bench_chat_welcome_blur).
// The software renderer takes the picture of a source as opaque as soon as
// any opaque part of it (a 1-point divider will do) lies inside it: the
// picture then has no alpha, its transparent parts come out black and its
// translucent ones darkened. An opaque source is always safe. A translucent
// one seen over other items (the page over the window's background) is
// taken `asShown`: its picture is then copied from the window as it is drawn,
// the source together with what lies under it there, and none of what is
// drawn after this item (over it); such a picture is opaque, so no alpha
// can be lost. This needs this item drawn after the source and nothing
// between them that should not show; `live` has no effect then, and what
// lies under an opaque item over this one may be taken as the window showed
// it a frame before. While an item over both fades or scales them (the
// window's reveal), and with other scene graph back ends, whose pictures
// keep their alpha, the source is taken alone. No clicks.
class BlurredSnapshotItem : public PaintedImageItem {
    Q_OBJECT
    QML_NAMED_ELEMENT(BlurredSnapshot)
    Q_PROPERTY(QQuickItem* source READ source WRITE setSource NOTIFY sourceChanged)
    Q_PROPERTY(qreal deviation READ deviation WRITE setDeviation NOTIFY deviationChanged)
    // The picture's saturation, 1 as taken.
    Q_PROPERTY(qreal saturation READ saturation WRITE setSaturation NOTIFY saturationChanged)
    Q_PROPERTY(qreal margin READ margin WRITE setMargin NOTIFY marginChanged)
    Q_PROPERTY(qreal pictureScale READ pictureScale WRITE setPictureScale NOTIFY pictureScaleChanged)
    Q_PROPERTY(bool live READ isLive WRITE setLive NOTIFY liveChanged)
    Q_PROPERTY(bool asShown READ isAsShown WRITE setAsShown NOTIFY asShownChanged)
    Q_PROPERTY(bool ready READ isReady NOTIFY readyChanged)
public:
    explicit BlurredSnapshotItem(QQuickItem* parent = nullptr);

    QQuickItem* source() const { return m_source; }
    void setSource(QQuickItem* source);
    qreal deviation() const { return m_deviation; }
    void setDeviation(qreal deviation);
    qreal saturation() const { return m_saturation; }
    void setSaturation(qreal saturation);
    qreal margin() const { return m_margin; }
    void setMargin(qreal margin);
    qreal pictureScale() const { return m_pictureScale; }
    void setPictureScale(qreal scale);
    bool isLive() const { return m_live; }
    void setLive(bool live);
    bool isAsShown() const { return m_asShown; }
    void setAsShown(bool asShown);
    bool isReady() const { return !m_picture.isNull(); }

    // The fraction of the screen's pixels a picture blurred by `deviation`
    // points is kept at: `pictureScale` while the blur spans at least two of
    // the screen's pixels, which blurs away what the fewer pixels lose; the
    // screen's own pixels below that, so that a blur that goes to nothing
    // ends on the source's own look.
    static qreal pictureFraction(qreal deviation, qreal pictureScale, qreal devicePixelRatio);
    // What the item shows of one picture of the source taken at that many
    // pixels per point: widened by `margin` points of transparency on every
    // side, blurred by `deviation` points and saturated by `saturation`; its
    // pixel ratio says how large it draws.
    static QImage blurredPicture(const QImage& taken, qreal pixelsPerPoint, qreal margin, qreal deviation,
                                 qreal saturation);

    void paint(QPainter* painter) override;

signals:
    // A new picture shows (each frame while live).
    void pictureTaken();
    void liveChanged();
    void asShownChanged();
    void sourceChanged();
    void deviationChanged();
    void saturationChanged();
    void marginChanged();
    void pictureScaleChanged();
    void readyChanged();

protected:
    void itemChange(ItemChange change, const ItemChangeData& value) override;

private:
    void scheduleGrab();
    void grab();
    void grabSource(qreal pixelsPerPoint);
    void copyShown(qreal pixelsPerPoint);
    void takeShown(qreal pixelsPerPoint);
    void takePicture(const QImage& image, qreal pixelsPerPoint);
    void dropPicture();

    QPointer<QQuickItem> m_source;
    qreal m_deviation = 2;
    qreal m_saturation = 1;
    qreal m_margin = 0;
    qreal m_pictureScale = 1;
    QImage m_picture;
    qreal m_pictureBand = 0; // the margin the picture was taken with, points
    QSharedPointer<QQuickItemGrabResult> m_pending;
    // An asShown picture on its way: what the window's drawing hands back,
    // and the child item whose node reads it there.
    std::shared_ptr<ShownPixels> m_shown;
    QMetaObject::Connection m_shownFrame;
    ShownPixelsTap* m_tap = nullptr;
    bool m_grabScheduled = false;
    bool m_live = false;
    bool m_asShown = false;
};

// A grid of rounded cells in their own colours (`colors`, row by row,
// `columns` wide), blurred into a glow by a Gaussian blur of that `deviation`
// (points). The item reaches `margin` past the grid on every side, where the
// glow spills. No clicks.
class BloomGridItem : public PaintedImageItem {
    Q_OBJECT
    QML_NAMED_ELEMENT(BloomGrid)
    Q_PROPERTY(QVariantList colors READ colors WRITE setColors NOTIFY changed)
    Q_PROPERTY(int columns READ columns WRITE setColumns NOTIFY changed)
    Q_PROPERTY(qreal cellSize READ cellSize WRITE setCellSize NOTIFY changed)
    Q_PROPERTY(qreal gap READ gap WRITE setGap NOTIFY changed)
    Q_PROPERTY(qreal cornerRadius READ cornerRadius WRITE setCornerRadius NOTIFY changed)
    Q_PROPERTY(qreal margin READ margin WRITE setMargin NOTIFY changed)
    Q_PROPERTY(qreal deviation READ deviation WRITE setDeviation NOTIFY changed)
public:
    explicit BloomGridItem(QQuickItem* parent = nullptr);

    // The glow of such a grid on a transparent picture `size` points large
    // at that pixel ratio, lengths in points.
    struct Grid {
        QList<QColor> colors;
        int columns = 3;
        qreal cellSize = 0;
        qreal gap = 0;
        qreal cornerRadius = 0;
        qreal margin = 0;
        qreal deviation = 0;
    };
    static QImage draw(const Grid& grid, QSizeF size, qreal devicePixelRatio);

    QVariantList colors() const { return m_colors; }
    void setColors(const QVariantList& colors) { set(m_colors, colors); }
    int columns() const { return m_columns; }
    void setColumns(int columns) { set(m_columns, columns); }
    qreal cellSize() const { return m_cellSize; }
    void setCellSize(qreal size) { set(m_cellSize, size); }
    qreal gap() const { return m_gap; }
    void setGap(qreal gap) { set(m_gap, gap); }
    qreal cornerRadius() const { return m_cornerRadius; }
    void setCornerRadius(qreal radius) { set(m_cornerRadius, radius); }
    qreal margin() const { return m_margin; }
    void setMargin(qreal margin) { set(m_margin, margin); }
    qreal deviation() const { return m_deviation; }
    void setDeviation(qreal deviation) { set(m_deviation, deviation); }

    void paint(QPainter* painter) override;

signals:
    void changed();

private:
    template <typename T> void set(T& field, const T& value) { setPaintedProperty(this, field, value); }

    QVariantList m_colors;
    int m_columns = 3;
    qreal m_cellSize = 0;
    qreal m_gap = 0;
    qreal m_cornerRadius = 0;
    qreal m_margin = 0;
    qreal m_deviation = 0;
};
