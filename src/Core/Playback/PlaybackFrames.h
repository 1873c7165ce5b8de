#pragma once

#include "Core/Storage/Screenshot.h"

#include <QImage>

#include <functional>
#include <optional>

// Decodes one capture with its longer side at most the given size; none when
// its file is gone or the frame cannot be read. Blocks while it decodes.
using CaptureDecoder = std::function<std::optional<QImage>(const Screenshot&, int maxPixelSize)>;

// The capture-image loading of the process's segment store, skipping
// captures whose file is gone.
CaptureDecoder standardCaptureDecoder();
