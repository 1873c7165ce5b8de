#pragma once

#include "Core/AI/LLMServiceTypes.h"

#include <QJsonObject>
#include <QList>
#include <QString>

#include <optional>

// The JSON records exchanged with the hosted service. Keys are snake_case and
// written out per field; an absent optional is left out (never null); reading
// needs every required key with the right type (a missing or null optional is
// fine) and ignores keys it does not know.

// One capture of a transcription request.
struct OmbrixScreenshotPayload {
    qint64 capturedAt = 0;
    QString imageBase64;

    QJsonObject toJson() const;
};

struct OmbrixTranscribeRequest {
    QList<OmbrixScreenshotPayload> screenshots;
    QString batchStartTime; // ISO 8601 UTC with milliseconds
    std::optional<qint64> batchId;

    QJsonObject toJson() const;
};

// One observation, in transcription answers and card requests.
struct OmbrixObservationPayload {
    qint64 startTs = 0;
    qint64 endTs = 0;
    QString observation;
    std::optional<QString> metadata;
    std::optional<QString> llmModel;
    std::optional<qint64> batchId;

    QJsonObject toJson() const;
    static std::optional<OmbrixObservationPayload> fromJson(const QJsonValue& json);
};

// The service's record of its own model call.
struct OmbrixLLMCallResponse {
    QString timestamp;
    double latencySeconds = 0;
    std::optional<QString> input;
    std::optional<QString> output;

    static std::optional<OmbrixLLMCallResponse> fromJson(const QJsonValue& json);
    // The call summary: the timestamp read as ISO 8601 with or without
    // fractional seconds, else `handledAt`.
    LLMCall toLLMCall(const QDateTime& handledAt) const;
};

struct OmbrixTranscribeResponse {
    QList<OmbrixObservationPayload> observations;
    QString provider;
    QString model;
    OmbrixLLMCallResponse log;

    static std::optional<OmbrixTranscribeResponse> fromJson(const QJsonValue& json);
};

struct OmbrixCategoryDescriptorPayload {
    QString name;
    std::optional<QString> description;
    bool isIdle = false;

    QJsonObject toJson() const;
};

struct OmbrixGenerateCardsRequest {
    QList<OmbrixObservationPayload> observations;
    QList<ActivityCardData> existingCards;
    QList<OmbrixCategoryDescriptorPayload> categories;
    std::optional<qint64> batchId;
    std::optional<QString> preferredOutputLanguage;
    QString timezone;

    QJsonObject toJson() const;
};

struct OmbrixGenerateCardsResponse {
    QList<ActivityCardData> cards;
    QString provider;
    QString model;
    OmbrixLLMCallResponse log;

    static std::optional<OmbrixGenerateCardsResponse> fromJson(const QJsonValue& json);
};

// The daily stand-up request: texts the recap engine has prepared.
struct OmbrixDailyGenerationRequest {
    QString day; // "yyyy-MM-dd"
    QString cardsText;
    QString observationsText;
    QString priorDailyText;
    QString preferencesText;
    std::optional<QString> preferredOutputLanguage;

    QJsonObject toJson() const;
    static std::optional<OmbrixDailyGenerationRequest> fromJson(const QJsonValue& json);
};

struct OmbrixDailyGenerationResponse {
    QString day;
    QStringList highlights;
    QStringList unfinished;
    QStringList blockers;

    bool operator==(const OmbrixDailyGenerationResponse&) const = default;
    QJsonObject toJson() const;
    static std::optional<OmbrixDailyGenerationResponse> fromJson(const QJsonValue& json);
};

// Strict readers shared by the hosted records.
namespace OmbrixJson {
// A JSON number with an integral value.
std::optional<qint64> integer(const QJsonValue& value);
// Missing or null: true with the field untouched; an integer: stored; else false.
bool readOptionalInteger(const QJsonObject& object, QLatin1String key, std::optional<qint64>& field);
// The body decoded as UTF-8, or "" when it is not valid UTF-8.
QString bodyText(const QByteArray& body);
} // namespace OmbrixJson
