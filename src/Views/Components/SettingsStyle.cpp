#include "Views/Components/SettingsStyle.h"

#include <QHash>

namespace {

struct Pair {
    QColor light;
    QColor dark;
};

QColor black(double alpha) { return QColor::fromRgbF(0, 0, 0, float(alpha)); }
QColor white(double alpha) { return QColor::fromRgbF(1, 1, 1, float(alpha)); }

const QList<std::pair<QString, Pair>>& table()
{
    static const QList<std::pair<QString, Pair>> colours{
        {QStringLiteral("text"), {black(0.90), white(0.92)}},
        {QStringLiteral("secondary"), {black(0.55), white(0.60)}},
        {QStringLiteral("meta"), {black(0.40), white(0.45)}},
        {QStringLiteral("divider"), {black(0.08), white(0.10)}},
        {QStringLiteral("subtleFill"), {black(0.05), white(0.08)}},
        {QStringLiteral("editorFill"), {white(0.70), black(0.18)}},
        {QStringLiteral("editorBorder"), {black(0.12), white(0.12)}},
        {QStringLiteral("ink"), {QColor::fromRgbF(0.25f, 0.17f, 0.0f), QColor::fromRgbF(1.0f, 0.64f, 0.47f)}},
        {QStringLiteral("primaryButtonFill"), {QColor::fromRgbF(0.25f, 0.17f, 0.0f), QColor::fromRgbF(0.82f, 0.40f, 0.24f)}},
        {QStringLiteral("destructive"), {QColor::fromRgbF(0.76f, 0.19f, 0.19f), QColor::fromRgbF(0.76f, 0.19f, 0.19f)}},
        {QStringLiteral("statusGood"), {QColor::fromRgbF(0.25f, 0.62f, 0.32f), QColor::fromRgbF(0.25f, 0.62f, 0.32f)}},
        {QStringLiteral("statusWarn"), {QColor::fromRgbF(0.86f, 0.60f, 0.10f), QColor::fromRgbF(0.86f, 0.60f, 0.10f)}},
        {QStringLiteral("statusBad"), {QColor::fromRgbF(0.76f, 0.19f, 0.19f), QColor::fromRgbF(0.76f, 0.19f, 0.19f)}},
    };
    return colours;
}

} // namespace

SettingsStyle& SettingsStyle::instance()
{
    static SettingsStyle style;
    return style;
}

QVariantMap SettingsStyle::palette(bool dark) const
{
    QVariantMap map;
    for (const auto& [name, pair] : table())
        map.insert(name, dark ? pair.dark : pair.light);
    return map;
}

QColor SettingsStyle::color(const QString& name, bool dark)
{
    for (const auto& [key, pair] : table()) {
        if (key == name)
            return dark ? pair.dark : pair.light;
    }
    return {};
}

QColor SettingsStyle::questionButtonFill(bool destructive, bool dark) const
{
    if (destructive)
        return color(QStringLiteral("destructive"), dark);
    const QColor primary = color(QStringLiteral("primaryButtonFill"), dark);
    return dark ? primary.darker(130) : primary;
}

QColor SettingsStyle::statusColor(const QString& state, bool dark) const
{
    if (state == QLatin1String("good"))
        return color(QStringLiteral("statusGood"), dark);
    if (state == QLatin1String("warn"))
        return color(QStringLiteral("statusWarn"), dark);
    if (state == QLatin1String("bad"))
        return color(QStringLiteral("statusBad"), dark);
    return color(QStringLiteral("secondary"), dark);
}
