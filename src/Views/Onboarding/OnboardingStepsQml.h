#pragma once

// Registers the C++ types of the onboarding steps in the module
// "Ombrix.Onboarding": IntroVideoPlayback, LaunchVideoPlayback,
// ChooseProviderModel and ScreenRecordingPermission. Called once by
// installOmbrixQml.
void registerOnboardingStepQmlTypes();
