#include "Views/Goals/GoalsQml.h"

#include "Models/Goals/DayGoalFlowModel.h"
#include "Models/Goals/DayGoalHeaderModel.h"
#include "Models/Goals/GoalDurationPickerModel.h"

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
