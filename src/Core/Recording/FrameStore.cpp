#include "Core/Recording/FrameStore.h"

#include "Core/Storage/StorageFileManagerExtensions.h"

#include "Core/Storage/StorageManager.h"
#include "Platform/Clock.h"
#include "Platform/Logging.h"
#include "Platform/FreedMemory.h"
#include "Platform/SerialQueue.h"
#include "Platform/VideoCodec.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QImageReader>
#include <QStorageInfo>

#include <algorithm>
#include <cmath>

namespace {

QString fileName(const QString& path)
{
    return QFileInfo(path).fileName();
}

} // namespace

// MARK: SegmentWriter

SegmentWriter::SegmentWriter(QString url, qint64 width, qint64 height, const Clock& clock,
                             std::unique_ptr<VideoWriter> writer)
    : m_url(std::move(url)), m_width(width), m_height(height), m_clock(clock), m_startedAt(clock.absoluteTime()),
      m_writer(std::move(writer))
{
}

SegmentWriter::~SegmentWriter() = default;

std::unique_ptr<SegmentWriter> SegmentWriter::create(const QString& url, qint64 width, qint64 height, const Clock& clock,
                                                     VideoWriterSettings::Codec codec)
{
    VideoWriterSettings settings;
    settings.codec = codec;
    settings.width = static_cast<int>(width);
    settings.height = static_cast<int>(height);
    settings.quality = 0.55;
    settings.maxKeyFrameInterval = keyFrameInterval;
    settings.frameRate = 1;
    settings.crashSafe = true;
    settings.screenCaptures = true;

    auto start = [&]() -> std::unique_ptr<VideoWriter> {
        QString error;
        auto writer = VideoWriter::open(url, settings, &error);
        if (!writer)
            qCWarning(lcRecording).noquote() << QStringLiteral("SegmentWriter: startWriting failed: ") + error;
        return writer;
    };
    auto writer = start();
    if (!writer) {
        settings.quality.reset();
        settings.averageBitRate = fallbackBitRate(width, height);
        writer = start();
    }
    if (!writer)
        return nullptr;
    return std::unique_ptr<SegmentWriter>(new SegmentWriter(url, width, height, clock, std::move(writer)));
}

bool SegmentWriter::needsRotation(qint64 width, qint64 height) const
{
    return width != m_width || height != m_height || m_frameCount > maxFramesPerSegment - 1
        || m_clock.absoluteTime() - m_startedAt >= maxSegmentSeconds;
}

bool SegmentWriter::appendingLastFrame() const
{
    if (m_frameCount + 1 >= maxFramesPerSegment)
        return true;
    if (!m_lastAppendedAt)
        return false;
    const double now = m_clock.absoluteTime();
    const double interval = std::max(0.0, now - *m_lastAppendedAt);
    return now + interval - m_startedAt >= maxSegmentSeconds;
}

qint64 SegmentWriter::framesExpectedAfterThis() const
{
    qint64 left = std::max<qint64>(0, maxFramesPerSegment - (m_frameCount + 1));
    if (!m_lastAppendedAt)
        return left;
    const double now = m_clock.absoluteTime();
    const double interval = now - *m_lastAppendedAt;
    if (interval <= 0)
        return left;
    // Captures at this interval that come before the segment's 600 s are up.
    const double byTime = std::ceil((maxSegmentSeconds - (now - m_startedAt)) / interval) - 1;
    return std::clamp<qint64>(static_cast<qint64>(byTime), 0, left);
}

bool SegmentWriter::holdsEncoder() const
{
    return m_writer->holdsEncoder();
}

qint64 SegmentWriter::keyFramesWritten() const
{
    return m_writer->keyFramesWritten();
}

bool SegmentWriter::hasFailed() const
{
    return m_writer->hasFailed();
}

std::optional<qint64> SegmentWriter::append(const QImage& image)
{
    if (!m_writer->append(image, m_frameCount, appendingLastFrame()))
        return std::nullopt;
    return appended();
}

std::optional<qint64> SegmentWriter::appendRepeat()
{
    if (m_frameCount < 1 || !m_writer->appendRepeat(m_frameCount, framesExpectedAfterThis()))
        return std::nullopt;
    return appended();
}

qint64 SegmentWriter::appended()
{
    // The frame's fragment is on disk now.
    m_writtenBytes = QFileInfo(m_url).size();
    m_lastAppendedAt = m_clock.absoluteTime();
    return m_frameCount++;
}

