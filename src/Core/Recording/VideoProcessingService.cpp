#include "Core/Recording/VideoProcessingService.h"

#include "Core/Recording/FrameStore.h"
#include "Platform/AppPaths.h"
#include "Platform/Logging.h"
#include "Platform/VideoCodec.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QPainter>

#include <algorithm>
#include <cmath>

namespace {

// The shortest decimal that reads back as the same double, whole numbers
// with a trailing ".0" (45.0, 45.5).
QString secondsText(double seconds)
{
    QString text = QString::number(seconds, 'g', QLocale::FloatingPointShortest);
    if (!text.contains(QLatin1Char('.')) && !text.contains(QLatin1Char('e')) && std::isfinite(seconds))
        text += QStringLiteral(".0");
    return text;
}

} // namespace

VideoProcessingService::VideoProcessingService(FrameStore* frameStore, QString timelapsesRoot)
    : m_frameStore(frameStore),
      m_root(timelapsesRoot.isEmpty() ? QDir(AppPaths::applicationFolder()).filePath(QStringLiteral("timelapses"))
                                      : std::move(timelapsesRoot))
{
    if (!QDir().mkpath(m_root))
        qCInfo(lcRecording).noquote() << QStringLiteral("Error creating persistent timelapses root directory: ") + m_root
                                         + QStringLiteral(". Error: the folder could not be created");
}

QString VideoProcessingService::generatePersistentTimelapseURL(const QDateTime& date, const QString& originalFileName) const
{
    const QString name = originalFileName + QStringLiteral("_timelapse.mp4");
    const QString dayFolder = QDir(m_root).filePath(date.toLocalTime().toString(QStringLiteral("yyyy-MM-dd")));
    if (!QDir().mkpath(dayFolder)) {
        qCInfo(lcRecording).noquote() << QStringLiteral("Error creating date-specific timelapse directory: ") + dayFolder
                                         + QStringLiteral(". Error: the folder could not be created");
        return QDir(m_root).filePath(name);
    }
    return QDir(dayFolder).filePath(name);
}

QList<Screenshot> VideoProcessingService::sampleScreenshots(const QList<Screenshot>& screenshots, qint64 stride)
{
    if (stride < 2)
        return screenshots;
    QList<Screenshot> sampled;
    for (qsizetype i = 0; i < screenshots.size(); i += stride)
        sampled.append(screenshots.at(i));
    return sampled;
}

QSize VideoProcessingService::resolvedCanvasSize(qint64 sourceWidth, qint64 sourceHeight,
                                                 std::optional<qint64> maxOutputHeight)
{
    const qint64 w = std::max<qint64>(2, sourceWidth);
    const qint64 h = std::max<qint64>(2, sourceHeight);
    if (!maxOutputHeight || *maxOutputHeight < 1 || *maxOutputHeight >= h)
        return QSize(static_cast<int>(makeEven(w)), static_cast<int>(makeEven(h)));
    const qint64 scaledWidth = std::llround(static_cast<double>(*maxOutputHeight) / h * w);
    return QSize(static_cast<int>(makeEven(std::max<qint64>(2, scaledWidth))),
                 static_cast<int>(std::max<qint64>(2, makeEven(*maxOutputHeight))));
}

std::optional<QImage> VideoProcessingService::decode(const Screenshot& screenshot)
{
    FrameStore& store = m_frameStore ? *m_frameStore : FrameStore::shared();
    return store.image(screenshot, std::nullopt);
}

std::optional<QSize> VideoProcessingService::firstValidImageSize(const QList<Screenshot>& screenshots)
{
    for (const Screenshot& screenshot : screenshots) {
        const std::optional<QImage> image = decode(screenshot);
        if (image && image->width() > 0 && image->height() > 0)
            return image->size();
    }
    return std::nullopt;
}

