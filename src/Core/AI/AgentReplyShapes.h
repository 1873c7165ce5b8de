#pragma once

#include "Core/Storage/LLMTypes.h"
#include "Core/Storage/StorageModels.h"

#include <QByteArray>
#include <QJsonObject>
#include <QList>
#include <QString>

#include <exception>
#include <optional>

// The user's replacements for the three style blocks of the card prompts.
// JSON keys are the field names; absent blocks are left out.
struct ActivityCardPromptOverrides {
    std::optional<QString> titleBlock;
    std::optional<QString> summaryBlock;
    std::optional<QString> detailedBlock;

    // True when every block is absent or blank.
    bool isEmpty() const;
    // The block a prompt uses: the custom one trimmed, or the default when the
    // custom one is absent or blank.
    static QString resolvedBlock(const QString& defaultBlock, const std::optional<QString>& custom);
    bool operator==(const ActivityCardPromptOverrides&) const = default;

    QJsonObject toJson() const;
    static std::optional<ActivityCardPromptOverrides> fromJson(const QJsonValue& json);
    static std::optional<ActivityCardPromptOverrides> fromJsonData(const QByteArray& data);
};

class ProviderPromptPreferencesError : public std::exception {
public:
    enum class Kind { encodingFailed, writeVerificationFailed };
    explicit ProviderPromptPreferencesError(Kind kind) : kind(kind) {}
    const char* what() const noexcept override;
    bool operator==(const ProviderPromptPreferencesError& other) const { return kind == other.kind; }
    Kind kind;
};

// The card list a command-line agent or a compatible endpoint answers with.
struct AgentCLICardsEnvelope {
    struct Item {
        std::optional<QString> start;
        std::optional<QString> end;
        std::optional<QString> startTime;
        std::optional<QString> endTime;
        QString category;
        QString subcategory;
        QString title;
        QString summary;
        std::optional<QString> detailedSummary;
        std::optional<QList<Distraction>> distractions;
        std::optional<AppSites> appSites;

        // "start" / "end" win over "startTime" / "endTime".
        std::optional<QString> normalizedStart() const { return start ? start : startTime; }
        std::optional<QString> normalizedEnd() const { return end ? end : endTime; }

        QJsonObject toJson() const;
        static std::optional<Item> fromJson(const QJsonValue& json);
    };

    QList<Item> cards;

    QJsonObject toJson() const;
    // Fails as a whole when "cards" or any required field of an item is
    // missing, null or of another JSON type.
    static std::optional<AgentCLICardsEnvelope> fromJson(const QJsonValue& json);
};

// The transcription segments an agent answers with; times are video
// timestamps ("HH:MM:SS" or "MM:SS").
struct SegmentMergeResponse {
    struct Segment {
        QString start;
        QString end;
        QString description;

        QJsonObject toJson() const;
        static std::optional<Segment> fromJson(const QJsonValue& json);
    };

    QList<Segment> segments;

    QJsonObject toJson() const;
    static std::optional<SegmentMergeResponse> fromJson(const QJsonValue& json);
};

// A span in minutes since midnight of a card's day; an end wrapped past
// midnight is above 1440.
struct AgentCLITimeRange {
    double start = 0;
    double end = 0;
    bool operator==(const AgentCLITimeRange&) const = default;
};
