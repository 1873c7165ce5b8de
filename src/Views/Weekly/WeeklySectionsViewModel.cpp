#include "Views/Weekly/WeeklySectionsViewModel.h"

#include "Core/Weekly/WeeklyDashboardLoader.h"
#include "Models/Weekly/WeeklyContextChartGeometry.h"
#include "Models/Weekly/WeeklyDonutGeometry.h"
#include "Models/Weekly/SquarifiedTreemapLayout.h"
#include "Models/Weekly/WeeklyHeatmapGeometry.h"
#include "Models/Weekly/WeeklyOverviewRules.h"
#include "Models/Weekly/WeeklyPageRules.h"
#include "Models/Weekly/WeeklyTreemapRules.h"
#include "Models/Weekly/WeeklyWorkflowRules.h"
#include "Platform/Clock.h"
#include "Utilities/ColorHex.h"
#include "Utilities/TextTrimming.h"
#include "Views/Weekly/WeeklyPalette.h"

#include <QCoreApplication>

#include <algorithm>

WeeklySectionsViewModel::WeeklySectionsViewModel(const Clock* clock, QObject* parent) : QObject(parent), m_clock(clock) {}

void WeeklySectionsViewModel::setLoader(WeeklyDashboardLoader* loader)
{
    m_loader = loader;
    if (!loader)
        return;
    connect(loader, &WeeklyDashboardLoader::snapshotChanged, this, [this] {
        ++m_revision;
        emit changed();
    });
    connect(loader, &WeeklyDashboardLoader::loadingChanged, this, &WeeklySectionsViewModel::loadingChanged);
    emit changed();
    emit loadingChanged();
}

void WeeklySectionsViewModel::setSnapshot(const WeeklyDashboardSnapshot& snapshot)
{
    m_fixed = snapshot;
    const bool wasLoading = isLoading();
    m_hasFixed = true;
    ++m_revision;
    emit changed();
    if (wasLoading)
        emit loadingChanged();
}

const WeeklyDashboardSnapshot& WeeklySectionsViewModel::snapshot() const
{
    if (m_hasFixed || !m_loader)
        return m_fixed;
    return m_loader->snapshot();
}

bool WeeklySectionsViewModel::isLoading() const { return !m_hasFixed && m_loader && m_loader->isLoading(); }

QVariantMap WeeklySectionsViewModel::donut() const
{
    const WeeklyDonutSnapshot& d = snapshot().donut;
    QVariantList items;
    for (const WeeklyDonutItem& item : d.items)
        items.append(QVariantMap{{QStringLiteral("id"), item.id},
                                 {QStringLiteral("name"), elidedTitle(item.name)},
                                 {QStringLiteral("color"), hexColor(item.colorHex)},
                                 {QStringLiteral("percent"), WeeklyDonutGeometry::percentageText(item.minutes, d.totalMinutes)}});
    return {{QStringLiteral("items"), items},
            {QStringLiteral("totalMinutes"), d.totalMinutes},
            {QStringLiteral("hoursLine"), WeeklyDonutGeometry::hoursLine(d.totalMinutes)},
            {QStringLiteral("minutesLine"), WeeklyDonutGeometry::minutesLine(d.totalMinutes)},
            {QStringLiteral("isEmpty"), d.items.isEmpty()}};
}

QVariantMap WeeklySectionsViewModel::palette(bool dark) const { return WeeklyPalette::colours(dark); }

double WeeklySectionsViewModel::donutSize(double cardWidth) const { return WeeklyDonutGeometry::donutSize(cardWidth); }

double WeeklySectionsViewModel::donutLegendWidth(double cardWidth) const
{
    return WeeklyDonutGeometry::legendWidth(cardWidth);
}

double WeeklySectionsViewModel::donutLegendNameWidth(double cardWidth, double percentWidth) const
{
    return WeeklyDonutGeometry::legendNameWidth(cardWidth, percentWidth);
}

