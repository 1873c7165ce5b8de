#include "Core/Notifications/TimelineFailureToast.h"

#include "Core/Notifications/AppNotifications.h"

QString timelineFailureToastDestinationText(TimelineFailureToastDestination destination)
{
    return destination == TimelineFailureToastDestination::account ? QStringLiteral("account")
                                                                   : QStringLiteral("providers");
}

QVariantMap TimelineFailureToastPayload::notificationUserInfo() const
{
    QVariantMap info{
        {QStringLiteral("message"), message},
        {QStringLiteral("destination"), timelineFailureToastDestinationText(destination)},
        {QStringLiteral("failure_kind"), failureKind},
        {QStringLiteral("operation"), operation},
        {QStringLiteral("primary_provider"), primaryProvider},
        {QStringLiteral("primary_provider_label"), primaryProviderLabel},
        {QStringLiteral("backup_configured"), backupConfigured},
        {QStringLiteral("rate_limit_detected"), rateLimitDetected},
        {QStringLiteral("error_domain"), errorDomain},
        {QStringLiteral("error_code"), errorCode},
    };
    if (title)
        info.insert(QStringLiteral("title"), *title);
    if (backupProvider)
        info.insert(QStringLiteral("backup_provider"), *backupProvider);
    if (backupProviderLabel)
        info.insert(QStringLiteral("backup_provider_label"), *backupProviderLabel);
    if (batchId)
        info.insert(QStringLiteral("batch_id"), *batchId);
    return info;
}

void TimelineFailureToastCenter::post(const TimelineFailureToastPayload& payload)
{
    AppNotifications::shared().post(AppNotifications::showTimelineFailureToastName(), payload.notificationUserInfo());
}
