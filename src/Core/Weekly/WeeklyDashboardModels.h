#pragma once

#include "Core/Storage/StorageModels.h"

#include <QColor>
#include <QJsonObject>
#include <QList>
#include <QString>
#include <QUuid>

#include <memory>
#include <optional>

// The records of the weekly dashboard: what the engine hands the Weekly page
// for one week. Colour texts are hex digits without "#"; minutes of the time
// axes are minutes after midnight of the logical day, where the hours after
// midnight count on past 1440 (one logical day spans 240 to 1680).

enum class WeeklyApplicationKind { work, personal, distraction };

// One usable card of the week as the fact-based sections read it.
struct WeeklyCardFact {
    QString id;
    // The whole source card, shared by the copies that the sections make.
    std::shared_ptr<const TimelineCard> card = std::make_shared<const TimelineCard>();
    QString dayString;
    QString dayLabel;                  // "" when the day is not one of the week's
    qint64 dayOrder = 0;               // 0 = Monday; the largest qint64 outside the week
    double startMinute = 0;            // 240 … 1679
    double endMinute = 0;              // startMinute + 1 … startMinute + 1440
    qint64 durationMinutes = 0;        // at least 1
    QString categoryKey;
    QString categoryName;
    QString categoryColorHex;
    bool isSystem = false;
    bool isIdle = false;
    bool isDistraction = false;
    QString appKey;
    QString appName;
    QString appColorHex;
    std::optional<QString> faviconPrimaryRaw;
    std::optional<QString> faviconSecondaryRaw;
    std::optional<QString> faviconPrimaryHost;
    std::optional<QString> faviconSecondaryHost;
    WeeklyApplicationKind appKind = WeeklyApplicationKind::work;

    // Whether any of the four favicon fields holds more than white space.
    bool hasFaviconLookupSource() const;
};

// Category donut
struct WeeklyDonutItem {
    QString id;
    QString name;
    QString colorHex;
    qint64 minutes = 0;
    bool operator==(const WeeklyDonutItem&) const = default;
};
struct WeeklyDonutSnapshot {
    QList<WeeklyDonutItem> items;
    qint64 totalMinutes = 0;
    QString footerLabel = QStringLiteral("Heart");
    static WeeklyDonutSnapshot empty() { return {}; }
    bool operator==(const WeeklyDonutSnapshot&) const = default;
};

// Overview
struct WeeklyOverviewSegment {
    QString id;
    QString categoryKey;
    QString colorHex;
    double startMinute = 0;
    double endMinute = 0;
    bool operator==(const WeeklyOverviewSegment&) const = default;
};
struct WeeklyOverviewRow {
    QString id;
    QString label;
    QString weekdayName;
    QList<WeeklyOverviewSegment> segments;
    bool operator==(const WeeklyOverviewRow&) const = default;
};
struct WeeklyOverviewLegendItem {
    QString id;
    QString name;
    QString colorHex;
    bool operator==(const WeeklyOverviewLegendItem&) const = default;
};
struct WeeklyOverviewFocusSummary {
    QString weekdayName;
    qint64 minutes = 0;
    bool operator==(const WeeklyOverviewFocusSummary&) const = default;
};
struct WeeklyOverviewCategorySummary {
    QString name;
    qint64 minutes = 0;
    QString colorHex;
    bool operator==(const WeeklyOverviewCategorySummary&) const = default;
};
struct WeeklyOverviewSnapshot {
    QList<WeeklyOverviewRow> rows;
    QList<WeeklyOverviewLegendItem> legendItems;
    qint64 contextSwitchTotal = 0;
    qint64 contextSwitchAverage = 0;
    qint64 totalFocusMinutes = 0;
    std::optional<WeeklyOverviewFocusSummary> longestFocus;
    std::optional<WeeklyOverviewCategorySummary> primaryFocus;
    bool operator==(const WeeklyOverviewSnapshot&) const = default;
};

