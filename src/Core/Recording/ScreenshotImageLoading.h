#pragma once

#include "Core/Storage/Screenshot.h"

#include <QByteArray>
#include <QImage>
#include <QString>

#include <optional>

class FrameStore;

// Why a capture could not be written out as a JPEG file.
struct ScreenshotImageLoadingError {
    enum class Code {
        DecodeFailed, // the capture gave no image
        WriteFailed,  // the file could not be written
    };
    Code code = Code::DecodeFailed;
    QString path;   // the capture's file path (DecodeFailed) or the target file (WriteFailed)
    QString detail; // the file system's message (WriteFailed)

    static ScreenshotImageLoadingError decodeFailed(const QString& path) { return {Code::DecodeFailed, path, {}}; }
    // "Could not decode the screenshot at <path>." for a decode failure.
    QString localizedDescription() const;
};

// Pictures of stored captures. All decoding goes through the segment store
// (FrameStore::shared() unless another store is handed in); the operations
// block the calling thread while it decodes.
namespace ScreenshotImageLoading {

// Whether the capture's file (its segment, or its legacy image) exists.
bool isAvailable(const Screenshot& screenshot);

// The capture's image, its longer side at most `maxPixelSize` when given.
std::optional<QImage> loadCGImage(const Screenshot& screenshot, std::optional<int> maxPixelSize);
std::optional<QImage> loadCGImage(FrameStore& store, const Screenshot& screenshot, std::optional<int> maxPixelSize);

// JPEG bytes of the capture at most `maxHeight` pixels high (never enlarged),
// at `quality` 0…1; none when it cannot be decoded or encoded.
std::optional<QByteArray> jpegData(const Screenshot& screenshot, int maxHeight, double quality);
std::optional<QByteArray> jpegData(FrameStore& store, const Screenshot& screenshot, int maxHeight, double quality);

// Writes jpegData() to `path` atomically; the error when nothing was written.
std::optional<ScreenshotImageLoadingError> writeJPEG(const Screenshot& screenshot, const QString& path, int maxHeight,
                                                     double quality);
std::optional<ScreenshotImageLoadingError> writeJPEG(FrameStore& store, const Screenshot& screenshot,
                                                     const QString& path, int maxHeight, double quality);

// The longer side that brings `image` down to `maxHeight`; none when it is
// not higher than that.
std::optional<int> maxPixelSize(int maxHeight, const QImage& image);
std::optional<QByteArray> encodeJPEG(const QImage& image, double quality);

} // namespace ScreenshotImageLoading
