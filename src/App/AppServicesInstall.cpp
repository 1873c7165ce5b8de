#include "App/AppServicesInstall.h"

#include "Core/AI/ProvidersInstall.h"
#include "Core/Recording/FrameStore.h"
#include "Core/Recording/TimelapseStorageManager.h"
#include "Core/Storage/CategoryStore.h"
#include "Core/Storage/StorageManager.h"
#include "Platform/AppPaths.h"
#include "Platform/SettingsStore.h"
#include "System/AnalyticsClient.h"
#include "System/AnalyticsService.h"
#include "System/AppBuild.h"
#include "System/UpdaterManager.h"

void installStorageHooks()
{
    StorageEnvironment::installStandardHooks({
        [] { TimelapseStorageManager::shared().purgeIfNeeded(); },
        [] { return FrameStore::shared().activeSegmentPath(); },
        [] { return savedPrimaryProvider(SettingsStore::standard()); },
    });
    CategoryStore::installSharedEventCapture(
        [](const QString& event, const QVariantMap& properties) { AnalyticsService::shared().capture(event, properties); });
}

AnalyticsService& installAnalytics(const AppBuild& build)
{
    AnalyticsService& analytics = AnalyticsService::shared();
    analytics.setBuildInfo(build.version, build.buildNumber);
    if (!build.analyticsKey.isEmpty())
        analytics.setClient(std::make_shared<HttpBatchAnalyticsClient>(AppPaths::stateFolder()));
    return analytics;
}

std::unique_ptr<UpdaterManager> installUpdater(const AppBuild& build, AnalyticsService& analytics)
{
    auto updater = std::make_unique<UpdaterManager>(UpdaterManager::Configuration{
        build.updateFeedUrl, build.updatePublicKey, build.version, build.buildNumber, QString(), &analytics});
    updater->start();
    return updater;
}
