#include "System/ScreenRecordingPermissionNotice.h"

#include "System/AppNotifications.h"

void ScreenRecordingPermissionNotice::post(const QString& reason)
{
    AppNotifications::shared().post(AppNotifications::showScreenRecordingPermissionNoticeName(),
                                     {{QStringLiteral("reason"), reason}});
}