// Most-used treemap
struct WeeklyTreemapPalette {
    QColor shellFill;   // the category colour at 0.25
    QColor shellBorder; // at 0.75
    QColor tileFill;    // at 0.42
    QColor tileBorder;  // the colour itself
    // "6D6D6D" in the light appearance, "DFDFDF" in the dark one.
    static QColor headerText(bool dark);
    // From a category colour text; black when the text is no colour.
    static WeeklyTreemapPalette category(const QString& hex);
    bool operator==(const WeeklyTreemapPalette&) const = default;
};
struct WeeklyTreemapChange {
    enum class Kind { positive, negative, neutral };
    QString text;
    Kind kind = Kind::neutral;
    static WeeklyTreemapChange positive(qint64 minutes); // "+ 12m"
    static WeeklyTreemapChange negative(qint64 minutes); // "- 5m", the size of the loss
    static WeeklyTreemapChange neutral(qint64 minutes);  // "0m"
    bool operator==(const WeeklyTreemapChange&) const = default;
};
struct WeeklyTreemapApp {
    QString id;
    QString name;
    double duration = 0; // seconds
    std::optional<WeeklyTreemapChange> change;
    std::optional<QString> faviconPrimaryRaw;
    std::optional<QString> faviconSecondaryRaw;
    std::optional<QString> faviconPrimaryHost;
    std::optional<QString> faviconSecondaryHost;
    bool isAggregate = false;
    bool isPlaceholder = false;

    double weight() const { return duration > 1 ? duration : 1; }
    // Larger weight first; equal weights by name (locale, ignoring case),
    // then by id, so that the order is always the same.
    static bool displayOrder(const WeeklyTreemapApp& lhs, const WeeklyTreemapApp& rhs);
    bool operator==(const WeeklyTreemapApp&) const = default;
};
struct WeeklyTreemapCategory {
    QString id;
    QString name;
    WeeklyTreemapPalette palette;
    QList<WeeklyTreemapApp> apps;

    double totalDuration() const;
    double weight() const { const double total = totalDuration(); return total > 1 ? total : 1; }
    static bool displayOrder(const WeeklyTreemapCategory& lhs, const WeeklyTreemapCategory& rhs);
    bool operator==(const WeeklyTreemapCategory&) const = default;
};
struct WeeklyTreemapSnapshot {
    QString title;
    QList<WeeklyTreemapCategory> categories;
    bool operator==(const WeeklyTreemapSnapshot&) const = default;
};

// Sankey flow
struct WeeklySankeySnapshotCategory {
    QString id;
    QString name;
    qint64 minutes = 0;
    QString colorHex;
    bool operator==(const WeeklySankeySnapshotCategory&) const = default;
};
struct WeeklySankeySnapshotApp {
    QString id;
    QString name;
    qint64 minutes = 0;
    QString colorHex;
    std::optional<QString> faviconPrimaryRaw;
    std::optional<QString> faviconSecondaryRaw;
    std::optional<QString> faviconPrimaryHost;
    std::optional<QString> faviconSecondaryHost;

    // Whether a site icon can be looked for: never for "other" / "Other";
    // else a non-blank favicon field or a shipped built-in icon for the name.
    bool hasFaviconSource() const;
    // The name when the icon service ships a built-in icon for it.
    std::optional<QString> fallbackFaviconRaw() const;
    bool operator==(const WeeklySankeySnapshotApp&) const = default;
};
struct WeeklySankeySnapshotLink {
    QString id;
    QString from;
    QString to;
    qint64 minutes = 0;
    bool operator==(const WeeklySankeySnapshotLink&) const = default;
};
struct WeeklySankeySnapshot {
    QString id;
    QString seedLabel;
    QString sourceName;
    QList<WeeklySankeySnapshotCategory> categories;
    QList<WeeklySankeySnapshotApp> apps;
    QList<WeeklySankeySnapshotLink> links;

    static WeeklySankeySnapshot empty(const QString& sourceName);
    bool operator==(const WeeklySankeySnapshot&) const = default;
};

