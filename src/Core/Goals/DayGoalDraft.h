#pragma once

#include "Core/Goals/DayGoalSetupReferenceStats.h"
#include "Core/Storage/DayGoalPlan.h"
#include "Core/Storage/TimelineCategory.h"

#include <QList>
#include <QSet>
#include <QString>

#include <optional>

// The working copy of a day's goal plan while the goal set-up is shown, and
// every edit of its two category lists. A category is matched to a stored
// snapshot by its id text first and else by its normalised name; system and
// idle categories are never chosen. Each edit that changes the lists says
// what it did, for the caller to report.
class DayGoalDraft {
public:
    // What an edit did: the list it concerns and "added",
    // "moved_to_distraction", "removed", "dropped" or "moved".
    struct Change {
        DayGoalCategoryKind kind = DayGoalCategoryKind::focus;
        QString action;
        bool operator==(const Change& other) const = default;
    };

    DayGoalDraft(DayGoalPlan plan, QList<TimelineCategory> categories);

    const DayGoalPlan& plan() const { return m_plan; }
    void setFocusTargetMinutes(qint64 minutes) { m_plan.focusTargetMinutes = minutes; }
    void setDistractionLimitMinutes(qint64 minutes) { m_plan.distractionLimitMinutes = minutes; }

    // The categories that can be chosen: neither system nor idle, by order
    // (equal orders keep the caller's order).
    QList<TimelineCategory> selectableCategories() const;
    std::optional<TimelineCategory> currentCategory(const DayGoalCategorySnapshot& snapshot) const;
    // The snapshot with its category's current id, name and colour, or as stored.
    DayGoalCategorySnapshot resolveSnapshot(const DayGoalCategorySnapshot& snapshot) const;
    // A goal's list as its panel shows it: resolved, by sort order.
    QList<DayGoalCategorySnapshot> resolvedSnapshots(DayGoalCategoryKind kind) const;
    // The pool: selectable categories in neither list, by id or by name.
    QList<TimelineCategory> unassignedCategories() const;
    QSet<QString> categoryIDs(DayGoalCategoryKind kind) const;
    std::optional<DayGoalCategoryKind> assignmentKind(const QString& categoryID) const;

    // A click in the pool: untracked → focus → distraction → untracked.
    Change cycleCategoryAssignment(const TimelineCategory& category);
    // A chip's remove mark in a panel; a change only when the draft changed.
    std::optional<Change> removeCategoryFromPanel(const QString& categoryID, DayGoalCategoryKind kind);
    // A category dropped into a panel as its id text; a change only when the draft changed.
    std::optional<Change> moveCategoryFromDrop(const QString& text, DayGoalCategoryKind kind);

    // The panel's reference figures over its categories as shown.
    GoalSetupStatPair setupStats(DayGoalCategoryKind kind, const DayGoalSetupReferenceStats& stats) const;

private:
    QList<DayGoalCategorySnapshot>& list(DayGoalCategoryKind kind);
    void removeCategory(const QString& categoryID, DayGoalCategoryKind kind);
    void normalizeSortOrders();
    void addCategory(const TimelineCategory& category, DayGoalCategoryKind kind);
    void moveCategory(const QString& categoryID, DayGoalCategoryKind kind);

    DayGoalPlan m_plan;
    QList<TimelineCategory> m_categories;
};
