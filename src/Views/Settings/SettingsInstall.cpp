#include "Views/Settings/SettingsInstall.h"

#include "Core/Account/OmbrixAuthManager.h"
#include "Core/AgentAccess/AgentAccessService.h"
#include "Core/Analysis/AnalysisManager.h"
#include "Core/Recording/TimelapseStorageManager.h"
#include "Core/Storage/StorageManager.h"
#include "Platform/Clock.h"
#include "Platform/DesktopOpener.h"
#include "Platform/SettingsStore.h"
#include "System/AnalyticsService.h"
#include "System/AppState.h"
#include "System/LaunchAtLoginManager.h"
#include "Views/Account/AccountSectionModel.h"
#include "Views/Components/ViewContext.h"
#include "Views/Settings/AgentAccessViewModel.h"
#include "Views/Settings/OtherSettingsViewModel.h"
#include "Views/Settings/ProvidersSettingsViewModel.h"
#include "Views/Settings/RecordingPrivacySettingsViewModel.h"
#include "Views/Settings/StorageSettingsViewModel.h"

#include <QClipboard>
#include <QDir>
#include <QGuiApplication>
#include <QStandardPaths>

namespace {

SettingsPanelModel::ModelMaker storageTab(const SettingsInstallServices& services)
{
    return [&settings = services.settings, &storage = services.storage, &analytics = services.analytics,
            &appState = services.appState, screenCaptureGranted = services.screenCaptureGranted](QObject* parent) -> QObject* {
        StorageSettingsViewModel::Dependencies deps;
        deps.settings = &settings;
        deps.storage = &storage;
        deps.timelapses = &TimelapseStorageManager::shared();
        deps.analytics = &analytics;
        deps.appState = &appState;
        deps.screenCaptureGranted = screenCaptureGranted;
        deps.openFolder = [](const QUrl& url) { DesktopOpener::open(url); };
        return new StorageSettingsViewModel(deps, parent);
    };
}

SettingsPanelModel::ModelMaker otherTab(const SettingsInstallServices& services)
{
    return [&settings = services.settings, &storage = services.storage, &analytics = services.analytics,
            &clock = services.clock, saveFileDialog = services.saveFileDialog,
            sendsTelemetry = services.sendsTelemetry](QObject* parent) -> QObject* {
        OtherSettingsViewModel::Dependencies deps;
        deps.settings = &settings;
        deps.analytics = &analytics;
        deps.analysis = &AnalysisManager::shared();
        deps.readDay = [&storage](const QString& day) { return storage.readTimelineCards(day); };
        deps.sendsTelemetry = sendsTelemetry;
        // Its default days are the timeline's: "today" from the window's clock.
        deps.now = [&clock] { return clock.now(); };
        // The desktop's own file dialog (through the portal where there is one).
        deps.chooseSaveLocation = [saveFileDialog](const QString& proposedName) {
            const QString folder = QStandardPaths::writableLocation(QStandardPaths::DocumentsLocation);
            return saveFileDialog(QObject::tr("Export timeline"), QDir(folder).filePath(proposedName),
                                  QObject::tr("Markdown (*.md);;Text (*.txt)"));
        };
        return new OtherSettingsViewModel(deps, parent);
    };
}

// The MCP / CLI tab.
SettingsPanelModel::ModelMaker agentAccessTab(SettingsStore& settings)
{
    return [&settings](QObject* parent) -> QObject* {
        AgentAccessService& agentAccess = AgentAccessService::shared();
        return new AgentAccessViewModel(
            {[&agentAccess] { return agentAccess.registration(); },
             [&settings] { return AgentAccessPreferences::editsEnabled(settings); },
             [&settings](bool on) { AgentAccessPreferences::setEditsEnabled(settings, on); },
             [&agentAccess] { return agentAccess.startBridge(); }, [&agentAccess] { agentAccess.stopBridge(); },
             [](const QString& event, const QVariantMap& properties) { AnalyticsService::shared().capture(event, properties); },
             [](const QString& text) { QGuiApplication::clipboard()->setText(text); }},
            parent);
    };
}

} // namespace

std::unique_ptr<SettingsPanelFactory> installSettings(const SettingsInstallServices& services, ViewContext& qml)
{
    SettingsStore& settings = services.settings;
    AnalyticsService& analytics = services.analytics;
    SettingsPanelModel::Dependencies deps;
    deps.auth = &OmbrixAuthManager::shared();
    deps.analytics = &analytics;
    deps.launchAtLogin = &LaunchAtLoginManager::shared();
    deps.version = services.version;
    deps.makeAccountModel = [](QObject* parent) -> QObject* {
        return new AccountSectionModel(&OmbrixAuthManager::shared(), {}, parent);
    };
    deps.makeStorageViewModel = storageTab(services);
    deps.makePrivacyViewModel = [&settings, &analytics](QObject* parent) -> QObject* {
        return new RecordingPrivacySettingsViewModel({&settings, &analytics, {}}, parent);
    };
    // The Providers tab; its set-up wizard finds the process's services itself.
    deps.makeProvidersViewModel = [&settings, &analytics](QObject* parent) -> QObject* {
        ProvidersSettingsEnvironment environment = ProvidersSettingsEnvironment::standard();
        environment.settings = &settings;
        environment.analytics = &analytics;
        return new ProvidersSettingsViewModel(environment, parent);
    };
    deps.makeOtherViewModel = otherTab(services);
    deps.makeAgentAccessViewModel = agentAccessTab(settings);
    auto panels = std::make_unique<SettingsPanelFactory>(deps);
    qml.setContextObject(QStringLiteral("settingsPanels"), panels.get());
    return panels;
}
