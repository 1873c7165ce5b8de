#pragma once

#include "Core/Playback/PlaybackFrames.h"

#include <QHash>
#include <QList>
#include <QMutex>
#include <QThreadPool>

#include <memory>

// Decodes a card's captures for the slideshow off the GUI thread: up to three
// at a time, the last 16 decoded images kept (oldest stored goes first), and
// a request for an index already being decoded joins that decode.
class SlideshowFrameLoader {
public:
    using Completion = std::function<void(std::optional<QImage>)>;

    SlideshowFrameLoader(QList<Screenshot> screenshots, int maxRenderHeight, CaptureDecoder decoder = {});
    // Waits for the decodes under way; their completions are dropped.
    ~SlideshowFrameLoader();
    SlideshowFrameLoader(const SlideshowFrameLoader&) = delete;
    SlideshowFrameLoader& operator=(const SlideshowFrameLoader&) = delete;

    // A cached image or an index out of range is answered at once on the
    // calling thread; otherwise later on the main thread, every waiting
    // caller with the same result, in the order they asked.
    void requestImage(int index, Completion completion);
    // Warms the `lookahead` captures after `index`, wrapping to the first.
    void prefetch(int index, int lookahead);

    int maxPixelSize() const { return m_maxPixelSize; }
    int count() const { return int(m_screenshots.size()); }
    bool isCached(int index) const;
    QList<int> cachedIndices() const;
    // How many decodes were started (tests).
    int decodeCount() const;

    static int maxPixelSizeFor(int renderHeight);
    static constexpr int cacheLimit = 16;
    static constexpr int maxConcurrentDecodes = 3;

private:
    struct Shared;
    void store(int index, const QImage& image);

    QList<Screenshot> m_screenshots;
    int m_maxPixelSize = 960;
    CaptureDecoder m_decoder;
    std::shared_ptr<Shared> m_shared;
    QThreadPool m_pool;
};
