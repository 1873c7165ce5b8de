#pragma once

#include "Core/Playback/PlaybackFrames.h"

#include <QHash>
#include <QImage>
#include <QList>
#include <QMutex>
#include <QThreadPool>
#include <QUrl>

#include <functional>
#include <memory>

// The finished strips of one generator and the callers waiting for strips
// under way. A strip stays for the life of the generator; a request for a
// strip under way joins it.
class FilmstripRequests {
public:
    using Completion = std::function<void(const QList<QImage>&)>;
    // The cached strip, answered on the calling thread; else whether this
    // caller starts the work (false: it joined work under way).
    bool lookUp(const QString& key, const Completion& completion, bool* startsWork);
    // Caches the strip (when `cache`) and hands it to every waiting caller on
    // the main thread, in the order they asked.
    void finish(const QString& key, const QList<QImage>& images, bool cache);
    int cachedCount() const;

private:
    mutable QMutex m_lock;
    QHash<QString, QList<QImage>> m_cache;
    QHash<QString, QList<Completion>> m_inflight;
};

// Evenly sampled small images of a card's captures for the slideshow's
// scrubber, decoded one at a time on a background thread.
class ScreenshotFilmstripGenerator {
public:
    static ScreenshotFilmstripGenerator& shared();
    explicit ScreenshotFilmstripGenerator(CaptureDecoder decoder = {}, double scale = 0);
    ~ScreenshotFilmstripGenerator();

    // `completion` is called exactly once: at once for an empty request or a
    // cached strip, otherwise on the main thread. One image per sampled
    // index; a capture that cannot be read gets a light-grey placeholder.
    void generate(const QList<Screenshot>& screenshots, int frameCount, double targetHeight,
                  FilmstripRequests::Completion completion);

    static QString cacheKey(const QList<Screenshot>& screenshots, int frameCount, double targetHeight);
    static QList<int> sampledIndices(int total, int count);
    int decodeCount() const { return m_decodes; }

private:
    CaptureDecoder m_decoder;
    double m_scale = 2;
    std::shared_ptr<FilmstripRequests> m_requests = std::make_shared<FilmstripRequests>();
    std::atomic<int> m_decodes{0};
    QThreadPool m_queue;
};

// Evenly spaced frames of a video file (a card's timelapse) for the video
// scrubber, read with the project's video reader on a background thread.
class VideoFilmstripGenerator {
public:
    using Completion = std::function<void(int frameCount, const QList<QImage>&)>;
    static VideoFilmstripGenerator& shared();
    explicit VideoFilmstripGenerator(double scale = 0);
    ~VideoFilmstripGenerator();

    // `completion` is called exactly once, with this call's frame count: at
    // once for a cached strip, otherwise on the main thread. A file that
    // cannot be read gives an empty list, which is not cached.
    void generate(const QUrl& url, int frameCount, double targetHeight, Completion completion);

    // "<url>|m:<modified seconds or ->|n:<count>|h:<height>".
    static QString cacheKey(const QUrl& url, int frameCount, double targetHeight);
    // The middle of each of `count` equal slices of `duration` seconds.
    static QList<double> sampleTimes(double duration, int count);
    int extractionCount() const { return m_extractions; }

private:
    double m_scale = 2;
    std::shared_ptr<FilmstripRequests> m_requests = std::make_shared<FilmstripRequests>();
    std::atomic<int> m_extractions{0};
    QThreadPool m_queue;
};
