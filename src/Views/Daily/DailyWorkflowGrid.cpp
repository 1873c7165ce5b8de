#include "Views/Daily/DailyWorkflowGrid.h"

#include "Utilities/LocalizedDates.h"
#include "Utilities/TextTrimming.h"

#include <QColor>
#include <QFont>
#include <QFontMetricsF>
#include <QTime>
#include <QTimeZone>

#include <algorithm>
#include <cmath>
#include <utility>

namespace {

constexpr double kCell = 18;
constexpr double kGap = 2;
constexpr double kTopInset = 25;
constexpr double kLaneGap = 6;
constexpr double kLaneHeight = 10;
constexpr double kAxisGap = 10;
constexpr double kAxisLabelGap = 5;
constexpr double kMinimumMarkerWidth = 3;
const QString kCellPrefix = QStringLiteral("cell:");
const QString kMarkerPrefix = QStringLiteral("distraction:");
const QString kMarkerColor = QStringLiteral("#FF653B");

} // namespace

namespace DailyWorkflowGrid {

QList<DailyWorkflowGridRow> renderRows(const QList<DailyWorkflowGridRow>& rows, int slotCount, bool showDistractionRow)
{
    if (rows.isEmpty())
        return DailyWorkflowGridRow::placeholderRows(slotCount);
    return tooltipRows(rows, showDistractionRow);
}

QList<DailyWorkflowGridRow> tooltipRows(const QList<DailyWorkflowGridRow>& rows, bool hasDistractionCategory)
{
    if (!hasDistractionCategory)
        return rows;
    QList<DailyWorkflowGridRow> kept;
    for (const DailyWorkflowGridRow& row : rows)
        if (!DailyWorkflow::isDistractionCategoryKey(row.id))
            kept.append(row);
    return kept;
}

int columnCount(const QList<DailyWorkflowGridRow>& rendered, int slotCount)
{
    int columns = 0;
    for (const DailyWorkflowGridRow& row : rendered)
        columns = std::max(columns, int(row.slotOccupancies.size()));
    if (rendered.isEmpty())
        columns = slotCount;
    return std::max(columns, 1);
}

double gridWidth(int columns, double s) { return kCell * s * columns + kGap * s * (columns - 1); }

double labelColumnWidth(const QStringList& names, double s)
{
    if (names.isEmpty())
        return 1;
    QFont font(QStringLiteral("Figtree"));
    font.setPixelSize(std::max(1, int(std::lround(12 * s))));
    const QFontMetricsF metrics(font);
    double widest = 0;
    for (const QString& name : names)
        widest = std::max(widest, metrics.horizontalAdvance(elidedTitle(name))); // as the rows show it
    return std::ceil(widest + 1);
}

double axisLineHeight(double s) { return std::max(0.9 * s, 0.7); }

double contentHeight(int rowCount, double s, bool lane)
{
    const int m = std::max(rowCount, 1);
    return kTopInset * s + (kCell * s * m + kGap * s * (m - 1)) + (lane ? (kLaneGap + kLaneHeight) * s : 0)
           + kAxisGap * s + axisLineHeight(s) + kAxisLabelGap * s + 14 * s + 6 * s;
}

QString colorOrBlack(const QString& hex)
{
    const QString digits = DailyWorkflow::normalizedHex(hex).trimmed();
    const QColor color(QLatin1Char('#') + digits);
    if (digits.size() != 6 || !color.isValid())
        return QStringLiteral("#000000");
    return color.name().toUpper();
}

CellFill fillColor(const DailyWorkflowGridRow& row, int slotIndex)
{
    if (slotIndex < 0 || slotIndex >= row.slotOccupancies.size())
        return {};
    const double occupancy = row.slotOccupancies.at(slotIndex);
    if (!(occupancy > 0))
        return {};
    return {false, colorOrBlack(row.colorHex), 0.3 + 0.7 * std::min(occupancy, 1.0)};
}

double axisLabelOffset(int index, int count, double position, double axisWidth, double labelWidth)
{
    const double room = std::max(axisWidth - labelWidth, 0.0);
    if (index == count - 1)
        return room;
    return std::min(room, std::max(position, 0.0));
}

QString axisHourLabel(int absoluteHour)
{
    int hour = absoluteHour % 24;
    if (hour < 0)
        hour += 24;
    // The hour as the person's locale writes it alone: "9 AM" in English, "09 Uhr" in German.
    const QDateTime instant(QDate::currentDate(), QTime(hour, 0), QTimeZone::systemTimeZone());
    return SkeletonDateFormatter::shared(QStringLiteral("j")).format(instant);
}

QString cellKey(int row, int slot) { return QStringLiteral("%1-%2").arg(row).arg(slot); }

std::optional<DailyWorkflowSlotCardInfo> cardInfo(const QList<DailyWorkflowGridRow>& rows, const QString& key)
{
    const QStringList pieces = key.split(QLatin1Char('-'), Qt::SkipEmptyParts);
    if (pieces.size() != 2)
        return std::nullopt;
    bool rowOk = false, slotOk = false;
    const int row = pieces.at(0).toInt(&rowOk);
    const int slot = pieces.at(1).toInt(&slotOk);
    if (!rowOk || !slotOk || row < 0 || slot < 0 || row >= rows.size() || slot >= rows.at(row).slotCardInfos.size())
        return std::nullopt;
    return rows.at(row).slotCardInfos.at(slot);
}

} // namespace DailyWorkflowGrid

