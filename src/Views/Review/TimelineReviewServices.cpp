#include "Views/Review/TimelineReviewServices.h"

#include "Core/Storage/CategoryStore.h"
#include "Core/Storage/StorageManager.h"
#include "Core/Thumbnails/ScreenshotThumbnailCache.h"
#include "Core/Thumbnails/ThumbnailCache.h"
#include "Platform/SettingsStore.h"
#include "System/AnalyticsService.h"

namespace {

std::optional<TimelineReviewServices>& installedServices()
{
    static std::optional<TimelineReviewServices> services;
    return services;
}

} // namespace

TimelineReviewServices TimelineReviewServices::standard()
{
    TimelineReviewServices services;
    services.storage = &StorageManager::shared();
    services.settings = &SettingsStore::standard();
    services.categoryStore = &CategoryStore::shared();
    services.analytics = &AnalyticsService::shared();
    services.now = [] { return QDateTime::currentDateTime(); };
    services.decoder = standardCaptureDecoder();
    services.screenshotThumbnail = [](const Screenshot& screenshot, QSizeF size, ImageCompletion done) {
        ScreenshotThumbnailCache::shared().fetchThumbnail(screenshot, size, std::move(done));
    };
    services.videoThumbnail = [](const QString& url, QSizeF size, ImageCompletion done) {
        ThumbnailCache::shared().fetchThumbnail(url, size, std::move(done));
    };
    return services;
}

const TimelineReviewServices& TimelineReviewServices::installed()
{
    std::optional<TimelineReviewServices>& services = installedServices();
    if (!services)
        services = standard();
    return *services;
}

void TimelineReviewServices::install(const TimelineReviewServices& services)
{
    installedServices() = services;
}
