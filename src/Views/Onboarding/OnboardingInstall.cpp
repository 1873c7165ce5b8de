#include "Views/Onboarding/OnboardingInstall.h"

#include "Core/AI/Hosted/OmbrixBackendConfiguration.h"
#include "Core/AI/LLMProviderRouting.h"
#include "Core/Storage/CategoryStore.h"
#include "Core/Storage/StorageManager.h"
#include "Platform/ScreenCaptureAccess.h"
#include "System/AppState.h"
#include "Views/Components/ViewContext.h"

std::unique_ptr<OnboardingFlowModel> installOnboarding(const OnboardingInstallServices& services, ViewContext& qml)
{
    SettingsStore& settings = services.settings;
    OnboardingFlowServices flowServices;
    flowServices.settings = &settings;
    flowServices.analytics = &services.analytics;
    flowServices.setOnboardingRole = [](const QString& role) { CategoryStore::shared().setOnboardingRole(role); };
    flowServices.saveRouting = [&settings](const LLMProviderRouting& routing) {
        LLMProviderRoutingStore::save(routing, settings);
    };
    flowServices.createOnboardingCard = [&storage = services.storage] { return storage.createOnboardingCard(); };
    flowServices.screenCaptureGranted = services.screenCaptureGranted;
    // A real test grab, as the screen step makes.
    flowServices.shareableContentAvailable = [] { return ScreenCaptureAccess::preflight(); };
    flowServices.hostedServiceAvailable = [&settings] {
        return OmbrixBackendConfiguration::endpoint(settings).has_value();
    };
    flowServices.startRecording = [&appState = services.appState] {
        appState.enablePersistence();
        appState.setRecording(true, QStringLiteral("onboarding"), true);
    };
    auto flow = std::make_unique<OnboardingFlowModel>(flowServices);
    qml.setContextObject(QStringLiteral("onboardingFlow"), flow.get());
    return flow;
}
