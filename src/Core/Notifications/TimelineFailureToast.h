#pragma once

#include <QString>
#include <QVariantMap>

#include <optional>

// Where the button of a failure notice leads.
enum class TimelineFailureToastDestination { providers, account };
QString timelineFailureToastDestinationText(TimelineFailureToastDestination destination); // "providers", "account"

// The in-app notice of a batch that failed in the model pipeline.
struct TimelineFailureToastPayload {
    QString message;
    std::optional<QString> title;
    TimelineFailureToastDestination destination = TimelineFailureToastDestination::providers;
    QString failureKind;
    QString operation;
    QString primaryProvider;
    QString primaryProviderLabel;
    std::optional<QString> backupProvider;
    std::optional<QString> backupProviderLabel;
    bool backupConfigured = false;
    bool rateLimitDetected = false;
    QString errorDomain;
    qint64 errorCode = 0;
    std::optional<qint64> batchId;

    // Snake-case keys; the optional ones only when present.
    QVariantMap notificationUserInfo() const;
    QVariantMap analyticsProps() const { return notificationUserInfo(); }
    // The payload a notification's user info carries; none unless "message",
    // "operation", "primary_provider" and "error_domain" are texts and
    // "backup_configured" and "rate_limit_detected" are Booleans.
    static std::optional<TimelineFailureToastPayload> fromUserInfo(const QVariantMap& userInfo);
};

namespace TimelineFailureToastCenter {
// Posts "showTimelineFailureToast" with the payload's user info on the main thread.
void post(const TimelineFailureToastPayload& payload);
} // namespace TimelineFailureToastCenter
