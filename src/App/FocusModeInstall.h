#pragma once

#include "App/FocusMode.h"

#include <memory>

class AppShellServices;
class OmbrixApp;
class SettingsStore;

// Focus mode over the system clock. Its overlay starts with the shell
// services at launch (which brings a stored session back); the overlay's way
// to the Flow tab shows the window on that tab.
std::unique_ptr<FocusMode> installFocusMode(SettingsStore& settings, OmbrixApp& ui, AppShellServices& services);
