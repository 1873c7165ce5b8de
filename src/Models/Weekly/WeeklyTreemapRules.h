#pragma once

#include "Core/Weekly/WeeklyDashboardModels.h"

#include <QColor>
#include <QPointF>
#include <QRectF>
#include <QSizeF>

// The "Most used per category" treemap's rules: durations, icons, the folding
// of tiles too small to read into "Other", each tile's type scale and
// presentation, the category header's arrangement, the change badge's colours
// and where the hover card goes.
namespace WeeklyTreemapRules {

// Seconds as "45m", "2hr", "2hr 5m" (whole minutes, truncated).
QString durationString(double seconds);

// Whether a tile can show an icon: never for "Other" or a placeholder; else a
// non-blank favicon field or a built-in icon for its name.
bool hasFaviconSource(const WeeklyTreemapApp& app);
// The name when the icon service has a built-in icon for it.
std::optional<QString> fallbackFaviconRaw(const WeeklyTreemapApp& app);

// The "Other" tile holding `apps`, and an "Other" tile grown by `other`.
WeeklyTreemapApp aggregate(const QList<WeeklyTreemapApp>& apps);
WeeklyTreemapApp merging(const WeeklyTreemapApp& aggregateTile, const WeeklyTreemapApp& other);

// Folds the smallest real tile into "Other" (made when there is none) and sorts again.
QList<WeeklyTreemapApp> mergeSmallestLeafIntoOther(const QList<WeeklyTreemapApp>& apps);
// The tiles a category shows in `rect`: the smallest fold into "Other" one at
// a time while any real tile would be narrower than 44, lower than 28 or
// under 1600 square points.
QList<WeeklyTreemapApp> appsForDisplay(const QList<WeeklyTreemapApp>& apps, const QRectF& rect, double gap);

enum class Typography { large, medium, small };
enum class Presentation { full, compact, labelOnly };

struct TypeScale {
    double padding;
    double lineSpacing;
    double nameFontSize;
    double detailFontSize;
    double deltaFontSize;
};
Typography typography(const QSizeF& size);
TypeScale typeScale(Typography typography);
Presentation presentation(const QSizeF& size, bool hasChange, bool hasFavicon);
// fontSize × 1.15 rounded, at least 12.
double rowIconSize(double fontSize);
QString presentationName(Presentation presentation); // "full", "compact", "labelOnly"

// The category header: 0 name and time side by side, 1 stacked, 2 the name alone.
int headerArrangement(double width, double nameWidth, double durationWidth);

// The change badge's text and pill colours; the neutral pill is clear.
QColor changeColor(WeeklyTreemapChange::Kind kind, bool dark);
QColor changeBadgeFill(WeeklyTreemapChange::Kind kind, bool dark);
QString changeKindName(WeeklyTreemapChange::Kind kind);

// The treemap area of a card `width` wide: 80 points of insets, at least 797.
double contentWidth(double width);
// The 176 × 92 hover card above the tile `frame` (below when there is no
// room), centred on it and kept inside the width.
QPointF hoverCardOrigin(const QRectF& frame, const QSizeF& size);

// The lock screen preview's sample week.
WeeklyTreemapSnapshot previewSample();

} // namespace WeeklyTreemapRules
