#pragma once

#include "Core/Storage/Screenshot.h"

#include <QDateTime>
#include <QList>
#include <QSize>
#include <QString>

#include <functional>
#include <optional>

class FrameStore;

// Why a timelapse render failed. `writerError` is the video writer's own
// message where it gave one.
struct VideoProcessingError {
    enum class Code {
        AssetWriterCreationFailed,
        AssetWriterStartFailed,
        ExportFailed,
        AssetWriterInputCreationFailed,
        NoInputFiles,
        InvalidImageData,
        Cancelled, // the caller's cancellation was seen between frames
    };
    Code code;
    std::optional<QString> writerError;
};

// Renders stored captures into one MP4 video (a timelapse), one capture per
// frame, each drawn to fit a fixed canvas, and names the saved timelapse files
// under the timelapses folder. Renders block the calling thread; run them on
// a worker queue.
class VideoProcessingService {
public:
    enum class VideoCodec { H264, HEVC };

    struct VideoEncodingOptions {
        std::optional<qint64> maxOutputHeight; // absent or below 1: the captures' own height
        qint64 stride = 1;                     // every stride-th capture; below 2: every one
        qint64 averageBitRate = 2'000'000;     // bits per second, at least 100,000
        VideoCodec codec = VideoCodec::H264;
        qint64 keyframeIntervalSeconds = 10;   // of output time, at least 1
    };

    // `timelapsesRoot` defaults to the application folder's "timelapses";
    // `frameStore` to FrameStore::shared(). The folder is created now.
    explicit VideoProcessingService(FrameStore* frameStore = nullptr, QString timelapsesRoot = {});

    const QString& persistentTimelapsesRootURL() const { return m_root; }

    // <root>/<yyyy-MM-dd of `date`>/<originalFileName>_timelapse.mp4, the day
    // folder created; directly in the root when that folder cannot be made.
    QString generatePersistentTimelapseURL(const QDateTime& date, const QString& originalFileName) const;

    // Renders `screenshots` (in the given order) to `outputURL`, replacing any
    // file there. With the compressed timeline frame k is shown at k / fps s,
    // else at its capture time after the first one's. None on success.
    // `isCancelled` is asked between frames.
    std::optional<VideoProcessingError> generateVideoFromScreenshots(const QList<Screenshot>& screenshots,
                                                                     const QString& outputURL, qint64 fps,
                                                                     bool useCompressedTimeline,
                                                                     const VideoEncodingOptions& options,
                                                                     const std::function<bool()>& isCancelled = {});

    // Elements 0, stride, 2 × stride, …; the list itself for a stride below 2.
    static QList<Screenshot> sampleScreenshots(const QList<Screenshot>& screenshots, qint64 stride);
    // The even canvas size for captures of that size under an optional height cap.
    static QSize resolvedCanvasSize(qint64 sourceWidth, qint64 sourceHeight, std::optional<qint64> maxOutputHeight);
    static qint64 makeEven(qint64 v) { return v & ~qint64(1); }

private:
    std::optional<QSize> firstValidImageSize(const QList<Screenshot>& screenshots);
    std::optional<QImage> decode(const Screenshot& screenshot);

    FrameStore* m_frameStore;
    QString m_root;
};
