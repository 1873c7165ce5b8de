#pragma once

#include <QQuickItem>

class QPainter;

// An item drawn with QPainter, shown as one picture in the scene graph.
//
// A QQuickPaintedItem under the software renderer holds every picture twice
// (the buffer it paints in and the texture made from it); this paints into a
// picture that becomes the texture and keeps nothing else, so an item costs
// one picture of its size. It is painted again when a property calls
// update(), when its size changes and when the screen's pixel ratio does;
// a hidden item is painted when it shows.
class PaintedImageItem : public QQuickItem {
    Q_OBJECT
public:
    explicit PaintedImageItem(QQuickItem* parent = nullptr);

    // Draws the item in its own coordinates (0, 0, width, height).
    virtual void paint(QPainter* painter) = 0;
    // Paints the item again before the next frame.
    void update();

protected:
    QSGNode* updatePaintNode(QSGNode* oldNode, UpdatePaintNodeData* data) override;
    void geometryChange(const QRectF& newGeometry, const QRectF& oldGeometry) override;
    void itemChange(ItemChange change, const ItemChangeData& value) override;

private:
    bool m_dirty = true;
};
