#pragma once

#include <QUuid>

// One run of the day-goal flow, handed whole to its overlay; `id` tells runs apart.
struct DayGoalFlowPresentation {
    QUuid id = QUuid::createUuid();

    bool operator==(const DayGoalFlowPresentation&) const = default;
};