QVariantList WeeklySectionsViewModel::donutSectors(double chartSize, double shrink) const
{
    const WeeklyDonutSnapshot& d = snapshot().donut;
    QList<qint64> minutes;
    for (const WeeklyDonutItem& item : d.items)
        minutes.append(item.minutes);
    const QList<WeeklyDonutGeometry::Sector> sectors = WeeklyDonutGeometry::sectors(minutes, chartSize, shrink);
    QVariantList result;
    for (qsizetype i = 0; i < sectors.size(); ++i)
        if (!sectors.at(i).path.isEmpty())
            result.append(QVariantMap{{QStringLiteral("path"), sectors.at(i).path},
                                      {QStringLiteral("color"), hexColor(d.items.at(i).colorHex)}});
    return result;
}

QVariantMap WeeklySectionsViewModel::heatmap(bool dark) const
{
    constexpr double kCellGap = 1;
    const WeeklyFocusHeatmapSnapshot& h = snapshot().heatmap;
    const QColor empty = WeeklyPalette::forAppearance(dark).emptyCell;
    int columns = 0;
    QVariantList rows;
    QVariantList cellRows;
    for (const WeeklyFocusHeatmapRow& row : h.rows) {
        columns = std::max(columns, int(row.values.size()));
        QVariantList colors;
        for (qsizetype i = 0; i < row.values.size(); ++i)
            colors.append(WeeklyHeatmapGeometry::cellColor(WeeklyHeatmapGeometry::adjustedValue(row.values, i), empty));
        rows.append(QVariantMap{{QStringLiteral("id"), row.id}, {QStringLiteral("label"), elidedTitle(row.label)},
                                {QStringLiteral("colors"), colors}});
        cellRows.append(QVariant(colors));
    }
    const double grid = WeeklyHeatmapGeometry::gridWidth(columns, kCellGap);
    QVariantList labels;
    for (const WeeklyWorkflowTimeLabel& label : h.timeLabels)
        labels.append(QVariantMap{
            {QStringLiteral("id"), label.id},
            {QStringLiteral("label"), label.label},
            {QStringLiteral("offset"), WeeklyHeatmapGeometry::axisOffset(label.minute, h.startMinute, h.endMinute, grid)},
            {QStringLiteral("align"), WeeklyHeatmapGeometry::axisAlignment(label.minute, h.startMinute, h.endMinute)}});
    return {{QStringLiteral("title"), h.title},
            {QStringLiteral("focusedLabel"), h.focusedLabel},
            {QStringLiteral("distractedLabel"), h.distractedLabel},
            {QStringLiteral("gridWidth"), grid},
            {QStringLiteral("exportWidth"), WeeklyHeatmapGeometry::exportWidth(columns, kCellGap)},
            {QStringLiteral("rows"), rows},
            {QStringLiteral("cellRows"), cellRows},
            {QStringLiteral("labels"), labels}};
}

