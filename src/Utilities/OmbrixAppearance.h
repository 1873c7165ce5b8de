#pragma once

#include <QString>

#include <optional>

class SettingsStore;

// The user's appearance choice, kept as its text under "ombrixAppearance".
enum class OmbrixAppearance { system, light, dark };

QString ombrixAppearanceText(OmbrixAppearance appearance);
// "System", "Light" or "Dark", translated.
QString ombrixAppearanceTitle(OmbrixAppearance appearance);
std::optional<OmbrixAppearance> ombrixAppearanceFromText(const QString& text);

inline QString ombrixAppearanceKey() { return QStringLiteral("ombrixAppearance"); }
// The stored choice; system when absent or not one of the three texts.
OmbrixAppearance currentOmbrixAppearance(const SettingsStore& settings);

// Whether the application draws dark: onboarding is always light; afterwards
// the stored choice decides, "system" following the desktop.
bool effectiveAppearanceIsDark(const SettingsStore& settings, bool systemPrefersDark);
