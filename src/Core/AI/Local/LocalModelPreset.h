#pragma once

#include "Core/AI/Local/LocalEngine.h"

#include <QList>
#include <QString>
#include <QStringList>
#include <QUrl>

#include <optional>

class SettingsStore;

// The two recommended local vision models.
enum class LocalModelPreset { qwen3VL4B, qwen25VL3B };

QList<LocalModelPreset> allLocalModelPresets();
QString localModelPresetText(LocalModelPreset preset); // "qwen3_vl_4b", "qwen25_vl_3b"
std::optional<LocalModelPreset> localModelPresetFromText(const QString& text);

// How to install a preset on an engine, for the set-up screens.
struct LocalModelInstructionSet {
    QString title;
    QString subtitle;
    QStringList bullets;
    std::optional<QString> commandTitle;
    std::optional<QString> commandSubtitle;
    std::optional<QString> command;
    std::optional<QString> buttonTitle;
    std::optional<QUrl> buttonURL;
    std::optional<QString> note;
};

namespace LocalModelPresets {
QString displayName(LocalModelPreset preset);
QStringList highlightBullets(LocalModelPreset preset);
// The id the engine knows the model by; exact, case-sensitive.
QString modelId(LocalModelPreset preset, LocalEngine engine);
LocalModelInstructionSet instructions(LocalModelPreset preset, LocalEngine engine);
} // namespace LocalModelPresets

// Which preset the saved model id matches, and whether the offer of the newer
// model is shown. Read and written in `settings` at each call.
namespace LocalModelPreferences {
QString defaultModelId(LocalEngine engine);
std::optional<LocalModelPreset> currentPreset(const SettingsStore& settings);
void savePreset(LocalModelPreset preset, SettingsStore& settings);
void clearPreset(SettingsStore& settings);
// Stores the preset whose id for `engine` equals the trimmed model id, or
// removes the stored preset when none does.
void syncPreset(LocalEngine engine, const QString& modelId, SettingsStore& settings);
bool shouldShowUpgradeBanner(LocalEngine engine, const QString& modelId, const SettingsStore& settings);
void markUpgradeDismissed(bool dismissed, SettingsStore& settings);
} // namespace LocalModelPreferences
