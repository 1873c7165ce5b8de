#include "Views/Components/ColorCellGridItem.h"

#include <QPainter>

#include <algorithm>

ColorCellGridItem::ColorCellGridItem(QQuickItem* parent) : PaintedImageItem(parent)
{
    setAntialiasing(true);
}

void ColorCellGridItem::setRows(const QVariantList& rows)
{
    if (rows == m_rows)
        return;
    m_rows = rows;
    m_colors.clear();
    m_colors.reserve(rows.size());
    for (const QVariant& row : rows) {
        QList<QColor> colors;
        for (const QVariant& value : row.toList())
            colors.append(value.value<QColor>());
        m_colors.append(colors);
    }
    updateImplicitSize();
    update();
    emit rowsChanged();
}

void ColorCellGridItem::setLayoutValue(qreal& field, qreal value)
{
    if (qFuzzyCompare(field, value))
        return;
    field = value;
    updateImplicitSize();
    update();
    emit layoutChanged();
}

void ColorCellGridItem::updateImplicitSize()
{
    qsizetype columns = 0;
    for (const QList<QColor>& row : m_colors)
        columns = std::max(columns, row.size());
    const auto extent = [](qsizetype count, qreal cell, qreal gap) { return count < 1 ? 0 : count * cell + (count - 1) * gap; };
    setImplicitSize(extent(columns, m_cellWidth, m_columnSpacing), extent(m_colors.size(), m_cellHeight, m_rowSpacing));
}

QRectF ColorCellGridItem::cellRect(int row, int column) const
{
    return {column * (m_cellWidth + m_columnSpacing), row * (m_cellHeight + m_rowSpacing), m_cellWidth, m_cellHeight};
}

void ColorCellGridItem::paint(QPainter* painter)
{
    painter->setPen(Qt::NoPen);
    for (int r = 0; r < m_colors.size(); ++r) {
        for (int c = 0; c < m_colors[r].size(); ++c) {
            const QColor& color = m_colors[r][c];
            if (!color.isValid() || color.alpha() == 0)
                continue;
            painter->setBrush(color);
            if (m_radius > 0)
                painter->drawRoundedRect(cellRect(r, c), m_radius, m_radius);
            else
                painter->drawRect(cellRect(r, c));
        }
    }
}
