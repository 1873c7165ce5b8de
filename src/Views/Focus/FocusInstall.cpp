#include "Views/Focus/FocusInstall.h"

#include "Core/Account/OmbrixAuthManager.h"
#include "Core/AI/Hosted/OmbrixBackendConfiguration.h"
#include "Core/Focus/FlowPageBridge.h"
#include "Platform/Clock.h"
#include "Platform/DesktopOpener.h"
#include "Views/Components/ViewContext.h"

std::unique_ptr<FlowTabFactory> installFlowTab(const FlowTabInstallServices& services, ViewContext& qml)
{
    OmbrixAuthManager& account = OmbrixAuthManager::shared();
    SettingsStore& settings = services.settings;
    auto flowTab = std::make_unique<FlowTabFactory>(FlowTabModel::Dependencies{
        {services.mirror, services.timeline, Clock::system(), FlowWebConfiguration::url(settings),
         [] { return OmbrixAuthManager::storedSessionToken(); }, OmbrixBackendConfiguration::endpoint(settings),
         services.version, {}},
        [&account] { return account.hasLoadedStoredSession() && !account.isRestoringStoredSession(); },
        [](const QUrl& url) { DesktopOpener::open(url); }});
    QObject::connect(&account, &OmbrixAuthManager::changed, flowTab.get(), &FlowTabFactory::accountStateChanged);
    qml.setContextObject(QStringLiteral("flowTab"), flowTab.get());
    return flowTab;
}
