#include "Core/Recording/ScreenshotImageLoading.h"

#include "Core/Recording/FrameStore.h"

#include <QBuffer>
#include <QFileInfo>
#include <QImageWriter>
#include <QSaveFile>

#include <algorithm>
#include <cmath>

QString ScreenshotImageLoadingError::localizedDescription() const
{
    if (code == Code::DecodeFailed)
        return QStringLiteral("Could not decode the screenshot at ") + path + QLatin1Char('.');
    return detail;
}

namespace ScreenshotImageLoading {

bool isAvailable(const Screenshot& screenshot)
{
    return QFileInfo::exists(screenshot.filePath);
}

std::optional<QImage> loadCGImage(const Screenshot& screenshot, std::optional<int> maxPixelSize)
{
    return loadCGImage(FrameStore::shared(), screenshot, maxPixelSize);
}

std::optional<QImage> loadCGImage(FrameStore& store, const Screenshot& screenshot, std::optional<int> maxPixelSize)
{
    return store.image(screenshot, maxPixelSize);
}

std::optional<int> maxPixelSize(int maxHeight, const QImage& image)
{
    if (maxHeight >= image.height())
        return std::nullopt;
    const double longer = std::max(image.width(), image.height());
    return static_cast<int>(std::lround(static_cast<double>(maxHeight) / image.height() * longer));
}

std::optional<QByteArray> encodeJPEG(const QImage& image, double quality)
{
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    QImageWriter writer(&buffer, "jpeg");
    writer.setQuality(static_cast<int>(std::lround(std::clamp(quality, 0.0, 1.0) * 100)));
    if (!writer.write(image))
        return std::nullopt;
    return bytes;
}

std::optional<QByteArray> jpegData(const Screenshot& screenshot, int maxHeight, double quality)
{
    return jpegData(FrameStore::shared(), screenshot, maxHeight, quality);
}

std::optional<QByteArray> jpegData(FrameStore& store, const Screenshot& screenshot, int maxHeight, double quality)
{
    const std::optional<QImage> image = loadCGImage(store, screenshot, std::nullopt);
    if (!image)
        return std::nullopt;
    const std::optional<QImage> scaled = FrameStore::downscaled(*image, maxPixelSize(maxHeight, *image));
    if (!scaled)
        return std::nullopt;
    return encodeJPEG(*scaled, quality);
}

std::optional<ScreenshotImageLoadingError> writeJPEG(const Screenshot& screenshot, const QString& path, int maxHeight,
                                                     double quality)
{
    return writeJPEG(FrameStore::shared(), screenshot, path, maxHeight, quality);
}

std::optional<ScreenshotImageLoadingError> writeJPEG(FrameStore& store, const Screenshot& screenshot,
                                                     const QString& path, int maxHeight, double quality)
{
    const std::optional<QByteArray> bytes = jpegData(store, screenshot, maxHeight, quality);
    if (!bytes)
        return ScreenshotImageLoadingError::decodeFailed(screenshot.filePath);
    QSaveFile file(path);
    if (!file.open(QIODevice::WriteOnly) || file.write(*bytes) != bytes->size() || !file.commit())
        return ScreenshotImageLoadingError{ScreenshotImageLoadingError::Code::WriteFailed, path, file.errorString()};
    return std::nullopt;
}

} // namespace ScreenshotImageLoading
