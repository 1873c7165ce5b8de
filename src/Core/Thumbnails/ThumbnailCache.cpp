#include "Core/Thumbnails/ThumbnailCache.h"

#include "Core/Thumbnails/ThumbnailDelivery.h"
#include "Platform/ApplicationQuit.h"
#include "Platform/VideoCodec.h"

#include <QFileInfo>
#include <QUrl>

#include <algorithm>
#include <cmath>
#include <limits>

ThumbnailCache& ThumbnailCache::shared()
{
    static ThumbnailCache* cache = [] {
        auto* created = new ThumbnailCache();
        ApplicationQuit::addPool(QStringLiteral("the video thumbnails"), created->m_queue, ApplicationQuit::QueuedJobs::drop);
        return created;
    }();
    return *cache;
}

ThumbnailCache::ThumbnailCache(std::optional<double> scale) : m_scale(scale)
{
    m_queue.setObjectName(QStringLiteral("com.ombrix.thumbnailgen"));
    m_queue.setMaxThreadCount(2);
}

ThumbnailCache::~ThumbnailCache()
{
    m_queue.waitForDone();
}

QString ThumbnailCache::normalize(const QString& urlString)
{
    if (urlString.startsWith(QLatin1String("file://")))
        return urlString;
    return QStringLiteral("file://") + urlString;
}

double ThumbnailCache::thumbnailTime(std::optional<double> durationSeconds)
{
    return std::clamp(durationSeconds.value_or(5.0) / 2.0, 0.5, 5.0);
}

void ThumbnailCache::fetchThumbnail(const QString& videoURL, QSizeF targetSize, Completion completion)
{
    const QString url = normalize(videoURL);
    const double scale = m_scale.value_or(ThumbnailDelivery::mainScreenScale());
    m_queue.start([this, url, targetSize, scale, completion = std::move(completion)] {
        std::optional<QImage> image = generateThumbnail(url, QSizeF(targetSize.width() * scale, targetSize.height() * scale));
        ThumbnailDelivery::onMainThread([completion, image = std::move(image)] { completion(image); });
    });
}

std::optional<QImage> ThumbnailCache::generateThumbnail(const QString& urlString, QSizeF maxPixels) const
{
    // Only local files are read: normalize() makes every text a file URL.
    QString path;
    if (urlString.startsWith(QLatin1String("file://")))
        path = urlString.mid(int(qstrlen("file://")));
    else if (const QUrl url(urlString, QUrl::StrictMode); url.isValid() && url.isLocalFile())
        path = url.toLocalFile();
    else
        return std::nullopt;
    if (!QFileInfo::exists(path))
        return std::nullopt;
    auto reader = VideoReader::open(path);
    if (!reader)
        return std::nullopt;

    const std::optional<VideoFileInfo> info = probeVideoFile(path);
    const double frameRate = info && info->frameRate > 0 ? info->frameRate : 1.0;
    std::optional<double> duration;
    if (info && info->frameRate > 0 && info->frameCount > 0)
        duration = info->frameCount / info->frameRate;

    std::optional<QImage> frame;
    for (const double seconds : {thumbnailTime(duration), 1.0, 0.0}) {
        frame = reader->frame(static_cast<qint64>(std::floor(seconds * frameRate + 1e-9)));
        if (frame)
            break;
    }
    if (!frame)
        return std::nullopt;
    if (maxPixels.width() <= 0 && maxPixels.height() <= 0)
        return frame;
    // Fit inside the box (a side of 0 leaves that side free), never enlarged.
    const double limitW = maxPixels.width() > 0 ? maxPixels.width() : std::numeric_limits<double>::max();
    const double limitH = maxPixels.height() > 0 ? maxPixels.height() : std::numeric_limits<double>::max();
    const double fit = std::min({limitW / frame->width(), limitH / frame->height(), 1.0});
    if (fit >= 1.0)
        return frame;
    return frame->scaled(std::max(1, int(std::lround(frame->width() * fit))), std::max(1, int(std::lround(frame->height() * fit))),
                         Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
}