QVariantMap WeeklySectionsViewModel::contextChart(double cardWidth) const
{
    constexpr double kChartHeight = 104;
    const WeeklyContextComparisonSnapshot& c = snapshot().contextCharts.comparison;
    QList<qint64> distracted, shifts;
    QStringList days;
    for (const WeeklyContextComparisonDay& day : c.days) {
        distracted.append(day.distracted);
        shifts.append(day.shifts);
        days.append(day.day);
    }
    const double top = WeeklyContextChartGeometry::yMax(distracted, shifts);
    const double width = WeeklyContextChartGeometry::chartWidth(cardWidth);
    // The sample week and a week without a clock are drawn whole.
    const int shown = m_hasFixed || !m_loader || !m_clock
                          ? int(c.days.size())
                          : WeeklyContextChartGeometry::daysSoFar(m_loader->week(), m_clock->now(), int(c.days.size()));
    auto series = [&](const QString& id, const QString& label, const QString& hex, const QList<qint64>& values) {
        const QList<QPointF> points = WeeklyContextChartGeometry::points(values, top, width, kChartHeight, shown);
        QVariantList dots;
        for (const QPointF& p : points)
            dots.append(QVariantMap{{QStringLiteral("x"), p.x()}, {QStringLiteral("y"), p.y()}});
        return QVariantMap{{QStringLiteral("id"), id},
                           {QStringLiteral("label"), label},
                           {QStringLiteral("color"), hexColor(hex)},
                           {QStringLiteral("path"), WeeklyContextChartGeometry::smoothPath(points, kChartHeight)},
                           {QStringLiteral("points"), dots}};
    };
    return {{QStringLiteral("series"),
             QVariantList{series(QStringLiteral("distractions"),
                                 QCoreApplication::translate("Weekly", "Number of times distracted"),
                                 QStringLiteral("FF8A8A"), distracted),
                          series(QStringLiteral("context-shifts"),
                                 QCoreApplication::translate("Weekly", "Number of context shifts"),
                                 QStringLiteral("A78CFF"), shifts)}},
            {QStringLiteral("days"), days},
            {QStringLiteral("insight"), c.insight},
            {QStringLiteral("yMax"), top},
            {QStringLiteral("chartWidth"), width},
            {QStringLiteral("chartHeight"), kChartHeight}};
}

QVariantMap WeeklySectionsViewModel::overview() const
{
    const WeeklyOverviewSnapshot& o = snapshot().overview;
    QVariantList rows;
    for (const WeeklyOverviewRow& row : o.rows) {
        QVariantList segments;
        for (const WeeklyOverviewSegment& seg : row.segments)
            segments.append(QVariantMap{
                {QStringLiteral("id"), seg.id},
                {QStringLiteral("x"), WeeklyOverviewRules::segmentX(seg.startMinute)},
                {QStringLiteral("width"), WeeklyOverviewRules::segmentWidth(seg.startMinute, seg.endMinute)},
                {QStringLiteral("light"), WeeklyOverviewRules::gradientLight(seg.colorHex)},
                {QStringLiteral("dark"), WeeklyOverviewRules::gradientDark(seg.colorHex)}});
        rows.append(QVariantMap{{QStringLiteral("id"), row.id}, {QStringLiteral("label"), elidedTitle(row.label)},
                                {QStringLiteral("segments"), segments}});
    }
    QVariantList legend;
    for (const WeeklyOverviewLegendItem& item : o.legendItems)
        legend.append(QVariantMap{{QStringLiteral("id"), item.id}, {QStringLiteral("name"), elidedTitle(item.name)},
                                  {QStringLiteral("color"), hexColor(item.colorHex)}});
    QVariantList groups;
    for (const WeeklyOverviewRules::Group& group : WeeklyOverviewRules::footerGroups(o)) {
        QVariantList metrics;
        for (const WeeklyOverviewRules::Metric& metric : group.metrics)
            metrics.append(QVariantMap{{QStringLiteral("label"), metric.label}, {QStringLiteral("value"), metric.value}});
        groups.append(QVariantMap{{QStringLiteral("title"), group.title}, {QStringLiteral("metrics"), metrics}});
    }
    return {{QStringLiteral("rows"), rows},
            {QStringLiteral("legend"), legend},
            {QStringLiteral("axisLabels"), WeeklyOverviewRules::axisLabels()},
            {QStringLiteral("groups"), groups}};
}

