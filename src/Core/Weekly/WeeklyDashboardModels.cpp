#include "Core/Weekly/WeeklyDashboardModels.h"

#include "Core/Favicons/FaviconService.h"
#include "Core/Weekly/WeeklyDashboardBuilder.h"
#include "Utilities/ColorHex.h"

#include <QCoreApplication>
#include <QJsonArray>

namespace {

bool hasText(const std::optional<QString>& text) { return text && !text->trimmed().isEmpty(); }

QColor withAlpha(QColor colour, double alpha)
{
    colour.setAlphaF(float(alpha));
    return colour;
}

} // namespace

bool WeeklyCardFact::hasFaviconLookupSource() const
{
    return hasText(faviconPrimaryRaw) || hasText(faviconSecondaryRaw) || hasText(faviconPrimaryHost)
        || hasText(faviconSecondaryHost);
}

QColor WeeklyTreemapPalette::headerText(bool dark) { return hexColor(dark ? QStringLiteral("DFDFDF") : QStringLiteral("6D6D6D")); }

WeeklyTreemapPalette WeeklyTreemapPalette::category(const QString& hex)
{
    const QColor colour = hexColor(hex);
    return {withAlpha(colour, 0.25), withAlpha(colour, 0.75), withAlpha(colour, 0.42), colour};
}

WeeklyTreemapChange WeeklyTreemapChange::positive(qint64 minutes)
{
    return {QCoreApplication::translate("WeeklyDashboard", "+ %1m").arg(minutes), Kind::positive};
}

WeeklyTreemapChange WeeklyTreemapChange::negative(qint64 minutes)
{
    return {QCoreApplication::translate("WeeklyDashboard", "- %1m").arg(minutes), Kind::negative};
}

WeeklyTreemapChange WeeklyTreemapChange::neutral(qint64 minutes)
{
    return {QCoreApplication::translate("WeeklyDashboard", "%1m").arg(minutes), Kind::neutral};
}

bool WeeklyTreemapApp::displayOrder(const WeeklyTreemapApp& lhs, const WeeklyTreemapApp& rhs)
{
    if (lhs.weight() != rhs.weight())
        return lhs.weight() > rhs.weight();
    return WeeklyText::nameBefore(lhs.name, rhs.name, lhs.id, rhs.id);
}

double WeeklyTreemapCategory::totalDuration() const
{
    double total = 0;
    for (const WeeklyTreemapApp& app : apps)
        total += app.duration;
    return total;
}

bool WeeklyTreemapCategory::displayOrder(const WeeklyTreemapCategory& lhs, const WeeklyTreemapCategory& rhs)
{
    if (lhs.weight() != rhs.weight())
        return lhs.weight() > rhs.weight();
    return WeeklyText::nameBefore(lhs.name, rhs.name, lhs.id, rhs.id);
}

bool WeeklySankeySnapshotApp::hasFaviconSource() const
{
    if (id == QLatin1String("other") || name == QLatin1String("Other"))
        return false;
    if (hasText(faviconPrimaryRaw) || hasText(faviconSecondaryRaw) || hasText(faviconPrimaryHost)
        || hasText(faviconSecondaryHost))
        return true;
    return FaviconService::hasRawFaviconOverride(name);
}

std::optional<QString> WeeklySankeySnapshotApp::fallbackFaviconRaw() const
{
    if (FaviconService::hasRawFaviconOverride(name))
        return name;
    return std::nullopt;
}

WeeklySankeySnapshot WeeklySankeySnapshot::empty(const QString& sourceName)
{
    return {QStringLiteral("empty-weekly-sankey"), QStringLiteral("Timeline data"), sourceName, {}, {}, {}};
}

QString weeklyApplicationKindName(WeeklyApplicationKind kind)
{
    switch (kind) {
    case WeeklyApplicationKind::work: return QStringLiteral("work");
    case WeeklyApplicationKind::personal: return QStringLiteral("personal");
    case WeeklyApplicationKind::distraction: return QStringLiteral("distraction");
    }
    return {};
}

namespace {

void putOptional(QJsonObject& object, const QString& key, const std::optional<QString>& value)
{
    if (value)
        object.insert(key, *value);
}

QJsonArray numbers(const QList<double>& values)
{
    QJsonArray array;
    for (const double value : values)
        array.append(value);
    return array;
}

QJsonArray timeLabels(const QList<WeeklyWorkflowTimeLabel>& labels)
{
    QJsonArray array;
    for (const WeeklyWorkflowTimeLabel& label : labels)
        array.append(QJsonObject{{"id", label.id}, {"label", label.label}, {"minute", label.minute}});
    return array;
}

QString colourText(const QColor& colour) { return colour.name(QColor::HexArgb).mid(1).toUpper(); }

QJsonObject patternApp(const WeeklyPatternApp& app)
{
    return {{"id", app.id}, {"name", app.name}, {"initial", app.initial}, {"color", colourText(app.color)}, {"avg", app.avg}};
}

} // namespace

