#include "Core/Notifications/TimelineFailureToast.h"

#include "System/AppNotifications.h"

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

std::optional<TimelineFailureToastPayload> TimelineFailureToastPayload::fromUserInfo(const QVariantMap& userInfo)
{
    const QVariant message = userInfo.value(QStringLiteral("message"));
    if (message.typeId() != QMetaType::QString)
        return std::nullopt;
    TimelineFailureToastPayload payload;
    payload.message = message.toString();
    if (userInfo.contains(QStringLiteral("title")))
        payload.title = userInfo.value(QStringLiteral("title")).toString();
    auto text = [&](const char* key) { return userInfo.value(QLatin1String(key)).toString(); };
    payload.destination = text("destination") == QLatin1String("account") ? TimelineFailureToastDestination::account
                                                                          : TimelineFailureToastDestination::providers;
    payload.failureKind = text("failure_kind");
    payload.operation = text("operation");
    payload.primaryProvider = text("primary_provider");
    payload.primaryProviderLabel = text("primary_provider_label");
    if (userInfo.contains(QStringLiteral("backup_provider")))
        payload.backupProvider = text("backup_provider");
    if (userInfo.contains(QStringLiteral("backup_provider_label")))
        payload.backupProviderLabel = text("backup_provider_label");
    payload.backupConfigured = userInfo.value(QStringLiteral("backup_configured")).toBool();
    payload.rateLimitDetected = userInfo.value(QStringLiteral("rate_limit_detected")).toBool();
    payload.errorDomain = text("error_domain");
    payload.errorCode = userInfo.value(QStringLiteral("error_code")).toLongLong();
    if (userInfo.contains(QStringLiteral("batch_id")))
        payload.batchId = userInfo.value(QStringLiteral("batch_id")).toLongLong();
    return payload;
}

void TimelineFailureToastCenter::post(const TimelineFailureToastPayload& payload)
{
    AppNotifications::shared().post(AppNotifications::showTimelineFailureToastName(), payload.notificationUserInfo());
}
