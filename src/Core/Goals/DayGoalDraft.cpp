#include "Core/Goals/DayGoalDraft.h"

#include "Core/Storage/CategoryStore.h"

namespace {

QString idText(const TimelineCategory& category)
{
    return category.id.toString(QUuid::WithoutBraces).toUpper();
}

QString normalizedName(const QString& name)
{
    return DayGoalSetupReferenceStats::normalized(name);
}

QList<DayGoalCategorySnapshot> sortedBySortOrder(QList<DayGoalCategorySnapshot> snapshots)
{
    std::stable_sort(snapshots.begin(), snapshots.end(),
                     [](const auto& a, const auto& b) { return a.sortOrder < b.sortOrder; });
    return snapshots;
}

} // namespace

DayGoalDraft::DayGoalDraft(DayGoalPlan plan, QList<TimelineCategory> categories)
    : m_plan(std::move(plan)), m_categories(std::move(categories))
{
}

QList<DayGoalCategorySnapshot>& DayGoalDraft::list(DayGoalCategoryKind kind)
{
    return kind == DayGoalCategoryKind::focus ? m_plan.focusCategories : m_plan.distractionCategories;
}

QList<TimelineCategory> DayGoalDraft::selectableCategories() const
{
    QList<TimelineCategory> selectable;
    for (const TimelineCategory& category : m_categories)
        if (!category.isSystem && !category.isIdle)
            selectable.append(category);
    return CategoryPersistence::sortedByOrder(std::move(selectable));
}

std::optional<TimelineCategory> DayGoalDraft::currentCategory(const DayGoalCategorySnapshot& snapshot) const
{
    const QList<TimelineCategory> selectable = selectableCategories();
    for (const TimelineCategory& category : selectable)
        if (idText(category) == snapshot.categoryID)
            return category;
    const QString name = normalizedName(snapshot.name);
    for (const TimelineCategory& category : selectable)
        if (normalizedName(category.name) == name)
            return category;
    return std::nullopt;
}

DayGoalCategorySnapshot DayGoalDraft::resolveSnapshot(const DayGoalCategorySnapshot& snapshot) const
{
    if (const std::optional<TimelineCategory> category = currentCategory(snapshot))
        return DayGoalCategorySnapshot::fromCategory(*category, snapshot.sortOrder);
    return snapshot;
}

QList<DayGoalCategorySnapshot> DayGoalDraft::resolvedSnapshots(DayGoalCategoryKind kind) const
{
    QList<DayGoalCategorySnapshot> resolved;
    for (const DayGoalCategorySnapshot& snapshot : m_plan.categorySnapshots(kind))
        resolved.append(resolveSnapshot(snapshot));
    return sortedBySortOrder(std::move(resolved));
}

QList<TimelineCategory> DayGoalDraft::unassignedCategories() const
{
    QSet<QString> ids;
    QSet<QString> names;
    for (const auto kind : {DayGoalCategoryKind::focus, DayGoalCategoryKind::distraction}) {
        for (const DayGoalCategorySnapshot& snapshot : m_plan.categorySnapshots(kind)) {
            ids.insert(snapshot.categoryID);
            names.insert(normalizedName(snapshot.name));
        }
    }
    QList<TimelineCategory> pool;
    for (const TimelineCategory& category : selectableCategories())
        if (!ids.contains(idText(category)) && !names.contains(normalizedName(category.name)))
            pool.append(category);
    return pool;
}

QSet<QString> DayGoalDraft::categoryIDs(DayGoalCategoryKind kind) const
{
    QSet<QString> ids;
    for (const DayGoalCategorySnapshot& snapshot : m_plan.categorySnapshots(kind))
        ids.insert(snapshot.categoryID);
    return ids;
}

std::optional<DayGoalCategoryKind> DayGoalDraft::assignmentKind(const QString& categoryID) const
{
    for (const auto kind : {DayGoalCategoryKind::focus, DayGoalCategoryKind::distraction})
        if (categoryIDs(kind).contains(categoryID))
            return kind;
    return std::nullopt;
}

