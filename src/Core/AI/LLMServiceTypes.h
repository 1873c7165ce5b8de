#pragma once

#include "Core/Storage/LLMTypes.h"
#include "Core/Storage/Screenshot.h"
#include "Core/Storage/StorageModels.h"
#include "Core/Storage/CategoryStore.h"

#include <QDateTime>
#include <QJsonObject>
#include <QList>
#include <QString>

#include <exception>
#include <optional>

class SettingsStore;

// MARK: Provider identity

// The six providers in their fixed order.
QList<LLMProviderID> allLLMProviderIDs();
inline QString llmProviderLabel(LLMProviderID id) { return llmProviderIDText(id); }
QString llmProviderAnalyticsName(LLMProviderID id);
// The settings key of the provider's set-up flag: its raw value + "SetupComplete".
QString llmProviderSetupFlagKey(LLMProviderID id);

// MARK: Errors

// An error of a provider or of the model service: a domain, a code and the
// sentence that describes it.
class ProviderError : public std::exception {
public:
    ProviderError(QString domain, qint64 code, QString description = {})
        : domain(std::move(domain)), code(code), localizedDescription(std::move(description)),
          m_what(localizedDescription.toUtf8())
    {
    }
    const char* what() const noexcept override { return m_what.constData(); }
    bool operator==(const ProviderError& other) const { return domain == other.domain && code == other.code; }

    QString domain;
    qint64 code = 0;
    QString localizedDescription;

private:
    QByteArray m_what;
};

// MARK: Cards and card generation

// One card as a provider returns it. JSON keys are the field names; the seven
// texts are required, "distractions" and "appSites" are optional (missing or
// null read as absent, never written as null).
struct ActivityCardData {
    QString startTime;
    QString endTime;
    QString category;
    QString subcategory;
    QString title;
    QString summary;
    QString detailedSummary;
    std::optional<QList<Distraction>> distractions;
    std::optional<AppSites> appSites;

    QJsonObject toJson() const;
    static std::optional<ActivityCardData> fromJson(const QJsonValue& json);
};

// The input of card generation besides the batch's observations.
struct ActivityGenerationContext {
    QList<Observation> batchObservations;
    QList<ActivityCardData> existingCards;
    QDateTime currentTime;
    QList<LLMCategoryDescriptor> categories;
    bool hasPreviousCardWithinFiveMinutes = false;
};

enum class LLMProcessingStep { transcribing, generatingCards };

struct ProcessedBatchResult {
    QList<ActivityCardData> cards;
    QList<qint64> cardIds;
};

// MARK: Dashboard chat

enum class DashboardChatProvider { gemini, codex, claude };

QString dashboardChatProviderText(DashboardChatProvider provider); // raw value and analytics provider
QString dashboardChatRuntimeLabel(DashboardChatProvider provider);
// The provider whose raw value is exactly the stored text; gemini otherwise.
DashboardChatProvider dashboardChatProviderFromStoredValue(const std::optional<QString>& stored);

enum class DashboardChatTurnRole { user, assistant };

QString dashboardChatTurnRoleText(DashboardChatTurnRole role); // "user", "assistant"
QString dashboardChatTurnPromptLabel(DashboardChatTurnRole role); // "User", "Assistant"
QString dashboardChatTurnGeminiRole(DashboardChatTurnRole role); // "user", "model"

struct DashboardChatTurn {
    DashboardChatTurnRole role = DashboardChatTurnRole::user;
    QString content;

    static DashboardChatTurn user(const QString& text) { return {DashboardChatTurnRole::user, text}; }
    static DashboardChatTurn assistant(const QString& text) { return {DashboardChatTurnRole::assistant, text}; }

    QJsonObject toJson() const;
    static std::optional<DashboardChatTurn> fromJson(const QJsonValue& json);
};

struct DashboardChatRequest {
    DashboardChatProvider provider = DashboardChatProvider::gemini;
    QString prompt;
    std::optional<QString> sessionId;
    std::optional<QString> systemInstruction;
    QList<DashboardChatTurn> history;
};

// One event of a streamed chat answer, from a command-line agent or Gemini.
struct ChatStreamEvent {
    enum class Kind { sessionStarted, thinking, toolStart, toolEnd, textDelta, complete, error };

    Kind kind = Kind::textDelta;
    // The session id, reasoning text, command, tool output, answer piece,
    // whole answer or error message, by kind.
    QString text;
    std::optional<qint64> exitCode; // toolEnd only; absent when the agent reported none

    static ChatStreamEvent sessionStarted(const QString& id) { return {Kind::sessionStarted, id, {}}; }
    static ChatStreamEvent thinking(const QString& text) { return {Kind::thinking, text, {}}; }
    static ChatStreamEvent toolStart(const QString& command) { return {Kind::toolStart, command, {}}; }
    static ChatStreamEvent toolEnd(const QString& output, std::optional<qint64> exitCode)
    {
        return {Kind::toolEnd, output, exitCode};
    }
    static ChatStreamEvent textDelta(const QString& text) { return {Kind::textDelta, text, {}}; }
    static ChatStreamEvent complete(const QString& text) { return {Kind::complete, text, {}}; }
    static ChatStreamEvent error(const QString& message) { return {Kind::error, message, {}}; }

    bool operator==(const ChatStreamEvent&) const = default;
};

// MARK: Set-up flags

class LLMProviderSetupPreferencesError : public std::exception {
public:
    enum class Kind { writeVerificationFailed };
    Kind kind = Kind::writeVerificationFailed;
    const char* what() const noexcept override { return "LLMProviderSetupPreferencesError.writeVerificationFailed"; }
};

namespace LLMProviderSetupPreferences {
// The stored flag; false when nothing is stored.
bool isComplete(LLMProviderID id, const SettingsStore& settings);
// Stores true and reads it back; on a mismatch puts back what was stored and
// throws LLMProviderSetupPreferencesError.
void markComplete(LLMProviderID id, SettingsStore& settings);
} // namespace LLMProviderSetupPreferences
