#include "Core/Thumbnails/ScreenshotThumbnailCache.h"

#include "Core/Recording/ScreenshotImageLoading.h"
#include "Core/Thumbnails/ThumbnailDelivery.h"
#include "Platform/ApplicationQuit.h"

#include <algorithm>
#include <cmath>

ScreenshotThumbnailCache& ScreenshotThumbnailCache::shared()
{
    static ScreenshotThumbnailCache* cache = [] {
        auto* created = new ScreenshotThumbnailCache();
        ApplicationQuit::addPool(QStringLiteral("the capture thumbnails"), created->m_queue,
                                 ApplicationQuit::QueuedJobs::drop);
        return created;
    }();
    return *cache;
}

ScreenshotThumbnailCache::ScreenshotThumbnailCache(Decoder decoder, std::optional<double> scale)
    : m_decoder(std::move(decoder)), m_scale(scale), m_cache(cacheCountLimit)
{
    m_queue.setObjectName(QStringLiteral("com.ombrix.screenshotthumbnailgen"));
    m_queue.setMaxThreadCount(2);
}

ScreenshotThumbnailCache::~ScreenshotThumbnailCache()
{
    m_queue.waitForDone();
}

QString ScreenshotThumbnailCache::cacheKey(const Screenshot& screenshot, QSizeF targetSize)
{
    return QStringLiteral("%1#%2|%3x%4")
        .arg(screenshot.filePath, QString::number(screenshot.frameIndex.value_or(-1)),
             QString::number(std::llround(targetSize.width())), QString::number(std::llround(targetSize.height())));
}

int ScreenshotThumbnailCache::maxPixelSize(QSizeF targetSize, double scale)
{
    return std::max(64, static_cast<int>(std::max(targetSize.width(), targetSize.height()) * scale));
}

void ScreenshotThumbnailCache::fetchThumbnail(const Screenshot& screenshot, QSizeF targetSize, Completion completion)
{
    const QString key = cacheKey(screenshot, targetSize);
    {
        QMutexLocker lock(&m_cacheLock);
        if (const QImage* cached = m_cache.object(key)) {
            const QImage image = *cached;
            lock.unlock();
            completion(image);
            return;
        }
    }
    bool start = false;
    {
        QMutexLocker lock(&m_inflightLock);
        auto it = m_inflight.find(key);
        start = it == m_inflight.end();
        if (start)
            m_inflight.insert(key, {std::move(completion)});
        else
            it->append(std::move(completion));
    }
    if (!start)
        return;
    // The screen is asked here, on the caller's (normally the main) thread.
    const double scale = m_scale.value_or(ThumbnailDelivery::mainScreenScale());
    m_queue.start([this, key, screenshot, targetSize, scale] {
        const std::optional<QImage> image = generateThumbnail(screenshot, targetSize, scale);
        if (image) {
            QMutexLocker lock(&m_cacheLock);
            m_cache.insert(key, new QImage(*image));
        }
        finish(key, image);
    });
}

std::optional<QImage> ScreenshotThumbnailCache::generateThumbnail(const Screenshot& screenshot, QSizeF targetSize,
                                                                 double scale)
{
    if (!ScreenshotImageLoading::isAvailable(screenshot))
        return std::nullopt;
    const int size = maxPixelSize(targetSize, scale);
    if (m_decoder)
        return m_decoder(screenshot, size);
    return ScreenshotImageLoading::loadCGImage(screenshot, size);
}

void ScreenshotThumbnailCache::finish(const QString& key, const std::optional<QImage>& image)
{
    QList<Completion> callbacks;
    {
        QMutexLocker lock(&m_inflightLock);
        callbacks = m_inflight.take(key);
    }
    ThumbnailDelivery::onMainThread([callbacks = std::move(callbacks), image] {
        for (const Completion& callback : callbacks)
            callback(image);
    });
}
