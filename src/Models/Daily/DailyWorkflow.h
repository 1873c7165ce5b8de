#pragma once

#include "Core/Storage/StorageModels.h"
#include "Core/Storage/TimelineCategory.h"

#include <QList>
#include <QString>

#include <optional>
#include <utility>

// One logical day's workflow: a row per category with one cell per fifteen
// minutes of the day's window, category totals, five statistics and the
// distraction markers. Minutes count from midnight of the day's first date;
// clock times before 04:00 count on the next date (+1440). Colours are hex
// digits without "#". Pure functions, callable from any thread.

struct DailyWorkflowSlotCardInfo {
    QString title;
    double durationMinutes = 0;
    bool operator==(const DailyWorkflowSlotCardInfo&) const = default;
};

struct DailyWorkflowGridRow {
    QString id; // the category key
    QString name;
    QString colorHex;
    QList<double> slotOccupancies;
    QList<std::optional<DailyWorkflowSlotCardInfo>> slotCardInfos;

    static QList<DailyWorkflowGridRow> placeholderRows(int slotCount);
};

struct DailyWorkflowTotalItem {
    QString id;
    QString name;
    double minutes = 0;
    QString colorHex;
    bool operator==(const DailyWorkflowTotalItem&) const = default;
};

struct DailyWorkflowStatChip {
    QString id;
    QString title;
    QString value;
    bool operator==(const DailyWorkflowStatChip&) const = default;
    static QList<DailyWorkflowStatChip> placeholder();
};

struct DailyWorkflowDistractionMarker {
    QString id;
    QString title;
    double startMinute = 0;
    double endMinute = 0;
    bool operator==(const DailyWorkflowDistractionMarker&) const = default;
};

struct DailyWorkflowTimelineWindow {
    double startMinute = 540;
    double endMinute = 1260;
    int slotCount() const;
    QList<int> hourTickHours() const;
    bool operator==(const DailyWorkflowTimelineWindow&) const = default;
};

struct DailyWorkflowComputationResult {
    QList<DailyWorkflowGridRow> rows;
    QList<DailyWorkflowTotalItem> totals;
    QList<DailyWorkflowStatChip> stats;
    DailyWorkflowTimelineWindow window;
    QList<DailyWorkflowDistractionMarker> distractionMarkers;
    bool hasDistractionCategory = false;
};

namespace DailyWorkflow {

DailyWorkflowComputationResult compute(const QList<TimelineCard>& cards, const QList<TimelineCategory>& categories);

QString normalizedCategoryKey(const QString& name);
QString normalizedHex(const QString& hex);
std::pair<double, double> normalizedMinuteRange(double start, double end);
double anchoredMinute(double minute, double parentStart, double parentEnd);
std::optional<std::pair<double, double>> normalizedMiniDistractionRange(double start, double end, double parentStart,
                                                                        double parentEnd);
QString fallbackColorHex(const QString& key);
bool isDistractionCategoryKey(const QString& key);
QString formatCount(int count);
// Whole minutes as "1h 45m", "45m", "0m".
QString formatDuration(double seconds);

} // namespace DailyWorkflow
