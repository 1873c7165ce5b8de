#pragma once

#include "Core/Storage/Screenshot.h"
#include "Platform/VideoCodec.h"

#include <QDateTime>
#include <QHash>
#include <QImage>
#include <QMutex>
#include <QSize>
#include <QString>
#include <QStringList>

#include <chrono>
#include <memory>
#include <optional>

class Clock;
class SerialQueue;
class StorageManager;

// One open capture segment: an H.264 video in a crash-safe MP4 file whose
// frame n is presented at n s. Every frame has the segment's size. Segments
// written before were HEVC (`SegmentReader` reads both): x265 kept twice the
// memory while a segment was open and took twice the CPU time per capture.
class SegmentWriter {
public:
    // Starts the encoder at quality 0.55, or, when that cannot start, at the
    // fallback bit rate. Null when neither starts. `codec` is for tests and
    // benchmarks that write segments as older versions did.
    static std::unique_ptr<SegmentWriter> create(const QString& url, qint64 width, qint64 height, const Clock& clock,
                                                 VideoWriterSettings::Codec codec = defaultCodec);
    static constexpr VideoWriterSettings::Codec defaultCodec = VideoWriterSettings::Codec::H264;
    ~SegmentWriter();

    const QString& url() const { return m_url; }
    qint64 frameCount() const { return m_frameCount; }

    // Whether a capture of this size must go into a new segment: another
    // size, 600 frames already, or 600 s since the writer was created.
    bool needsRotation(qint64 width, qint64 height) const;
    // Whether the capture appended now is expected to be the segment's last:
    // it is its 600th frame, or the next capture, as far from this one as
    // this one is from the capture before, comes 600 s or more after the
    // writer was created. A key frame that only the regular interval asks
    // for is then left to the next segment's first frame (see
    // `VideoWriter::append`).
    bool appendingLastFrame() const;
    // How many frames are expected after the one appended now, by the same
    // reckoning: none more after the segment's last.
    qint64 framesExpectedAfterThis() const;
    bool hasFailed() const;
    // See `VideoWriter::holdsEncoder`.
    bool holdsEncoder() const;
    // Key frames written so far (for benchmarks).
    qint64 keyFramesWritten() const;
    // The index given to the frame, or none when it was not written.
    std::optional<qint64> append(const QImage& image);
    // The last frame's picture again as the next frame (see
    // `VideoWriter::appendRepeat`); none when there is no frame yet.
    std::optional<qint64> appendRepeat();
    // Completes the file; true only when it holds at least one frame.
    bool finish();
    // After a failed finish: cuts off whatever follows the last frame that
    // reached the disk whole, and tells whether every appended frame then
    // reads back. Each frame is its own fragment of the file, so a write that
    // fails half-way (a full disk) spoils only the frame being written.
    bool keepWrittenFrames();

    // 2 Mbit/s at 1920 × 1080, in proportion to the pixel count, at least 500 kbit/s.
    static qint64 fallbackBitRate(qint64 width, qint64 height);

    // A key frame at least every 10 new pictures (sooner after another
    // window, or for busy content), and at least every 30 frames of any
    // kind, repeats of a still screen included (the segment format's maximum
    // key-frame interval), so that any frame is shown after decoding a few
    // frames at most.
    static constexpr int keyFrameInterval = 10;
    static constexpr int maxKeyFrameInterval = 30;
    static_assert(keyFrameInterval * VideoWriter::repeatedKeyFrameFactor == maxKeyFrameInterval);
    static constexpr qint64 maxFramesPerSegment = 600;
    static constexpr double maxSegmentSeconds = 600;

private:
    SegmentWriter(QString url, qint64 width, qint64 height, const Clock& clock, std::unique_ptr<VideoWriter> writer);
    // Counts the frame just written; its index.
    qint64 appended();

    QString m_url;
    qint64 m_width;
    qint64 m_height;
    const Clock& m_clock;
    double m_startedAt;
    std::optional<double> m_lastAppendedAt;
    qint64 m_frameCount = 0;
    qint64 m_writtenBytes = 0; // the file's size after the last appended frame
    std::unique_ptr<VideoWriter> m_writer;
};

// Why `FrameStore::append` stored nothing.
enum class FrameAppendFailure {
    none,
    noSpace,         // the file system of the recordings or of the database is full
    frameNotWritten, // the segment could not be started or took no frame
    noFrameToRepeat, // `appendRepeat`: no open segment with a frame (the caller stores a whole capture)
    rowNotSaved,     // the frame is in the segment but its row could not be written
};

// Frame-by-frame reader of one segment file. Use from one thread at a time.
class SegmentReader {
public:
    // Null when the file has no readable video track.
    static std::unique_ptr<SegmentReader> open(const QString& url);
    ~SegmentReader();

