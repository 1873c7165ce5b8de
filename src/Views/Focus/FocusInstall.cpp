#include "Views/Focus/FocusInstall.h"

#include "Core/Account/OmbrixAuthManager.h"
#include "Core/AI/Agents/LoginShellRunner.h"
#include "Core/AI/Hosted/OmbrixBackendConfiguration.h"
#include "Core/Focus/FlowPageBridge.h"
#include "Platform/Clock.h"
#include "Platform/DesktopOpener.h"
#include "Views/Components/ViewContext.h"

std::unique_ptr<FlowTabFactory> installFlowTab(const FlowTabInstallServices& services, ViewContext& qml)
{
    OmbrixAuthManager& account = OmbrixAuthManager::shared();
    SettingsStore& settings = services.settings;
    FlowTabModel::Dependencies dependencies{
        {services.mirror, services.timeline, Clock::system(), FlowWebConfiguration::url(settings),
         [] { return OmbrixAuthManager::storedSessionToken(); }, OmbrixBackendConfiguration::endpoint(settings),
         services.version, {}},
        [&account] { return account.hasLoadedStoredSession() && !account.isRestoringStoredSession(); },
        [](const QUrl& url) { DesktopOpener::open(url); }};
    // The distraction agent runs codex: without it the tab says nudges need it.
    dependencies.distractionAgentInstalled = [] { return LoginShellRunner::isInstalled(QStringLiteral("codex")); };
    auto flowTab = std::make_unique<FlowTabFactory>(dependencies);
    QObject::connect(&account, &OmbrixAuthManager::changed, flowTab.get(), &FlowTabFactory::accountStateChanged);
    qml.setContextObject(QStringLiteral("flowTab"), flowTab.get());
    return flowTab;
}