// MARK: Card model

DailyWorkflowCardModel::DailyWorkflowCardModel(QObject* parent) : QObject(parent)
{
    m_hoverClear.setSingleShot(true);
    m_hoverClear.setInterval(80);
    connect(&m_hoverClear, &QTimer::timeout, this, &DailyWorkflowCardModel::clearHover);
    setDay({}, true, false, {});
}

void DailyWorkflowCardModel::setDay(const DailyWorkflowComputationResult& result, bool isToday, bool isYesterday,
                                    const QString& dayLabel)
{
    const double s = pageScale;
    m_result = result;
    m_isToday = isToday;
    m_isYesterday = isYesterday;
    m_dayLabel = dayLabel;
    const int slotTotal = result.window.slotCount();
    m_rendered = DailyWorkflowGrid::renderRows(result.rows, slotTotal, result.hasDistractionCategory);
    m_tooltipRows = DailyWorkflowGrid::tooltipRows(result.rows, result.hasDistractionCategory);
    m_columns = DailyWorkflowGrid::columnCount(m_rendered, slotTotal);
    m_gridWidth = DailyWorkflowGrid::gridWidth(m_columns, s);
    QStringList names;
    for (const DailyWorkflowGridRow& row : m_rendered)
        names.append(row.name);
    m_labelWidth = DailyWorkflowGrid::labelColumnWidth(names, s);
    if (showsLane())
        m_labelWidth = std::max(m_labelWidth, DailyWorkflowGrid::labelColumnWidth({QStringLiteral("Distractions")}, s));
    // What was hovered belongs to the previous day.
    m_hoverClear.stop();
    m_hoveredCell.reset();
    m_hoveredMarker.reset();
    m_underPointer.clear();
    emit changed();
    emit hoverChanged();
}

QVariantList DailyWorkflowCardModel::rows() const
{
    QVariantList list;
    for (int i = 0; i < m_rendered.size(); ++i) {
        const DailyWorkflowGridRow& row = m_rendered.at(i);
        QVariantList cells;
        for (int j = 0; j < m_columns; ++j) {
            const DailyWorkflowGrid::CellFill fill = DailyWorkflowGrid::fillColor(row, j);
            cells.append(QVariantMap{{QStringLiteral("key"), DailyWorkflowGrid::cellKey(i, j)},
                                     {QStringLiteral("empty"), fill.empty},
                                     {QStringLiteral("color"), fill.color},
                                     {QStringLiteral("opacity"), fill.opacity}});
        }
        list.append(QVariantMap{{QStringLiteral("id"), row.id}, {QStringLiteral("name"), elidedTitle(row.name)}, {QStringLiteral("cells"), cells}});
    }
    return list;
}

double DailyWorkflowCardModel::rowsBlockHeight() const
{
    const double s = pageScale;
    const int n = int(m_rendered.size());
    return n == 0 ? 0 : kCell * s * n + kGap * s * (n - 1);
}

double DailyWorkflowCardModel::gridHeight() const
{
    return DailyWorkflowGrid::contentHeight(int(m_rendered.size()), pageScale, showsLane());
}

bool DailyWorkflowCardModel::showsLane() const
{
    return m_result.hasDistractionCategory && !m_result.distractionMarkers.isEmpty();
}