    // With a valid `size`, the frame scaled to it while it is converted.
    std::optional<QImage> frame(qint64 index, QSize size = {});
    int restartCount() const;
    QSize frameSize() const;

private:
    explicit SegmentReader(std::unique_ptr<VideoReader> reader);
    std::unique_ptr<VideoReader> m_reader;
};

// The capture segment store: every capture becomes one frame of the open
// segment in the recordings folder plus one capture row in the storage, and
// any stored capture decodes back to an image. All segment writing runs on the
// queue "com.ombrix.framestore.write"; callers of the synchronous operations
// must not be on that queue's work themselves. Decoding is serialised by one
// lock, from any thread.
class FrameStore {
public:
    // The process-wide store over StorageManager::shared(), created on first use.
    static FrameStore& shared();

    // A store writing into `storage`'s recordings folder; `clock` (the
    // storage's when null) times the segments.
    explicit FrameStore(StorageManager& storage, const Clock* clock = nullptr);
    // Leaves an open segment as it is on disk, as an ended process would.
    ~FrameStore();
    FrameStore(const FrameStore&) = delete;
    FrameStore& operator=(const FrameStore&) = delete;

    // Appends the capture to the open segment (opening a new one when the
    // size changes, or after 600 frames or 600 s) and inserts its row. The
    // frame has `frameSize` when given (the image is scaled while it is
    // encoded), else the image's size. The row's id, or none when the frame
    // or the row was not stored; `failure` then says why. While the disk is
    // nearly full no new segment is opened.
    std::optional<qint64> append(const QImage& image, const QDateTime& capturedAt,
                                 std::optional<qint64> idleSecondsAtCapture, FrameAppendFailure* failure = nullptr,
                                 QSize frameSize = {});
    // Stores the capture as a repeat of the open segment's last frame, for a
    // screen that has not changed since: nothing is converted or compared,
    // and the frame costs a few bytes. Fails with `noFrameToRepeat` when
    // there is no open segment, it has no frame yet, or a frame of
    // `frameSize` needs a new one (another size, or a full segment).
    std::optional<qint64> appendRepeat(const QDateTime& capturedAt, std::optional<qint64> idleSecondsAtCapture,
                                       QSize frameSize, FrameAppendFailure* failure = nullptr);
    // Closes the open segment, if any. The encoder's memory is returned to
    // the system `memoryReturnDelay` later unless a new segment started.
    void finishCurrentSegment();
    static constexpr std::chrono::milliseconds memoryReturnDelay{3000};
    // By the frame of this index a new segment's encoder holds all the
    // pictures it keeps, and has freed what it only needed to start: the
    // freed memory goes back to the system then, once per segment.
    static constexpr qint64 settledFrameIndex = 4;
    // The full path of the segment being written, none while none is open.
    // Waits for the write work queued before it.
    std::optional<QString> activeSegmentPath();
    // Queues the repair of the previous run's newest segment and returns.
    void reconcileAfterLaunch();

    // The capture's image, its longer side at most `maxPixelSize` when given.
    // A capture of the open segment closes that segment first. Blocks while
    // it decodes.
    std::optional<QImage> image(const Screenshot& screenshot, std::optional<int> maxPixelSize = std::nullopt);
    // `image` itself when no smaller size is asked for; sides never below 1.
    static std::optional<QImage> downscaled(const QImage& image, std::optional<int> maxPixelSize);
    // The size `downscaled` gives an image of `size`.
    static QSize downscaledSize(QSize size, std::optional<int> maxPixelSize);

    // Paths of the cached segment readers, least recently used first.
    QStringList cachedSegmentPaths() const;
    static constexpr int readerCacheLimit = 4;

    // Free bytes below which the recordings' or the database's file system
    // counts as full.
    static constexpr qint64 minimumFreeBytes = 1 << 20;
    // Whether either file system has less than that left.
    bool isLowOnSpace() const;

private:
    void finishWriterLocked();
    void reconcile();
    SegmentReader* reader(const QString& path);
    static std::optional<QImage> legacyJPEGImage(const QString& path, std::optional<int> maxPixelSize);
    // Removes a segment file, but only one that lies in the recordings folder
    // (a link is removed itself, never followed).
    void removeSegmentFile(const QString& path) const;

    StorageManager& m_storage;
    const Clock& m_clock;
    std::unique_ptr<SerialQueue> m_writeQueue;
    std::unique_ptr<SegmentWriter> m_writer;
    mutable QMutex m_readLock;
    QHash<QString, std::shared_ptr<SegmentReader>> m_readers;
    QStringList m_readerOrder;
};
