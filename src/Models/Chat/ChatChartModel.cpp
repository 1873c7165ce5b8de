#include "Models/Chat/ChatChartModel.h"

#include "Utilities/ColorHex.h"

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

QList<double> ganttTicks(const GanttDomain& domain)
{
    const double span = domain.highest - domain.lowest;
    if (!(span > 0))
        return {domain.lowest};
    // A step of 1, 2 or 5 times a power of ten giving about six ticks.
    const double raw = span / 6;
    const double power = std::pow(10.0, std::floor(std::log10(raw)));
    double step = power;
    for (const double factor : {1.0, 2.0, 5.0, 10.0}) {
        step = factor * power;
        if (span / step <= 6)
            break;
    }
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

namespace {

QVariantList doubles(const QList<double>& values)
{
    QVariantList list;
    for (const double value : values)
        list.append(value);
    return list;
}

} // namespace

QVariantMap viewData(const ChatChartSpec& spec, const QLocale& locale)
{
    QVariantMap data{{QStringLiteral("title"), trimmedTitle(spec)}};
    switch (spec.kind) {
    case ChatChartSpec::Kind::bar:
    case ChatChartSpec::Kind::line: {
        const auto& s = std::get<BasicChartSpec>(spec.record);
        data.insert(QStringLiteral("kind"), spec.kind == ChatChartSpec::Kind::bar ? QStringLiteral("bar") : QStringLiteral("line"));
        data.insert(QStringLiteral("labels"), s.labels);
        data.insert(QStringLiteral("values"), doubles(s.values));
        data.insert(QStringLiteral("color"), seriesColor(s.colorHex, 0));
        break;
    }
    case ChatChartSpec::Kind::stackedBar: {
        const auto& s = std::get<StackedBarChartSpec>(spec.record);
        data.insert(QStringLiteral("kind"), QStringLiteral("stackedBar"));
        data.insert(QStringLiteral("labels"), s.categories);
        QVariantList series;
        for (qsizetype i = 0; i < s.series.size(); ++i)
            series.append(QVariantMap{{QStringLiteral("name"), s.series.at(i).name},
                                      {QStringLiteral("values"), doubles(s.series.at(i).values)},
                                      {QStringLiteral("color"), seriesColor(s.series.at(i).colorHex, i)}});
        data.insert(QStringLiteral("series"), series);
        break;
    }
    case ChatChartSpec::Kind::donut: {
        const auto& s = std::get<DonutChartSpec>(spec.record);
        data.insert(QStringLiteral("kind"), QStringLiteral("donut"));
        QVariantList slices;
        for (qsizetype i = 0; i < s.labels.size(); ++i)
            slices.append(QVariantMap{{QStringLiteral("label"), s.labels.at(i)},
                                      {QStringLiteral("value"), s.values.at(i)},
                                      {QStringLiteral("color"), seriesColor(i < s.colorHexes.size() ? s.colorHexes.at(i) : std::nullopt, i)}});
        data.insert(QStringLiteral("slices"), slices);
        break;
    }
    case ChatChartSpec::Kind::heatmap: {
        const auto& s = std::get<HeatmapChartSpec>(spec.record);
        data.insert(QStringLiteral("kind"), QStringLiteral("heatmap"));
        data.insert(QStringLiteral("xLabels"), s.xLabels);
        data.insert(QStringLiteral("yLabels"), s.yLabels);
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
        data.insert(QStringLiteral("rows"), rows);
        data.insert(QStringLiteral("bars"), bars);
        data.insert(QStringLiteral("ticks"), ticks);
        break;
    }
    }
    return data;
}

} // namespace ChatChartModel
