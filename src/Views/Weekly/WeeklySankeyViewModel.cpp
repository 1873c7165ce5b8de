#include "Views/Weekly/WeeklySankeyViewModel.h"

#include "Core/Weekly/WeeklyDashboardLoader.h"
#include "Platform/Clock.h"
#include "Utilities/TextTrimming.h"
#include "Views/Weekly/WeeklyPalette.h"

#include <QDateTime>
#include <QVariantMap>

#include <algorithm>

namespace {

QVariantList stopsToVariant(const QList<WeeklySankeyGradientStop>& stops)
{
    QVariantList list;
    for (const WeeklySankeyGradientStop& stop : stops)
        list.append(QVariantMap{{QStringLiteral("color"), QStringLiteral("#") + stop.colorHex},
                                {QStringLiteral("opacity"), stop.opacity},
                                {QStringLiteral("location"), stop.location}});
    return list;
}

// The icon slot of an application label. Logos that are not shipped are
// looked up by the site icon service under the node's name (a monogram of
// the name while none is found); the application's own logo is its icon.
QVariantMap iconToVariant(const WeeklySankeyNode& node)
{
    const WeeklySankeyIcon& icon = node.icon;
    QVariantMap map;
    switch (icon.kind) {
    case WeeklySankeyIcon::Kind::none:
        map.insert(QStringLiteral("kind"), QStringLiteral("none"));
        break;
    case WeeklySankeyIcon::Kind::asset:
        if (icon.assetName == QLatin1String("OmbrixLogoMainApp")) {
            map.insert(QStringLiteral("kind"), QStringLiteral("image"));
            map.insert(QStringLiteral("source"), QStringLiteral("qrc:/ombrix/menubar/MenuBarOnIcon.svg"));
        } else {
            map.insert(QStringLiteral("kind"), QStringLiteral("favicon"));
            map.insert(QStringLiteral("fallbackRaw"), node.name);
        }
        break;
    case WeeklySankeyIcon::Kind::favicon:
        map.insert(QStringLiteral("kind"), QStringLiteral("favicon"));
        map.insert(QStringLiteral("primaryRaw"), icon.primaryRaw.value_or(QString()));
        map.insert(QStringLiteral("secondaryRaw"), icon.secondaryRaw.value_or(QString()));
        map.insert(QStringLiteral("primaryHost"), icon.primaryHost.value_or(QString()));
        map.insert(QStringLiteral("secondaryHost"), icon.secondaryHost.value_or(QString()));
        map.insert(QStringLiteral("fallbackRaw"), icon.fallbackRaw.value_or(QString()));
        break;
    case WeeklySankeyIcon::Kind::monogram:
        map.insert(QStringLiteral("kind"), QStringLiteral("monogram"));
        map.insert(QStringLiteral("text"), icon.text);
        map.insert(QStringLiteral("background"), QStringLiteral("#") + icon.backgroundHex);
        map.insert(QStringLiteral("foreground"), QStringLiteral("#") + icon.foregroundHex);
        break;
    }
    return map;
}

} // namespace

WeeklySankeyViewModel::WeeklySankeyViewModel(const Clock* clock, QObject* parent)
    : QObject(parent)
    , m_clock(clock ? *clock : Clock::system())
{
    rebuild();
}

void WeeklySankeyViewModel::setLoader(WeeklyDashboardLoader* loader)
{
    m_loader = loader;
    if (!loader)
        return;
    connect(loader, &WeeklyDashboardLoader::snapshotChanged, this,
            [this] { setSnapshot(m_loader ? std::optional(m_loader->snapshot().sankey) : std::nullopt); });
    connect(loader, &WeeklyDashboardLoader::loadingChanged, this, &WeeklySankeyViewModel::loadingChanged);
    setSnapshot(loader->snapshot().sankey);
}

void WeeklySankeyViewModel::setSnapshot(const std::optional<WeeklySankeySnapshot>& snapshot)
{
    m_snapshot = snapshot;
    rebuild();
}

void WeeklySankeyViewModel::setWidth(double width)
{
    if (width <= 0 || qFuzzyCompare(width, m_width))
        return;
    m_width = width;
    emit layoutChanged();
    emit highlightChanged();
}

