#pragma once

#include "Views/Onboarding/OnboardingFlowModel.h"

#include <functional>
#include <memory>

class AnalyticsService;
class AppState;
class SettingsStore;
class StorageManager;
class ViewContext;

// What the first-run flow is made with.
struct OnboardingInstallServices {
    SettingsStore& settings;
    AnalyticsService& analytics;
    StorageManager& storage;
    AppState& appState;
    // Whether screen capture is granted (a cheap check).
    std::function<bool()> screenCaptureGranted;
};

// The first-run flow ("onboardingFlow"), shown until "didOnboard" is stored.
std::unique_ptr<OnboardingFlowModel> installOnboarding(const OnboardingInstallServices& services, ViewContext& qml);
