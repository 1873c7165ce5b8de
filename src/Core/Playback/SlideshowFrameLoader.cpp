#include "Core/Playback/SlideshowFrameLoader.h"

#include "System/MainQueue.h"

#include <cmath>

struct SlideshowFrameLoader::Shared {
    mutable QMutex lock;
    QHash<int, QImage> cache;
    QList<int> cacheOrder;
    QHash<int, QList<Completion>> inflight;
    int decodes = 0;
    bool alive = true;
};

int SlideshowFrameLoader::maxPixelSizeFor(int renderHeight)
{
    return std::max({64, renderHeight, int(std::lround(renderHeight * 16.0 / 9.0))});
}

SlideshowFrameLoader::SlideshowFrameLoader(QList<Screenshot> screenshots, int maxRenderHeight, CaptureDecoder decoder)
    : m_screenshots(std::move(screenshots))
    , m_maxPixelSize(maxPixelSizeFor(maxRenderHeight))
    , m_decoder(decoder ? std::move(decoder) : standardCaptureDecoder())
    , m_shared(std::make_shared<Shared>())
{
    m_pool.setMaxThreadCount(maxConcurrentDecodes);
    m_pool.setObjectName(QStringLiteral("com.ombrix.slideshow.decode"));
}

SlideshowFrameLoader::~SlideshowFrameLoader()
{
    {
        QMutexLocker locker(&m_shared->lock);
        m_shared->alive = false;
    }
    m_pool.waitForDone();
}

bool SlideshowFrameLoader::isCached(int index) const
{
    QMutexLocker locker(&m_shared->lock);
    return m_shared->cache.contains(index);
}

QList<int> SlideshowFrameLoader::cachedIndices() const
{
    QMutexLocker locker(&m_shared->lock);
    return m_shared->cacheOrder;
}

int SlideshowFrameLoader::decodeCount() const
{
    QMutexLocker locker(&m_shared->lock);
    return m_shared->decodes;
}

void SlideshowFrameLoader::requestImage(int index, Completion completion)
{
    if (index < 0 || index >= count()) {
        if (completion)
            completion(std::nullopt);
        return;
    }
    std::optional<QImage> hit;
    {
        QMutexLocker locker(&m_shared->lock);
        if (const auto found = m_shared->cache.constFind(index); found != m_shared->cache.constEnd())
            hit = *found;
        else if (auto waiting = m_shared->inflight.find(index); waiting != m_shared->inflight.end()) {
            if (completion)
                waiting->append(std::move(completion));
            return;
        } else {
            m_shared->inflight.insert(index, completion ? QList<Completion>{std::move(completion)} : QList<Completion>{});
            ++m_shared->decodes;
        }
    }
    if (hit) {
        if (completion)
            completion(hit);
        return;
    }
    const std::weak_ptr<Shared> weak = m_shared;
    const Screenshot screenshot = m_screenshots.at(index);
    const CaptureDecoder decoder = m_decoder;
    const int size = m_maxPixelSize;
    m_pool.start([weak, screenshot, decoder, size, index] {
        const std::shared_ptr<Shared> shared = weak.lock();
        if (!shared)
            return;
        std::optional<QImage> image = decoder(screenshot, size);
        if (image && image->isNull())
            image.reset();
        QList<Completion> waiting;
        {
            QMutexLocker locker(&shared->lock);
            if (image) {
                shared->cache.insert(index, *image);
                shared->cacheOrder.removeAll(index);
                shared->cacheOrder.append(index);
                while (shared->cacheOrder.size() > cacheLimit)
                    shared->cache.remove(shared->cacheOrder.takeFirst());
            }
            waiting = shared->inflight.take(index);
            if (!shared->alive)
                return;
        }
        if (waiting.isEmpty())
            return;
        MainQueue::async([weak, waiting, image] {
            const std::shared_ptr<Shared> stillThere = weak.lock();
            if (!stillThere)
                return;
            {
                QMutexLocker locker(&stillThere->lock);
                if (!stillThere->alive)
                    return;
            }
            for (const Completion& completion : waiting)
                completion(image);
        });
    });
}

void SlideshowFrameLoader::prefetch(int index, int lookahead)
{
    const int n = count();
    if (n == 0 || lookahead < 1)
        return;
    for (int k = 1; k <= lookahead; ++k) {
        const int j = (index + k) % n;
        if (!isCached(j))
            requestImage(j, nullptr);
    }
}