bool WeeklySankeyViewModel::isLoading() const { return m_loader && m_loader->isLoading(); }

void WeeklySankeyViewModel::refresh()
{
    if (m_loader)
        m_loader->load(WeeklyDateRange::containing(m_clock.now()));
}

void WeeklySankeyViewModel::rebuild()
{
    WeeklySankeyModel next;
    if (m_snapshot)
        next = WeeklySankeyModelFactory::snapshot(*m_snapshot);
    else if (m_dataset == QLatin1String("figma"))
        next = WeeklySankeyModelFactory::figmaBaseline();
    else if (m_dataset == QLatin1String("random"))
        next = WeeklySankeyModelFactory::random(m_randomSeed.value_or(2417));
    else
        next = WeeklySankeyModelFactory::timeline();
    if (next.id != m_model.id) {
        m_hovered.reset();
        m_pinned.reset();
    }
    m_model = std::move(next);
    emit layoutChanged();
    emit highlightChanged();
}

QVariantList WeeklySankeyViewModel::nodes() const
{
    const WeeklySankeyScale scale = WeeklySankeyScale::forSize({m_width, cardHeight()});
    QVariantList list;
    const QList<WeeklySankeyNode> all = m_model.nodes();
    for (qsizetype i = 0; i < all.size(); ++i) {
        const WeeklySankeyNode& node = all.at(i);
        const QRectF bar = scale.displayFrame(node.bar);
        const bool isApp = i > m_model.categories.size();
        list.append(QVariantMap{
            {QStringLiteral("id"), node.id},
            {QStringLiteral("name"), elidedTitle(node.name)},
            {QStringLiteral("metric"), node.metric},
            {QStringLiteral("percent"), node.percent},
            {QStringLiteral("accessibleName"), QStringLiteral("%1, %2, %3").arg(node.name, node.metric, node.percent)},
            {QStringLiteral("isApp"), isApp},
            {QStringLiteral("color"), QStringLiteral("#") + node.barColorHex},
            {QStringLiteral("barX"), bar.x()},
            {QStringLiteral("barY"), bar.y()},
            {QStringLiteral("barWidth"), bar.width()},
            {QStringLiteral("barHeight"), bar.height()},
            {QStringLiteral("labelX"), node.label.x * scale.x},
            {QStringLiteral("labelY"), node.label.y * scale.y},
            {QStringLiteral("labelWidth"), node.label.width * scale.x},
            {QStringLiteral("labelHeight"), 56 * scale.y},
            {QStringLiteral("icon"), iconToVariant(node)},
        });
    }
    return list;
}

QVariantList WeeklySankeyViewModel::flows() const
{
    const WeeklySankeyScale scale = WeeklySankeyScale::forSize({m_width, cardHeight()});
    QVariantList list;
    for (const WeeklySankeyFlow& flow : m_model.flows) {
        const bool fromSource = flow.from == m_model.source.id;
        const QPainterPath path = sankeyRibbonPath(flow, fromSource ? std::optional(0.15) : std::nullopt, scale);
        list.append(QVariantMap{
            {QStringLiteral("id"), flow.id},
            {QStringLiteral("path"), sankeySvgPath(path)},
            {QStringLiteral("x0"), flow.x0 * scale.x},
            {QStringLiteral("x1"), flow.x1 * scale.x},
            {QStringLiteral("stops"), stopsToVariant(sankeyGradientStops(m_model, flow))},
        });
    }
    return list;
}