std::optional<VideoProcessingError> VideoProcessingService::generateVideoFromScreenshots(
    const QList<Screenshot>& screenshots, const QString& outputURL, qint64 fps, bool useCompressedTimeline,
    const VideoEncodingOptions& options, const std::function<bool()>& isCancelled)
{
    using Code = VideoProcessingError::Code;
    QElapsedTimer total;
    total.start();
    if (screenshots.isEmpty())
        return VideoProcessingError{Code::NoInputFiles, std::nullopt};
    const qint64 stride = std::max<qint64>(1, options.stride);
    const QList<Screenshot> sampled = sampleScreenshots(screenshots, stride);
    if (sampled.isEmpty())
        return VideoProcessingError{Code::NoInputFiles, std::nullopt};
    const std::optional<QSize> source = firstValidImageSize(sampled);
    if (!source)
        return VideoProcessingError{Code::InvalidImageData, std::nullopt};
    const QSize canvasSize = resolvedCanvasSize(source->width(), source->height(), options.maxOutputHeight);
    const double scanSeconds = total.nsecsElapsed() / 1e9;

    QDir().mkpath(QFileInfo(outputURL).absolutePath());
    QFile::remove(outputURL);

    const qint64 effectiveFps = std::max<qint64>(1, fps);
    const qint64 bitRate = std::max<qint64>(100'000, options.averageBitRate);
    VideoWriterSettings settings;
    settings.codec = options.codec == VideoCodec::H264 ? VideoWriterSettings::Codec::H264 : VideoWriterSettings::Codec::HEVC;
    settings.width = canvasSize.width();
    settings.height = canvasSize.height();
    settings.averageBitRate = bitRate;
    settings.maxKeyFrameInterval = static_cast<int>(effectiveFps * std::max<qint64>(1, options.keyframeIntervalSeconds));
    settings.frameRate = static_cast<int>(effectiveFps);
    settings.crashSafe = false;
    if (options.codec == VideoCodec::H264)
        settings.profile = QStringLiteral("high");
    QString openError;
    const std::unique_ptr<VideoWriter> writer = VideoWriter::open(outputURL, settings, &openError);
    if (!writer)
        return VideoProcessingError{Code::AssetWriterStartFailed, openError};

    QElapsedTimer phase;
    phase.start();
    QImage canvas(canvasSize, QImage::Format_RGB32);
    qint64 frameCounter = 0;
    qint64 skipped = 0;
    const qint64 firstCapturedAt = sampled.first().capturedAt;
    for (const Screenshot& screenshot : sampled) {
        if (isCancelled && isCancelled()) {
            QFile::remove(outputURL);
            return VideoProcessingError{Code::Cancelled, std::nullopt};
        }
        const std::optional<QImage> image = decode(screenshot);
        if (!image || image->isNull()) {
            qCWarning(lcRecording).noquote() << QStringLiteral("Skipping undecodable screenshot ") + QString::number(screenshot.id);
            ++skipped;
            continue;
        }
        if (canvas.isNull()) {
            qCWarning(lcRecording).noquote() << QStringLiteral("Failed to create pixel buffer for screenshot ") + QString::number(screenshot.id);
            ++skipped;
            continue;
        }
        canvas.fill(Qt::black);
        {
            QPainter painter(&canvas);
            painter.setRenderHint(QPainter::SmoothPixmapTransform);
            const double scale = std::min(double(canvas.width()) / image->width(), double(canvas.height()) / image->height());
            const double drawnWidth = scale * image->width();
            const double drawnHeight = scale * image->height();
            painter.drawImage(QRectF((canvas.width() - drawnWidth) * 0.5, (canvas.height() - drawnHeight) * 0.5,
                                     drawnWidth, drawnHeight),
                              *image);
        }
        // Frame n of the file is shown at n / fps s.
        const qint64 index = useCompressedTimeline ? frameCounter : (screenshot.capturedAt - firstCapturedAt) * effectiveFps;
        if (!writer->append(canvas, index)) {
            const double seconds = useCompressedTimeline ? double(frameCounter) / effectiveFps
                                                         : double(screenshot.capturedAt - firstCapturedAt);
            qCWarning(lcRecording).noquote() << QStringLiteral("Failed to append frame at ") + secondsText(seconds) + QStringLiteral("s");
        }
        ++frameCounter;
    }
    const double encodeSeconds = phase.nsecsElapsed() / 1e9;
    phase.restart();
    const bool finished = writer->finish();
    const double finalizeSeconds = phase.nsecsElapsed() / 1e9;
    if (!finished) {
        const QString error = writer->lastError();
        qCInfo(lcRecording).noquote() << (QStringLiteral("Screenshot compositing failed. Status: failed. Error: ")
                                         + (error.isEmpty() ? QStringLiteral("nil") : error));
        return VideoProcessingError{Code::ExportFailed, error.isEmpty() ? std::nullopt : std::optional(error)};
    }

    const double length = useCompressedTimeline ? double(frameCounter) / effectiveFps
                                                : double(sampled.last().capturedAt - firstCapturedAt);
    const QString outputName = QFileInfo(outputURL).fileName();
    qCInfo(lcRecording).noquote() << (QStringLiteral("Generated %1 video from %2 screenshots (%3s): %4")
                                         .arg(useCompressedTimeline ? QStringLiteral("compressed") : QStringLiteral("realtime"))
                                         .arg(frameCounter)
                                         .arg(secondsText(length), outputName));
    qCInfo(lcRecording).noquote() << (QString::asprintf("TIMING timelapse frames=%d/%d sampled=%d stride=%d skipped=%d size=%dx%d fps=%d "
                                                       "bitrate=%d codec=%s scan=%.2fs encode=%.2fs finalize=%.2fs total=%.2fs output=%s",
                                                       int(frameCounter), int(screenshots.size()), int(sampled.size()), int(stride),
                                                       int(skipped), canvasSize.width(), canvasSize.height(), int(effectiveFps),
                                                       int(bitRate), options.codec == VideoCodec::H264 ? "h264" : "hevc", scanSeconds,
                                                       encodeSeconds, finalizeSeconds, total.nsecsElapsed() / 1e9,
                                                       outputName.toUtf8().constData()));
    return std::nullopt;
}
