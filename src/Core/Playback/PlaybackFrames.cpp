#include "Core/Playback/PlaybackFrames.h"

#include "Core/Recording/ScreenshotImageLoading.h"

CaptureDecoder standardCaptureDecoder()
{
    return [](const Screenshot& screenshot, int maxPixelSize) -> std::optional<QImage> {
        if (!ScreenshotImageLoading::isAvailable(screenshot))
            return std::nullopt;
        return ScreenshotImageLoading::loadCGImage(screenshot, maxPixelSize);
    };
}
