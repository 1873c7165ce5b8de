#include "Views/DaySummary/DaySummaryInstall.h"

#include "Core/Storage/StorageManager.h"
#include "Views/Components/ViewContext.h"

std::unique_ptr<DaySummaryPanels> installDaySummary(const DaySummaryInstallServices& services, ViewContext& qml)
{
    DaySummaryPanels::Dependencies deps;
    deps.model.storage = &services.storage;
    deps.model.settings = &services.settings;
    deps.model.analytics = &services.analytics;
    deps.model.clock = &services.clock;
    deps.model.showGoalFlow = services.showGoalFlow;
    deps.categoryStore = &services.categoryStore;
    auto panels = std::make_unique<DaySummaryPanels>(deps);
    qml.setContextObject(QStringLiteral("daySummaryPanels"), panels.get());
    return panels;
}