double DailyWorkflowCardModel::laneY() const { return kTopInset * pageScale + rowsBlockHeight() + kLaneGap * pageScale; }

double DailyWorkflowCardModel::markerOffset(const DailyWorkflowDistractionMarker& marker) const
{
    const double span = m_result.window.endMinute - m_result.window.startMinute;
    if (!(span > 0))
        return 0;
    return m_gridWidth * (marker.startMinute - m_result.window.startMinute) / span;
}

double DailyWorkflowCardModel::markerWidth(const DailyWorkflowDistractionMarker& marker) const
{
    const double span = m_result.window.endMinute - m_result.window.startMinute;
    const double share = span > 0 ? (marker.endMinute - marker.startMinute) / span : 0;
    return std::max(m_gridWidth * share, kMinimumMarkerWidth * pageScale);
}

QVariantList DailyWorkflowCardModel::markers() const
{
    QVariantList list;
    if (!showsLane())
        return list;
    for (const DailyWorkflowDistractionMarker& marker : m_result.distractionMarkers)
        list.append(QVariantMap{{QStringLiteral("id"), marker.id},
                                {QStringLiteral("x"), markerOffset(marker)},
                                {QStringLiteral("width"), markerWidth(marker)},
                                {QStringLiteral("color"), kMarkerColor},
                                {QStringLiteral("opacity"), m_hoveredMarker == marker.id ? 1.0 : 0.85}});
    return list;
}

double DailyWorkflowCardModel::axisY() const
{
    const double s = pageScale;
    const int m = std::max(int(m_rendered.size()), 1);
    return kTopInset * s + kCell * s * m + kGap * s * (m - 1) + (showsLane() ? (kLaneGap + kLaneHeight) * s : 0) + kAxisGap * s;
}

QVariantList DailyWorkflowCardModel::axisLabels() const
{
    const double s = pageScale;
    const QList<int> hours = m_result.window.hourTickHours();
    const int k = int(hours.size());
    const double labelY = axisY() + DailyWorkflowGrid::axisLineHeight(s) + kAxisLabelGap * s;
    QVariantList list;
    if (k == 1) {
        list.append(QVariantMap{{QStringLiteral("text"), DailyWorkflowGrid::axisHourLabel(hours.first())},
                                {QStringLiteral("x"), 0.0},
                                {QStringLiteral("y"), labelY},
                                {QStringLiteral("width"), m_gridWidth},
                                {QStringLiteral("trailing"), false}});
        return list;
    }
    if (k < 2)
        return list;
    const double d = m_gridWidth / (k - 1);
    const double w = std::max(std::min(1.4 * d, 34 * s), 22 * s);
    for (int i = 0; i < k; ++i)
        list.append(QVariantMap{{QStringLiteral("text"), DailyWorkflowGrid::axisHourLabel(hours.at(i))},
                                {QStringLiteral("x"), DailyWorkflowGrid::axisLabelOffset(i, k, d * i, m_gridWidth, w)},
                                {QStringLiteral("y"), labelY},
                                {QStringLiteral("width"), w},
                                {QStringLiteral("trailing"), i == k - 1}});
    return list;
}

QVariantList DailyWorkflowCardModel::totals() const
{
    QVariantList list;
    for (const DailyWorkflowTotalItem& item : m_result.totals)
        list.append(QVariantMap{{QStringLiteral("id"), item.id},
                                {QStringLiteral("name"), elidedTitle(item.name)},
                                {QStringLiteral("duration"), DailyWorkflow::formatDuration(item.minutes * 60)},
                                {QStringLiteral("color"), DailyWorkflowGrid::colorOrBlack(item.colorHex)}});
    return list;
}

QString DailyWorkflowCardModel::totalsTitle() const
{
    if (m_isToday)
        return tr("Today's total so far");
    if (m_isYesterday)
        return tr("Yesterday's total");
    return tr("Total for %1").arg(m_dayLabel);
}

QString DailyWorkflowCardModel::emptyTotalsText() const
{
    return m_isToday ? tr("%1  No captured activity yet.").arg(totalsTitle())
                     : tr("%1  No captured activity during 9am-9pm").arg(totalsTitle());
}