QVariantMap WeeklySectionsViewModel::treemap(double areaWidth, double areaHeight, bool dark) const
{
    const WeeklyTreemapSnapshot& t = snapshot().treemap;
    QList<int> indices;
    for (int i = 0; i < t.categories.size(); ++i)
        indices.append(i);
    const auto placements = SquarifiedTreemapLayout::place<int>(
        indices, [&t](int i) { return t.categories.at(i).weight(); },
        [&t](int a, int b) { return WeeklyTreemapCategory::displayOrder(t.categories.at(a), t.categories.at(b)); },
        QRectF(0, 0, areaWidth, areaHeight), 6);
    QVariantList categories;
    for (const auto& placement : placements) {
        const WeeklyTreemapCategory& c = t.categories.at(placement.item);
        categories.append(QVariantMap{{QStringLiteral("index"), placement.item},
                                      {QStringLiteral("id"), c.id},
                                      {QStringLiteral("name"), elidedTitle(c.name)},
                                      {QStringLiteral("duration"), WeeklyTreemapRules::durationString(c.totalDuration())},
                                      {QStringLiteral("x"), placement.frame.x()},
                                      {QStringLiteral("y"), placement.frame.y()},
                                      {QStringLiteral("width"), placement.frame.width()},
                                      {QStringLiteral("height"), placement.frame.height()},
                                      {QStringLiteral("shellFill"), c.palette.shellFill},
                                      {QStringLiteral("shellBorder"), c.palette.shellBorder},
                                      {QStringLiteral("headerText"), WeeklyTreemapPalette::headerText(dark)}});
    }
    return {{QStringLiteral("title"), t.title}, {QStringLiteral("categories"), categories}};
}

double WeeklySectionsViewModel::treemapContentWidth(double cardWidth) const
{
    return WeeklyTreemapRules::contentWidth(cardWidth);
}

QVariantList WeeklySectionsViewModel::treemapTiles(int index, double areaWidth, double areaHeight, bool dark) const
{
    const WeeklyTreemapSnapshot& t = snapshot().treemap;
    if (index < 0 || index >= t.categories.size())
        return {};
    const WeeklyTreemapCategory& c = t.categories.at(index);
    const QRectF area(0, 0, areaWidth, areaHeight);
    const QList<WeeklyTreemapApp> apps = WeeklyTreemapRules::appsForDisplay(c.apps, area, 4);
    const auto placements = SquarifiedTreemapLayout::place<WeeklyTreemapApp>(
        apps, [](const WeeklyTreemapApp& app) { return app.weight(); }, &WeeklyTreemapApp::displayOrder, area, 4);
    auto optional = [](const std::optional<QString>& text) { return text ? QVariant(*text) : QVariant(QString()); };
    QVariantList tiles;
    for (const auto& placement : placements) {
        const WeeklyTreemapApp& app = placement.item;
        const QSizeF size = placement.frame.size();
        const bool favicon = WeeklyTreemapRules::hasFaviconSource(app);
        const WeeklyTreemapRules::Presentation presentation =
            WeeklyTreemapRules::presentation(size, app.change.has_value(), favicon);
        const WeeklyTreemapRules::TypeScale scale =
            WeeklyTreemapRules::typeScale(WeeklyTreemapRules::typography(size));
        // The name's size falls by 2 in a compact tile and by 3 in a label-only one.
        const double nameSize = scale.nameFontSize
            - (presentation == WeeklyTreemapRules::Presentation::compact     ? 2
               : presentation == WeeklyTreemapRules::Presentation::labelOnly ? 3
                                                                             : 0);
        const double detailSize = presentation == WeeklyTreemapRules::Presentation::compact
            ? std::min(scale.detailFontSize, 11.0)
            : scale.detailFontSize;
        const double spacing = presentation == WeeklyTreemapRules::Presentation::compact ? scale.lineSpacing - 1
                                                                                        : scale.lineSpacing;
        QVariant change;
        if (app.change)
            change = QVariantMap{{QStringLiteral("text"), app.change->text},
                                 {QStringLiteral("color"), WeeklyTreemapRules::changeColor(app.change->kind, dark)},
                                 {QStringLiteral("fill"), WeeklyTreemapRules::changeBadgeFill(app.change->kind, dark)}};
        tiles.append(QVariantMap{
            {QStringLiteral("id"), app.id},
            {QStringLiteral("name"), elidedTitle(app.name)},
            {QStringLiteral("duration"), WeeklyTreemapRules::durationString(app.duration)},
            {QStringLiteral("x"), placement.frame.x()},
            {QStringLiteral("y"), placement.frame.y()},
            {QStringLiteral("width"), size.width()},
            {QStringLiteral("height"), size.height()},
            {QStringLiteral("presentation"), WeeklyTreemapRules::presentationName(presentation)},
            {QStringLiteral("placeholder"), app.isPlaceholder},
            {QStringLiteral("padding"), scale.padding},
            {QStringLiteral("spacing"), spacing},
            {QStringLiteral("nameSize"), nameSize},
            {QStringLiteral("detailSize"), detailSize},
            {QStringLiteral("deltaSize"), scale.deltaFontSize},
            {QStringLiteral("iconSize"), WeeklyTreemapRules::rowIconSize(nameSize)},
            {QStringLiteral("hasFavicon"), favicon},
            {QStringLiteral("faviconPrimaryRaw"), optional(app.faviconPrimaryRaw)},
            {QStringLiteral("faviconSecondaryRaw"), optional(app.faviconSecondaryRaw)},
            {QStringLiteral("faviconPrimaryHost"), optional(app.faviconPrimaryHost)},
            {QStringLiteral("faviconSecondaryHost"), optional(app.faviconSecondaryHost)},
            {QStringLiteral("fallbackFaviconRaw"), optional(WeeklyTreemapRules::fallbackFaviconRaw(app))},
            {QStringLiteral("change"), change},
            {QStringLiteral("tileFill"), c.palette.tileFill},
            {QStringLiteral("tileBorder"), c.palette.tileBorder},
            {QStringLiteral("shellFill"), c.palette.shellFill},
            {QStringLiteral("shellBorder"), c.palette.shellBorder}});
    }
    return tiles;
}

