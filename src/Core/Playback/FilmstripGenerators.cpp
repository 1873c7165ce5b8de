#include "Core/Playback/FilmstripGenerators.h"

#include "System/MainQueue.h"
#include "Platform/ApplicationQuit.h"
#include "Platform/VideoCodec.h"

#include <QFileInfo>
#include <QGuiApplication>
#include <QScreen>

#include <cmath>

namespace {

double screenScale(double given)
{
    if (given > 0)
        return given;
    if (qobject_cast<QGuiApplication*>(QCoreApplication::instance()))
        if (const QScreen* screen = QGuiApplication::primaryScreen())
            return screen->devicePixelRatio();
    return 2;
}

QImage placeholder(int width, int height)
{
    QImage image(std::max(width, 1), std::max(height, 1), QImage::Format_RGB32);
    image.fill(QColor::fromRgbF(0.94, 0.94, 0.94));
    return image;
}

} // namespace

// MARK: - Requests

bool FilmstripRequests::lookUp(const QString& key, const Completion& completion, bool* startsWork)
{
    QList<QImage> cached;
    {
        QMutexLocker locker(&m_lock);
        if (const auto found = m_cache.constFind(key); found != m_cache.constEnd()) {
            cached = *found;
        } else {
            auto waiting = m_inflight.find(key);
            *startsWork = waiting == m_inflight.end();
            if (*startsWork)
                m_inflight.insert(key, {completion});
            else
                waiting->append(completion);
            return false;
        }
    }
    *startsWork = false;
    completion(cached);
    return true;
}

void FilmstripRequests::finish(const QString& key, const QList<QImage>& images, bool cache)
{
    QList<Completion> waiting;
    {
        QMutexLocker locker(&m_lock);
        if (cache)
            m_cache.insert(key, images);
        waiting = m_inflight.take(key);
    }
    MainQueue::async([waiting, images] {
        for (const Completion& completion : waiting)
            completion(images);
    });
}

int FilmstripRequests::cachedCount() const
{
    QMutexLocker locker(&m_lock);
    return int(m_cache.size());
}

// MARK: - Captures

ScreenshotFilmstripGenerator& ScreenshotFilmstripGenerator::shared()
{
    static ScreenshotFilmstripGenerator generator;
    static const bool registered = [] {
        ApplicationQuit::addPool(QStringLiteral("the capture filmstrips"), generator.m_queue,
                                 ApplicationQuit::QueuedJobs::drop);
        return true;
    }();
    Q_UNUSED(registered);
    return generator;
}

ScreenshotFilmstripGenerator::ScreenshotFilmstripGenerator(CaptureDecoder decoder, double scale)
    : m_decoder(decoder ? std::move(decoder) : standardCaptureDecoder())
    , m_scale(scale)
{
    m_queue.setMaxThreadCount(1);
    m_queue.setObjectName(QStringLiteral("com.ombrix.screenshotfilmstrip"));
}

ScreenshotFilmstripGenerator::~ScreenshotFilmstripGenerator() { m_queue.waitForDone(); }

QList<int> ScreenshotFilmstripGenerator::sampledIndices(int total, int count)
{
    if (total <= 0)
        return {};
    if (count < 2)
        return {0};
    QList<int> indices;
    for (int i = 0; i < count; ++i)
        indices.append(total == 1 ? 0 : int(std::round(double(i) / double(count - 1) * double(total - 1))));
    return indices;
}

QString ScreenshotFilmstripGenerator::cacheKey(const QList<Screenshot>& screenshots, int frameCount, double targetHeight)
{
    const bool empty = screenshots.isEmpty();
    return QStringLiteral("%1|%2|%3|%4|%5|n:%6|h:%7")
        .arg(screenshots.size())
        .arg(empty ? 0 : screenshots.constFirst().capturedAt)
        .arg(empty ? 0 : screenshots.constLast().capturedAt)
        .arg(empty ? -1 : screenshots.constFirst().id)
        .arg(empty ? -1 : screenshots.constLast().id)
        .arg(frameCount)
        .arg(qint64(std::round(targetHeight)));
}