QVariantList WeeklySankeyViewModel::underlays() const
{
    if (m_model.categories.isEmpty() || m_model.apps.isEmpty())
        return {};
    const WeeklySankeyScale scale = WeeklySankeyScale::forSize({m_width, cardHeight()});
    auto extent = [](const QList<WeeklySankeyNode>& nodes) {
        double top = nodes.first().bar.top(), bottom = nodes.first().bar.bottom();
        for (const WeeklySankeyNode& node : nodes) {
            top = std::min(top, node.bar.top());
            bottom = std::max(bottom, node.bar.bottom());
        }
        return std::pair{top, bottom};
    };
    const auto [categoryTop, categoryBottom] = extent(m_model.categories);
    const auto [appTop, appBottom] = extent(m_model.apps);
    const QRectF source = m_model.source.bar;
    const double categoryX = m_model.categories.first().bar.left();
    const double appX = m_model.apps.first().bar.left();
    auto underlay = [&](double x0, double y0Top, double y0Bottom, double x1, double y1Top, double y1Bottom,
                        double tension, double opacity, const QList<WeeklySankeyGradientStop>& stops) {
        return QVariantMap{
            {QStringLiteral("path"), sankeySvgPath(sankeyColumnUnderlayPath(x0, y0Top, y0Bottom, x1, y1Top, y1Bottom,
                                                                            tension, scale))},
            {QStringLiteral("x0"), x0 * scale.x},
            {QStringLiteral("x1"), x1 * scale.x},
            {QStringLiteral("alpha"), opacity},
            {QStringLiteral("stops"), stopsToVariant(stops)},
        };
    };
    return {underlay(source.right(), source.top(), source.bottom(), categoryX, categoryTop, categoryBottom, 0.15, 1,
                     {{QStringLiteral("E6DBD1"), 0.48, 0},
                      {QStringLiteral("EFE9E3"), 0.34, 0.42},
                      {QStringLiteral("F4EEE9"), 0.2, 0.76},
                      {QStringLiteral("F7F2ED"), 0.08, 1}}),
            underlay(categoryX + 12, categoryTop, categoryBottom, appX, appTop, appBottom, 0.22, 0.72,
                     {{QStringLiteral("EFE7E0"), 0.08, 0},
                      {QStringLiteral("F4EEE9"), 0.11, 0.46},
                      {QStringLiteral("EFE7E0"), 0.07, 1}})};
}

namespace {
std::optional<QString> activeFromText(const QString& active)
{
    return active.isEmpty() ? std::nullopt : std::optional(active);
}
} // namespace

double WeeklySankeyViewModel::nodeOpacity(const QString& id, const QString& active) const
{
    return sankeyNodeOpacity(m_model, id, activeFromText(active));
}

double WeeklySankeyViewModel::flowAlpha(int index, const QString& active) const
{
    if (index < 0 || index >= m_model.flows.size() || active.isEmpty())
        return 1;
    return sankeyFlowIsRelated(m_model, m_model.flows.at(index), active) ? 1 : 0.12;
}

QVariantMap WeeklySankeyViewModel::palette(bool isDark) const { return WeeklyPalette::colours(isDark); }

void WeeklySankeyViewModel::setHovered(const std::optional<QString>& id)
{
    if (m_hovered == id)
        return;
    m_hovered = id;
    emit highlightChanged();
}

void WeeklySankeyViewModel::hoverAt(double x, double y)
{
    const std::optional<WeeklySankeyFlow> flow = sankeyFlowAt(m_model, {m_width, cardHeight()}, {x, y});
    setHovered(flow ? std::optional(flow->to) : std::nullopt);
}

void WeeklySankeyViewModel::hoverEnded() { setHovered(std::nullopt); }

void WeeklySankeyViewModel::clickAt(double x, double y)
{
    const std::optional<WeeklySankeyFlow> flow = sankeyFlowAt(m_model, {m_width, cardHeight()}, {x, y});
    if (flow) {
        togglePinned(flow->to);
    } else if (m_pinned) {
        m_pinned.reset();
        emit highlightChanged();
    }
}

void WeeklySankeyViewModel::setNodeHovered(const QString& id, bool hovering)
{
    if (hovering)
        setHovered(id);
    else if (m_hovered == id)
        setHovered(std::nullopt);
}

void WeeklySankeyViewModel::togglePinned(const QString& id)
{
    if (m_pinned == id)
        m_pinned.reset();
    else
        m_pinned = id;
    emit highlightChanged();
}

void WeeklySankeyViewModel::chooseDataset(const QString& dataset)
{
    if (dataset == QLatin1String("random"))
        m_randomSeed = m_randomSeed ? (*m_randomSeed * 48271 + 12820163) % 99991 + 1 : 2417;
    else if (dataset != QLatin1String("timeline") && dataset != QLatin1String("figma"))
        return;
    m_dataset = dataset;
    rebuild();
}
