#pragma once

#include "Platform/CriticalAlert.h"

class QObject;
class SettingsStore;
class UnixSignals;

// Shows a critical alert in the application's own alert window
// (StartupAlertWindow.qml) and returns once it has been dismissed, or once
// `quitRequests` asks the program to quit (then it does not show at all when
// the request came first). Its colours follow `appearance`, an object with a
// Boolean property "isDark" and its notify signal (the desktop's appearance).
// Without a display, or when the window cannot be made, the alert is written
// to standard error.
CriticalAlert::Outcome presentStartupAlert(const CriticalAlert::Alert& alert, QObject* appearance,
                                           const UnixSignals* quitRequests);

// When a folder is where the settings file belongs, tells the person once,
// naming it, that no change of the settings can be kept; the start goes on
// once the alert is dismissed (unless a quit was asked for meanwhile).
void alertWhenSettingsCannotBeKept(const SettingsStore& settings);
