#pragma once

#include "Core/Playback/PlaybackFrames.h"

#include <QDateTime>
#include <QImage>
#include <QSizeF>

#include <functional>
#include <optional>

class AnalyticsService;
class CategoryStore;
class SettingsStore;
class StorageManager;

// What the timeline review takes from the process: the storage (reads on the
// thread pool, rating writes on its serial write queue), the settings, the
// categories, analytics, the clock, the capture decoder and the thumbnail
// caches. The application installs the standard set; tests their own.
struct TimelineReviewServices {
    using ImageCompletion = std::function<void(std::optional<QImage>)>;

    StorageManager* storage = nullptr;
    SettingsStore* settings = nullptr;
    CategoryStore* categoryStore = nullptr;
    AnalyticsService* analytics = nullptr;
    std::function<QDateTime()> now;
    CaptureDecoder decoder;
    std::function<void(const Screenshot&, QSizeF, ImageCompletion)> screenshotThumbnail;
    std::function<void(const QString& videoURL, QSizeF, ImageCompletion)> videoThumbnail;

    static TimelineReviewServices standard();
    static const TimelineReviewServices& installed();
    static void install(const TimelineReviewServices& services);
};
