#pragma once

#include "Models/Daily/DailyWorkflow.h"

#include <QObject>
#include <QTimer>
#include <QVariantList>
#include <QVariantMap>

#include <optional>

// The geometry of the Daily page's workflow grid: a column of row names, one
// square cell per quarter hour, an optional lane of distraction markers and
// an hour axis. Every length is in points, multiplied by the layout scale s.
// Positions of cells and markers are in the scrolling area's content
// (x from the first cell, y from the grid's top).
namespace DailyWorkflowGrid {

// The rows drawn: the placeholders when there are none; without the
// distraction rows when the lane shows the distraction category.
QList<DailyWorkflowGridRow> renderRows(const QList<DailyWorkflowGridRow>& rows, int slotCount, bool showDistractionRow);
// The rows a cell key's row index points into (empty while placeholders show).
QList<DailyWorkflowGridRow> tooltipRows(const QList<DailyWorkflowGridRow>& rows, bool hasDistractionCategory);
// Cells drawn in every row: the most occupancies of a rendered row, at least one.
int columnCount(const QList<DailyWorkflowGridRow>& rendered, int slotCount);
double gridWidth(int columns, double s);
// Width of the name column for these names in Figtree 12s.
double labelColumnWidth(const QStringList& names, double s);
double contentHeight(int rowCount, double s, bool lane);
double axisLineHeight(double s);

struct CellFill {
    bool empty = true; // the theme's empty-cell colour
    QString color;     // "#RRGGBB" when not empty
    double opacity = 1;
    bool operator==(const CellFill&) const = default;
};
CellFill fillColor(const DailyWorkflowGridRow& row, int slotIndex);

// "#RRGGBB" of a stored colour, black when it is no colour.
QString colorOrBlack(const QString& hex);

double axisLabelOffset(int index, int count, double position, double axisWidth, double labelWidth);
// The hour alone in the person's locale ("9 AM", "12 PM" in English); hours past 23 wrap.
QString axisHourLabel(int absoluteHour);

QString cellKey(int row, int slot);
// The card of a cell key ("2-17") in the tooltip rows; none for a malformed
// key, an index outside the rows or a cell without a card.
std::optional<DailyWorkflowSlotCardInfo> cardInfo(const QList<DailyWorkflowGridRow>& rows, const QString& key);

} // namespace DailyWorkflowGrid

// The workflow card of the Daily page: the grid's drawing data, the totals
// line and the hover tooltips. The page hands it each loaded day; QML binds to
// it and reports the pointer. GUI thread only.
class DailyWorkflowCardModel : public QObject {
    Q_OBJECT
    Q_PROPERTY(double scale READ scale CONSTANT)
    Q_PROPERTY(QVariantList rows READ rows NOTIFY changed)
    Q_PROPERTY(double labelColumnWidth READ labelColumnWidth NOTIFY changed)
    Q_PROPERTY(double gridWidth READ gridWidth NOTIFY changed)
    Q_PROPERTY(double gridHeight READ gridHeight NOTIFY changed)
    Q_PROPERTY(bool showsLane READ showsLane NOTIFY changed)
    Q_PROPERTY(double laneY READ laneY NOTIFY changed)
    Q_PROPERTY(QVariantList markers READ markers NOTIFY hoverChanged)
    Q_PROPERTY(double axisY READ axisY NOTIFY changed)
    Q_PROPERTY(QVariantList axisLabels READ axisLabels NOTIFY changed)
    Q_PROPERTY(QVariantList totals READ totals NOTIFY changed)
    Q_PROPERTY(QString totalsTitle READ totalsTitle NOTIFY changed)
    Q_PROPERTY(QString emptyTotalsText READ emptyTotalsText NOTIFY changed)
    Q_PROPERTY(QString hoveredCellKey READ hoveredCellKey NOTIFY hoverChanged)
    Q_PROPERTY(QString hoveredDistractionId READ hoveredDistractionId NOTIFY hoverChanged)
    Q_PROPERTY(QVariantList tooltips READ tooltips NOTIFY hoverChanged)

public:
    static constexpr double pageScale = 1.1;

    explicit DailyWorkflowCardModel(QObject* parent = nullptr);

    // A loaded day; `isToday` / `isYesterday` choose the totals' wording,
    // `dayLabel` ("Sat, Dec 12") names any other day.
    void setDay(const DailyWorkflowComputationResult& result, bool isToday, bool isYesterday, const QString& dayLabel);
    void setExitDelayMs(int ms) { m_hoverClear.setInterval(ms); }

    double scale() const { return pageScale; }
    QVariantList rows() const;
    double labelColumnWidth() const { return m_labelWidth; }
    double gridWidth() const { return m_gridWidth; }
    double gridHeight() const;
    bool showsLane() const;
    double laneY() const;
    QVariantList markers() const;
    double axisY() const;
    QVariantList axisLabels() const;
    QVariantList totals() const;
    QString totalsTitle() const;
    QString emptyTotalsText() const;
    QString hoveredCellKey() const { return m_hoveredCell.value_or(QString()); }
    QString hoveredDistractionId() const { return m_hoveredMarker.value_or(QString()); }
    // Up to two: the cell's (accent "accentText"), then the marker's (accent
    // "#FF5950"); each with its duration, title and the hovered rectangle.
    QVariantList tooltips() const;

    // The pointer over the scrolling area's content (x, y as above), or gone.
    Q_INVOKABLE void pointerMoved(double x, double y);
    Q_INVOKABLE void pointerExited();

    // What lies under a point: "cell:<key>", "distraction:<id>" or "".
    QString elementAt(double x, double y) const;
    const DailyWorkflowComputationResult& result() const { return m_result; }

signals:
    void changed();
    void hoverChanged();

private:
    void enter(const QString& element);
    void leave(const QString& element);
    void clearHover();
    double rowsBlockHeight() const;
    double markerOffset(const DailyWorkflowDistractionMarker& marker) const;
    double markerWidth(const DailyWorkflowDistractionMarker& marker) const;

    DailyWorkflowComputationResult m_result;
    QList<DailyWorkflowGridRow> m_rendered;
    QList<DailyWorkflowGridRow> m_tooltipRows;
    int m_columns = 1;
    double m_gridWidth = 0;
    double m_labelWidth = 1;
    bool m_isToday = true;
    bool m_isYesterday = false;
    QString m_dayLabel;

    std::optional<QString> m_hoveredCell;
    std::optional<QString> m_hoveredMarker;
    QString m_underPointer; // the element the pointer is in
    QTimer m_hoverClear;
    QString m_pendingClear;
};
