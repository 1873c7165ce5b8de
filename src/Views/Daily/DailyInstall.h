#pragma once

#include "Views/Daily/DailyPageModel.h"

#include <memory>

class Clock;
class MainView;
class ViewContext;

// The Daily tab ("dailyPage") over the process's services and the window's
// clock; it shares the main window's selected date and follows the
// timeline's updates.
std::unique_ptr<DailyPageModel> installDaily(const Clock& clock, MainView& mainView, ViewContext& qml);
