#pragma once

#include "Core/AI/AgentReplyShapes.h"
#include "Core/AI/LLMServiceTypes.h"

#include <QList>
#include <QString>

#include <optional>

class SettingsStore;

// The three style sections of the claude card prompt: each custom block
// trimmed, or the default one when the custom block is absent or blank.
struct ClaudePromptSections {
    explicit ClaudePromptSections(const ActivityCardPromptOverrides& overrides);
    QString title;
    QString summary;
    QString detailedSummary;
};

namespace ClaudeCardPrompt {

// The first turn of a claude card session. Without overrides the saved
// "claudePromptOverrides" of `settings` apply.
QString buildCardsPrompt(const QList<Observation>& observations, const ActivityGenerationContext& context,
                         const std::optional<ActivityCardPromptOverrides>& overrides, const SettingsStore& settings,
                         const QString& localization);

// A correction turn: the validation message verbatim and the requirements.
QString buildCardsCorrectionPrompt(const QString& validationError, bool requiresSingleCard);

} // namespace ClaudeCardPrompt
