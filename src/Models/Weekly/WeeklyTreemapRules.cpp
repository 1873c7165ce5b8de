#include "Models/Weekly/WeeklyTreemapRules.h"

#include "Core/Favicons/FaviconService.h"
#include "Models/Weekly/SquarifiedTreemapLayout.h"
#include "Utilities/ColorHex.h"

#include <QCoreApplication>

#include <algorithm>
#include <cmath>

namespace {

constexpr double kCardWidth = 176;
constexpr double kCardHeight = 92;
constexpr double kCardSpacing = 10;

bool hasText(const std::optional<QString>& text) { return text && !text->trimmed().isEmpty(); }

QColor adaptive(const char* light, const char* dark, bool isDark) { return hexColor(QLatin1String(isDark ? dark : light)); }

void sortForDisplay(QList<WeeklyTreemapApp>& apps)
{
    std::stable_sort(apps.begin(), apps.end(), &WeeklyTreemapApp::displayOrder);
}

bool tooSmall(const QRectF& frame)
{
    return frame.width() < 44 || frame.height() < 28 || SquarifiedTreemapLayout::area(frame) < 1600;
}

} // namespace

QString WeeklyTreemapRules::durationString(double seconds)
{
    const qint64 minutes = qint64(seconds / 60);
    if (minutes < 60)
        return QString::number(minutes) + QStringLiteral("m");
    const qint64 hours = minutes / 60;
    const qint64 rest = minutes % 60;
    if (rest == 0)
        return QString::number(hours) + QStringLiteral("hr");
    return QString::number(hours) + QStringLiteral("hr ") + QString::number(rest) + QStringLiteral("m");
}

bool WeeklyTreemapRules::hasFaviconSource(const WeeklyTreemapApp& app)
{
    if (app.isAggregate || app.isPlaceholder)
        return false;
    if (hasText(app.faviconPrimaryRaw) || hasText(app.faviconSecondaryRaw) || hasText(app.faviconPrimaryHost)
        || hasText(app.faviconSecondaryHost))
        return true;
    return FaviconService::hasRawFaviconOverride(app.name);
}

std::optional<QString> WeeklyTreemapRules::fallbackFaviconRaw(const WeeklyTreemapApp& app)
{
    if (FaviconService::hasRawFaviconOverride(app.name))
        return app.name;
    return std::nullopt;
}

WeeklyTreemapApp WeeklyTreemapRules::aggregate(const QList<WeeklyTreemapApp>& apps)
{
    WeeklyTreemapApp other;
    other.id = QStringLiteral("other");
    other.name = QStringLiteral("Other");
    for (const WeeklyTreemapApp& app : apps)
        other.duration += app.duration;
    other.isAggregate = true;
    return other;
}

WeeklyTreemapApp WeeklyTreemapRules::merging(const WeeklyTreemapApp& aggregateTile, const WeeklyTreemapApp& other)
{
    WeeklyTreemapApp merged;
    merged.id = aggregateTile.id;
    merged.name = aggregateTile.name;
    merged.duration = aggregateTile.duration + other.duration;
    merged.isAggregate = true;
    return merged;
}

QList<WeeklyTreemapApp> WeeklyTreemapRules::mergeSmallestLeafIntoOther(const QList<WeeklyTreemapApp>& apps)
{
    const auto candidate = std::find_if(apps.crbegin(), apps.crend(),
                                        [](const WeeklyTreemapApp& app) { return !app.isAggregate; });
    if (candidate == apps.crend())
        return apps;
    const WeeklyTreemapApp folded = *candidate;
    QList<WeeklyTreemapApp> result;
    for (const WeeklyTreemapApp& app : apps)
        if (app.id != folded.id)
            result.append(app);
    const auto other = std::find_if(result.begin(), result.end(),
                                    [](const WeeklyTreemapApp& app) { return app.isAggregate; });
    if (other != result.end())
        *other = merging(*other, folded);
    else
        result.append(aggregate({folded}));
    sortForDisplay(result);
    return result;
}

QList<WeeklyTreemapApp> WeeklyTreemapRules::appsForDisplay(const QList<WeeklyTreemapApp>& apps, const QRectF& rect,
                                                           double gap)
{
    QList<WeeklyTreemapApp> list = apps;
    sortForDisplay(list);
    if (list.size() <= 1)
        return list;
    for (;;) {
        const auto placements = SquarifiedTreemapLayout::place<WeeklyTreemapApp>(
            list, [](const WeeklyTreemapApp& app) { return app.weight(); }, &WeeklyTreemapApp::displayOrder, rect,
            gap);
        if (placements.isEmpty())
            return list;
        const bool crowded = std::any_of(placements.cbegin(), placements.cend(), [](const auto& placement) {
            return !placement.item.isAggregate && tooSmall(placement.frame);
        });
        if (!crowded)
            return list;
        list = mergeSmallestLeafIntoOther(list);
        if (list.size() < 2)
            return list;
    }
}

WeeklyTreemapRules::Typography WeeklyTreemapRules::typography(const QSizeF& size)
{
    if (size.width() >= 160 && size.height() >= 110)
        return Typography::large;
    if (size.width() >= 90 && size.height() >= 54)
        return Typography::medium;
    return Typography::small;
}

