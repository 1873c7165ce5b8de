#pragma once

#include "Core/Notifications/TimelineFailureToast.h"

#include <QString>

#include <optional>

class ProviderError;

// Why a batch failed in the model pipeline, as its error text tells.
enum class TimelineFailureKind {
    providerLoginExpired,
    cliNotInstalled,
    cliOutdated,
    localEngineOffline,
    localModelMissing,
    apiKeyProblem,
    usageLimitHit,
    outOfCredits,
    geoBlocked,
    accountBlocked,
    modelMisconfigured,
    notConfigured,
    transient,
    modelFlaky,
    unknown,
};

QString timelineFailureKindText(TimelineFailureKind kind); // snake_case raw value
std::optional<TimelineFailureKind> timelineFailureKindFromText(const QString& text);

struct TimelineFailureToastContent {
    QString title;
    QString body;
    TimelineFailureToastDestination destination = TimelineFailureToastDestination::providers;
};

struct TimelineFailureClassification {
    TimelineFailureKind kind = TimelineFailureKind::unknown;
    std::optional<QString> providerName; // the provider the error text names

    // The notice's wording; none for transient, flaky and unknown failures.
    // `fallbackProviderLabel` is the label of the provider that was running.
    std::optional<TimelineFailureToastContent> toastContent(const std::optional<QString>& fallbackProviderLabel) const;

    static std::optional<QString> displayName(const std::optional<QString>& providerLabel);
    static std::optional<QString> reauthCommand(const QString& providerName);
};

// Classifies by ordered substring rules over the lower-cased error text.
namespace TimelineFailureClassifier {

TimelineFailureClassification classify(const ProviderError& error);
// `message` is already lower-cased.
TimelineFailureKind kind(const QString& message);
std::optional<QString> providerName(const QString& message);

} // namespace TimelineFailureClassifier