int WeeklySectionsViewModel::treemapHeaderArrangement(double width, double nameWidth, double durationWidth) const
{
    return WeeklyTreemapRules::headerArrangement(width, nameWidth, durationWidth);
}

QPointF WeeklySectionsViewModel::treemapHoverOrigin(const QRectF& frame, double areaWidth, double areaHeight) const
{
    return WeeklyTreemapRules::hoverCardOrigin(frame, QSizeF(areaWidth, areaHeight));
}

QVariantMap WeeklySectionsViewModel::workflow(bool dark) const
{
    const WeeklyWorkflowSnapshot& w = snapshot().workflow;
    const QColor empty = WeeklyPalette::forAppearance(dark).emptyCell;
    QVariantList rows;
    QVariantList cellRows;
    for (const WeeklyWorkflowRow& row : w.rows) {
        QVariantList colors;
        for (const WeeklyWorkflowCell& cell : row.cells)
            colors.append(WeeklyWorkflowRules::cellFill(cell, empty));
        rows.append(QVariantMap{{QStringLiteral("id"), row.id}, {QStringLiteral("label"), elidedTitle(row.label)}});
        cellRows.append(QVariant(colors));
    }
    QVariantList labels;
    for (const WeeklyWorkflowTimeLabel& label : w.timeLabels)
        labels.append(QVariantMap{{QStringLiteral("id"), label.id},
                                  {QStringLiteral("label"), label.label},
                                  {QStringLiteral("offset"), WeeklyWorkflowRules::axisOffset(w, label.minute)},
                                  {QStringLiteral("align"), WeeklyWorkflowRules::axisAlignment(w, label.minute)}});
    QVariantList totals;
    for (const WeeklyWorkflowTotalItem& item : w.totals)
        totals.append(QVariantMap{{QStringLiteral("id"), item.id},
                                  {QStringLiteral("name"), elidedTitle(item.name)},
                                  {QStringLiteral("duration"), item.duration},
                                  {QStringLiteral("color"), hexColor(item.colorHex)}});
    return {{QStringLiteral("title"), w.title},
            {QStringLiteral("gridWidth"), WeeklyWorkflowRules::gridWidth(WeeklyWorkflowRules::columnCount(w))},
            {QStringLiteral("exportWidth"), WeeklyWorkflowRules::exportWidth(w)},
            {QStringLiteral("rows"), rows},
            {QStringLiteral("cellRows"), cellRows},
            {QStringLiteral("labels"), labels},
            {QStringLiteral("totals"), totals},
            {QStringLiteral("emptyText"), WeeklyWorkflowRules::emptyFooterText(w)}};
}

