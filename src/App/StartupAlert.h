#pragma once

#include "Platform/CriticalAlert.h"

class QObject;

// Shows a critical alert in the application's own alert window
// (StartupAlertWindow.qml) and returns once it has been dismissed. Its
// colours follow `appearance`, an object with a Boolean property "isDark"
// and its notify signal (the desktop's appearance). Without a display, or
// when the window cannot be made, the alert is written to standard error.
void presentStartupAlert(const CriticalAlert::Alert& alert, QObject* appearance);