QVariantList DailyWorkflowCardModel::tooltips() const
{
    const double s = pageScale;
    QVariantList list;
    if (m_hoveredCell) {
        const QStringList pieces = m_hoveredCell->split(QLatin1Char('-'));
        if (const auto info = DailyWorkflowGrid::cardInfo(m_tooltipRows, *m_hoveredCell); info && pieces.size() == 2)
            list.append(QVariantMap{{QStringLiteral("duration"), DailyWorkflow::formatDuration(info->durationMinutes * 60)},
                                    {QStringLiteral("title"), elidedTitle(info->title)},
                                    {QStringLiteral("accent"), QStringLiteral("accentText")},
                                    {QStringLiteral("x"), pieces.at(1).toInt() * (kCell + kGap) * s},
                                    {QStringLiteral("y"), kTopInset * s + pieces.at(0).toInt() * (kCell + kGap) * s},
                                    {QStringLiteral("width"), kCell * s}});
    }
    if (m_hoveredMarker && showsLane()) {
        for (const DailyWorkflowDistractionMarker& marker : m_result.distractionMarkers) {
            if (marker.id != *m_hoveredMarker)
                continue;
            list.append(QVariantMap{{QStringLiteral("duration"), DailyWorkflow::formatDuration((marker.endMinute - marker.startMinute) * 60)},
                                    {QStringLiteral("title"), elidedTitle(marker.title)},
                                    {QStringLiteral("accent"), QStringLiteral("#FF5950")},
                                    {QStringLiteral("x"), markerOffset(marker)},
                                    {QStringLiteral("y"), laneY()},
                                    {QStringLiteral("width"), markerWidth(marker)}});
            break;
        }
    }
    return list;
}

// MARK: Hover

QString DailyWorkflowCardModel::elementAt(double x, double y) const
{
    const double s = pageScale;
    if (showsLane() && y >= laneY() && y < laneY() + kLaneHeight * s) {
        // Later markers are drawn over earlier ones.
        for (auto it = m_result.distractionMarkers.crbegin(); it != m_result.distractionMarkers.crend(); ++it) {
            const double left = markerOffset(*it);
            if (x >= left && x < left + markerWidth(*it))
                return kMarkerPrefix + it->id;
        }
        return {};
    }
    const double pitch = (kCell + kGap) * s;
    const double top = kTopInset * s;
    if (x < 0 || y < top)
        return {};
    const int row = int((y - top) / pitch);
    const int slot = int(x / pitch);
    if (row >= m_rendered.size() || slot >= m_columns)
        return {};
    if (y - top - row * pitch >= kCell * s || x - slot * pitch >= kCell * s)
        return {}; // in a gap
    return kCellPrefix + DailyWorkflowGrid::cellKey(row, slot);
}

void DailyWorkflowCardModel::pointerMoved(double x, double y)
{
    const QString element = elementAt(x, y);
    if (element == m_underPointer)
        return;
    if (!m_underPointer.isEmpty())
        leave(m_underPointer);
    m_underPointer = element;
    if (!element.isEmpty())
        enter(element);
}

void DailyWorkflowCardModel::pointerExited()
{
    if (m_underPointer.isEmpty())
        return;
    leave(m_underPointer);
    m_underPointer.clear();
}

void DailyWorkflowCardModel::enter(const QString& element)
{
    m_hoverClear.stop();
    m_pendingClear.clear();
    if (element.startsWith(kCellPrefix)) {
        m_hoveredCell = element.mid(kCellPrefix.size());
        m_hoveredMarker.reset();
    } else {
        m_hoveredMarker = element.mid(kMarkerPrefix.size());
        m_hoveredCell.reset();
    }
    emit hoverChanged();
}

void DailyWorkflowCardModel::leave(const QString& element)
{
    m_hoverClear.stop();
    m_pendingClear = element;
    if (m_hoverClear.interval() <= 0)
        clearHover();
    else
        m_hoverClear.start();
}

void DailyWorkflowCardModel::clearHover()
{
    const QString element = std::exchange(m_pendingClear, QString());
    bool cleared = false;
    if (element.startsWith(kCellPrefix) && m_hoveredCell == element.mid(kCellPrefix.size())) {
        m_hoveredCell.reset();
        cleared = true;
    }
    if (element.startsWith(kMarkerPrefix) && m_hoveredMarker == element.mid(kMarkerPrefix.size())) {
        m_hoveredMarker.reset();
        cleared = true;
    }
    if (cleared)
        emit hoverChanged();
}
