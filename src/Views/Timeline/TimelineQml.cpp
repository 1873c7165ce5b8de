#include "Views/Timeline/TimelineQml.h"

#include "Views/Timeline/DayCanvasModel.h"
#include "Views/Timeline/SpinnerFramesItem.h"
#include "Views/Timeline/TimelineSpinnerModel.h"
#include "Views/Timeline/WeekGridModel.h"

#include <QQmlEngine>

void registerTimelineQmlTypes()
{
    const char* const module = "Ombrix.Timeline";
    qmlRegisterType<DayCanvasModel>(module, 1, 0, "DayCanvasModel");
    qmlRegisterType<WeekGridModel>(module, 1, 0, "WeekGridModel");
    qmlRegisterType<TimelineSpinnerModel>(module, 1, 0, "TimelineSpinnerModel");
    qmlRegisterType<SpinnerFramesItem>(module, 1, 0, "SpinnerFrames");
    qmlRegisterUncreatableType<TimelineBlockListModel>(module, 1, 0, "TimelineBlockListModel",
                                                       QStringLiteral("The views' models own their block lists."));
}
