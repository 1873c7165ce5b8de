#include "Core/Chat/ChatContentParser.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QRegularExpression>

namespace {

// A required value: present and of the listed type, else the block is invalid.
// An optional one: absent or null is none; any other type invalidates.
struct Reader {
    bool ok = true;

    QString string(const QJsonObject& object, const QString& key)
    {
        const QJsonValue value = object.value(key);
        if (!value.isString()) {
            ok = false;
            return {};
        }
        return value.toString();
    }
    double number(const QJsonObject& object, const QString& key)
    {
        const QJsonValue value = object.value(key);
        if (!value.isDouble()) {
            ok = false;
            return 0;
        }
        return value.toDouble();
    }
    std::optional<QString> optionalString(const QJsonObject& object, const QString& key)
    {
        const QJsonValue value = object.value(key);
        if (value.isUndefined() || value.isNull())
            return std::nullopt;
        if (!value.isString()) {
            ok = false;
            return std::nullopt;
        }
        return value.toString();
    }
    QJsonArray array(const QJsonObject& object, const QString& key, bool required = true)
    {
        const QJsonValue value = object.value(key);
        if (!required && (value.isUndefined() || value.isNull()))
            return {};
        if (!value.isArray()) {
            ok = false;
            return {};
        }
        return value.toArray();
    }
    QStringList strings(const QJsonArray& array)
    {
        QStringList result;
        for (const QJsonValue& value : array) {
            if (!value.isString()) {
                ok = false;
                return {};
            }
            result.append(value.toString());
        }
        return result;
    }
    QList<double> numbers(const QJsonArray& array)
    {
        QList<double> result;
        for (const QJsonValue& value : array) {
            if (!value.isDouble()) {
                ok = false;
                return {};
            }
            result.append(value.toDouble());
        }
        return result;
    }
    QJsonObject object(const QJsonValue& value)
    {
        if (!value.isObject()) {
            ok = false;
            return {};
        }
        return value.toObject();
    }
};

std::optional<ChatChartSpec> chart(ChatChartSpec::Kind kind, auto record)
{
    return ChatChartSpec{kind, std::move(record)};
}

} // namespace

QUuid ChatChartSpec::id() const
{
    return std::visit([](const auto& r) { return r.id; }, record);
}

QString ChatChartSpec::title() const
{
    return std::visit([](const auto& r) { return r.title; }, record);
}

std::optional<QString> ChatChartSpec::sanitizeHex(const std::optional<QString>& text)
{
    if (!text)
        return std::nullopt;
    QString value = text->trimmed();
    if (value.startsWith(QLatin1Char('#')))
        value.remove(0, 1);
    if (value.size() != 6 && value.size() != 8)
        return std::nullopt;
    for (const QChar c : value) {
        if (!QStringLiteral("0123456789ABCDEFabcdef").contains(c))
            return std::nullopt;
    }
    return value.toUpper();
}

