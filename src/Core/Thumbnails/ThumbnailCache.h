#pragma once

#include <QImage>
#include <QSizeF>
#include <QString>
#include <QThreadPool>

#include <functional>
#include <optional>

// One frame of a video file (half-way in, between 0.5 s and 5 s) as its
// thumbnail, made anew for every request on the pool "com.ombrix.thumbnailgen",
// two at a time.
class ThumbnailCache {
public:
    using Completion = std::function<void(std::optional<QImage>)>;

    static ThumbnailCache& shared();

    explicit ThumbnailCache(std::optional<double> scale = std::nullopt);
    ~ThumbnailCache();
    ThumbnailCache(const ThumbnailCache&) = delete;
    ThumbnailCache& operator=(const ThumbnailCache&) = delete;

    // `videoURL` is a path or a "file://" URL. Returns at once; `completion`
    // runs on the main thread with the frame, or nothing.
    void fetchThumbnail(const QString& videoURL, QSizeF targetSize, Completion completion);

    static QString normalize(const QString& urlString);
    // The time the thumbnail is taken at for a video of that duration
    // (unknown: 5 s assumed).
    static double thumbnailTime(std::optional<double> durationSeconds);

private:
    // `maxPixels`: the largest frame size wanted, a side of 0 unconstrained.
    std::optional<QImage> generateThumbnail(const QString& urlString, QSizeF maxPixels) const;

    std::optional<double> m_scale;
    QThreadPool m_queue;
};
