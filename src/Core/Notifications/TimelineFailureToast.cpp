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

namespace {

std::optional<QString> textValue(const QVariantMap& userInfo, const char* key)
{
    const QVariant value = userInfo.value(QLatin1String(key));
    if (value.typeId() != QMetaType::QString)
        return std::nullopt;
    return value.toString();
}

std::optional<bool> boolValue(const QVariantMap& userInfo, const char* key)
{
    const QVariant value = userInfo.value(QLatin1String(key));
    if (value.typeId() != QMetaType::Bool)
        return std::nullopt;
    return value.toBool();
}

// Whole numbers of any width, and floating numbers cut to their integer part;
// texts, Booleans and anything else are no number.
std::optional<qint64> numberValue(const QVariantMap& userInfo, const char* key)
{
    const QVariant value = userInfo.value(QLatin1String(key));
    switch (value.typeId()) {
    case QMetaType::Int:
    case QMetaType::UInt:
    case QMetaType::Long:
    case QMetaType::ULong:
    case QMetaType::LongLong:
    case QMetaType::ULongLong:
    case QMetaType::Short:
    case QMetaType::UShort:
        return value.toLongLong();
    case QMetaType::Double:
    case QMetaType::Float:
        return qint64(value.toDouble());
    default:
        return std::nullopt;
    }
}

} // namespace

std::optional<TimelineFailureToastPayload> TimelineFailureToastPayload::fromUserInfo(const QVariantMap& userInfo)
{
    const std::optional<QString> message = textValue(userInfo, "message");
    const std::optional<QString> operation = textValue(userInfo, "operation");
    const std::optional<QString> primaryProvider = textValue(userInfo, "primary_provider");
    const std::optional<bool> backupConfigured = boolValue(userInfo, "backup_configured");
    const std::optional<bool> rateLimitDetected = boolValue(userInfo, "rate_limit_detected");
    const std::optional<QString> errorDomain = textValue(userInfo, "error_domain");
    if (!message || !operation || !primaryProvider || !backupConfigured || !rateLimitDetected || !errorDomain)
        return std::nullopt;

    TimelineFailureToastPayload payload;
    payload.message = *message;
    payload.title = textValue(userInfo, "title");
    payload.destination = textValue(userInfo, "destination") == QStringLiteral("account")
                              ? TimelineFailureToastDestination::account
                              : TimelineFailureToastDestination::providers;
    payload.failureKind = textValue(userInfo, "failure_kind").value_or(QStringLiteral("unknown"));
    payload.operation = *operation;
    payload.primaryProvider = *primaryProvider;
    payload.primaryProviderLabel = textValue(userInfo, "primary_provider_label").value_or(*primaryProvider);
    payload.backupProvider = textValue(userInfo, "backup_provider");
    payload.backupProviderLabel = textValue(userInfo, "backup_provider_label");
    payload.backupConfigured = *backupConfigured;
    payload.rateLimitDetected = *rateLimitDetected;
    payload.errorDomain = *errorDomain;
    payload.errorCode = numberValue(userInfo, "error_code").value_or(0);
    payload.batchId = numberValue(userInfo, "batch_id");
    return payload;
}

void TimelineFailureToastCenter::post(const TimelineFailureToastPayload& payload)
{
    AppNotifications::shared().post(AppNotifications::showTimelineFailureToastName(), payload.notificationUserInfo());
}
