#pragma once

#include "Core/Weekly/WeeklyDashboardModels.h"

#include <QObject>
#include <QPointer>
#include <QVariantList>
#include <QVariantMap>

class Clock;
class WeeklyDashboardLoader;

// The chart cards around the Sankey card, as the Weekly page's sections draw
// them: the shown week's snapshot from the loader (or a fixed sample for the
// lock screen's preview), turned into plain values and outlines.
class WeeklySectionsViewModel : public QObject {
    Q_OBJECT
    // Apart from the data: a load starting or ending changes no section, and
    // every section built from the data is made again when it changes.
    Q_PROPERTY(bool loading READ isLoading NOTIFY loadingChanged)
    // Counts the snapshots applied: views that call the methods below read it
    // so that they draw again when the week changes.
    Q_PROPERTY(int revision READ revision NOTIFY changed)
    // Donut: {items: [{id, name, color, percent}], totalMinutes, hoursLine, minutesLine, isEmpty}
    Q_PROPERTY(QVariantMap donut READ donut NOTIFY changed)

public:
    // `clock` tells which days of the shown week are still to come (none without one).
    explicit WeeklySectionsViewModel(const Clock* clock = nullptr, QObject* parent = nullptr);

    void setLoader(WeeklyDashboardLoader* loader);
    // A fixed snapshot (the preview's sample week); the loader no longer applies.
    void setSnapshot(const WeeklyDashboardSnapshot& snapshot);
    // The lock screen's preview: a sample week of every section.
    static WeeklyDashboardSnapshot previewSample();

    bool isLoading() const;
    int revision() const { return m_revision; }
    QVariantMap donut() const;

    // The Weekly page's colours for an appearance.
    Q_INVOKABLE QVariantMap palette(bool dark) const;
    // The donut card's side for a card width.
    Q_INVOKABLE double donutSize(double cardWidth) const;
    // The legend's width, and what a row's name may take beside a percentage `percentWidth` wide.
    Q_INVOKABLE double donutLegendWidth(double cardWidth) const;
    Q_INVOKABLE double donutLegendNameWidth(double cardWidth, double percentWidth) const;
    // The ring's sectors in a square of `chartSize`, each {path, color}; `shrink` insets them.
    Q_INVOKABLE QVariantList donutSectors(double chartSize, double shrink = 0) const;

    // The heat map for an appearance with a cell gap of 1: {title, focusedLabel,
    // distractedLabel, gridWidth, exportWidth, rows: [{id, label, colors}],
    // labels: [{id, label, offset, align}]}.
    Q_INVOKABLE QVariantMap heatmap(bool dark) const;

    // The context charts card for a card width: {series: [{id, label, color,
    // path, points}], days, insight, chartWidth, chartHeight}. A day of the
    // current week still to come keeps its label but gets no point.
    Q_INVOKABLE QVariantMap contextChart(double cardWidth) const;

    // The overview card for an appearance: {rows: [{id, label, segments: [{id,
    // x, width, light, dark}]}], legend: [{id, name, color}], axisLabels,
    // groups: [{title, metrics: [{label, value}]}]}.
    Q_INVOKABLE QVariantMap overview() const;

    // The treemap card: {title, categories: [{index, id, name, duration, x, y,
    // width, height, shellFill, shellBorder, headerText}]} for a content area.
    Q_INVOKABLE QVariantMap treemap(double areaWidth, double areaHeight, bool dark) const;
    Q_INVOKABLE double treemapContentWidth(double cardWidth) const;
    // The tiles of category `index` in its tile area: [{id, name, duration,
    // x, y, width, height, presentation, typography sizes, icon fields,
    // change: {text, color, fill} or null}].
    Q_INVOKABLE QVariantList treemapTiles(int index, double areaWidth, double areaHeight, bool dark) const;
    // 0 name and time side by side, 1 stacked, 2 the name alone.
    Q_INVOKABLE int treemapHeaderArrangement(double width, double nameWidth, double durationWidth) const;
    Q_INVOKABLE QPointF treemapHoverOrigin(const QRectF& frame, double areaWidth, double areaHeight) const;

    // The workflow card for an appearance: {title, gridWidth, exportWidth,
    // rows: [{id, label}], cellRows: [[color]] (a row of cell colours per
    // day), labels: [{id, label, offset, align}], totals: [{id, name,
    // duration, color}], emptyText}.
    Q_INVOKABLE QVariantMap workflow(bool dark) const;
    // The workflow cell under a point of the grid: {key, row, column, x, y,
    // help} (its place in the grid and its tooltip); between cells and
    // outside them the key and the help are empty.
    Q_INVOKABLE QVariantMap workflowCellAt(double x, double y) const;

signals:
    void changed();
    void loadingChanged();

private:
    const WeeklyDashboardSnapshot& snapshot() const;

    const Clock* m_clock = nullptr;
    QPointer<WeeklyDashboardLoader> m_loader;
    WeeklyDashboardSnapshot m_fixed;
    bool m_hasFixed = false;
    int m_revision = 0;
};
