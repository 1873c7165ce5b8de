#include "Core/Notifications/ScreenRecordingPermissionNotice.h"

#include "Core/Notifications/AppNotifications.h"

void ScreenRecordingPermissionNotice::post(const QString& reason)
{
    AppNotifications::shared().post(AppNotifications::showScreenRecordingPermissionNoticeName(),
                                     {{QStringLiteral("reason"), reason}});
}
