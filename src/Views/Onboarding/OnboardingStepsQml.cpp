#include "Views/Onboarding/OnboardingStepsQml.h"

#include "Views/Onboarding/ChooseProviderModel.h"
#include "Views/Onboarding/MoviePlayback.h"
#include "Views/Onboarding/ScreenRecordingPermission.h"

#include <QQmlEngine>

void registerOnboardingStepQmlTypes()
{
    const char* const module = "Ombrix.Onboarding";
    qmlRegisterType<IntroVideoPlayback>(module, 1, 0, "IntroVideoPlayback");
    qmlRegisterType<LaunchVideoPlayback>(module, 1, 0, "LaunchVideoPlayback");
    qmlRegisterType<ChooseProviderModel>(module, 1, 0, "ChooseProviderModel");
    qmlRegisterType<ScreenRecordingPermission>(module, 1, 0, "ScreenRecordingPermission");
}
