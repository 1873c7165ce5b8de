#include "Core/Weekly/WeeklyDashboardBuilder.h"

#include "Core/Storage/CategoryStore.h"
#include "Utilities/StableHash.h"

#include <QCoreApplication>
#include <QSet>

#include <algorithm>
#include <limits>

namespace WeeklyCategoryNames {

QString normalizedCategoryKey(const QString& text) { return WeeklyText::folded(text.trimmed()); }

QString displayName(const QString& rawCategory)
{
    const QString trimmed = rawCategory.trimmed();
    return trimmed.isEmpty() ? QCoreApplication::translate("WeeklyDashboard", "Uncategorized") : trimmed;
}

QString fallbackColorHex(const QString& key)
{
    static const QStringList palette{QStringLiteral("93BCFF"), QStringLiteral("DE9DFC"), QStringLiteral("6CDACD"),
                                     QStringLiteral("FFA189"), QStringLiteral("BFB6AE")};
    return palette.at(djb2PaletteIndex(key, 5));
}

std::optional<double> cardMinutes(const TimelineCard& card)
{
    const std::optional<double> start = WeeklyDashboardBuilder::parseCardMinute(card.startTimestamp);
    const std::optional<double> end = WeeklyDashboardBuilder::parseCardMinute(card.endTimestamp);
    if (!start || !end)
        return std::nullopt;
    const auto [s, e] = WeeklyDashboardBuilder::normalizedMinuteRange(*start, *end);
    return std::max(e - s, 0.0);
}

QHash<QString, TimelineCategory> lookup(QList<TimelineCategory> categories, bool dropSystemKey)
{
    std::stable_sort(categories.begin(), categories.end(),
                     [](const TimelineCategory& lhs, const TimelineCategory& rhs) { return lhs.order < rhs.order; });
    if (dropSystemKey)
        categories.removeIf([](const TimelineCategory& c) { return normalizedCategoryKey(c.name) == QLatin1String("system"); });
    return firstCategoryLookup(categories, normalizedCategoryKey);
}

const QString& CardKeys::of(const QString& rawCategory)
{
    auto known = m_keys.constFind(rawCategory);
    if (known == m_keys.constEnd())
        known = m_keys.insert(rawCategory, normalizedCategoryKey(displayName(rawCategory)));
    return *known;
}

} // namespace WeeklyCategoryNames

namespace WeeklyDonutBuilder {

namespace {

struct RawItem {
    QString key;
    QString name;
    QString colorHex;
    qint64 order = 0;
    qint64 minutes = 0;
};

} // namespace

WeeklyDonutSnapshot build(const QList<TimelineCard>& cards, const QList<TimelineCategory>& categories,
                          const WeeklyDateRange& weekRange)
{
    using namespace WeeklyCategoryNames;
    const QHash<QString, TimelineCategory> table = lookup(categories, false);
    QSet<QString> weekDays;
    for (const WeeklyDayDescriptor& day : WeeklyDays::dayDescriptors(weekRange, {0, 1, 2, 3, 4, 5, 6}))
        weekDays.insert(day.dayString);

    QList<RawItem> items;
    QHash<QString, qsizetype> indexByKey;
    CardKeys keys;
    for (const TimelineCard& card : cards) {
        if (!weekDays.contains(card.day))
            continue;
        const QString& key = keys.of(card.category);
        const auto category = table.constFind(key);
        const bool hasCategory = category != table.constEnd();
        if (key == QLatin1String("system") || key == QLatin1String("idle")
            || (hasCategory && (category->isSystem || category->isIdle)))
            continue;
        const qint64 minutes = WeeklyText::roundHalfAway(cardMinutes(card).value_or(0));
        if (minutes <= 0)
            continue;
        const auto found = indexByKey.constFind(key);
        if (found != indexByKey.constEnd()) {
            items[*found].minutes += minutes;
            continue;
        }
        QString color = hasCategory ? category->colorHex : fallbackColorHex(key);
        color.remove(QLatin1Char('#'));
        indexByKey.insert(key, items.size());
        items.append({key, hasCategory ? category->name : displayName(card.category), color,
                      hasCategory ? category->order : std::numeric_limits<qint64>::max(), minutes});
    }
    if (items.isEmpty())
        return WeeklyDonutSnapshot::empty();
    std::stable_sort(items.begin(), items.end(), [](const RawItem& lhs, const RawItem& rhs) {
        if (lhs.minutes != rhs.minutes)
            return lhs.minutes > rhs.minutes;
        if (lhs.order != rhs.order)
            return lhs.order < rhs.order;
        return WeeklyText::nameBefore(lhs.name, rhs.name, lhs.key, rhs.key);
    });
    if (items.size() >= 6) {
        qint64 rest = 0;
        for (qsizetype i = 4; i < items.size(); ++i)
            rest += items.at(i).minutes;
        items.resize(4);
        items.append({QStringLiteral("other"), QStringLiteral("Other"), QStringLiteral("BFB6AE"),
                      std::numeric_limits<qint64>::max(), rest});
    }
    WeeklyDonutSnapshot snapshot;
    for (const RawItem& item : items) {
        snapshot.items.append({item.key, item.name, item.colorHex, item.minutes});
        snapshot.totalMinutes += item.minutes;
    }
    return snapshot;
}

} // namespace WeeklyDonutBuilder
