#pragma once

#include "Core/Goals/DayGoalSetupReferenceStats.h"
#include "Core/Storage/DayGoalPlan.h"
#include "Core/Storage/TimelineCategory.h"

#include <QList>
#include <QString>
#include <QUuid>

#include <functional>
#include <optional>

// The screen the day-goal flow opens with.
enum class DayGoalFlowInitialScreen { review, setup };

QString dayGoalFlowInitialScreenText(DayGoalFlowInitialScreen screen); // "review" / "setup"
std::optional<DayGoalFlowInitialScreen> dayGoalFlowInitialScreenFromText(const QString& text);

// One run of the day-goal flow, handed whole to its overlay: yesterday's
// review, the plan the set-up starts from, the categories that can be chosen,
// the reference figures and what to do with the outcome. `id` tells runs
// apart: two presentations are the same run when their ids are equal.
struct DayGoalFlowPresentation {
    QUuid id = QUuid::createUuid();
    DayGoalReviewSnapshot review;
    DayGoalPlan plan;
    QList<TimelineCategory> categories;
    DayGoalSetupReferenceStats setupReferenceStats;
    DayGoalFlowInitialScreen initialScreen = DayGoalFlowInitialScreen::review;
    // Today's goals skipped; the plan confirmed; the review left for the
    // set-up; a category moved (its kind, the action word, the draft after it).
    std::function<void()> onSkip;
    std::function<void(const DayGoalPlan&)> onConfirm;
    std::function<void()> onSetupStarted;
    std::function<void(DayGoalCategoryKind, const QString&, const DayGoalPlan&)> onCategoryToggled;

    bool operator==(const DayGoalFlowPresentation& other) const { return id == other.id; }
};
