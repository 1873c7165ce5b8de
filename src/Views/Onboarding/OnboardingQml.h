#pragma once

// Registers the onboarding views' C++ types as the module
// "Ombrix.Onboarding" (ProgressRingModel, RingBurstListModel,
// ReferralSurveyModel). Called once by installOmbrixQml; the QML lives in
// Views/Onboarding.
void registerOnboardingQmlTypes();
