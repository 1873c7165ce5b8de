#include "Views/Goals/GoalsQml.h"

#include "Views/Goals/DayGoalFlowModel.h"
#include "Views/Goals/DayGoalHeaderModel.h"
#include "Views/Goals/GoalDurationPickerModel.h"

#include <QQmlEngine>

void registerGoalsQmlTypes()
{
    const char* const module = "Ombrix.Goals";
    qmlRegisterType<GoalDurationPickerModel>(module, 1, 0, "GoalDurationPickerModel");
    qmlRegisterType<DayGoalHeaderModel>(module, 1, 0, "DayGoalHeaderModel");
    qmlRegisterUncreatableType<GoalNumberWheelModel>(module, 1, 0, "GoalNumberWheelModel",
                                                     QStringLiteral("A duration picker makes its wheels."));
    qmlRegisterUncreatableType<DayGoalFlowModel>(module, 1, 0, "DayGoalFlowModel",
                                                 QStringLiteral("The root view makes the goal flow."));
}
