#pragma once

#include "Core/Focus/FlowSessionTimeline.h"

#include <QString>

#include <optional>

class ScreenCapturer;
class SettingsStore;

// What focus checks take from the screen, through the recorder's capture back
// end and with its privacy rules.
namespace FlowScreen {

// One JPEG of the primary display at `height` pixels (width by its
// proportions) with the windows of blocked applications blacked out; the
// failure text, or none when the file was written. Off the main thread.
std::optional<QString> captureJPEG(ScreenCapturer& capturer, const SettingsStore& settings, const QString& path, int height,
                                   double quality);

// The application in front, named and iconed by its desktop entry; all absent
// when none is known or when it is this application.
FlowSessionTimeline::FrontApp frontmostApp(ScreenCapturer& capturer);

// An icon file as a 32×32 PNG data URL, cached under `key`.
std::optional<QString> iconDataURL(const QString& key, const QString& iconFile);

} // namespace FlowScreen
