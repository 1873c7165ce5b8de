#include "Core/Review/TimelineReviewFrameLoader.h"

#include "System/MainQueue.h"
#include "Platform/ApplicationQuit.h"

#include <QHash>
#include <QMutex>
#include <QSet>
#include <QThreadPool>

#include <algorithm>
#include <atomic>

namespace {

// The review's decoding pool, shared by every card's loader so that a loader
// can go without waiting for its decodes.
QThreadPool& decodePool()
{
    static QThreadPool* pool = [] {
        auto* created = new QThreadPool;
        created->setObjectName(QStringLiteral("com.ombrix.timelineReview.decode"));
        created->setMaxThreadCount(TimelineReviewFrameLoader::maxConcurrentDecodes);
        ApplicationQuit::addPool(QStringLiteral("the review's frame decoding"), *created, ApplicationQuit::QueuedJobs::drop);
        return created;
    }();
    return *pool;
}

void answer(const QList<TimelineReviewFrameLoader::Completion>& completions, const std::optional<QImage>& image)
{
    if (completions.isEmpty())
        return;
    MainQueue::async([completions, image] {
        for (const auto& completion : completions)
            completion(image);
    });
}

} // namespace

struct TimelineReviewFrameLoader::Shared {
    struct Pending {
        quint64 token = 0;
        std::shared_ptr<std::atomic<bool>> cancelled;
        QList<Completion> completions;
    };
    mutable QMutex lock;
    QHash<int, QImage> cache;
    QList<int> cacheOrder;
    QHash<int, Pending> inflight;
    quint64 nextToken = 1;
    int decodes = 0;
    bool alive = true;

    void store(int index, const QImage& image)
    {
        cache.insert(index, image);
        cacheOrder.removeAll(index);
        cacheOrder.append(index);
        while (cacheOrder.size() > cacheLimit)
            cache.remove(cacheOrder.takeFirst());
    }
};

int TimelineReviewFrameLoader::maxPixelSizeFor(QSizeF targetSize, double scale)
{
    return std::max(64, int(std::max(targetSize.width(), targetSize.height()) * (scale > 0 ? scale : 2)));
}

TimelineReviewFrameLoader::TimelineReviewFrameLoader(QList<Screenshot> screenshots, QSizeF targetSize, double scale,
                                                     CaptureDecoder decoder)
    : m_screenshots(std::move(screenshots))
    , m_maxPixelSize(maxPixelSizeFor(targetSize, scale))
    , m_decoder(decoder ? std::move(decoder) : standardCaptureDecoder())
    , m_shared(std::make_shared<Shared>())
{
}

TimelineReviewFrameLoader::~TimelineReviewFrameLoader()
{
    QMutexLocker locker(&m_shared->lock);
    m_shared->alive = false;
    for (const Shared::Pending& pending : std::as_const(m_shared->inflight))
        pending.cancelled->store(true);
}

bool TimelineReviewFrameLoader::isCached(int index) const
{
    QMutexLocker locker(&m_shared->lock);
    return m_shared->cache.contains(index);
}

QList<int> TimelineReviewFrameLoader::pendingIndices() const
{
    QMutexLocker locker(&m_shared->lock);
    QList<int> indices = m_shared->inflight.keys();
    std::sort(indices.begin(), indices.end());
    return indices;
}

int TimelineReviewFrameLoader::decodeCount() const
{
    QMutexLocker locker(&m_shared->lock);
    return m_shared->decodes;
}

bool TimelineReviewFrameLoader::enqueue(int index, Completion completion, quint64& token)
{
    QMutexLocker locker(&m_shared->lock);
    if (auto waiting = m_shared->inflight.find(index); waiting != m_shared->inflight.end()) {
        if (completion)
            waiting->completions.append(std::move(completion));
        return false;
    }
    token = m_shared->nextToken++;
    Shared::Pending pending{token, std::make_shared<std::atomic<bool>>(false), {}};
    if (completion)
        pending.completions.append(std::move(completion));
    m_shared->inflight.insert(index, std::move(pending));
    ++m_shared->decodes;
    return true;
}

void TimelineReviewFrameLoader::requestImage(int index, Completion completion)
{
    if (index < 0 || index >= count()) {
        if (completion)
            completion(std::nullopt);
        return;
    }
    {
        QMutexLocker locker(&m_shared->lock);
        if (const auto found = m_shared->cache.constFind(index); found != m_shared->cache.constEnd()) {
            const QImage image = *found;
            locker.unlock();
            if (completion)
                completion(image);
            return;
        }
    }
    quint64 token = 0;
    if (enqueue(index, std::move(completion), token))
        startDecode(index, token);
}

void TimelineReviewFrameLoader::prefetch(int index, int lookahead, int step)
{
    const int n = count();
    if (n == 0 || lookahead <= 0)
        return;
    const int stride = std::max(step, 1);
    QSet<int> targets;
    for (int k = 1; k <= lookahead; ++k)
        targets.insert(std::min(n - 1, index + k * stride));
    for (const int target : std::as_const(targets)) {
        if (target < 0 || isCached(target))
            continue;
        quint64 token = 0;
        if (enqueue(target, nullptr, token))
            startDecode(target, token);
    }
}

void TimelineReviewFrameLoader::cancelPending(int index, int lookahead)
{
    QList<Completion> dropped;
    {
        QMutexLocker locker(&m_shared->lock);
        for (auto it = m_shared->inflight.begin(); it != m_shared->inflight.end();) {
            if (std::abs(it.key() - index) > lookahead) {
                it->cancelled->store(true);
                dropped.append(it->completions);
                it = m_shared->inflight.erase(it);
            } else {
                ++it;
            }
        }
    }
    answer(dropped, std::nullopt);
}

void TimelineReviewFrameLoader::startDecode(int index, quint64 token)
{
    std::shared_ptr<std::atomic<bool>> cancelled;
    {
        QMutexLocker locker(&m_shared->lock);
        cancelled = m_shared->inflight.value(index).cancelled;
    }
    const std::weak_ptr<Shared> weak = m_shared;
    const Screenshot screenshot = m_screenshots.at(index);
    const CaptureDecoder decoder = m_decoder;
    const int size = m_maxPixelSize;
    decodePool().start([weak, screenshot, decoder, size, index, token, cancelled] {
        // Finishes this decode's own request: one that was cancelled, or
        // replaced by a newer request for the same frame, is not touched.
        const auto finish = [&](const std::optional<QImage>& image) {
            const std::shared_ptr<Shared> shared = weak.lock();
            if (!shared)
                return;
            QList<Completion> waiting;
            {
                QMutexLocker locker(&shared->lock);
                const auto found = shared->inflight.constFind(index);
                if (found == shared->inflight.constEnd() || found->token != token)
                    return;
                if (image)
                    shared->store(index, *image);
                waiting = shared->inflight.take(index).completions;
                if (!shared->alive)
                    return;
            }
            answer(waiting, image);
        };
        if (cancelled->load() || weak.expired()) {
            finish(std::nullopt);
            return;
        }
        std::optional<QImage> image = decoder(screenshot, size);
        if (image && image->isNull())
            image.reset();
        finish(cancelled->load() ? std::nullopt : image);
    });
}
