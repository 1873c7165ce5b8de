#include "Core/AI/LLMService.h"

#include "Utilities/ClockTime.h"
#include "Core/Storage/StorageDateHelpers.h"
#include "Platform/Clock.h"
#include "Platform/SerialQueue.h"
#include "Platform/SettingsStore.h"
#include "System/AnalyticsService.h"

#include <QJsonObject>

namespace {

const QString kServiceDownText = QStringLiteral(
    "Google's Gemini servers returned a 503 error. Google's AI services may be temporarily down. If you see many of "
    "these in a row, please wait at least a few hours before retrying. Check the "
    "[Google AI Studio status](https://aistudio.google.com/status) page for updates.");

std::optional<QString> byCode(qint64 code, std::initializer_list<std::pair<std::initializer_list<qint64>, const char*>> rows)
{
    for (const auto& [codes, text] : rows) {
        for (qint64 candidate : codes) {
            if (candidate == code)
                return QString::fromUtf8(text);
        }
    }
    return std::nullopt;
}

std::optional<QString> byDomainAndCode(const ProviderError& error)
{
    const qint64 code = error.code;
    if (error.domain == QLatin1String("LLMService"))
        return byCode(code, {{{1}, "No AI provider is configured. Please set one up in Settings."},
                             {{2}, "The recording batch couldn't be found."},
                             {{3}, "No video recordings found in this time period."},
                             {{4}, "Failed to create the video for processing."},
                             {{5}, "Failed to combine video chunks."},
                             {{6}, "Failed to prepare video for processing."}});
    if (error.domain == QLatin1String("GeminiError") || error.domain == QLatin1String("GeminiProvider")) {
        if (code == 503)
            return kServiceDownText;
        if (auto text = byCode(code, {{{1}, "Failed to upload the video to Gemini."},
                                      {{2}, "Gemini took too long to process the video."},
                                      {{3, 5}, "Failed to parse Gemini's response."},
                                      {{4}, "Failed to start video upload to Gemini."},
                                      {{6}, "Invalid video file."},
                                      {{7, 9}, "Gemini returned an unexpected response format."},
                                      {{8, 10}, "Failed to connect to Gemini after multiple attempts."},
                                      {{100}, "The AI generated timestamps beyond the video duration."},
                                      {{101}, "The AI couldn't identify any activities in the video."},
                                      {{400}, "Invalid API key. Please check your Gemini API key in Settings."},
                                      {{401}, "Unauthorized. Your Gemini API key may be invalid or expired."},
                                      {{403}, "Access forbidden. Check your Gemini API permissions."},
                                      {{429}, "Rate limited. Too many requests to Gemini. Please wait a few minutes."}}))
            return text;
        if (code >= 500 && code <= 599)
            return QStringLiteral("Gemini service error. The service may be temporarily down.");
        if (code >= 400 && code <= 599)
            return QStringLiteral("Gemini returned HTTP error ") + QString::number(code)
                + QStringLiteral(". Check your API settings.");
        return std::nullopt;
    }
    if (error.domain == QLatin1String("OllamaProvider"))
        return byCode(code, {{{1}, "Invalid video duration."},
                             {{2}, "Failed to process video frame."},
                             {{4}, "Failed to connect to local AI model."},
                             {{8, 9, 10}, "The local AI returned an unexpected response."},
                             {{11}, "The local AI couldn't identify any activities."},
                             {{12}, "The local AI didn't analyze enough of the video."},
                             {{13}, "The local AI generated too many segments."}});
    if (error.domain == QLatin1String("AnalysisManager"))
        return byCode(code, {{{1}, "The analysis system was interrupted."},
                             {{2}, "Failed to reprocess some recordings."},
                             {{3}, "Couldn't find the recording information."}});
    return std::nullopt;
}

} // namespace

QString LLMService::getHumanReadableError(const ProviderError& error)
{
    const QString text = error.localizedDescription.toLower();
    const auto has = [&text](const char* word) { return text.contains(QLatin1String(word)); };

    if (error.domain == QLatin1String("GeminiError") && error.code >= 400 && error.code <= 599) {
        if (has("api key not found"))
            return QStringLiteral("Invalid API key. Please check your Gemini API key in Settings.");
        if (has("rate limit") || has("quota"))
            return QStringLiteral("Rate limited. Too many requests to Gemini. Please wait a few minutes.");
        if (has("unauthorized"))
            return QStringLiteral("Unauthorized. Your Gemini API key may be invalid or expired.");
        if (has("timeout"))
            return QStringLiteral("Request timed out. The video may be too large or the connection is slow.");
    }
    if (const std::optional<QString> readable = byDomainAndCode(error))
        return *readable;

    if (has("rate limit") || has("429"))
        return QStringLiteral("The AI service is temporarily overwhelmed. This usually resolves itself in a few minutes.");
    if (has("network") || has("connection"))
        return QStringLiteral("Couldn't connect to the AI service. Check your internet connection.");
    if (has("api key") || has("unauthorized") || has("401"))
        return QStringLiteral("There's an issue with your API key. Please check your settings.");
    if (has("503"))
        return kServiceDownText;
    if (has("timeout"))
        return QStringLiteral("The AI took too long to respond. This might be due to a long recording or slow connection.");
    if (has("no observations"))
        return QStringLiteral("The AI couldn't understand what was happening in this recording.");
    if (has("exceed") || has("duration"))
        return QStringLiteral("The AI got confused about the video timing.");
    if (has("no llm provider") || has("not configured"))
        return QStringLiteral("No AI provider is configured. Please set one up in Settings.");
    if (has("failed to upload"))
        return QStringLiteral("Failed to upload the video for processing.");
    if (has("invalid response") || has("json"))
        return QStringLiteral("The AI returned an unexpected response format.");
    if (has("failed after") && has("attempts"))
        return QStringLiteral("Couldn't connect to the AI service after multiple attempts.");
    return QStringLiteral("An unexpected error occurred.");
}

