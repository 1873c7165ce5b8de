#pragma once

#include "Core/Storage/Screenshot.h"

#include <QCache>
#include <QHash>
#include <QImage>
#include <QList>
#include <QMutex>
#include <QSizeF>
#include <QThreadPool>

#include <functional>
#include <optional>

// Small images of stored captures for the views. Up to 64 thumbnails are kept
// in memory; generation runs on the pool "com.ombrix.screenshotthumbnailgen",
// two at a time, and requests for a thumbnail that is already being made join
// that generation.
class ScreenshotThumbnailCache {
public:
    using Completion = std::function<void(std::optional<QImage>)>;
    // Decodes a capture with its longer side at most the given size.
    using Decoder = std::function<std::optional<QImage>(const Screenshot&, std::optional<int> maxPixelSize)>;

    static ScreenshotThumbnailCache& shared();

    // `decoder` defaults to the capture-image loading of FrameStore::shared().
    // `scale` is the pixels per point; when absent, the primary screen's, or 2.
    explicit ScreenshotThumbnailCache(Decoder decoder = {}, std::optional<double> scale = std::nullopt);
    // Waits for generations in progress.
    ~ScreenshotThumbnailCache();
    ScreenshotThumbnailCache(const ScreenshotThumbnailCache&) = delete;
    ScreenshotThumbnailCache& operator=(const ScreenshotThumbnailCache&) = delete;

    // Calls `completion` exactly once: before returning when the thumbnail is
    // cached, otherwise later on the main thread (nothing when the capture
    // cannot be decoded; that result is not cached).
    void fetchThumbnail(const Screenshot& screenshot, QSizeF targetSize, Completion completion);

    // "<file path>#<frame index or -1>|<width>x<height>", sizes rounded.
    static QString cacheKey(const Screenshot& screenshot, QSizeF targetSize);
    // The longer side the capture is decoded at: the larger requested side in
    // pixels, at least 64.
    static int maxPixelSize(QSizeF targetSize, double scale);

    static constexpr int cacheCountLimit = 64;

private:
    std::optional<QImage> generateThumbnail(const Screenshot& screenshot, QSizeF targetSize, double scale);
    void finish(const QString& key, const std::optional<QImage>& image);

    Decoder m_decoder;
    std::optional<double> m_scale;
    QMutex m_cacheLock;
    QCache<QString, QImage> m_cache;
    QMutex m_inflightLock;
    QHash<QString, QList<Completion>> m_inflight;
    QThreadPool m_queue;
};
