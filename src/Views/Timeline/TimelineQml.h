#pragma once

// Registers the timeline views' C++ types as the module "Ombrix.Timeline"
// (DayCanvasModel, WeekGridModel, TimelineSpinnerModel, SpinnerFrames). Called once by
// installOmbrixQml; the QML components themselves live in Views/Timeline.
void registerTimelineQmlTypes();
