#pragma once

#include "Core/Weekly/WeeklyDashboardModels.h"

#include <QList>
#include <QPainterPath>
#include <QPointF>
#include <QRectF>
#include <QSizeF>
#include <QString>

#include <optional>

// The laid-out weekly Sankey diagram. Every position and size is in design
// units of a fixed canvas 1748 wide and 933 high, origin top-left, y down;
// WeeklySankeyScale maps it to points.

constexpr double kSankeyCanvasWidth = 1748;
constexpr double kSankeyCanvasHeight = 933;

struct WeeklySankeyScale {
    double x = 1;
    double y = 1;
    static WeeklySankeyScale forSize(QSizeF size) { return {size.width() / kSankeyCanvasWidth, size.height() / kSankeyCanvasHeight}; }
    QPointF point(double px, double py) const { return {px * x, py * y}; }
    QRectF displayFrame(const QRectF& r) const { return {r.x() * x, r.y() * y, r.width() * x, r.height() * y}; }
};

struct WeeklySankeyIcon {
    enum class Kind { none, asset, favicon, monogram };
    Kind kind = Kind::none;
    QString assetName;                                   // asset
    std::optional<QString> primaryRaw, secondaryRaw;     // favicon
    std::optional<QString> primaryHost, secondaryHost;   // favicon
    std::optional<QString> fallbackRaw;                  // favicon
    QString text, backgroundHex, foregroundHex;          // monogram

    static WeeklySankeyIcon asset(const QString& name) { WeeklySankeyIcon i; i.kind = Kind::asset; i.assetName = name; return i; }
    static WeeklySankeyIcon monogram(const QString& text, const QString& background, const QString& foreground)
    {
        WeeklySankeyIcon i;
        i.kind = Kind::monogram;
        i.text = text;
        i.backgroundHex = background;
        i.foregroundHex = foreground;
        return i;
    }
    bool operator==(const WeeklySankeyIcon&) const = default;
};

struct WeeklySankeyLabelFrame {
    double x = 0;
    double y = 0;
    double width = 0;
    bool operator==(const WeeklySankeyLabelFrame&) const = default;
};

struct WeeklySankeyNode {
    QString id;
    QString name;
    QString metric;
    QString percent;
    qint64 minutes = 0;
    QString barColorHex;
    WeeklySankeyIcon icon;
    QRectF bar;
    WeeklySankeyLabelFrame label;
    bool operator==(const WeeklySankeyNode&) const = default;
};

struct WeeklySankeyFlow {
    QString id;
    QString from;
    QString to;
    QString fromColorHex;
    QString toColorHex;
    double x0 = 0, y0Top = 0, y0Bottom = 0;
    double x1 = 0, y1Top = 0, y1Bottom = 0;
    double curveTension = 0;
    double opacity = 0;

    WeeklySankeyFlow expandingVertically(double pad) const
    {
        WeeklySankeyFlow grown = *this;
        grown.y0Top -= pad;
        grown.y0Bottom += pad;
        grown.y1Top -= pad;
        grown.y1Bottom += pad;
        return grown;
    }
    bool operator==(const WeeklySankeyFlow&) const = default;
};

struct WeeklySankeyModel {
    QString id;
    QString seedLabel;
    WeeklySankeyNode source;
    QList<WeeklySankeyNode> categories;
    QList<WeeklySankeyNode> apps;
    QList<WeeklySankeyFlow> flows;

    QList<WeeklySankeyNode> nodes() const { return QList<WeeklySankeyNode>{source} + categories + apps; }
    bool operator==(const WeeklySankeyModel&) const = default;
};

