#pragma once

#include "Core/AI/AgentReplyShapes.h"
#include "Core/AI/LLMServiceTypes.h"

#include <QList>
#include <QString>

#include <optional>

class SettingsStore;

// The three style blocks of the card prompt: each custom block trimmed, or the
// default block of its role when the custom one is absent or blank.
struct CodexPromptSections {
    explicit CodexPromptSections(const ActivityCardPromptOverrides& overrides);

    QString title;
    QString summary;
    QString detailedSummary;
};

// The card-generation prompt of the Codex and compatible-endpoint providers.
// Without overrides the saved "chatGPTPromptOverrides" of `settings` are used;
// the language sentence follows `settings` and the interface `localization`.
QString buildCardsPrompt(const QList<Observation>& observations, const ActivityGenerationContext& context,
                         const std::optional<ActivityCardPromptOverrides>& overrides, const SettingsStore& settings,
                         const QString& localization);
// The same over the standard settings store and the application's localisation.
QString buildCardsPrompt(const QList<Observation>& observations, const ActivityGenerationContext& context,
                         const std::optional<ActivityCardPromptOverrides>& overrides = std::nullopt);

// The parts the card prompts of the providers share: the previous cards as a
// pretty-printed JSON array ("[]" when none), and one "[h:mm AM - h:mm AM]: text"
// line per observation.
namespace CardPromptParts {
QString previousCardsJSON(const QList<ActivityCardData>& cards);
QString observationLines(const QList<Observation>& observations);
} // namespace CardPromptParts