TimelineCardShell LLMService::createErrorCard(qint64 batchId, const QDateTime& batchStartTime,
                                              const QDateTime& batchEndTime, const ProviderError& error)
{
    const QString start = formatClockTime(batchStartTime);
    const QString end = formatClockTime(batchEndTime);
    const qint64 minutes = batchStartTime.secsTo(batchEndTime) / 60;
    TimelineCardShell card;
    card.startTimestamp = start;
    card.endTimestamp = end;
    card.category = QStringLiteral("System");
    card.subcategory = QStringLiteral("Error");
    card.title = QStringLiteral("Processing failed");
    card.summary = QStringLiteral("Failed to process ") + QString::number(minutes) + QStringLiteral(" minutes of recording from ")
        + start + QStringLiteral(" to ") + end + QStringLiteral(". ") + getHumanReadableError(error)
        + QStringLiteral(" Your recording is safe and can be reprocessed.");
    card.detailedSummary = QStringLiteral("Error details: ") + error.localizedDescription
        + QStringLiteral("\n\nThis recording batch (ID: ") + QString::number(batchId)
        + QStringLiteral(") failed during AI processing. The original video files are preserved and can be reprocessed "
                         "by retrying from Settings. Common causes include network issues, API rate limits, or "
                         "temporary service outages.");
    return card;
}

// MARK: Failure notices

SerialQueue& LLMService::timelineFailureToastThrottleQueue()
{
    static SerialQueue queue(QStringLiteral("com.ombrix.timelineFailureToastThrottle"), QualityOfService::Unspecified);
    return queue;
}

QString LLMService::operationName(std::optional<LLMProcessingStep> operation)
{
    if (!operation)
        return QStringLiteral("unknown");
    return *operation == LLMProcessingStep::transcribing ? QStringLiteral("transcribe") : QStringLiteral("generate_cards");
}

QString LLMService::buildFailureToastMessage(std::optional<LLMProcessingStep> operation, const ProviderError& error,
                                             bool backupConfigured)
{
    if (isRateLimitError(error) && !backupConfigured)
        return QStringLiteral("Ombrix hit a rate limit and no backup provider is configured. Add a backup in Settings > "
                              "Providers to avoid interruptions.");
    if (!operation)
        return QStringLiteral("Ombrix couldn't finish this batch. Check Settings > Providers and configure a backup provider.");
    if (*operation == LLMProcessingStep::transcribing)
        return QStringLiteral("Ombrix couldn't transcribe this batch. Check Settings > Providers and configure a backup "
                              "provider.");
    return QStringLiteral("Ombrix couldn't generate timeline cards for this batch. Check Settings > Providers and "
                          "configure a backup provider.");
}

bool LLMService::shouldEmitTimelineFailureToast(TimelineFailureKind kind, const QDateTime& now)
{
    const QString day = getDayInfoFor4AMBoundary(now).dayString;
    const QString key = failureToastSettingsKey();
    SettingsStore& settings = *m_environment.settings;
    return timelineFailureToastThrottleQueue().sync([&] {
        const QJsonValue stored = settings.value(key);
        QJsonObject shownDays;
        if (stored.isObject()) {
            shownDays = stored.toObject();
            for (auto it = shownDays.constBegin(); it != shownDays.constEnd(); ++it) {
                if (!it.value().isString()) {
                    shownDays = {};
                    break;
                }
            }
        }
        const QString kindText = timelineFailureKindText(kind);
        if (shownDays.value(kindText).toString() == day)
            return false;
        shownDays.insert(kindText, day);
        settings.setValue(key, shownDays);
        return true;
    });
}

void LLMService::emitTimelineFailureToast(const TimelineFailureClassification& classification,
                                          std::optional<LLMProcessingStep> operation, const ProviderError& error,
                                          const QString& primaryProvider, const QString& primaryProviderLabel,
                                          const std::optional<QString>& backupProvider,
                                          const std::optional<QString>& backupProviderLabel, bool backupConfigured,
                                          std::optional<qint64> batchId)
{
    const std::optional<TimelineFailureToastContent> content = classification.toastContent(primaryProviderLabel);
    if (!content && backupConfigured)
        return;
    if (!shouldEmitTimelineFailureToast(classification.kind, now()))
        return;

    TimelineFailureToastPayload payload;
    if (content) {
        payload.message = content->body;
        payload.title = content->title;
        payload.destination = content->destination;
    } else {
        payload.message = buildFailureToastMessage(operation, error, backupConfigured);
    }
    payload.failureKind = timelineFailureKindText(classification.kind);
    payload.operation = operationName(operation);
    payload.primaryProvider = primaryProvider;
    payload.primaryProviderLabel = primaryProviderLabel;
    payload.backupProvider = backupProvider;
    payload.backupProviderLabel = backupProviderLabel;
    payload.backupConfigured = backupConfigured;
    payload.rateLimitDetected = isRateLimitError(error);
    payload.errorDomain = error.domain;
    payload.errorCode = error.code;
    payload.batchId = batchId;

    capture(QStringLiteral("llm_timeline_failure_toast_shown"), payload.analyticsProps());
    TimelineFailureToastCenter::post(payload);
}