QVariantMap WeeklySectionsViewModel::workflowCellAt(double x, double y) const
{
    // The grid's cells are 13 points square, 2 apart.
    constexpr double kCell = 13;
    constexpr double kPitch = 15;
    const WeeklyWorkflowSnapshot& w = snapshot().workflow;
    const QVariantMap none{{QStringLiteral("key"), QString()}, {QStringLiteral("help"), QString()},
                           {QStringLiteral("x"), 0.0}, {QStringLiteral("y"), 0.0}};
    if (x < 0 || y < 0)
        return none;
    const int row = int(y / kPitch);
    const int column = int(x / kPitch);
    if (y - row * kPitch >= kCell || x - column * kPitch >= kCell || row >= w.rows.size()
        || column >= w.rows.at(row).cells.size())
        return none;
    const WeeklyWorkflowRow& shown = w.rows.at(row);
    return {{QStringLiteral("key"), QStringLiteral("%1-%2").arg(row).arg(column)},
            {QStringLiteral("row"), row},
            {QStringLiteral("column"), column},
            {QStringLiteral("x"), column * kPitch},
            {QStringLiteral("y"), row * kPitch},
            {QStringLiteral("help"), WeeklyWorkflowRules::cellHelp(w, shown, shown.cells.at(column), column)}};
}

