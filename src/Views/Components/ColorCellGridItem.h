#pragma once

#include "Views/Components/PaintedImageItem.h"

#include <QColor>
#include <QList>
#include <QVariantList>
#include <QtQml/qqmlregistration.h>

// A grid of small coloured cells drawn as one picture: `rows` holds one list
// of colours per row (any value QColor reads: a colour or its name), each
// cell `cellWidth` × `cellHeight` with the given gaps and corner radius.
// A week's grids hold hundreds of cells; as one item they cost one picture
// where a rectangle per cell cost an item, its bindings and a node each.
class ColorCellGridItem : public PaintedImageItem {
    Q_OBJECT
    QML_NAMED_ELEMENT(ColorCellGrid)
    Q_PROPERTY(QVariantList rows READ rows WRITE setRows NOTIFY rowsChanged)
    Q_PROPERTY(qreal cellWidth READ cellWidth WRITE setCellWidth NOTIFY layoutChanged)
    Q_PROPERTY(qreal cellHeight READ cellHeight WRITE setCellHeight NOTIFY layoutChanged)
    Q_PROPERTY(qreal columnSpacing READ columnSpacing WRITE setColumnSpacing NOTIFY layoutChanged)
    Q_PROPERTY(qreal rowSpacing READ rowSpacing WRITE setRowSpacing NOTIFY layoutChanged)
    Q_PROPERTY(qreal radius READ radius WRITE setRadius NOTIFY layoutChanged)
public:
    explicit ColorCellGridItem(QQuickItem* parent = nullptr);

    QVariantList rows() const { return m_rows; }
    void setRows(const QVariantList& rows);
    qreal cellWidth() const { return m_cellWidth; }
    void setCellWidth(qreal width) { setLayoutValue(m_cellWidth, width); }
    qreal cellHeight() const { return m_cellHeight; }
    void setCellHeight(qreal height) { setLayoutValue(m_cellHeight, height); }
    qreal columnSpacing() const { return m_columnSpacing; }
    void setColumnSpacing(qreal spacing) { setLayoutValue(m_columnSpacing, spacing); }
    qreal rowSpacing() const { return m_rowSpacing; }
    void setRowSpacing(qreal spacing) { setLayoutValue(m_rowSpacing, spacing); }
    qreal radius() const { return m_radius; }
    void setRadius(qreal radius) { setLayoutValue(m_radius, radius); }

    // The cell at (row, column), in the item's coordinates.
    Q_INVOKABLE QRectF cellRect(int row, int column) const;
    void paint(QPainter* painter) override;

signals:
    void rowsChanged();
    void layoutChanged();

private:
    void setLayoutValue(qreal& field, qreal value);
    void updateImplicitSize();

    QVariantList m_rows;
    QList<QList<QColor>> m_colors;
    qreal m_cellWidth = 6;
    qreal m_cellHeight = 6;
    qreal m_columnSpacing = 1;
    qreal m_rowSpacing = 1;
    qreal m_radius = 0;
};