QJsonObject weeklySankeySnapshotJson(const WeeklySankeySnapshot& sankey)
{
    QJsonArray categories;
    for (const WeeklySankeySnapshotCategory& c : sankey.categories)
        categories.append(QJsonObject{{"id", c.id}, {"name", c.name}, {"minutes", c.minutes}, {"colorHex", c.colorHex}});
    QJsonArray apps;
    for (const WeeklySankeySnapshotApp& a : sankey.apps) {
        QJsonObject app{{"id", a.id}, {"name", a.name}, {"minutes", a.minutes}, {"colorHex", a.colorHex}};
        putOptional(app, "faviconPrimaryRaw", a.faviconPrimaryRaw);
        putOptional(app, "faviconSecondaryRaw", a.faviconSecondaryRaw);
        putOptional(app, "faviconPrimaryHost", a.faviconPrimaryHost);
        putOptional(app, "faviconSecondaryHost", a.faviconSecondaryHost);
        apps.append(app);
    }
    QJsonArray links;
    for (const WeeklySankeySnapshotLink& l : sankey.links)
        links.append(QJsonObject{{"id", l.id}, {"from", l.from}, {"to", l.to}, {"minutes", l.minutes}});
    return {{"id", sankey.id},       {"seedLabel", sankey.seedLabel}, {"sourceName", sankey.sourceName},
            {"categories", categories}, {"apps", apps},               {"links", links}};
}

