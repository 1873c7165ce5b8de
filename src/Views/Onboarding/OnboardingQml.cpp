#include "Views/Onboarding/OnboardingQml.h"

#include "Views/Onboarding/ProgressRingModel.h"
#include "Views/Onboarding/ReferralSurveyModel.h"

#include <QQmlEngine>

void registerOnboardingQmlTypes()
{
    const char* const module = "Ombrix.Onboarding";
    qmlRegisterType<ProgressRingModel>(module, 1, 0, "ProgressRingModel");
    qmlRegisterUncreatableType<RingBurstListModel>(module, 1, 0, "RingBurstListModel",
                                                   QStringLiteral("made by ProgressRingModel"));
    qmlRegisterType<ReferralSurveyModel>(module, 1, 0, "ReferralSurveyModel");
}