void DayGoalDraft::removeCategory(const QString& categoryID, DayGoalCategoryKind kind)
{
    // A snapshot goes when it carries the id, and also when it stands for
    // that category only by name: the panel shows it under the category's
    // id, so its remove mark must be able to take it out.
    list(kind).removeIf([&](const DayGoalCategorySnapshot& snapshot) {
        return snapshot.categoryID == categoryID || resolveSnapshot(snapshot).categoryID == categoryID;
    });
    normalizeSortOrders();
}

void DayGoalDraft::normalizeSortOrders()
{
    for (const auto kind : {DayGoalCategoryKind::focus, DayGoalCategoryKind::distraction}) {
        QList<DayGoalCategorySnapshot>& snapshots = list(kind);
        for (qsizetype i = 0; i < snapshots.size(); ++i)
            snapshots[i].sortOrder = i;
    }
}

void DayGoalDraft::addCategory(const TimelineCategory& category, DayGoalCategoryKind kind)
{
    const QString id = idText(category);
    removeCategory(id, DayGoalCategoryKind::focus);
    removeCategory(id, DayGoalCategoryKind::distraction);
    QList<DayGoalCategorySnapshot>& target = list(kind);
    target.append(DayGoalCategorySnapshot::fromCategory(category, target.size()));
    normalizeSortOrders();
}

void DayGoalDraft::moveCategory(const QString& categoryID, DayGoalCategoryKind kind)
{
    std::optional<DayGoalCategorySnapshot> stored;
    for (const auto from : {DayGoalCategoryKind::focus, DayGoalCategoryKind::distraction}) {
        for (const DayGoalCategorySnapshot& snapshot : m_plan.categorySnapshots(from)) {
            if (!stored && snapshot.categoryID == categoryID)
                stored = snapshot;
        }
    }
    std::optional<TimelineCategory> category;
    for (const TimelineCategory& candidate : selectableCategories()) {
        if (idText(candidate) == categoryID) {
            category = candidate;
            break;
        }
    }
    if (!category && stored)
        category = currentCategory(*stored);
    if (!category)
        return;
    // Adding takes the category out of both lists first, a snapshot that
    // stands for it only by name included.
    addCategory(*category, kind);
}

DayGoalDraft::Change DayGoalDraft::cycleCategoryAssignment(const TimelineCategory& category)
{
    const QString id = idText(category);
    const QSet<QString> focus = categoryIDs(DayGoalCategoryKind::focus);
    const QSet<QString> distraction = categoryIDs(DayGoalCategoryKind::distraction);
    if (focus.contains(id)) {
        removeCategory(id, DayGoalCategoryKind::focus);
        addCategory(category, DayGoalCategoryKind::distraction);
        return {DayGoalCategoryKind::distraction, QStringLiteral("moved_to_distraction")};
    }
    if (distraction.contains(id)) {
        removeCategory(id, DayGoalCategoryKind::distraction);
        return {DayGoalCategoryKind::distraction, QStringLiteral("removed")};
    }
    addCategory(category, DayGoalCategoryKind::focus);
    return {DayGoalCategoryKind::focus, QStringLiteral("added")};
}

std::optional<DayGoalDraft::Change> DayGoalDraft::removeCategoryFromPanel(const QString& categoryID,
                                                                         DayGoalCategoryKind kind)
{
    const DayGoalPlan before = m_plan;
    removeCategory(categoryID, kind);
    if (m_plan == before)
        return std::nullopt;
    return Change{kind, QStringLiteral("removed")};
}

std::optional<DayGoalDraft::Change> DayGoalDraft::moveCategoryFromDrop(const QString& text, DayGoalCategoryKind kind)
{
    const DayGoalPlan before = m_plan;
    const bool wasAssigned = assignmentKind(text).has_value();
    moveCategory(text, kind);
    if (m_plan == before)
        return std::nullopt;
    return Change{kind, wasAssigned ? QStringLiteral("moved") : QStringLiteral("dropped")};
}

GoalSetupStatPair DayGoalDraft::setupStats(DayGoalCategoryKind kind, const DayGoalSetupReferenceStats& stats) const
{
    const QList<DayGoalCategorySnapshot> shown = resolvedSnapshots(kind);
    return {stats.minutes(shown, DayGoalSetupReferenceStats::Period::yesterday),
            stats.minutes(shown, DayGoalSetupReferenceStats::Period::lastWeekAverage)};
}
