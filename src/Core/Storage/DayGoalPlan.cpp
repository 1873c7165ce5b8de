#include "Core/Storage/DayGoalPlan.h"

#include "Platform/SettingsStore.h"

#include <QHash>

#include <algorithm>

namespace {

bool isEligible(const TimelineCategory& category)
{
    return !category.isSystem && !category.isIdle;
}

QString canonicalIdText(const QUuid& id)
{
    return id.toString(QUuid::WithoutBraces).toUpper();
}

QList<DayGoalCategorySnapshot> snapshotsOf(const QList<TimelineCategory>& categories)
{
    QList<DayGoalCategorySnapshot> snapshots;
    for (const TimelineCategory& category : categories)
        snapshots.append(DayGoalCategorySnapshot::fromCategory(category, snapshots.size()));
    return snapshots;
}

} // namespace

DayGoalCategorySnapshot DayGoalCategorySnapshot::fromCategory(const TimelineCategory& category, qint64 sortOrder)
{
    return {canonicalIdText(category.id), category.name, category.colorHex, sortOrder};
}

QString DayGoalPlan::normalizedCategoryName(const QString& name)
{
    return name.trimmed().toLower();
}

DayGoalPlan DayGoalPlan::defaultPlan(const QString& day, const QList<TimelineCategory>& categories, const Clock& clock)
{
    const auto now = static_cast<qint64>(clock.absoluteTime());
    QList<TimelineCategory> eligible;
    for (const TimelineCategory& category : categories)
        if (isEligible(category))
            eligible.append(category);
    eligible = CategoryPersistence::sortedByOrder(std::move(eligible));

    QList<TimelineCategory> focus;
    QList<TimelineCategory> distraction;
    for (const TimelineCategory& category : eligible) {
        const QString name = normalizedCategoryName(category.name);
        const bool isDistraction = name == QLatin1String("distraction") || name == QLatin1String("distractions");
        (isDistraction ? distraction : focus).append(category);
    }
    return {day, 270, 120, snapshotsOf(focus), snapshotsOf(distraction), false, now, now};
}

DayGoalPlan DayGoalPlan::forDay(const QString& targetDay) const
{
    if (targetDay == day)
        return *this;
    DayGoalPlan plan = *this;
    plan.day = targetDay;
    plan.isSkipped = false;
    plan.createdAt = 0;
    plan.updatedAt = 0;
    return plan;
}

DayGoalPlan DayGoalPlan::carriedForward(const QString& targetDay, const QList<TimelineCategory>& categories) const
{
    DayGoalPlan plan = forDay(targetDay);
    plan.focusCategories = resolvedSnapshots(plan.focusCategories, categories);
    plan.distractionCategories = resolvedSnapshots(plan.distractionCategories, categories);
    return plan;
}

QList<DayGoalCategorySnapshot> DayGoalPlan::resolvedSnapshots(const QList<DayGoalCategorySnapshot>& snapshots,
                                                              const QList<TimelineCategory>& categories)
{
    // Each snapshot is matched by its id (the last eligible category with
    // it), else by name (the first). A plan that names a few categories
    // looks for each in place; one that names many (the default plan names
    // every category) looks them up in an index of the list made once, so
    // that a thousand snapshots against a thousand categories do not compare
    // every pair.
    constexpr qsizetype kLookedForInPlace = 8;
    const bool indexed = snapshots.size() > kLookedForInPlace;
    QHash<QUuid, const TimelineCategory*> lastByID;
    QHash<QString, const TimelineCategory*> firstByName;
    if (indexed) {
        lastByID.reserve(categories.size());
        firstByName.reserve(categories.size());
        for (const TimelineCategory& category : categories) {
            if (!isEligible(category))
                continue;
            lastByID.insert(category.id, &category);
            const QString name = normalizedCategoryName(category.name);
            if (!firstByName.contains(name))
                firstByName.insert(name, &category);
        }
    }
    QList<DayGoalCategorySnapshot> resolved;
    resolved.reserve(snapshots.size());
    for (const DayGoalCategorySnapshot& snapshot : snapshots) {
        const QUuid id = QUuid::fromString(snapshot.categoryID);
        const bool canonical = canonicalIdText(id) == snapshot.categoryID;
        const TimelineCategory* match = nullptr;
        if (indexed) {
            if (canonical)
                match = lastByID.value(id, nullptr);
            if (!match)
                match = firstByName.value(normalizedCategoryName(snapshot.name), nullptr);
        } else {
            for (const TimelineCategory& category : categories)
                if (canonical && category.id == id && isEligible(category))
                    match = &category;
            if (!match) {
                const QString name = normalizedCategoryName(snapshot.name);
                for (const TimelineCategory& category : categories) {
                    if (isEligible(category) && normalizedCategoryName(category.name) == name) {
                        match = &category;
                        break;
                    }
                }
            }
        }
        resolved.append(match ? DayGoalCategorySnapshot::fromCategory(*match, snapshot.sortOrder) : snapshot);
    }
    return resolved;
}

RgbaColor DayGoalCategoryResult::color() const
{
    return colorFromHex(colorHex).value_or(RgbaColor{142 / 255.0, 142 / 255.0, 147 / 255.0, 1});
}

namespace DayGoalPreferences {

bool showDailyGoalPopups(const SettingsStore& settings)
{
    const QJsonValue value = settings.value(QStringLiteral("showDailyGoalPopups"));
    return value.isBool() ? value.toBool() : true;
}

void setShowDailyGoalPopups(SettingsStore& settings, bool show)
{
    settings.setBool(QStringLiteral("showDailyGoalPopups"), show);
}

} // namespace DayGoalPreferences
