#pragma once

#include "Core/Playback/PlaybackFrames.h"

#include <QImage>
#include <QList>
#include <QSizeF>

#include <functional>
#include <memory>
#include <optional>

// Decodes a review card's captures as frames no larger than they are shown:
// two decodes at a time on the review's own pool, the last 40 stored frames
// kept (the oldest stored goes first), a request for a frame being decoded
// joins that decode, prefetch ahead of the play head, and decodes far from it
// cancelled. Called from the main thread; answers come on the main thread,
// except an index out of range or a cached frame, answered at once.
//
// Every decode carries its own token: a cancelled decode that finishes after
// a newer request for the same frame neither answers nor removes it.
class TimelineReviewFrameLoader {
public:
    using Completion = std::function<void(std::optional<QImage>)>;

    // `scale` is the window's device pixel ratio (2 when unknown).
    TimelineReviewFrameLoader(QList<Screenshot> screenshots, QSizeF targetSize, double scale,
                              CaptureDecoder decoder = {});
    // Returns at once; decodes under way finish without answering.
    ~TimelineReviewFrameLoader();
    TimelineReviewFrameLoader(const TimelineReviewFrameLoader&) = delete;
    TimelineReviewFrameLoader& operator=(const TimelineReviewFrameLoader&) = delete;

    void requestImage(int index, Completion completion);
    // Decodes, without answers, the `lookahead` frames `step` apart after
    // `index` (clamped to the last) that are neither cached nor on their way.
    void prefetch(int index, int lookahead, int step);
    // Cancels the decodes further than `lookahead` from `index`; their
    // waiting requests are answered with no image.
    void cancelPending(int index, int lookahead);

    int count() const { return int(m_screenshots.size()); }
    int maxPixelSize() const { return m_maxPixelSize; }
    bool isCached(int index) const;
    QList<int> pendingIndices() const;
    // How many decodes were started (tests).
    int decodeCount() const;

    static int maxPixelSizeFor(QSizeF targetSize, double scale);
    static constexpr int cacheLimit = 40;
    static constexpr int maxConcurrentDecodes = 2;

private:
    struct Shared;
    // Registers a request; true when a decode must be started for it.
    bool enqueue(int index, Completion completion, quint64& token);
    void startDecode(int index, quint64 token);

    QList<Screenshot> m_screenshots;
    int m_maxPixelSize = 64;
    CaptureDecoder m_decoder;
    std::shared_ptr<Shared> m_shared;
};
