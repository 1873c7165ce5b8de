#include "Views/Inspector/InspectorInstall.h"

#include "Core/Analysis/AnalysisManager.h"
#include "Core/Storage/StorageManager.h"
#include "Core/Support/DebugLog.h"
#include "Views/Components/ViewContext.h"
#include "Views/Main/MainView.h"
#include "Views/Timeline/TimelineViewServices.h"

InspectorModels installInspector(const InspectorInstallServices& services, ViewContext& qml)
{
    InspectorModels inspector;
    inspector.retryCoordinator = std::make_unique<RetryCoordinator>(&AnalysisManager::shared(), &StorageManager::shared());
    RetryCoordinator& retryCoordinator = *inspector.retryCoordinator;
    TimelineViewServices timelineServices = TimelineViewServices::installed();
    timelineServices.retryStatusLine = [&retryCoordinator](const QList<qint64>& ids) {
        return retryCoordinator.statusLine(ids);
    };
    timelineServices.isRetryActive = [&retryCoordinator](const QList<qint64>& ids) { return retryCoordinator.isActive(ids); };
    TimelineViewServices::install(timelineServices);
    MainView& mainView = services.mainView;
    // No batch id is -1.
    QObject::connect(&retryCoordinator, &RetryCoordinator::changed, &mainView, [&mainView, &retryCoordinator] {
        if (!retryCoordinator.isRunning())
            mainView.handleRetryBatchCompleted(-1);
    });
    inspector.cardInspector = std::make_unique<ActivityCardModel>(ActivityCardModel::Dependencies{
        &mainView, &StorageManager::shared(), &services.settings, &services.appState, &services.categoryStore,
        &retryCoordinator, &services.analytics, {},
        [] { return std::optional<QString>(DebugLogSnapshot::makeCurrent().text); }});
    qml.setContextObject(QStringLiteral("cardInspector"), inspector.cardInspector.get());
    qml.setContextObject(QStringLiteral("retryCoordinator"), &retryCoordinator);
    return inspector;
}
