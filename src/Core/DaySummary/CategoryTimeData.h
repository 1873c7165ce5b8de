#pragma once

#include "Core/Storage/TimelineCategory.h"
#include "Utilities/ColorHex.h"

#include <QString>

#include <optional>

// One category's share of a day: its identity (the category's upper-case
// UUID text, or a fallback made of the name and colour for a card category
// that matches no category), name, colour and seconds.
struct CategoryTimeData {
    QString id;
    QString name;
    QString colorHex;
    double duration = 0;

    CategoryTimeData() = default;
    CategoryTimeData(const std::optional<QString>& id, const QString& name, const QString& colorHex, double duration);
    CategoryTimeData(const TimelineCategory& category, double duration);

    bool operator==(const CategoryTimeData& other) const = default;

    // Trimmed, lower-cased name, "|", trimmed, lower-cased colour.
    static QString stableFallbackID(const QString& name, const QString& colorHex);
    // The colour of `colorHex`, gray when it names none.
    RgbaColor color() const;
    // "45m", "2h", "1h 5m": whole minutes, truncated.
    QString formattedDuration() const;
    static QString formatShortDuration(double seconds);
};