WeeklyTreemapRules::TypeScale WeeklyTreemapRules::typeScale(Typography typography)
{
    switch (typography) {
    case Typography::large: return {12, 4, 20, 12, 12};
    case Typography::medium: return {10, 3, 16, 12, 12};
    case Typography::small: break;
    }
    return {6, 2, 13, 10, 10};
}

WeeklyTreemapRules::Presentation WeeklyTreemapRules::presentation(const QSizeF& size, bool hasChange, bool hasFavicon)
{
    const double need = hasChange && hasFavicon ? 92 : hasChange ? 72 : hasFavicon ? 70 : 56;
    if (size.width() >= 90 && size.height() >= need)
        return Presentation::full;
    if (size.width() >= 58 && size.height() >= 34)
        return Presentation::compact;
    return Presentation::labelOnly;
}

double WeeklyTreemapRules::rowIconSize(double fontSize) { return std::max(12.0, std::round(fontSize * 1.15)); }

QString WeeklyTreemapRules::presentationName(Presentation presentation)
{
    switch (presentation) {
    case Presentation::full: return QStringLiteral("full");
    case Presentation::compact: return QStringLiteral("compact");
    case Presentation::labelOnly: break;
    }
    return QStringLiteral("labelOnly");
}

int WeeklyTreemapRules::headerArrangement(double width, double nameWidth, double durationWidth)
{
    if (nameWidth + 8 + durationWidth <= width)
        return 0;
    if (std::max(nameWidth, durationWidth) <= width)
        return 1;
    return 2;
}

QColor WeeklyTreemapRules::changeColor(WeeklyTreemapChange::Kind kind, bool dark)
{
    switch (kind) {
    case WeeklyTreemapChange::Kind::positive: return adaptive("089041", "E0FBEE", dark);
    case WeeklyTreemapChange::Kind::negative: return adaptive("E25922", "FCE3E1", dark);
    case WeeklyTreemapChange::Kind::neutral: break;
    }
    return hexColor(QStringLiteral("8D8C8A"));
}

QColor WeeklyTreemapRules::changeBadgeFill(WeeklyTreemapChange::Kind kind, bool dark)
{
    switch (kind) {
    case WeeklyTreemapChange::Kind::positive: return adaptive("D1EAE4", "58927F", dark);
    case WeeklyTreemapChange::Kind::negative: return adaptive("FAE0D8", "CA6D59", dark);
    case WeeklyTreemapChange::Kind::neutral: break;
    }
    return Qt::transparent;
}

QString WeeklyTreemapRules::changeKindName(WeeklyTreemapChange::Kind kind)
{
    switch (kind) {
    case WeeklyTreemapChange::Kind::positive: return QStringLiteral("positive");
    case WeeklyTreemapChange::Kind::negative: return QStringLiteral("negative");
    case WeeklyTreemapChange::Kind::neutral: break;
    }
    return QStringLiteral("neutral");
}

double WeeklyTreemapRules::contentWidth(double width) { return std::max(width - 80, 797.0); }

QPointF WeeklyTreemapRules::hoverCardOrigin(const QRectF& frame, const QSizeF& size)
{
    double y = frame.top() - kCardHeight - kCardSpacing;
    if (y < 0)
        y = std::max(0.0, std::min(size.height() - kCardHeight, frame.bottom() + kCardSpacing));
    double x = std::max(0.0, frame.center().x() - kCardWidth / 2);
    if (x > size.width() - kCardWidth)
        x = size.width() - kCardWidth;
    return {x, y};
}

WeeklyTreemapSnapshot WeeklyTreemapRules::previewSample()
{
    using Change = WeeklyTreemapChange;
    auto app = [](const char* id, const char* name, double seconds, const Change& change) {
        WeeklyTreemapApp a;
        a.id = QLatin1String(id);
        a.name = QLatin1String(name);
        a.duration = seconds;
        a.change = change;
        return a;
    };
    auto category = [](const char* id, const char* name, const char* hex, QList<WeeklyTreemapApp> apps) {
        return WeeklyTreemapCategory{QLatin1String(id), QLatin1String(name),
                                     WeeklyTreemapPalette::category(QLatin1String(hex)), std::move(apps)};
    };
    WeeklyTreemapSnapshot s;
    s.title = QCoreApplication::translate("Weekly", "Most used per category");
    s.categories = {
        category("design", "Design", "DE9DFC",
                 {app("figma", "Figma", 66240, Change::positive(45)),
                  app("midjourney", "Midjourney", 22020, Change::negative(45))}),
        category("communication", "Communication", "2DBFAE",
                 {app("zoom", "Zoom", 66240, Change::neutral(2)), app("slack", "Slack", 19440, Change::negative(45)),
                  app("clickup", "ClickUp", 1440, Change::neutral(2))}),
        category("testing", "Testing", "FC7645",
                 {app("ombrix", "Ombrix", 19440, Change::positive(45)),
                  app("testing-clickup", "ClickUp", 15840, Change::negative(45)),
                  app("testing-slack", "Slack", 12240, Change::positive(45))}),
        category("research", "Research", "93BCFF",
                 {app("chatgpt", "ChatGPT", 15840, Change::neutral(2)),
                  app("google", "Google", 12240, Change::neutral(2)),
                  app("claude", "Claude", 8640, Change::negative(45))}),
        // The fifth is grey and named like the fourth.
        category("general", "Research", "727272",
                 {app("expedia", "Expedia", 1440, Change::positive(45)),
                  app("general-google", "Google", 1440, Change::neutral(2))}),
    };
    return s;
}
