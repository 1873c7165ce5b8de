#pragma once

#include <QImage>
#include "Views/Components/PaintedImageItem.h"
#include <QVariant>
#include <QtQml/qqmlregistration.h>

// Paints a QImage handed over from a model: fitted inside (the stage) or
// filling the item with its edges cut (the filmstrip tiles, with a zoom).
class PlaybackImageItem : public PaintedImageItem {
    Q_OBJECT
    QML_NAMED_ELEMENT(PlaybackImage)
    // A QImage, or anything else (undefined) for none.
    Q_PROPERTY(QVariant image READ imageValue WRITE setImageValue NOTIFY imageChanged)
    Q_PROPERTY(bool fill READ fill WRITE setFill NOTIFY imageChanged)
    Q_PROPERTY(double zoom READ zoom WRITE setZoom NOTIFY imageChanged)
    Q_PROPERTY(bool hasImage READ hasImage NOTIFY imageChanged)

public:
    explicit PlaybackImageItem(QQuickItem* parent = nullptr);
    QImage image() const { return m_image; }
    void setImage(const QImage& image);
    QVariant imageValue() const { return m_image.isNull() ? QVariant() : QVariant(m_image); }
    void setImageValue(const QVariant& value) { setImage(value.canConvert<QImage>() ? value.value<QImage>() : QImage()); }
    bool fill() const { return m_fill; }
    void setFill(bool fill);
    double zoom() const { return m_zoom; }
    void setZoom(double zoom);
    bool hasImage() const { return !m_image.isNull(); }
    void paint(QPainter* painter) override;

signals:
    void imageChanged();

private:
    QImage m_image;
    bool m_fill = false;
    double m_zoom = 1;
};
