#pragma once

#include <QString>
#include <QStringList>

#include <optional>

class SettingsStore;

// The language in which models should answer: the user's saved choice
// ("llmOutputLanguageOverride"), else a default from the interface language;
// English and unsupported interface languages give none, and prompts then carry
// no language sentence.
namespace LLMOutputLanguagePreferences {

// The localisations the interface is translated into. English only: the
// application ships no translations yet.
QStringList shippedLocalizations();

// The one localisation of `shipped` that the interface shows for a list of
// preferred interface languages ("fr-CA", "de_DE", "zh-Hant-TW"…): the first
// preferred language that has a shipped localisation, exactly or by its
// language (and, for Chinese, its script); the first shipped one (English)
// when none has.
QString interfaceLocalization(const QStringList& preferredLanguages, const QStringList& shipped);

// The localisation the running interface shows: the system's interface
// languages matched against the shipped localisations. The place where a
// user's own interface-language choice will be asked first.
QString applicationLocalization();

// Exact lookup: "zh-Hans" gives Simplified Chinese, "fr-CA" gives none.
std::optional<QString> defaultOutputLanguage(const QString& localization);

std::optional<QString> normalizedOverride(const SettingsStore& settings, const QString& localization);
std::optional<QString> languageInstruction(bool forJSON, const SettingsStore& settings, const QString& localization);

// The same over the standard settings store and the application's localisation.
std::optional<QString> normalizedOverride();
std::optional<QString> languageInstruction(bool forJSON);

} // namespace LLMOutputLanguagePreferences