WeeklyDashboardSnapshot WeeklySectionsViewModel::previewSample()
{
    WeeklyDashboardSnapshot s;
    s.overview = WeeklyOverviewRules::previewSample();
    s.treemap = WeeklyTreemapRules::previewSample();
    s.sankey = weeklyAccessPreviewSankey();
    // The total is not the sum of the items: the sample shows 2573.
    s.donut.items = {{QStringLiteral("research"), QStringLiteral("Research"), QStringLiteral("93BCFF"), 618},
                     {QStringLiteral("design"), QStringLiteral("Design"), QStringLiteral("DE9DFC"), 618},
                     {QStringLiteral("alignment"), QStringLiteral("Alignment"), QStringLiteral("6CDACD"), 618},
                     {QStringLiteral("testing"), QStringLiteral("Testing"), QStringLiteral("FFA189"), 618},
                     {QStringLiteral("general"), QStringLiteral("General"), QStringLiteral("BFB6AE"), 621}};
    s.donut.totalMinutes = 2573;

    // The context charts' comparison (the sentence is a fixed sample).
    for (const auto& [day, distracted, shifts] : QList<std::tuple<const char*, int, int>>{
             {"Mon", 12, 15}, {"Tue", 8, 10}, {"Wed", 16, 28}, {"Thur", 12, 5}, {"Fri", 3, 10}, {"Sat", 12, 12}, {"Sun", 6, 8}}) {
        WeeklyContextComparisonDay d;
        d.day = QCoreApplication::translate("Weekly", day);
        d.distracted = distracted;
        d.shifts = shifts;
        s.contextCharts.comparison.days.append(d);
    }
    s.contextCharts.comparison.insight = QCoreApplication::translate(
        "Weekly", "Tue had the most interruptions, with 22 context shifts and 53 distractions.");

    // The heat map: seven days of 108 five-minute buckets from 09:00, built from runs
    // (N neutral, F focused, D distracted: first bucket, end bucket, strength).
    s.heatmap.title = QCoreApplication::translate("Weekly", "Focus and distraction heat map");
    s.heatmap.focusedLabel = QCoreApplication::translate("Weekly", "Focused work");
    s.heatmap.distractedLabel = QCoreApplication::translate("Weekly", "Distracted");
    s.heatmap.startMinute = 540;
    s.heatmap.endMinute = 1080;
    s.heatmap.bucketMinutes = 5;
    for (int hour = 9; hour <= 18; ++hour) {
        const int shown = hour > 12 ? hour - 12 : hour;
        s.heatmap.timeLabels.append({QString::number(hour),
                                     QString::number(shown) + (hour < 12 ? QStringLiteral("am") : QStringLiteral("pm")),
                                     double(hour * 60)});
    }
    struct Run {
        char kind;
        int from, to;
        double strength;
    };
    auto buckets = [](const QList<Run>& runs) {
        QList<double> values(108, 0.0);
        for (const Run& run : runs)
            for (int i = std::max(run.from, 0); i < std::min(run.to, 108); ++i)
                values[i] = run.kind == 'N' ? 0 : run.kind == 'F' ? -run.strength : run.strength;
        return values;
    };
    const QList<std::pair<const char*, QList<Run>>> days{
        {"Sun", {{'N', 0, 19, 0}, {'D', 19, 22, 0.34}, {'N', 22, 31, 0}, {'F', 31, 34, 0.18}, {'N', 34, 108, 0}}},
        {"Mon", {{'F', 2, 11, 0.2}, {'F', 11, 20, 0.78}, {'F', 20, 37, 0.42}, {'D', 37, 41, 0.4}, {'F', 41, 49, 0.24},
                 {'D', 49, 54, 0.36}, {'F', 54, 102, 0.82}, {'F', 102, 108, 0.18}}},
        {"Tue", {{'F', 0, 7, 0.12}, {'F', 7, 22, 0.62}, {'F', 22, 29, 0.2}, {'F', 29, 42, 0.88}, {'D', 42, 45, 0.44},
                 {'N', 45, 53, 0}, {'D', 53, 57, 0.42}, {'F', 57, 103, 0.92}, {'F', 103, 108, 0.22}}},
        {"Wed", {{'F', 0, 10, 0.1}, {'F', 10, 18, 0.58}, {'F', 18, 24, 0.72}, {'N', 24, 31, 0}, {'F', 31, 40, 0.66},
                 {'F', 40, 60, 0.32}, {'D', 60, 76, 0.86}, {'N', 76, 82, 0}, {'D', 82, 88, 0.62}, {'F', 88, 98, 0.54},
                 {'F', 98, 104, 0.24}}},
        {"Thu", {{'F', 8, 14, 0.96}, {'D', 14, 19, 0.32}, {'N', 19, 22, 0}, {'F', 22, 40, 0.94}, {'N', 40, 58, 0},
                 {'D', 58, 73, 0.92}, {'N', 73, 83, 0}, {'F', 83, 101, 0.88}, {'F', 101, 105, 0.24}}},
        {"Fri", {{'F', 0, 5, 0.24}, {'F', 5, 9, 0.54}, {'D', 9, 12, 0.48}, {'F', 12, 17, 0.32}, {'F', 17, 23, 0.86},
                 {'D', 23, 27, 0.72}, {'N', 27, 33, 0}, {'F', 33, 49, 0.9}, {'F', 49, 58, 0.46}, {'N', 58, 69, 0},
                 {'F', 69, 84, 0.84}, {'F', 84, 98, 0.46}, {'F', 98, 103, 0.16}}},
        {"Sat", {{'N', 0, 6, 0}, {'F', 6, 10, 0.24}, {'N', 10, 45, 0}, {'F', 45, 49, 0.34}, {'F', 49, 53, 0.54},
                 {'F', 53, 58, 0.34}, {'N', 58, 108, 0}}}};
    for (const auto& [label, runs] : days)
        s.heatmap.rows.append({QString::fromLatin1(label).toLower(),
                               QCoreApplication::translate("Weekly", label), buckets(runs)});
    return s;
}
