#pragma once

#include <QList>
#include <QString>
#include <QStringList>

class SettingsStore;

// The interface language the user chose; `system` follows the desktop.
enum class AppLanguage { system, english, simplifiedChinese, korean, german, russian, french, traditionalChinese, japanese };

QList<AppLanguage> allAppLanguages();
// "" for system, else the language code ("en", "zh-Hans", …).
QString appLanguageCode(AppLanguage language);
// The language's own name; only "System default" is translated.
QString appLanguageTitle(AppLanguage language);

// The choice is kept as an array of language codes under "AppleLanguages"
// and applies from the next start of the application.
namespace AppLanguagePreferences {
AppLanguage selection(const SettingsStore& settings);
// The supported language that a list of preferred codes amounts to;
// English when none matches.
AppLanguage selection(const QStringList& preferredLanguages);
void setSelection(AppLanguage language, SettingsStore& settings);
} // namespace AppLanguagePreferences