QJsonObject weeklySnapshotJson(const WeeklyDashboardSnapshot& s)
{
    QJsonObject root;
    {
        QJsonArray items;
        for (const WeeklyDonutItem& item : s.donut.items)
            items.append(QJsonObject{{"id", item.id}, {"name", item.name}, {"colorHex", item.colorHex}, {"minutes", item.minutes}});
        root.insert("donut", QJsonObject{{"items", items}, {"totalMinutes", s.donut.totalMinutes}, {"footerLabel", s.donut.footerLabel}});
    }
    {
        QJsonArray rows;
        for (const WeeklyOverviewRow& row : s.overview.rows) {
            QJsonArray segments;
            for (const WeeklyOverviewSegment& seg : row.segments)
                segments.append(QJsonObject{{"id", seg.id}, {"categoryKey", seg.categoryKey}, {"colorHex", seg.colorHex},
                                            {"startMinute", seg.startMinute}, {"endMinute", seg.endMinute}});
            rows.append(QJsonObject{{"id", row.id}, {"label", row.label}, {"weekdayName", row.weekdayName}, {"segments", segments}});
        }
        QJsonArray legend;
        for (const WeeklyOverviewLegendItem& item : s.overview.legendItems)
            legend.append(QJsonObject{{"id", item.id}, {"name", item.name}, {"colorHex", item.colorHex}});
        QJsonObject overview{{"rows", rows},
                             {"legendItems", legend},
                             {"contextSwitchTotal", s.overview.contextSwitchTotal},
                             {"contextSwitchAverage", s.overview.contextSwitchAverage},
                             {"totalFocusMinutes", s.overview.totalFocusMinutes}};
        if (s.overview.longestFocus)
            overview.insert("longestFocus", QJsonObject{{"weekdayName", s.overview.longestFocus->weekdayName},
                                                        {"minutes", s.overview.longestFocus->minutes}});
        if (s.overview.primaryFocus)
            overview.insert("primaryFocus", QJsonObject{{"name", s.overview.primaryFocus->name},
                                                        {"minutes", s.overview.primaryFocus->minutes},
                                                        {"colorHex", s.overview.primaryFocus->colorHex}});
        root.insert("overview", overview);
    }
    {
        QJsonArray categories;
        for (const WeeklyTreemapCategory& category : s.treemap.categories) {
            QJsonArray apps;
            for (const WeeklyTreemapApp& app : category.apps) {
                QJsonObject a{{"id", app.id}, {"name", app.name}, {"duration", app.duration}};
                if (app.change)
                    a.insert("change", app.change->text);
                putOptional(a, "faviconPrimaryRaw", app.faviconPrimaryRaw);
                putOptional(a, "faviconPrimaryHost", app.faviconPrimaryHost);
                apps.append(a);
            }
            categories.append(QJsonObject{{"id", category.id}, {"name", category.name},
                                          {"tileBorder", colourText(category.palette.tileBorder)}, {"apps", apps}});
        }
        root.insert("treemap", QJsonObject{{"title", s.treemap.title}, {"categories", categories}});
    }
    root.insert("sankey", weeklySankeySnapshotJson(s.sankey));
    {
        QJsonArray rows;
        for (const WeeklyWorkflowRow& row : s.workflow.rows) {
            QJsonArray cells;
            for (const WeeklyWorkflowCell& cell : row.cells) {
                if (!cell.categoryName)
                    continue; // empty slots are implied by the window
                cells.append(QJsonObject{{"id", cell.id}, {"categoryName", *cell.categoryName}, {"colorHex", cell.colorHex.value_or(QString())},
                                         {"minutes", cell.minutes}, {"occupancy", cell.occupancy}});
            }
            rows.append(QJsonObject{{"id", row.id}, {"label", row.label}, {"cellCount", row.cells.size()}, {"filledCells", cells}});
        }
        QJsonArray totals;
        for (const WeeklyWorkflowTotalItem& item : s.workflow.totals)
            totals.append(QJsonObject{{"id", item.id}, {"name", item.name}, {"minutes", item.minutes},
                                      {"duration", item.duration}, {"colorHex", item.colorHex}});
        root.insert("workflow", QJsonObject{{"title", s.workflow.title}, {"startMinute", s.workflow.startMinute},
                                            {"endMinute", s.workflow.endMinute}, {"slotMinutes", s.workflow.slotMinutes},
                                            {"timeLabels", timeLabels(s.workflow.timeLabels)}, {"rows", rows}, {"totals", totals}});
    }
    {
        QJsonArray rows;
        for (const WeeklyFocusHeatmapRow& row : s.heatmap.rows) {
            QList<double> rounded;
            for (const double v : row.values)
                rounded.append(std::round(v * 10000) / 10000);
            rows.append(QJsonObject{{"id", row.id}, {"label", row.label}, {"values", numbers(rounded)}});
        }
        root.insert("heatmap", QJsonObject{{"title", s.heatmap.title}, {"focusedLabel", s.heatmap.focusedLabel},
                                           {"distractedLabel", s.heatmap.distractedLabel}, {"startMinute", s.heatmap.startMinute},
                                           {"endMinute", s.heatmap.endMinute}, {"bucketMinutes", s.heatmap.bucketMinutes},
                                           {"timeLabels", timeLabels(s.heatmap.timeLabels)}, {"rows", rows}});
    }
    {
        QJsonArray events;
        for (const WeeklyContextDistributionEvent& e : s.contextCharts.distribution.events)
            events.append(QJsonObject{{"day", e.day}, {"kind", e.kind == WeeklyContextEventKind::context ? "context" : "distraction"},
                                      {"time", e.time}});
        QJsonArray days;
        for (const WeeklyContextComparisonDay& d : s.contextCharts.comparison.days)
            days.append(QJsonObject{{"day", d.day}, {"distracted", d.distracted}, {"shifts", d.shifts}});
        root.insert("contextCharts",
                    QJsonObject{{"distribution", QJsonObject{{"days", QJsonArray::fromStringList(s.contextCharts.distribution.days)},
                                                             {"start", s.contextCharts.distribution.start},
                                                             {"end", s.contextCharts.distribution.end},
                                                             {"events", events}}},
                                {"comparison", QJsonObject{{"days", days}, {"insight", s.contextCharts.comparison.insight}}}});
    }
    {
        const WeeklyApplicationInteractionsSnapshot& a = s.applicationInteractions;
        QJsonArray nodes;
        for (const WeeklyApplicationNode& n : a.nodes)
            nodes.append(QJsonObject{{"id", n.id}, {"name", n.name}, {"x", n.x}, {"y", n.y},
                                     {"size", std::round(n.size * 1000) / 1000}, {"kind", weeklyApplicationKindName(n.kind)},
                                     {"mark", n.mark}, {"isPrimary", n.isPrimary}, {"isMuted", n.isMuted}});
        QJsonArray edges;
        for (const WeeklyApplicationEdge& e : a.edges)
            edges.append(QJsonObject{{"from", e.from}, {"to", e.to}, {"kind", weeklyApplicationKindName(e.kind)},
                                     {"weight", e.weight}, {"curveOffset", e.curveOffset}});
        QJsonArray patterns;
        for (const WeeklyWorkPattern& p : a.patterns)
            patterns.append(QJsonObject{{"id", p.id}, {"from", patternApp(p.from)}, {"to", patternApp(p.to)},
                                        {"count", p.count}, {"description", p.description}});
        QJsonArray targets;
        for (const WeeklyPatternApp& t : a.rabbitHole.targets)
            targets.append(patternApp(t));
        root.insert("applicationInteractions",
                    QJsonObject{{"subtitle", a.subtitle}, {"nodes", nodes}, {"edges", edges}, {"patterns", patterns},
                                {"rabbitHole", QJsonObject{{"from", patternApp(a.rabbitHole.from)}, {"targets", targets},
                                                           {"avg", a.rabbitHole.avg}}}});
    }
    return root;
}
