#pragma once

#include <QString>

// The in-app notice that screen capture is not allowed, with the reason that
// asked for it.
namespace ScreenRecordingPermissionNotice {
// Posts "showScreenRecordingPermissionNotice" with {"reason": reason} on the main thread.
void post(const QString& reason);
} // namespace ScreenRecordingPermissionNotice