std::optional<ChatChartSpec> ChatChartSpec::parse(const QString& type, const QString& jsonString)
{
    QJsonParseError error;
    const QJsonDocument document = QJsonDocument::fromJson(jsonString.toUtf8(), &error);
    if (error.error != QJsonParseError::NoError || !document.isObject())
        return std::nullopt;
    const QJsonObject body = document.object();
    Reader read;
    if (type == QLatin1String("bar") || type == QLatin1String("line")) {
        BasicChartSpec spec{QUuid::createUuid(), read.string(body, QStringLiteral("title")),
                            read.strings(read.array(body, QStringLiteral("x"))),
                            read.numbers(read.array(body, QStringLiteral("y"))),
                            sanitizeHex(read.optionalString(body, QStringLiteral("color")))};
        if (!read.ok || spec.labels.isEmpty() || spec.values.size() != spec.labels.size())
            return std::nullopt;
        return chart(type == QLatin1String("bar") ? Kind::bar : Kind::line, spec);
    }
    if (type == QLatin1String("stacked_bar")) {
        StackedBarChartSpec spec{QUuid::createUuid(), read.string(body, QStringLiteral("title")),
                                 read.strings(read.array(body, QStringLiteral("x"))), {}};
        const QJsonArray series = read.array(body, QStringLiteral("series"));
        QList<StackedBarChartSpec::Series> decoded;
        for (const QJsonValue& value : series) {
            const QJsonObject object = read.object(value);
            decoded.append({QUuid::createUuid(), read.string(object, QStringLiteral("name")),
                            read.numbers(read.array(object, QStringLiteral("values"))),
                            sanitizeHex(read.optionalString(object, QStringLiteral("color")))});
        }
        if (!read.ok || spec.categories.isEmpty() || series.isEmpty())
            return std::nullopt;
        for (const auto& one : decoded) {
            if (!one.values.isEmpty() && one.values.size() == spec.categories.size())
                spec.series.append(one);
        }
        if (spec.series.isEmpty())
            return std::nullopt;
        return chart(Kind::stackedBar, spec);
    }
    if (type == QLatin1String("donut") || type == QLatin1String("pie")) {
        DonutChartSpec spec{QUuid::createUuid(), read.string(body, QStringLiteral("title")),
                            read.strings(read.array(body, QStringLiteral("labels"))),
                            read.numbers(read.array(body, QStringLiteral("values"))), {}};
        const QStringList colors = read.strings(read.array(body, QStringLiteral("colors"), false));
        if (!read.ok || spec.labels.isEmpty() || spec.values.size() != spec.labels.size())
            return std::nullopt;
        if (colors.size() == spec.labels.size()) {
            for (const QString& color : colors)
                spec.colorHexes.append(sanitizeHex(color));
        } else {
            for (qsizetype i = 0; i < spec.labels.size(); ++i)
                spec.colorHexes.append(std::nullopt);
        }
        return chart(Kind::donut, spec);
    }
    if (type == QLatin1String("heatmap")) {
        HeatmapChartSpec spec{QUuid::createUuid(), read.string(body, QStringLiteral("title")),
                              read.strings(read.array(body, QStringLiteral("x"))),
                              read.strings(read.array(body, QStringLiteral("y"))), {},
                              sanitizeHex(read.optionalString(body, QStringLiteral("color")))};
        for (const QJsonValue& row : read.array(body, QStringLiteral("values"))) {
            if (!row.isArray()) {
                read.ok = false;
                break;
            }
            spec.values.append(read.numbers(row.toArray()));
        }
        if (!read.ok || spec.xLabels.isEmpty() || spec.yLabels.isEmpty() || spec.values.size() != spec.yLabels.size())
            return std::nullopt;
        for (const auto& row : spec.values) {
            if (row.size() != spec.xLabels.size())
                return std::nullopt;
        }
        return chart(Kind::heatmap, spec);
    }
    if (type == QLatin1String("gantt")) {
        GanttChartSpec spec{QUuid::createUuid(), read.string(body, QStringLiteral("title")), {}};
        for (const QJsonValue& value : read.array(body, QStringLiteral("items"))) {
            const QJsonObject object = read.object(value);
            GanttChartSpec::Item item{QUuid::createUuid(), read.string(object, QStringLiteral("label")),
                                      read.number(object, QStringLiteral("start")),
                                      read.number(object, QStringLiteral("end")),
                                      sanitizeHex(read.optionalString(object, QStringLiteral("color")))};
            if (item.start < item.end)
                spec.items.append(item);
        }
        if (!read.ok || spec.items.isEmpty())
            return std::nullopt;
        return chart(Kind::gantt, spec);
    }
    return std::nullopt;
}

namespace ChatContentParser {

QList<ChatContentBlock> blocks(const QString& answer)
{
    auto textBlock = [](const QString& text) { return ChatContentBlock{QUuid::createUuid(), text, std::nullopt}; };
    QString text = answer;
    text.replace(QLatin1String("\r\n"), QLatin1String("\n"));
    static const QRegularExpression pattern(
        QStringLiteral("```chart\\s+type\\s*=\\s*([A-Za-z_]+)\\s*\\n?([\\s\\S]*?)\\n?```"));
    QList<ChatContentBlock> result;
    qsizetype cursor = 0;
    bool matched = false;
    for (auto it = pattern.globalMatch(text); it.hasNext();) {
        const QRegularExpressionMatch match = it.next();
        matched = true;
        if (cursor < match.capturedStart()) {
            const QString before = text.mid(cursor, match.capturedStart() - cursor);
            if (!before.trimmed().isEmpty())
                result.append(textBlock(before));
        }
        if (const auto spec = ChatChartSpec::parse(match.captured(1).toLower(), match.captured(2).trimmed()))
            result.append({spec->id(), std::nullopt, spec});
        else
            result.append(textBlock(match.captured(0)));
        cursor = match.capturedEnd();
    }
    if (!matched)
        return {textBlock(answer)};
    if (cursor < text.size()) {
        const QString rest = text.mid(cursor);
        if (!rest.trimmed().isEmpty())
            result.append(textBlock(rest));
    }
    if (result.isEmpty())
        return {textBlock(answer)};
    return result;
}

} // namespace ChatContentParser
