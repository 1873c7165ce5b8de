#pragma once

#include <QString>

#include <optional>

class SettingsStore;

// The language in which models should answer: the user's saved choice
// ("llmOutputLanguageOverride"), else a default from the interface language;
// English and unsupported interface languages give none, and prompts then carry
// no language sentence.
namespace LLMOutputLanguagePreferences {

// The application's localisation for the system's interface languages: one of
// "en", "zh-Hans", "zh-Hant", "ko", "de", "ru", "fr", "ja" ("en" when none fits).
QString applicationLocalization();

// Exact lookup: "zh-Hans" gives Simplified Chinese, "fr-CA" gives none.
std::optional<QString> defaultOutputLanguage(const QString& localization);

std::optional<QString> normalizedOverride(const SettingsStore& settings, const QString& localization);
std::optional<QString> languageInstruction(bool forJSON, const SettingsStore& settings, const QString& localization);

// The same over the standard settings store and the application's localisation.
std::optional<QString> normalizedOverride();
std::optional<QString> languageInstruction(bool forJSON);

} // namespace LLMOutputLanguagePreferences
