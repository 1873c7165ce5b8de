#include "Models/Categories/CategoryPickerRules.h"

#include "Utilities/ColorHex.h"

#include <algorithm>

namespace CategoryPickerRules {

namespace {

QString key(const QString& name) { return name.trimmed().toLower(); }

} // namespace

bool isSelected(const TimelineCategory& category, const QString& currentCategoryName)
{
    return key(category.name) == key(currentCategoryName);
}

QList<TimelineCategory> ordered(const QList<TimelineCategory>& categories, const QString& currentCategoryName)
{
    QList<TimelineCategory> sorted = categories;
    std::stable_sort(sorted.begin(), sorted.end(),
                     [](const TimelineCategory& a, const TimelineCategory& b) { return a.order < b.order; });
    const auto current = std::find_if(sorted.begin(), sorted.end(), [&](const TimelineCategory& category) {
        return isSelected(category, currentCategoryName);
    });
    if (current != sorted.end())
        std::rotate(sorted.begin(), current, current + 1);
    return sorted;
}

bool hasDashedBorder(const TimelineCategory& category, bool selected) { return category.isIdle && !selected; }

QColor dotColor(const TimelineCategory& category)
{
    if (const auto colour = colorFromHex(category.colorHex))
        return toQColor(*colour);
    return QColor(142, 142, 147);
}

} // namespace CategoryPickerRules
