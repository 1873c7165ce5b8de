#pragma once

#include <QList>
#include <QString>
#include <QStringList>
#include <QUuid>

#include <optional>
#include <variant>

// The validated chart records of an answer's chart blocks. Every colour is
// absent or six or eight upper-case hexadecimal digits without "#".
struct BasicChartSpec {
    QUuid id;
    QString title;
    QStringList labels;
    QList<double> values;
    std::optional<QString> colorHex;
};

struct StackedBarChartSpec {
    struct Series {
        QUuid id;
        QString name;
        QList<double> values;
        std::optional<QString> colorHex;
    };
    QUuid id;
    QString title;
    QStringList categories;
    QList<Series> series;
};

struct DonutChartSpec {
    QUuid id;
    QString title;
    QStringList labels;
    QList<double> values;
    QList<std::optional<QString>> colorHexes; // one per label
};

struct HeatmapChartSpec {
    QUuid id;
    QString title;
    QStringList xLabels;
    QStringList yLabels;
    QList<QList<double>> values; // one row per y label
    std::optional<QString> colorHex;
};

struct GanttChartSpec {
    struct Item {
        QUuid id;
        QString label;
        double start = 0;
        double end = 0;
        std::optional<QString> colorHex;
    };
    QUuid id;
    QString title;
    QList<Item> items;
};

struct ChatChartSpec {
    enum class Kind { bar, line, stackedBar, donut, heatmap, gantt };
    Kind kind = Kind::bar;
    std::variant<BasicChartSpec, StackedBarChartSpec, DonutChartSpec, HeatmapChartSpec, GanttChartSpec> record;

    QUuid id() const;
    QString title() const;

    // A chart of the lower-case type name and the trimmed body; none when the
    // block is not a valid chart.
    static std::optional<ChatChartSpec> parse(const QString& type, const QString& jsonString);
    // "#f96e00 " → "F96E00"; none for anything but 6 or 8 hexadecimal digits.
    static std::optional<QString> sanitizeHex(const std::optional<QString>& text);
};

// One piece of an answer: a run of Markdown text or a chart.
struct ChatContentBlock {
    QUuid id;
    std::optional<QString> text; // a text block
    std::optional<ChatChartSpec> chart; // a chart block

    bool isChart() const { return chart.has_value(); }
};

namespace ChatContentParser {
// The answer cut into text and chart blocks, in order; never empty. A chart
// block that does not validate stays as its raw text.
QList<ChatContentBlock> blocks(const QString& answer);
} // namespace ChatContentParser
