#pragma once

#include <QByteArray>
#include <QJsonObject>
#include <QString>

#include <optional>

class SettingsStore;

// The user's replacements for the guideline block of the local summary
// prompt and the rule block of the local title prompt. JSON keys are the
// field names; absent blocks are left out.
struct OllamaPromptOverrides {
    std::optional<QString> summaryBlock;
    std::optional<QString> titleBlock;

    // True when both blocks are absent or blank.
    bool isEmpty() const;
    bool operator==(const OllamaPromptOverrides&) const = default;

    QJsonObject toJson() const;
    static std::optional<OllamaPromptOverrides> fromJson(const QJsonValue& json);
};

// Stored under "ollamaPromptOverrides" as JSON data.
namespace OllamaPromptPreferences {
// The stored overrides; empty ones when none are stored or they don't decode
// (the stored value is then left as it is).
OllamaPromptOverrides load(const SettingsStore& settings);
void save(const OllamaPromptOverrides& overrides, SettingsStore& settings);
void reset(SettingsStore& settings);
// What the settings screens do: reset() for empty overrides, else save().
void store(const OllamaPromptOverrides& overrides, SettingsStore& settings);
} // namespace OllamaPromptPreferences

// The two blocks the local prompts use: each override trimmed, or the default
// block when the override is absent or blank.
struct OllamaPromptSections {
    explicit OllamaPromptSections(const OllamaPromptOverrides& overrides);

    QString summaryBlock;
    QString titleBlock;

    static QString defaultSummaryBlock();
    static QString defaultTitleBlock();
};
