#include "Models/Chat/ChatChartModel.h"

#include "Utilities/ColorHex.h"
#include "Utilities/TextTrimming.h"

#include <algorithm>
#include <cmath>

namespace ChatChartModel {

const QList<QColor>& defaultPalette()
{
    static const QList<QColor> palette{hexColor(QStringLiteral("F96E00")), hexColor(QStringLiteral("1F6FEB")),
                                       hexColor(QStringLiteral("2E7D32")), hexColor(QStringLiteral("8E24AA")),
                                       hexColor(QStringLiteral("00897B"))};
    return palette;
}

QColor seriesColor(const std::optional<QString>& hex, qsizetype fallbackIndex)
{
    if (hex)
        return hexColor(*hex);
    return defaultPalette().at(fallbackIndex % defaultPalette().size());
}

QString trimmedTitle(const ChatChartSpec& spec)
{
    return spec.title().trimmed();
}

HeatmapRange heatmapRange(const HeatmapChartSpec& spec)
{
    bool any = false;
    HeatmapRange range;
    for (const auto& row : spec.values) {
        for (const double value : row) {
            range.min = any ? std::min(range.min, value) : value;
            range.max = any ? std::max(range.max, value) : value;
            any = true;
        }
    }
    return range;
}

double heatmapOpacity(double value, const HeatmapRange& range)
{
    const double span = range.max - range.min;
    if (span == 0)
        return 1;
    const double t = (value - range.min) / span;
    return t <= 0 ? 0.2 : 0.2 + 0.8 * std::min(t, 1.0);
}

GanttDomain ganttDomain(const GanttChartSpec& spec)
{
    if (spec.items.isEmpty())
        return {};
    GanttDomain domain{spec.items.first().start, spec.items.first().end};
    for (const auto& item : spec.items) {
        domain.lowest = std::min({domain.lowest, item.start, item.end});
        domain.highest = std::max({domain.highest, item.start, item.end});
    }
    return domain;
}

namespace {

// A step of 1, 2 or 5 times a power of ten giving at most `count` steps over `span` (> 0).
double roundStep(double span, int count)
{
    const double power = std::pow(10.0, std::floor(std::log10(span / count)));
    double step = power;
    for (const double factor : {1.0, 2.0, 5.0, 10.0}) {
        step = factor * power;
        if (span / step <= count * (1 + 1e-9))
            break;
    }
    return step;
}

} // namespace

ValueAxis valueAxis(double smallest, double largest)
{
    const double low = std::min(0.0, std::isfinite(smallest) ? smallest : 0.0);
    const double high = std::max(0.0, std::isfinite(largest) ? largest : 0.0);
    ValueAxis axis;
    if (!(high > low)) {
        axis.ticks = {0.0, 1.0};
        return axis;
    }
    axis.step = roundStep(high - low, 5);
    axis.lower = std::floor(low / axis.step + 1e-9) * axis.step;
    axis.upper = std::ceil(high / axis.step - 1e-9) * axis.step;
    const int count = int(std::lround((axis.upper - axis.lower) / axis.step));
    for (int i = 0; i <= count; ++i) {
        const double tick = axis.lower + axis.step * i;
        axis.ticks.append(std::abs(tick) < axis.step * 1e-9 ? 0.0 : tick);
    }
    return axis;
}

QString valueTickText(double value, double step, const QLocale& locale)
{
    const int digits = step >= 1 ? 0 : int(std::ceil(-std::log10(step) - 1e-9));
    return locale.toString(value, 'f', digits);
}

QList<QPointF> splineThrough(const QList<QPointF>& points, int samplesPerSegment)
{
    if (points.size() < 3)
        return points;
    // Tangents (1 - tension) / 2 × (next − previous), the ends using themselves.
    const auto tangent = [&](qsizetype i) {
        const QPointF previous = points.at(std::max<qsizetype>(i - 1, 0));
        const QPointF next = points.at(std::min<qsizetype>(i + 1, points.size() - 1));
        return (next - previous) * 0.25;
    };
    QList<QPointF> curve{points.first()};
    for (qsizetype i = 0; i + 1 < points.size(); ++i) {
        const QPointF p0 = points.at(i);
        const QPointF p1 = points.at(i + 1);
        const QPointF m0 = tangent(i);
        const QPointF m1 = tangent(i + 1);
        for (int k = 1; k <= samplesPerSegment; ++k) {
            const double t = double(k) / samplesPerSegment;
            const double t2 = t * t;
            const double t3 = t2 * t;
            curve.append(p0 * (2 * t3 - 3 * t2 + 1) + m0 * (t3 - 2 * t2 + t) + p1 * (-2 * t3 + 3 * t2)
                         + m1 * (t3 - t2));
        }
        curve.last() = p1;
    }
    return curve;
}

QList<double> ganttTicks(const GanttDomain& domain)
{
    const double span = domain.highest - domain.lowest;
    if (!(span > 0))
        return {domain.lowest};
    // A step of 1, 2 or 5 times a power of ten giving about six ticks.
    const double step = roundStep(span, 6);
    QList<double> ticks;
    for (double tick = std::ceil(domain.lowest / step) * step; tick <= domain.highest + step * 1e-9; tick += step)
        ticks.append(std::abs(tick) < step * 1e-9 ? 0.0 : tick);
    return ticks;
}

QString ganttTickText(double value, const QLocale& locale)
{
    return locale.toString(value, 'f', 1);
}

QStringList ganttRows(const GanttChartSpec& spec)
{
    QStringList rows;
    for (const auto& item : spec.items) {
        if (!rows.contains(item.label))
            rows.append(item.label);
    }
    return rows;
}

qsizetype pointCount(const ChatChartSpec& spec)
{
    switch (spec.kind) {
    case ChatChartSpec::Kind::bar:
    case ChatChartSpec::Kind::line:
        return std::get<BasicChartSpec>(spec.record).values.size();
    case ChatChartSpec::Kind::stackedBar: {
        const auto& s = std::get<StackedBarChartSpec>(spec.record);
        return s.categories.size() * s.series.size();
    }
    case ChatChartSpec::Kind::donut:
        return std::get<DonutChartSpec>(spec.record).values.size();
    case ChatChartSpec::Kind::heatmap: {
        const auto& s = std::get<HeatmapChartSpec>(spec.record);
        return s.xLabels.size() * s.yLabels.size();
    }
    case ChatChartSpec::Kind::gantt:
        return std::get<GanttChartSpec>(spec.record).items.size();
    }
    return 0;
}

namespace {

// Keeps the first `count` entries of a list.
template <typename List>
void keepFirst(List& list, qsizetype count)
{
    list = list.mid(0, count);
}

} // namespace

ChatChartSpec firstPoints(const ChatChartSpec& spec, qsizetype points)
{
    points = std::max<qsizetype>(points, 1);
    ChatChartSpec cut = spec;
    switch (cut.kind) {
    case ChatChartSpec::Kind::bar:
    case ChatChartSpec::Kind::line: {
        auto& s = std::get<BasicChartSpec>(cut.record);
        keepFirst(s.labels, points);
        keepFirst(s.values, points);
        break;
    }
    case ChatChartSpec::Kind::stackedBar: {
        // Whole series first, then as many columns as fit in each.
        auto& s = std::get<StackedBarChartSpec>(cut.record);
        keepFirst(s.series, points);
        const qsizetype columns = points / std::max<qsizetype>(s.series.size(), 1);
        keepFirst(s.categories, columns);
        for (auto& series : s.series)
            keepFirst(series.values, columns);
        break;
    }
    case ChatChartSpec::Kind::donut: {
        auto& s = std::get<DonutChartSpec>(cut.record);
        keepFirst(s.labels, points);
        keepFirst(s.values, points);
        keepFirst(s.colorHexes, points);
        break;
    }
    case ChatChartSpec::Kind::heatmap: {
        // Whole rows of the first columns.
        auto& s = std::get<HeatmapChartSpec>(cut.record);
        keepFirst(s.xLabels, points);
        const qsizetype rows = points / std::max<qsizetype>(s.xLabels.size(), 1);
        keepFirst(s.yLabels, rows);
        keepFirst(s.values, rows);
        for (auto& row : s.values)
            keepFirst(row, s.xLabels.size());
        break;
    }
    case ChatChartSpec::Kind::gantt: keepFirst(std::get<GanttChartSpec>(cut.record).items, points); break;
    }
    return cut;
}

namespace {

QVariantList doubles(const QList<double>& values)
{
    QVariantList list;
    for (const double value : values)
        list.append(value);
    return list;
}

// A bar or segment between two fractions of the value axis, lower first.
QVariantMap span(double from, double to)
{
    return {{QStringLiteral("from"), std::min(from, to)}, {QStringLiteral("to"), std::max(from, to)}};
}

QVariantList pointList(const QList<QPointF>& points)
{
    QVariantList list;
    list.reserve(points.size());
    for (const QPointF& point : points)
        list.append(QVariantMap{{QStringLiteral("x"), point.x()}, {QStringLiteral("y"), point.y()}});
    return list;
}

// Labels as the chart lays them out: a model may write a label of any length.
QStringList displayLabels(const QStringList& labels)
{
    QStringList shown;
    shown.reserve(labels.size());
    for (const QString& label : labels)
        shown.append(elidedTitle(label));
    return shown;
}

QVariantList axisData(const ValueAxis& axis, const QLocale& locale)
{
    QVariantList ticks;
    for (const double tick : axis.ticks)
        ticks.append(QVariantMap{{QStringLiteral("at"), axis.fraction(tick)},
                                 {QStringLiteral("text"), valueTickText(tick, axis.step, locale)}});
    return ticks;
}

} // namespace

QVariantMap viewData(const ChatChartSpec& spec, const QLocale& locale)
{
    QVariantMap data{{QStringLiteral("title"), elidedTitle(trimmedTitle(spec))}};
    switch (spec.kind) {
    case ChatChartSpec::Kind::bar:
    case ChatChartSpec::Kind::line: {
        const auto& s = std::get<BasicChartSpec>(spec.record);
        data.insert(QStringLiteral("kind"), spec.kind == ChatChartSpec::Kind::bar ? QStringLiteral("bar") : QStringLiteral("line"));
        data.insert(QStringLiteral("labels"), displayLabels(s.labels));
        data.insert(QStringLiteral("values"), doubles(s.values));
        data.insert(QStringLiteral("color"), seriesColor(s.colorHex, 0));
        const auto [smallest, largest] = std::minmax_element(s.values.cbegin(), s.values.cend());
        const ValueAxis axis = s.values.isEmpty() ? valueAxis(0, 0) : valueAxis(*smallest, *largest);
        data.insert(QStringLiteral("axis"), axisData(axis, locale));
        // Bars from zero; points at the middle of their label's band.
        QVariantList bars;
        QList<QPointF> points;
        for (qsizetype i = 0; i < s.values.size(); ++i) {
            bars.append(span(axis.fraction(0), axis.fraction(s.values.at(i))));
            points.append({(double(i) + 0.5) / double(s.values.size()), axis.fraction(s.values.at(i))});
        }
        data.insert(QStringLiteral("bars"), bars);
        data.insert(QStringLiteral("points"), pointList(points));
        data.insert(QStringLiteral("curve"), pointList(splineThrough(points)));
        break;
    }
    case ChatChartSpec::Kind::stackedBar: {
        const auto& s = std::get<StackedBarChartSpec>(spec.record);
        data.insert(QStringLiteral("kind"), QStringLiteral("stackedBar"));
        data.insert(QStringLiteral("labels"), displayLabels(s.categories));
        // Each column stacks its positive values up from zero and its
        // negative ones down from it, in series order.
        QList<double> above(s.categories.size(), 0.0);
        QList<double> below(s.categories.size(), 0.0);
        QList<QList<std::pair<double, double>>> stacked;
        for (const auto& one : s.series) {
            QList<std::pair<double, double>> spans;
            for (qsizetype j = 0; j < s.categories.size(); ++j) {
                const double value = one.values.value(j);
                double& base = value < 0 ? below[j] : above[j];
                spans.append({base, base + value});
                base += value;
            }
            stacked.append(spans);
        }
        const ValueAxis axis = valueAxis(below.isEmpty() ? 0 : *std::min_element(below.cbegin(), below.cend()),
                                         above.isEmpty() ? 0 : *std::max_element(above.cbegin(), above.cend()));
        data.insert(QStringLiteral("axis"), axisData(axis, locale));
        QVariantList series;
        for (qsizetype i = 0; i < s.series.size(); ++i) {
            QVariantList spans;
            for (const auto& [from, to] : stacked.at(i))
                spans.append(span(axis.fraction(from), axis.fraction(to)));
            series.append(QVariantMap{{QStringLiteral("name"), elidedTitle(s.series.at(i).name)},
                                      {QStringLiteral("values"), doubles(s.series.at(i).values)},
                                      {QStringLiteral("spans"), spans},
                                      {QStringLiteral("color"), seriesColor(s.series.at(i).colorHex, i)}});
        }
        data.insert(QStringLiteral("series"), series);
        break;
    }
    case ChatChartSpec::Kind::donut: {
        const auto& s = std::get<DonutChartSpec>(spec.record);
        data.insert(QStringLiteral("kind"), QStringLiteral("donut"));
        QVariantList slices;
        for (qsizetype i = 0; i < s.labels.size(); ++i)
            slices.append(QVariantMap{{QStringLiteral("label"), elidedTitle(s.labels.at(i))},
                                      {QStringLiteral("value"), s.values.at(i)},
                                      {QStringLiteral("color"), seriesColor(i < s.colorHexes.size() ? s.colorHexes.at(i) : std::nullopt, i)}});
        data.insert(QStringLiteral("slices"), slices);
        break;
    }
    case ChatChartSpec::Kind::heatmap: {
        const auto& s = std::get<HeatmapChartSpec>(spec.record);
        data.insert(QStringLiteral("kind"), QStringLiteral("heatmap"));
        data.insert(QStringLiteral("xLabels"), displayLabels(s.xLabels));
        data.insert(QStringLiteral("yLabels"), displayLabels(s.yLabels));
        const QColor base = seriesColor(s.colorHex, 1);
        const HeatmapRange range = heatmapRange(s);
        QVariantList cells;
        for (qsizetype r = 0; r < s.values.size(); ++r) {
            for (qsizetype c = 0; c < s.values.at(r).size(); ++c) {
                QColor colour = base;
                colour.setAlphaF(float(base.alphaF() * heatmapOpacity(s.values.at(r).at(c), range)));
                cells.append(QVariantMap{{QStringLiteral("row"), r}, {QStringLiteral("column"), c}, {QStringLiteral("color"), colour}});
            }
        }
        data.insert(QStringLiteral("cells"), cells);
        break;
    }
    case ChatChartSpec::Kind::gantt: {
        const auto& s = std::get<GanttChartSpec>(spec.record);
        data.insert(QStringLiteral("kind"), QStringLiteral("gantt"));
        const GanttDomain domain = ganttDomain(s);
        const QStringList rows = ganttRows(s);
        const double span = domain.highest - domain.lowest;
        QVariantList bars;
        for (qsizetype i = 0; i < s.items.size(); ++i) {
            const auto& item = s.items.at(i);
            bars.append(QVariantMap{{QStringLiteral("row"), rows.indexOf(item.label)},
                                    {QStringLiteral("from"), span > 0 ? (item.start - domain.lowest) / span : 0.0},
                                    {QStringLiteral("to"), span > 0 ? (item.end - domain.lowest) / span : 0.0},
                                    {QStringLiteral("color"), seriesColor(item.colorHex, i)}});
        }
        QVariantList ticks;
        for (const double tick : ganttTicks(domain))
            ticks.append(QVariantMap{{QStringLiteral("at"), span > 0 ? (tick - domain.lowest) / span : 0.0},
                                     {QStringLiteral("text"), ganttTickText(tick, locale)}});
        data.insert(QStringLiteral("rows"), displayLabels(rows));
        data.insert(QStringLiteral("bars"), bars);
        data.insert(QStringLiteral("ticks"), ticks);
        break;
    }
    }
    return data;
}

} // namespace ChatChartModel
