#include "Core/DaySummary/CategoryTimeData.h"

#include "Core/Storage/StorageModels.h"

CategoryTimeData::CategoryTimeData(const std::optional<QString>& id, const QString& name, const QString& colorHex,
                                   double duration)
    : id(id.value_or(stableFallbackID(name, colorHex)))
    , name(name)
    , colorHex(colorHex)
    , duration(duration)
{
}

CategoryTimeData::CategoryTimeData(const TimelineCategory& category, double duration)
    : id(uuidText(category.id))
    , name(category.name)
    , colorHex(category.colorHex)
    , duration(duration)
{
}

QString CategoryTimeData::stableFallbackID(const QString& name, const QString& colorHex)
{
    return name.trimmed().toLower() + QLatin1Char('|') + colorHex.trimmed().toLower();
}

RgbaColor CategoryTimeData::color() const
{
    // The system gray (#8E8E93) stands in for a colour that cannot be read.
    return colorFromHex(colorHex).value_or(RgbaColor{142 / 255.0, 142 / 255.0, 147 / 255.0, 1});
}

QString CategoryTimeData::formattedDuration() const
{
    return formatShortDuration(duration);
}

QString CategoryTimeData::formatShortDuration(double seconds)
{
    const auto totalMinutes = static_cast<qint64>(seconds / 60);
    if (totalMinutes < 60)
        return QStringLiteral("%1m").arg(totalMinutes);
    const qint64 hours = totalMinutes / 60;
    const qint64 rest = totalMinutes % 60;
    return rest == 0 ? QStringLiteral("%1h").arg(hours) : QStringLiteral("%1h %2m").arg(hours).arg(rest);
}