// Layout inputs
struct WeeklySankeyBandInput {
    QString id;
    QString name;
    qint64 minutes = 0;
    QString barColorHex;
    WeeklySankeyIcon icon;
};
struct WeeklySankeyLinkInput {
    QString id;
    QString from;
    QString to;
    qint64 minutes = 0;
};
struct WeeklySankeySegmentInput {
    QString id;
    std::optional<QString> from;
    qint64 minutes = 0;
};
struct WeeklySankeySegment {
    QString id;
    std::optional<QString> from;
    double top = 0;
    double bottom = 0;
};
struct WeeklySankeyBand {
    QString id;
    QString name;
    qint64 minutes = 0;
    QString barColorHex;
    WeeklySankeyIcon icon;
    QRectF bar;
    WeeklySankeyLabelFrame label;
};
struct WeeklySankeyColumnSpec {
    double barX, barWidth, top, bottom, gap, minBarHeight;
    double labelX, labelTop, labelBottom, labelWidth, labelHeight, labelGap;
    static WeeklySankeyColumnSpec categories() { return {760, 12, 126, 828, 20, 40, 802, 64, 874, 260, 54, 12}; }
    static WeeklySankeyColumnSpec apps() { return {1334, 12, 54, 928, 20, 28, 1372, 38, 923, 330, 56, 10}; }
};

namespace WeeklySankeyModelFactory {

QString formatDuration(qint64 minutes);                       // "2hr 5min", "45min"
QString formatPercent(qint64 minutes, qint64 totalMinutes);   // "13%", "0%" without a total
WeeklySankeyIcon icon(const WeeklySankeySnapshotApp& app);

QList<WeeklySankeyBand> allocateBands(const QList<WeeklySankeyBandInput>& items, const WeeklySankeyColumnSpec& layout);
QList<WeeklySankeySegment> allocateStackSegments(const QList<WeeklySankeySegmentInput>& items, double top, double height);
QList<WeeklySankeyBand> placeLabels(const QList<WeeklySankeyBand>& bands, const WeeklySankeyColumnSpec& layout);

WeeklySankeyModel build(const QString& id, const QString& seedLabel, const QString& sourceName,
                        const QList<WeeklySankeyBandInput>& categories, const QList<WeeklySankeyBandInput>& apps,
                        const QList<WeeklySankeyLinkInput>& links);
WeeklySankeyModel snapshot(const WeeklySankeySnapshot& snapshot);

// Sample datasets
WeeklySankeyModel timeline();
WeeklySankeyModel figmaBaseline();
WeeklySankeyModel random(qint64 seed);
QList<WeeklySankeyBandInput> appTemplates();

} // namespace WeeklySankeyModelFactory

// Mulberry32 over a 32-bit state; next() returns 0 … 1 inclusive.
class WeeklySankeyRandom {
public:
    explicit WeeklySankeyRandom(qint64 seed) : m_state(quint32(quint64(seed))) {}
    double next();

private:
    quint32 m_state;
};

// The ribbon outline shared by painting and hit testing, in points.
QPainterPath sankeyRibbonPath(const WeeklySankeyFlow& flow, std::optional<double> curveTensionOverride,
                              const WeeklySankeyScale& scale);
QPainterPath sankeyColumnUnderlayPath(double x0, double y0Top, double y0Bottom, double x1, double y1Top,
                                      double y1Bottom, double tension, const WeeklySankeyScale& scale);
// The same outline as SVG path text ("M x y C … L … C … Z"), for QML Shapes.
QString sankeySvgPath(const QPainterPath& path);
// The flow under `point` (in points of a card of `size`): ribbons grown by 8
// points above and below, the last drawn first.
std::optional<WeeklySankeyFlow> sankeyFlowAt(const WeeklySankeyModel& model, QSizeF size, QPointF point);

// Highlight rule of the card.
bool sankeyFlowIsRelated(const WeeklySankeyModel& model, const WeeklySankeyFlow& flow, const std::optional<QString>& active);
double sankeyNodeOpacity(const WeeklySankeyModel& model, const QString& id, const std::optional<QString>& active);
QString sankeyRibbonTint(const QString& hex);
struct WeeklySankeyGradientStop {
    QString colorHex;
    double opacity = 0;
    double location = 0;
    bool operator==(const WeeklySankeyGradientStop&) const = default;
};
QList<WeeklySankeyGradientStop> sankeyGradientStops(const WeeklySankeyModel& model, const WeeklySankeyFlow& flow);
