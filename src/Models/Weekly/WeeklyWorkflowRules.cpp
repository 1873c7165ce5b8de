#include "Models/Weekly/WeeklyWorkflowRules.h"
#include "Utilities/LocalizedDates.h"

#include "Models/Weekly/WeeklyHeatmapGeometry.h"
#include "Utilities/ColorHex.h"

#include <QCoreApplication>
#include <QLocale>
#include <QTime>

#include <algorithm>
#include <cmath>

namespace {
QString tr(const char* text) { return QCoreApplication::translate("Weekly", text); }
} // namespace

int WeeklyWorkflowRules::columnCount(const WeeklyWorkflowSnapshot& snapshot)
{
    int columns = 0;
    for (const WeeklyWorkflowRow& row : snapshot.rows)
        columns = std::max(columns, int(row.cells.size()));
    return columns;
}

double WeeklyWorkflowRules::gridWidth(int columnCount)
{
    if (columnCount < 1)
        return 0;
    return columnCount * kCellSide + (columnCount - 1) * kCellSpacing;
}

double WeeklyWorkflowRules::exportWidth(const WeeklyWorkflowSnapshot& snapshot)
{
    const int columns = columnCount(snapshot);
    if (columns < 1)
        return 958;
    return std::max(gridWidth(columns) + 79 + 52, 958.0);
}

QColor WeeklyWorkflowRules::cellFill(const WeeklyWorkflowCell& cell, const QColor& empty)
{
    if (!cell.colorHex || !(cell.occupancy > 0))
        return empty;
    return hexColor(*cell.colorHex, 0.3 + 0.7 * std::min(cell.occupancy, 1.0));
}

double WeeklyWorkflowRules::axisOffset(const WeeklyWorkflowSnapshot& snapshot, double minute)
{
    return WeeklyHeatmapGeometry::axisOffset(minute, snapshot.startMinute, snapshot.endMinute,
                                             gridWidth(columnCount(snapshot)));
}

int WeeklyWorkflowRules::axisAlignment(const WeeklyWorkflowSnapshot& snapshot, double minute)
{
    return WeeklyHeatmapGeometry::axisAlignment(minute, snapshot.startMinute, snapshot.endMinute);
}

QString WeeklyWorkflowRules::clockText(double minute)
{
    if (!std::isfinite(minute))
        return {};
    const qint64 n = qint64(minute);
    const int hour = int(((n / 60) % 24 + 24) % 24);
    const int min = int((n % 60 + 60) % 60);
    return ClockText::time(hour, min);
}

QString WeeklyWorkflowRules::slotRangeText(const WeeklyWorkflowSnapshot& snapshot, int index)
{
    const double start = snapshot.startMinute + snapshot.slotMinutes * index;
    const double end = std::min(start + snapshot.slotMinutes, snapshot.endMinute);
    return tr("%1-%2").arg(clockText(start), clockText(end));
}

QString WeeklyWorkflowRules::durationText(qint64 minutes)
{
    if (minutes < 60)
        return tr("%1m").arg(minutes);
    if (minutes % 60 == 0)
        return tr("%1h").arg(minutes / 60);
    return tr("%1h %2m").arg(minutes / 60).arg(minutes % 60);
}

QString WeeklyWorkflowRules::cellHelp(const WeeklyWorkflowSnapshot& snapshot, const WeeklyWorkflowRow& row,
                                      const WeeklyWorkflowCell& cell, int slotIndex)
{
    const QString where = row.label + QLatin1Char(' ') + slotRangeText(snapshot, slotIndex);
    if (cell.categoryName && cell.minutes > 0)
        return where + QStringLiteral(": ") + *cell.categoryName + QStringLiteral(", ") + durationText(cell.minutes);
    return tr("%1: No activity").arg(where);
}

QString WeeklyWorkflowRules::emptyFooterText(const WeeklyWorkflowSnapshot& snapshot)
{
    return tr("Week total  No captured activity during %1-%2")
        .arg(clockText(snapshot.startMinute), clockText(snapshot.endMinute));
}
