#pragma once

#include "Core/Storage/TimelineCategory.h"

#include <QColor>
#include <QList>
#include <QString>

// The rules of the panel that moves a card to another category: the pills in
// stored order with the card's own category first, which pills are
// highlighted, their dots and borders. Categories are matched to the card's
// category text by name, trimmed and without regard to letter case.
namespace CategoryPickerRules {

bool isSelected(const TimelineCategory& category, const QString& currentCategoryName);
// By order (equal orders keep the given order); the first category matching
// the current name moved to the front.
QList<TimelineCategory> ordered(const QList<TimelineCategory>& categories, const QString& currentCategoryName);
// The idle category, unless it is the current one, has a dashed border.
bool hasDashedBorder(const TimelineCategory& category, bool selected);
// The category's colour, grey when its text is not a colour.
QColor dotColor(const TimelineCategory& category);

} // namespace CategoryPickerRules
