#pragma once

#include "Core/Storage/StorageModels.h"

#include <QDateTime>
#include <QHash>
#include <QJsonObject>
#include <QList>
#include <QSet>
#include <QString>
#include <QUuid>

#include <optional>
#include <stdexcept>

class SettingsStore;

// Who writes the daily stand-up. Stored as its raw value under
// "dailyRecapProvider_v1".
enum class DailyRecapProvider { ombrix, local, gemini, chatgpt, claude, none };

namespace DailyRecapProviders {

inline QString settingsKey() { return QStringLiteral("dailyRecapProvider_v1"); }
inline QString unlockedKey() { return QStringLiteral("isDailyUnlocked"); }

// The picker's order: ombrix, claude, chatgpt, gemini, local, none.
QList<DailyRecapProvider> allCases();
QString rawValue(DailyRecapProvider provider);
// Exactly the six raw values, letter case counting.
std::optional<DailyRecapProvider> fromRawValue(const QString& text);
QString displayName(DailyRecapProvider provider);
QString selectionLabel(DailyRecapProvider provider);
QString pickerSubtitle(DailyRecapProvider provider);
QString runtimeLabel(DailyRecapProvider provider);
// The model or tool the provider stands for; "local" reads the settings.
std::optional<QString> modelOrTool(DailyRecapProvider provider, const SettingsStore& settings);

// The stored choice; when missing or unknown the first choice, which is saved.
// A build without a hosted service cannot use "ombrix": a stored "ombrix"
// then counts as missing.
DailyRecapProvider load(SettingsStore& settings, bool hostedServiceAvailable = true);
// The stored choice as it stands, without choosing or saving one.
std::optional<DailyRecapProvider> stored(const SettingsStore& settings);
void save(DailyRecapProvider provider, SettingsStore& settings);
// The first choice: ombrix once Daily is unlocked (when the build has a
// hosted service), else the analysis routing's primary (openai_compatible,
// an unreadable routing and the hosted one without a hosted service: none).
DailyRecapProvider migrateInitialSelection(SettingsStore& settings, bool hostedServiceAvailable = true);
// "llmLocalModelId" trimmed, else the engine's default model id.
QString currentLocalModelID(const SettingsStore& settings);

} // namespace DailyRecapProviders

struct DailyRecapProviderAvailability {
    bool isAvailable = false;
    QString detail;
    bool operator==(const DailyRecapProviderAvailability&) const = default;
};
using DailyRecapAvailabilityMap = QHash<DailyRecapProvider, DailyRecapProviderAvailability>;

struct DailyBulletItem {
    QUuid id = QUuid::createUuid();
    QString text;
    bool operator==(const DailyBulletItem&) const = default;
};

struct DailyStandupGenerationMetadata {
    DailyRecapProvider provider = DailyRecapProvider::ombrix;
    QString runtime;
    std::optional<QString> modelOrTool;
    std::optional<QString> sourceDay;
    std::optional<QDateTime> generatedAt;

    bool operator==(const DailyStandupGenerationMetadata& other) const;

    static DailyStandupGenerationMetadata make(DailyRecapProvider provider, const SettingsStore& settings,
                                               std::optional<QString> sourceDay = std::nullopt,
                                               std::optional<QDateTime> generatedAt = std::nullopt);
    static const DailyStandupGenerationMetadata& legacyOmbrix();
};

struct DailyStandupDraft {
    QString highlightsTitle;
    QList<DailyBulletItem> highlights;
    QString tasksTitle;
    QList<DailyBulletItem> tasks;
    QString blockersTitle;
    QString blockersBody;
    std::optional<DailyStandupGenerationMetadata> generation;

    bool operator==(const DailyStandupDraft&) const = default;

    // Some highlight, some task, or a blockers body that is not blank.
    bool hasGeneratedContent() const;

    // The payload JSON: compact, ids upper-case, "generation" only when set,
    // "generatedAt" in seconds since 2001-01-01 UTC.
    QJsonObject toJson() const;
    QString toPayloadJSON() const;
    // None when any required member is missing or of the wrong type.
    static std::optional<DailyStandupDraft> fromJson(const QJsonValue& json);
    static std::optional<DailyStandupDraft> fromPayloadJSON(const QString& text);

    // The placeholders, made once per process (their item ids stay fixed).
    static const DailyStandupDraft& defaultDraft();
    static const DailyStandupDraft& insufficientHistory();
    static const DailyStandupDraft& noProviderSelected();
};

namespace DailyStandupPlaceholder {
QString notGeneratedMessage();
QString insufficientHistoryMessage();
QString noProviderMessage();
QString generatedTomorrowMessage();
// The four messages above.
QStringList all();
} // namespace DailyStandupPlaceholder

struct DailyStandupDayInfo {
    QString dayString;
    QDateTime startOfDay;
    QDateTime endOfDay;
    bool operator==(const DailyStandupDayInfo&) const = default;
};

namespace DailyRecapSourceDayResolver {
// The source days the entries' metadata names, trimmed; unreadable entries skipped.
QSet<QString> consumedSourceDays(const QList<DailyStandupEntry>& entries);
} // namespace DailyRecapSourceDayResolver

struct DailyRecapGenerationContext {
    QString targetDayString;
    QString sourceDayString;
    QList<TimelineCard> cards;
    QList<Observation> observations;
    QList<DailyStandupEntry> priorEntries;
    QString highlightsTitle;
    QString tasksTitle;
    QString blockersTitle;
};

// The recap's own failures; domain "DailyRecapGeneratorError", code = kind.
class DailyRecapGeneratorError : public std::runtime_error {
public:
    enum class Kind {
        emptyCards,
        emptyGeneratedContent,
        invalidJSONResponse,
        invalidResponseShape,
        noProviderSelected,
        missingOmbrixAuthToken,
        missingLocalConfiguration,
        missingGeminiAPIKey,
        missingCodexCLI,
        missingClaudeCLI,
    };
    DailyRecapGeneratorError(Kind kind, QString payload = {});
    Kind kind;
    QString payload; // the day or the raw response
    QString description() const;
    static QString domain() { return QStringLiteral("DailyRecapGeneratorError"); }
    int code() const { return int(kind); }
};