bool SegmentWriter::finish()
{
    return m_writer->finish() && m_frameCount > 0;
}

bool SegmentWriter::keepWrittenFrames()
{
    if (m_frameCount < 1 || m_writtenBytes < 1)
        return false;
    if (QFileInfo(m_url).size() > m_writtenBytes && !QFile::resize(m_url, m_writtenBytes))
        return false;
    const auto reader = SegmentReader::open(m_url);
    return reader && reader->frame(m_frameCount - 1).has_value();
}

qint64 SegmentWriter::fallbackBitRate(qint64 width, qint64 height)
{
    const double proportional = static_cast<double>(width) * static_cast<double>(height) * 2'000'000.0 / 2'073'600.0;
    return std::max<qint64>(500'000, static_cast<qint64>(proportional));
}

// MARK: SegmentReader

SegmentReader::SegmentReader(std::unique_ptr<VideoReader> reader) : m_reader(std::move(reader)) {}

SegmentReader::~SegmentReader() = default;

std::unique_ptr<SegmentReader> SegmentReader::open(const QString& url)
{
    auto reader = VideoReader::open(url);
    if (!reader)
        return nullptr;
    return std::unique_ptr<SegmentReader>(new SegmentReader(std::move(reader)));
}

std::optional<QImage> SegmentReader::frame(qint64 index, QSize size)
{
    return m_reader->frame(index, size);
}

int SegmentReader::restartCount() const
{
    return m_reader->restartCount();
}

QSize SegmentReader::frameSize() const
{
    return {m_reader->width(), m_reader->height()};
}

// MARK: FrameStore

FrameStore& FrameStore::shared()
{
    // Never destroyed: the recorder and the readers may use it until the end.
    static FrameStore* store = new FrameStore(StorageManager::shared());
    return *store;
}

FrameStore::FrameStore(StorageManager& storage, const Clock* clock)
    : m_storage(storage), m_clock(clock ? *clock : storage.clock()),
      m_writeQueue(std::make_unique<SerialQueue>(QStringLiteral("com.ombrix.framestore.write"),
                                                 QualityOfService::UserInitiated))
{
}

FrameStore::~FrameStore()
{
    // Let queued writes finish before the writer goes.
    m_writeQueue.reset();
}

std::optional<qint64> FrameStore::append(const QImage& image, const QDateTime& capturedAt,
                                         std::optional<qint64> idleSecondsAtCapture, FrameAppendFailure* failure,
                                         QSize frameSize)
{
    FrameAppendFailure reason = FrameAppendFailure::none;
    const std::optional<qint64> id = m_writeQueue->sync([&]() -> std::optional<qint64> {
        // A failed write on a (nearly) full disk is told apart from other faults
        // by the space left once it has failed.
        auto failed = [&](FrameAppendFailure otherwise) -> std::optional<qint64> {
            reason = isLowOnSpace() ? FrameAppendFailure::noSpace : otherwise;
            return std::nullopt;
        };
        const QSize size = frameSize.isValid() ? frameSize : image.size();
        const qint64 width = size.width();
        const qint64 height = size.height();
        if (m_writer && m_writer->needsRotation(width, height))
            finishWriterLocked();
        if (!m_writer) {
            if (isLowOnSpace()) {
                // Opening segments on a full disk would only leave empty files.
                reason = FrameAppendFailure::noSpace;
                return std::nullopt;
            }
            const QString url = m_storage.nextSegmentURL();
            m_writer = SegmentWriter::create(url, width, height, m_clock);
            if (!m_writer) {
                qCWarning(lcRecording).noquote() << QStringLiteral("FrameStore: could not start segment at ") + fileName(url);
                return failed(FrameAppendFailure::frameNotWritten);
            }
        }
        const std::optional<qint64> index = m_writer->append(image);
        if (!index) {
            if (m_writer->hasFailed()) {
                qCWarning(lcRecording).noquote() << QStringLiteral("FrameStore: writer failed, closing segment");
                finishWriterLocked();
            }
            return failed(FrameAppendFailure::frameNotWritten);
        }
        if (*index == settledFrameIndex)
            returnFreedMemoryToSystem();
        // Closing a segment and starting an encoder touch code that the
        // captures in between do not use.
        if (*index == 0)
            returnCodeOfOccasionalWork();
        const std::optional<qint64> row = m_storage.saveScreenshot(m_writer->url(), *index, capturedAt, idleSecondsAtCapture);
        if (!row)
            return failed(FrameAppendFailure::rowNotSaved);
        return row;
    });
    if (failure)
        *failure = reason;
    return id;
}

std::optional<qint64> FrameStore::appendRepeat(const QDateTime& capturedAt, std::optional<qint64> idleSecondsAtCapture,
                                               QSize frameSize, FrameAppendFailure* failure)
{
    FrameAppendFailure reason = FrameAppendFailure::none;
    const std::optional<qint64> id = m_writeQueue->sync([&]() -> std::optional<qint64> {
        if (!m_writer || m_writer->frameCount() < 1 || m_writer->needsRotation(frameSize.width(), frameSize.height())) {
            reason = FrameAppendFailure::noFrameToRepeat;
            return std::nullopt;
        }
        const bool heldEncoder = m_writer->holdsEncoder();
        const std::optional<qint64> index = m_writer->appendRepeat();
        if (!index) {
            reason = isLowOnSpace() ? FrameAppendFailure::noSpace : FrameAppendFailure::frameNotWritten;
            if (m_writer->hasFailed()) {
                qCWarning(lcRecording).noquote() << QStringLiteral("FrameStore: writer failed, closing segment");
                finishWriterLocked();
            }
            return std::nullopt;
        }
        // The encoder let go while the screen stays still: its pictures go
        // back to the system.
        if (*index == settledFrameIndex || (heldEncoder && !m_writer->holdsEncoder()))
            returnFreedMemoryToSystem();
        const std::optional<qint64> row = m_storage.saveScreenshot(m_writer->url(), *index, capturedAt, idleSecondsAtCapture);
        if (!row)
            reason = isLowOnSpace() ? FrameAppendFailure::noSpace : FrameAppendFailure::rowNotSaved;
        return row;
    });
    if (failure)
        *failure = reason;
    return id;
}

bool FrameStore::isLowOnSpace() const
{
    for (const QString& folder : {m_storage.root(), m_storage.applicationFolder()}) {
        const QStorageInfo volume(folder);
        if (volume.isValid() && volume.isReady() && volume.bytesAvailable() < minimumFreeBytes)
            return true;
    }
    return false;
}

void FrameStore::finishCurrentSegment()
{
    m_writeQueue->sync([this] { finishWriterLocked(); });
    // The encoder's freed buffers (about 100 MB at 1080p) go back to the
    // system when no segment has started again a moment later (recording
    // stopped). Not at once: that would slow the caller, and the next
    // capture's encoder would take the memory back.
    m_writeQueue->asyncAfter(memoryReturnDelay, [this] {
        if (!m_writer)
            returnFreedMemoryToSystem();
    });
}

std::optional<QString> FrameStore::activeSegmentPath()
{
    return m_writeQueue->sync([this]() -> std::optional<QString> {
        if (!m_writer)
            return std::nullopt;
        return m_writer->url();
    });
}

void FrameStore::reconcileAfterLaunch()
{
    m_writeQueue->async([this] { reconcile(); });
}

void FrameStore::finishWriterLocked()
{
    if (!m_writer)
        return;
    const std::unique_ptr<SegmentWriter> writer = std::move(m_writer);
    const QString path = writer->url();
    if (writer->finish()) {
        m_storage.updateScreenshotFileSizes(path, QFileInfo(path).size());
        return;
    }
    // A failed write (a full disk) or close spoils at most the frame being
    // written: the frames before it are whole on disk and keep their rows.
    if (writer->keepWrittenFrames()) {
        qCWarning(lcRecording).noquote() << QStringLiteral("FrameStore: segment closed after a failed write, keeping its %1 frames in ")
                                                .arg(writer->frameCount())
                                            + fileName(path);
        m_storage.updateScreenshotFileSizes(path, QFileInfo(path).size());
        return;
    }
    qCWarning(lcRecording).noquote() << QStringLiteral("FrameStore: segment failed to finalize, dropping ") + fileName(path);
    removeSegmentFile(path);
    m_storage.markScreenshotsDeleted(path);
}

void FrameStore::reconcile()
{
    const std::optional<QString> path = m_storage.mostRecentSegmentPath();
    if (!path || (m_writer && m_writer->url() == *path))
        return;
    const QFileInfo info(*path);
    if (!info.exists()) {
        m_storage.markScreenshotsDeleted(*path);
        return;
    }
    if (SegmentReader::open(*path)) {
        if (const qint64 size = info.size(); size > 0)
            m_storage.updateScreenshotFileSizes(*path, size);
        return;
    }
    qCWarning(lcRecording).noquote() << QStringLiteral("FrameStore: unreadable segment from previous run, dropping ") + fileName(*path);
    removeSegmentFile(*path);
    m_storage.markScreenshotsDeleted(*path);
}

void FrameStore::removeSegmentFile(const QString& path) const
{
    // The last component is kept as it is, so a link is judged (and removed) as the link.
    const QString entry = canonicalEntryPath(path);
    if (!liesInsideFolder(entry, QFileInfo(m_storage.root()).canonicalFilePath())) {
        qCWarning(lcRecording).noquote() << QStringLiteral("FrameStore: not deleting a file outside the recordings folder: ") + path;
        return;
    }
    QFile::remove(entry);
}

std::optional<QImage> FrameStore::image(const Screenshot& screenshot, std::optional<int> maxPixelSize)
{
    if (!screenshot.frameIndex)
        return legacyJPEGImage(screenshot.filePath, maxPixelSize);
    if (activeSegmentPath() == screenshot.filePath)
        finishCurrentSegment();

    QMutexLocker lock(&m_readLock);
    SegmentReader* segment = reader(screenshot.filePath);
    if (!segment)
        return std::nullopt;
    // A smaller image is scaled while the frame is converted, not afterwards.
    const QSize frameSize = segment->frameSize();
    const QSize size = downscaledSize(frameSize, maxPixelSize);
    return segment->frame(*screenshot.frameIndex, size == frameSize ? QSize() : size);
}

SegmentReader* FrameStore::reader(const QString& path)
{
    if (const auto it = m_readers.constFind(path); it != m_readers.constEnd()) {
        m_readerOrder.removeAll(path);
        m_readerOrder.append(path);
        return it->get();
    }
    std::shared_ptr<SegmentReader> created = SegmentReader::open(path);
    if (!created)
        return nullptr;
    m_readers.insert(path, created);
    m_readerOrder.append(path);
    while (m_readerOrder.size() > readerCacheLimit)
        m_readers.remove(m_readerOrder.takeFirst());
    return created.get();
}

QStringList FrameStore::cachedSegmentPaths() const
{
    QMutexLocker lock(&m_readLock);
    return m_readerOrder;
}

QSize FrameStore::downscaledSize(QSize size, std::optional<int> maxPixelSize)
{
    const int longer = std::max(size.width(), size.height());
    if (!maxPixelSize || *maxPixelSize >= longer)
        return size;
    const double scale = static_cast<double>(*maxPixelSize) / longer;
    return {std::max(1, static_cast<int>(std::lround(size.width() * scale))),
            std::max(1, static_cast<int>(std::lround(size.height() * scale)))};
}

std::optional<QImage> FrameStore::downscaled(const QImage& image, std::optional<int> maxPixelSize)
{
    const QSize size = downscaledSize(image.size(), maxPixelSize);
    if (size == image.size())
        return image;
    QImage scaled = image.scaled(size, Qt::IgnoreAspectRatio, Qt::SmoothTransformation)
                        .convertToFormat(QImage::Format_RGB32);
    if (scaled.isNull())
        return std::nullopt;
    return scaled;
}

std::optional<QImage> FrameStore::legacyJPEGImage(const QString& path, std::optional<int> maxPixelSize)
{
    QImageReader reader(path);
    reader.setAutoTransform(true); // the stored orientation
    if (!reader.canRead())
        return std::nullopt;
    const QSize stored = reader.size();
    if (maxPixelSize && stored.isValid()) {
        const int longer = std::max(stored.width(), stored.height());
        if (*maxPixelSize < longer) {
            const double scale = static_cast<double>(std::max(1, *maxPixelSize)) / longer;
            reader.setScaledSize(QSize(std::max(1, static_cast<int>(std::lround(stored.width() * scale))),
                                       std::max(1, static_cast<int>(std::lround(stored.height() * scale)))));
        }
    }
    const QImage image = reader.read();
    if (image.isNull())
        return std::nullopt;
    if (!stored.isValid())
        return downscaled(image, maxPixelSize);
    return image;
}
