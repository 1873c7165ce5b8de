#pragma once

#include "Core/Storage/LLMTypes.h"

#include <QDateTime>
#include <QJsonArray>
#include <QJsonObject>
#include <QJsonValue>
#include <QList>
#include <QString>
#include <QStringList>
#include <QUuid>

#include <optional>

// Value records that travel between the storage and the rest of the
// application. Those with a JSON form write every field under its own name,
// write optional fields only when present and read missing or null optional
// keys as absent; a missing required key or a value of the wrong JSON type
// fails the record and every record that contains it (fromJson returns
// nullopt). Unknown keys are ignored. UUIDs are upper-case hyphenated text,
// dates ISO-8601 text in UTC with milliseconds.

// UUIDs as stored and exchanged: upper-case hyphenated text. Only the
// 36-character hyphenated form (either letter case) reads back.
QString uuidText(const QUuid& id);
std::optional<QUuid> uuidFromText(const QString& text);

// A distraction inside a card. Its start and end are clock texts as the
// provider gave them.
struct Distraction {
    QUuid id = QUuid::createUuid();
    QString startTime;
    QString endTime;
    QString title;
    QString summary;
    std::optional<QString> videoSummaryURL;

    QJsonObject toJson() const;
    // Provider lists carry no ids: a missing, null or unreadable "id" gets a
    // fresh random one.
    static std::optional<Distraction> fromJson(const QJsonValue& json);
};

QJsonArray distractionsToJson(const QList<Distraction>& distractions);
// Fails as a whole when the value is not an array or any item fails.
std::optional<QList<Distraction>> distractionsFromJson(const QJsonValue& json);

// The figures with which the idle shortcut explains an idle card.
struct IdleCardMetadata {
    QString classifierVersion;
    double inputCoverageRatio = 0;
    qint64 coveredSeconds = 0;
    qint64 batchDurationSeconds = 0;
    qint64 largestUncoveredGapSeconds = 0;
    qint64 screenshotCount = 0;
    qint64 sampledIdleScreenshotCount = 0;
    double averageIdleSecondsAtCapture = 0;
    qint64 maxIdleSecondsAtCapture = 0;
    bool mergedWithPreviousIdle = false;
    std::optional<qint64> mergeGapSeconds;
    bool skippedLLM = false;

    QJsonObject toJson() const;
    static std::optional<IdleCardMetadata> fromJson(const QJsonValue& json);
};

// A card as the views and most services see it. `id` only tells values apart
// (a fresh one for every value made, kept in JSON); the row id is `recordId`.
struct TimelineCard {
    QUuid id = QUuid::createUuid();
    std::optional<qint64> recordId;
    std::optional<qint64> batchId;
    QString startTimestamp;
    QString endTimestamp;
    QString category;
    QString subcategory;
    QString title;
    QString summary;
    QString detailedSummary;
    QString day;
    std::optional<QList<Distraction>> distractions;
    std::optional<QString> videoSummaryURL;
    std::optional<QStringList> otherVideoSummaryURLs;
    std::optional<AppSites> appSites;
    std::optional<bool> isBackupGenerated;

    QJsonObject toJson() const;
    static std::optional<TimelineCard> fromJson(const QJsonValue& json);
};

// A new card handed to the storage for insertion; the storage assigns the row
// id, batch, Unix times and logical day.
struct TimelineCardShell {
    QString startTimestamp;
    QString endTimestamp;
    QString category;
    QString subcategory;
    QString title;
    QString summary;
    QString detailedSummary;
    std::optional<QList<Distraction>> distractions;
    std::optional<AppSites> appSites;
    std::optional<bool> isBackupGenerated;
    std::optional<IdleCardMetadata> idleMetadata;
};

// A stored card with its row id and Unix times.
struct TimelineCardWithTimestamps {
    qint64 id = 0;
    QString startTimestamp;
    QString endTimestamp;
    qint64 startTs = 0;
    qint64 endTs = 0;
    QString category;
    QString subcategory;
    QString title;
    QString summary;
    QString detailedSummary;
    QString day;
    std::optional<QList<Distraction>> distractions;
    std::optional<QString> videoSummaryURL;
};

// The JSON object kept in the metadata column of a card row.
struct TimelineMetadata {
    std::optional<QList<Distraction>> distractions;
    std::optional<AppSites> appSites;
    std::optional<bool> isBackupGenerated;
    std::optional<IdleCardMetadata> idle;

    QJsonObject toJson() const;
    static std::optional<TimelineMetadata> fromJson(const QJsonValue& json);
};

struct Observation {
    std::optional<qint64> id;
    qint64 batchId = 0;
    qint64 startTs = 0;
    qint64 endTs = 0;
    QString observation;
    std::optional<QString> metadata;
    std::optional<QString> llmModel;
    std::optional<QDateTime> createdAt;

    QJsonObject toJson() const;
    static std::optional<Observation> fromJson(const QJsonValue& json);
};

// The short summary of one provider call; latency in seconds.
struct LLMCall {
    std::optional<QDateTime> timestamp;
    std::optional<double> latency;
    std::optional<QString> input;
    std::optional<QString> output;

    QJsonObject toJson() const;
    static std::optional<LLMCall> fromJson(const QJsonValue& json);
};

// One llm_calls row to insert; the table assigns its id and creation time.
struct LLMCallDBRecord {
    std::optional<qint64> batchId;
    std::optional<QString> callGroupId;
    qint64 attempt = 1;
    QString provider;
    std::optional<QString> model;
    QString operation;
    QString status; // "success" or "failure"
    std::optional<qint64> latencyMs;
    std::optional<qint64> httpStatus;
    std::optional<QString> requestMethod;
    std::optional<QString> requestURL;
    std::optional<QString> requestHeadersJSON;
    std::optional<QString> requestBody;
    std::optional<QString> responseHeadersJSON;
    std::optional<QString> responseBody;
    std::optional<QString> errorDomain;
    std::optional<qint64> errorCode;
    std::optional<QString> errorMessage;
};

// One stored stand-up of a day; the payload is the recap's own JSON, passed on unparsed.
struct DailyStandupEntry {
    QString standupDay;
    QString payloadJSON;
    std::optional<QDateTime> createdAt;
    std::optional<QDateTime> updatedAt;

    QJsonObject toJson() const;
    static std::optional<DailyStandupEntry> fromJson(const QJsonValue& json);
};

// Read-only excerpts of rows for the support debug log.
struct LLMCallDebugEntry {
    std::optional<QDateTime> createdAt;
    std::optional<qint64> batchId;
    std::optional<QString> callGroupId;
    qint64 attempt = 0;
    QString provider;
    std::optional<QString> model;
    QString operation;
    QString status;
    std::optional<qint64> latencyMs;
    std::optional<qint64> httpStatus;
    std::optional<QString> requestMethod;
    std::optional<QString> requestURL;
    std::optional<QString> requestBody;
    std::optional<QString> responseBody;
    std::optional<QString> errorMessage;
};

struct AnalysisBatchDebugEntry {
    qint64 id = 0;
    QString status;
    qint64 startTs = 0;
    qint64 endTs = 0;
    std::optional<QDateTime> createdAt;
    std::optional<QString> reason;
};

struct TimelineCardDebugEntry {
    std::optional<QDateTime> createdAt;
    std::optional<qint64> batchId;
    QString day;
    QString startTime;
    QString endTime;
    QString category;
    std::optional<QString> subcategory;
    QString title;
    std::optional<QString> summary;
    std::optional<QString> detailedSummary;
};
