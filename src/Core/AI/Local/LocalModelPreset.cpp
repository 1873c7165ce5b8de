#include "Core/AI/Local/LocalModelPreset.h"

#include "Core/Storage/ProviderKeyNames.h"
#include "Platform/SettingsStore.h"

#include <QCoreApplication>

namespace {
const QString dismissedKey = QStringLiteral("llmLocalModelUpgradeDismissed");

QString tr(const char* text) { return QCoreApplication::translate("LocalModelPreset", text); }
} // namespace

QList<LocalModelPreset> allLocalModelPresets() { return {LocalModelPreset::qwen3VL4B, LocalModelPreset::qwen25VL3B}; }

QString localModelPresetText(LocalModelPreset preset)
{
    return preset == LocalModelPreset::qwen3VL4B ? QStringLiteral("qwen3_vl_4b") : QStringLiteral("qwen25_vl_3b");
}

std::optional<LocalModelPreset> localModelPresetFromText(const QString& text)
{
    for (const LocalModelPreset preset : allLocalModelPresets()) {
        if (localModelPresetText(preset) == text)
            return preset;
    }
    return std::nullopt;
}

namespace LocalModelPresets {

QString displayName(LocalModelPreset preset)
{
    return preset == LocalModelPreset::qwen3VL4B ? tr("Qwen3-VL 4B") : tr("Qwen2.5-VL 3B");
}

QStringList highlightBullets(LocalModelPreset preset)
{
    if (preset == LocalModelPreset::qwen3VL4B)
        return {tr("New, most powerful local VLM"), tr("Longer reasoning chains for complex sessions"),
                tr("Fits on most machines with a recent graphics card (≈5GB VRAM)")};
    return {tr("Legacy default for Ombrix local mode"), tr("Lower VRAM footprint but weaker perception")};
}

QString modelId(LocalModelPreset preset, LocalEngine engine)
{
    const bool lmStudio = engine == LocalEngine::lmstudio;
    if (preset == LocalModelPreset::qwen3VL4B)
        return lmStudio ? QStringLiteral("Qwen3-VL-4B-Instruct") : QStringLiteral("qwen3-vl:4b");
    return lmStudio ? QStringLiteral("qwen2.5-vl-3b-instruct") : QStringLiteral("qwen2.5vl:3b");
}

LocalModelInstructionSet instructions(LocalModelPreset preset, LocalEngine engine)
{
    LocalModelInstructionSet set;
    if (engine == LocalEngine::lmstudio) {
        set.title = tr("Install inside LM Studio");
        set.subtitle = tr("Make sure you're on 0.3.31. Use LM Studio's model browser to download the GGUF build.");
        set.bullets = {tr("Open LM Studio and click the Models tab"),
                       QStringLiteral("Search for \"") + modelId(preset, engine) + QLatin1Char('"'),
                       tr("Download the Instruct variant, then start Local Server")};
        set.buttonTitle = tr("Open download in LM Studio");
        set.buttonURL = QUrl(preset == LocalModelPreset::qwen3VL4B
                                 ? QStringLiteral("https://model.lmstudio.ai/download/lmstudio-community/Qwen3-VL-4B-Instruct-GGUF")
                                 : QStringLiteral("https://model.lmstudio.ai/download/lmstudio-community/Qwen2.5-VL-3B-Instruct-GGUF"));
        set.note = tr("Tip: enable \"Launch local server\" so Ombrix can talk to LM Studio at ")
                   + localEngineDefaultBaseURL(LocalEngine::lmstudio) + QLatin1Char('.');
        return set;
    }
    set.title = tr("Install via Ollama");
    set.subtitle = tr("Make sure you're on Ollama 0.12.10 or newer before pulling the model.");
    set.bullets = {tr("Open a terminal"), tr("Run the pull command below (≈5GB download)"),
                   tr("Keep Ollama running in the background")};
    set.commandTitle = tr("Run this command:");
    set.commandSubtitle = QStringLiteral("Downloads ") + displayName(preset) + QStringLiteral(" for Ollama");
    set.command = QStringLiteral("ollama pull ") + modelId(preset, LocalEngine::ollama);
    set.note = tr("Need to stay on Qwen2.5? Keep your current model selected and skip this upgrade.");
    return set;
}

} // namespace LocalModelPresets

namespace LocalModelPreferences {

QString defaultModelId(LocalEngine engine) { return LocalModelPresets::modelId(LocalModelPreset::qwen3VL4B, engine); }

std::optional<LocalModelPreset> currentPreset(const SettingsStore& settings)
{
    const std::optional<QString> stored = settings.stringValue(ProviderKeyNames::localModelPreset());
    return stored ? localModelPresetFromText(*stored) : std::nullopt;
}

void savePreset(LocalModelPreset preset, SettingsStore& settings)
{
    settings.setString(ProviderKeyNames::localModelPreset(), localModelPresetText(preset));
}

void clearPreset(SettingsStore& settings) { settings.remove(ProviderKeyNames::localModelPreset()); }

void syncPreset(LocalEngine engine, const QString& modelId, SettingsStore& settings)
{
    const QString trimmed = modelId.trimmed();
    if (!trimmed.isEmpty()) {
        for (const LocalModelPreset preset : allLocalModelPresets()) {
            if (LocalModelPresets::modelId(preset, engine) == trimmed) {
                savePreset(preset, settings);
                return;
            }
        }
    }
    clearPreset(settings);
}

bool shouldShowUpgradeBanner(LocalEngine engine, const QString& modelId, const SettingsStore& settings)
{
    if (settings.boolValue(dismissedKey, false))
        return false;
    if (currentPreset(settings) == LocalModelPreset::qwen3VL4B)
        return false;
    return modelId.trimmed() == LocalModelPresets::modelId(LocalModelPreset::qwen25VL3B, engine);
}

void markUpgradeDismissed(bool dismissed, SettingsStore& settings) { settings.setBool(dismissedKey, dismissed); }

} // namespace LocalModelPreferences