// Workflow grid and heat map
struct WeeklyWorkflowTimeLabel {
    QString id;
    QString label;
    double minute = 0;
    bool operator==(const WeeklyWorkflowTimeLabel&) const = default;
};
struct WeeklyWorkflowCell {
    QString id;
    std::optional<QString> categoryName;
    std::optional<QString> colorHex;
    qint64 minutes = 0;
    double occupancy = 0;
    bool operator==(const WeeklyWorkflowCell&) const = default;
};
struct WeeklyWorkflowRow {
    QString id;
    QString label;
    QList<WeeklyWorkflowCell> cells;
    bool operator==(const WeeklyWorkflowRow&) const = default;
};
struct WeeklyWorkflowTotalItem {
    QString id;
    QString name;
    qint64 minutes = 0;
    QString duration;
    QString colorHex;
    bool operator==(const WeeklyWorkflowTotalItem&) const = default;
};
struct WeeklyWorkflowSnapshot {
    QString title;
    double startMinute = 0;
    double endMinute = 0;
    double slotMinutes = 15;
    QList<WeeklyWorkflowTimeLabel> timeLabels;
    QList<WeeklyWorkflowRow> rows;
    QList<WeeklyWorkflowTotalItem> totals;
    bool operator==(const WeeklyWorkflowSnapshot&) const = default;
};
struct WeeklyFocusHeatmapRow {
    QString id;
    QString label;
    QList<double> values;
    bool operator==(const WeeklyFocusHeatmapRow&) const = default;
};
struct WeeklyFocusHeatmapSnapshot {
    QString title;
    QString focusedLabel;
    QString distractedLabel;
    double startMinute = 0;
    double endMinute = 0;
    double bucketMinutes = 5;
    QList<WeeklyWorkflowTimeLabel> timeLabels;
    QList<WeeklyFocusHeatmapRow> rows;
    bool operator==(const WeeklyFocusHeatmapSnapshot&) const = default;
};

// Context charts
enum class WeeklyContextEventKind { context, distraction };
struct WeeklyContextDistributionEvent {
    QUuid id = QUuid::createUuid();
    QString day;
    WeeklyContextEventKind kind = WeeklyContextEventKind::context;
    QString time; // "HH:mm"
};
struct WeeklyContextDistributionSnapshot {
    QStringList days;
    QString start;
    QString end;
    QList<WeeklyContextDistributionEvent> events;
};
struct WeeklyContextComparisonDay {
    QUuid id = QUuid::createUuid();
    QString day;
    qint64 distracted = 0;
    qint64 shifts = 0;
};
struct WeeklyContextComparisonSnapshot {
    QList<WeeklyContextComparisonDay> days;
    QString insight;
};
struct WeeklyContextChartsSnapshot {
    WeeklyContextDistributionSnapshot distribution;
    WeeklyContextComparisonSnapshot comparison;
};

// Application interactions
struct WeeklyApplicationNode {
    QString id;
    QString name;
    double x = 0;
    double y = 0;
    double size = 0;
    WeeklyApplicationKind kind = WeeklyApplicationKind::work;
    QString mark;
    bool isPrimary = false;
    bool isMuted = false;
};
struct WeeklyApplicationEdge {
    QUuid id = QUuid::createUuid();
    QString from;
    QString to;
    WeeklyApplicationKind kind = WeeklyApplicationKind::work;
    double weight = 0;
    double curveOffset = 0;
};
struct WeeklyPatternApp {
    QString id;
    QString name;
    QString initial;
    QColor color;
    QString avg;
};
struct WeeklyWorkPattern {
    QString id;
    WeeklyPatternApp from;
    std::optional<WeeklyPatternApp> via;
    WeeklyPatternApp to;
    qint64 count = 0;
    QString description;
};
struct WeeklyRabbitHoleSnapshot {
    WeeklyPatternApp from;
    QList<WeeklyPatternApp> targets;
    QString avg;
};
struct WeeklyApplicationInteractionsSnapshot {
    QString subtitle;
    QList<WeeklyApplicationNode> nodes;
    QList<WeeklyApplicationEdge> edges;
    QList<WeeklyWorkPattern> patterns;
    WeeklyRabbitHoleSnapshot rabbitHole;
};

// The eight sections of one week.
struct WeeklyDashboardSnapshot {
    WeeklyDonutSnapshot donut;
    WeeklyOverviewSnapshot overview;
    WeeklyTreemapSnapshot treemap;
    WeeklySankeySnapshot sankey;
    WeeklyWorkflowSnapshot workflow;
    WeeklyFocusHeatmapSnapshot heatmap;
    WeeklyContextChartsSnapshot contextCharts;
    WeeklyApplicationInteractionsSnapshot applicationInteractions;
};

// A JSON picture of a snapshot for comparisons and diagnostics: every field
// under its name, optional ones only when present; the random ids of events,
// comparison days and edges are left out (they differ in every build).
QJsonObject weeklySnapshotJson(const WeeklyDashboardSnapshot& snapshot);
QJsonObject weeklySankeySnapshotJson(const WeeklySankeySnapshot& snapshot);
QString weeklyApplicationKindName(WeeklyApplicationKind kind);