void ScreenshotFilmstripGenerator::generate(const QList<Screenshot>& screenshots, int frameCount, double targetHeight,
                                            FilmstripRequests::Completion completion)
{
    if (frameCount < 1 || screenshots.isEmpty()) {
        completion({});
        return;
    }
    const QString key = cacheKey(screenshots, frameCount, targetHeight);
    bool startsWork = false;
    if (m_requests->lookUp(key, completion, &startsWork) || !startsWork)
        return;
    const int pixels = std::max(64, int(std::max(targetHeight, targetHeight * 16.0 / 9.0) * screenScale(m_scale)));
    const std::weak_ptr<FilmstripRequests> weak = m_requests;
    m_queue.start([this, weak, key, screenshots, frameCount, targetHeight, pixels] {
        const auto requests = weak.lock();
        if (!requests)
            return;
        QList<QImage> images;
        for (const int index : sampledIndices(int(screenshots.size()), frameCount)) {
            ++m_decodes;
            const std::optional<QImage> image = m_decoder(screenshots.at(index), pixels);
            images.append(image && !image->isNull()
                              ? *image
                              : placeholder(int(targetHeight * 16.0 / 9.0), int(targetHeight)));
        }
        requests->finish(key, images, true);
    });
}

// MARK: - Video files

VideoFilmstripGenerator& VideoFilmstripGenerator::shared()
{
    static VideoFilmstripGenerator generator;
    static const bool registered = [] {
        ApplicationQuit::addPool(QStringLiteral("the video filmstrips"), generator.m_queue,
                                 ApplicationQuit::QueuedJobs::drop);
        return true;
    }();
    Q_UNUSED(registered);
    return generator;
}

VideoFilmstripGenerator::VideoFilmstripGenerator(double scale)
    : m_scale(scale)
{
    m_queue.setMaxThreadCount(1);
    m_queue.setObjectName(QStringLiteral("com.ombrix.filmstripgen"));
}

VideoFilmstripGenerator::~VideoFilmstripGenerator() { m_queue.waitForDone(); }

QString VideoFilmstripGenerator::cacheKey(const QUrl& url, int frameCount, double targetHeight)
{
    QString modified = QStringLiteral("-");
    if (url.isLocalFile()) {
        const QFileInfo info(url.toLocalFile());
        if (info.exists() && info.lastModified().isValid())
            modified = QString::number(info.lastModified().toMSecsSinceEpoch() / 1000);
    }
    return url.toString(QUrl::FullyEncoded) + QStringLiteral("|m:") + modified + QStringLiteral("|n:")
        + QString::number(frameCount) + QStringLiteral("|h:") + QString::number(qint64(std::round(targetHeight)));
}

QList<double> VideoFilmstripGenerator::sampleTimes(double duration, int count)
{
    QList<double> times;
    if (count < 1)
        return times;
    const double step = duration / count;
    for (int i = 0; i < count; ++i)
        times.append(std::max(step * (i + 0.5), 0.001));
    return times;
}

void VideoFilmstripGenerator::generate(const QUrl& url, int frameCount, double targetHeight, Completion completion)
{
    frameCount = std::max(frameCount, 1);
    const QString key = cacheKey(url, frameCount, targetHeight);
    bool startsWork = false;
    const auto forward = [completion, frameCount](const QList<QImage>& images) { completion(frameCount, images); };
    if (m_requests->lookUp(key, forward, &startsWork) || !startsWork)
        return;
    const double scale = screenScale(m_scale);
    const std::weak_ptr<FilmstripRequests> weak = m_requests;
    m_queue.start([this, weak, key, url, frameCount, targetHeight, scale] {
        const auto requests = weak.lock();
        if (!requests)
            return;
        ++m_extractions;
        const QString path = url.isLocalFile() ? url.toLocalFile() : QString();
        const std::optional<VideoFileInfo> info = path.isEmpty() ? std::nullopt : probeVideoFile(path);
        std::unique_ptr<VideoReader> reader = info ? VideoReader::open(path) : nullptr;
        const double duration = info && info->frameRate > 0 ? double(info->frameCount) / info->frameRate : 0;
        if (!reader || !(duration > 0) || !std::isfinite(duration)) {
            requests->finish(key, {}, false);
            return;
        }
        const QSize bound(int(targetHeight * 16.0 / 9.0 * scale), int(targetHeight * scale));
        QList<QImage> tiles(frameCount);
        // Several sample times can fall on one frame: the later slot takes it.
        QHash<qint64, int> slotOfFrame;
        const QList<double> times = sampleTimes(duration, frameCount);
        for (int i = 0; i < frameCount; ++i)
            slotOfFrame.insert(std::min<qint64>(qint64(times[i] * info->frameRate), info->frameCount - 1), i);
        QList<qint64> frames = slotOfFrame.keys();
        std::sort(frames.begin(), frames.end());
        for (const qint64 frame : frames)
            if (const std::optional<QImage> image = reader->frame(frame); image && !image->isNull())
                tiles[slotOfFrame.value(frame)] = image->scaled(bound, Qt::KeepAspectRatio, Qt::SmoothTransformation);
        requests->finish(key, tiles, true);
    });
}
