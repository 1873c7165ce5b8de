#include "Views/Settings/ProvidersSettingsViewModel.h"

#include "Core/AI/Agents/ChatGPTCardPrompt.h"
#include "Core/AI/Agents/ClaudeCardPrompt.h"
#include "Core/AI/Gemini/GeminiPromptPreferences.h"
#include "Core/AI/Local/OllamaPromptPreferences.h"
#include "Core/AI/ProviderPreferences.h"
#include "Platform/SettingsStore.h"

// The blocks of each family by index: Gemini and the agents title, summary,
// detailed summary; the local family title, summary.

std::optional<QString> ProvidersSettingsViewModel::normalizedOverride(const QString& text, bool enabled)
{
    if (!enabled)
        return std::nullopt;
    const QString trimmed = text.trimmed();
    if (trimmed.isEmpty())
        return std::nullopt;
    return trimmed;
}

QString ProvidersSettingsViewModel::defaultBlock(PromptFamily family, int index) const
{
    switch (family) {
    case PromptFamily::gemini:
        return index == 0   ? GeminiPromptSections::defaultTitleBlock()
            : index == 1 ? GeminiPromptSections::defaultSummaryBlock()
                         : GeminiPromptSections::defaultDetailedBlock();
    case PromptFamily::ollama:
        return index == 0 ? OllamaPromptSections::defaultTitleBlock() : OllamaPromptSections::defaultSummaryBlock();
    case PromptFamily::agent: {
        if (m_selectedAgentPromptProvider == LLMProviderID::claude) {
            const ClaudePromptSections sections{ActivityCardPromptOverrides{}};
            return index == 0 ? sections.title : index == 1 ? sections.summary : sections.detailedSummary;
        }
        const CodexPromptSections sections{ActivityCardPromptOverrides{}};
        return index == 0 ? sections.title : index == 1 ? sections.summary : sections.detailedSummary;
    }
    }
    return QString();
}

QVariantMap ProvidersSettingsViewModel::defaultPromptTexts() const
{
    return {{QStringLiteral("geminiTitle"), defaultBlock(PromptFamily::gemini, 0)},
            {QStringLiteral("geminiSummary"), defaultBlock(PromptFamily::gemini, 1)},
            {QStringLiteral("geminiDetailed"), defaultBlock(PromptFamily::gemini, 2)},
            {QStringLiteral("ollamaTitle"), defaultBlock(PromptFamily::ollama, 0)},
            {QStringLiteral("ollamaSummary"), defaultBlock(PromptFamily::ollama, 1)},
            {QStringLiteral("agentTitle"), defaultBlock(PromptFamily::agent, 0)},
            {QStringLiteral("agentSummary"), defaultBlock(PromptFamily::agent, 1)},
            {QStringLiteral("agentDetailed"), defaultBlock(PromptFamily::agent, 2)}};
}

void ProvidersSettingsViewModel::setPromptSwitch(PromptFamilyState& state, int index, bool on)
{
    if (state.use[index] != on) {
        state.use[index] = on;
        emit promptsChanged();
    }
    persistIfReady(state);
}

void ProvidersSettingsViewModel::setPromptText(PromptFamilyState& state, int index, const QString& text)
{
    if (state.text[index] != text) {
        state.text[index] = text;
        emit promptsChanged();
    }
    persistIfReady(state);
}

void ProvidersSettingsViewModel::persistIfReady(PromptFamilyState& state)
{
    if (state.loaded && !state.updating)
        persist(state);
}

void ProvidersSettingsViewModel::persist(PromptFamilyState& state)
{
    SettingsStore& settings = *m_env.settings;
    const auto block = [&state](int index) { return normalizedOverride(state.text[index], state.use[index]); };
    switch (state.family) {
    case PromptFamily::gemini: {
        const GeminiPromptOverrides overrides{block(0), block(1), block(2)};
        if (overrides.isEmpty())
            GeminiPromptPreferences::reset(settings);
        else
            GeminiPromptPreferences::save(overrides, settings);
        return;
    }
    case PromptFamily::ollama: {
        OllamaPromptOverrides overrides;
        overrides.summaryBlock = block(1);
        overrides.titleBlock = block(0);
        if (overrides.isEmpty())
            OllamaPromptPreferences::reset(settings);
        else
            OllamaPromptPreferences::save(overrides, settings);
        return;
    }
    case PromptFamily::agent: {
        const ActivityCardPromptOverrides overrides{block(0), block(1), block(2)};
        const bool codex = m_selectedAgentPromptProvider == LLMProviderID::chatGPT;
        if (!codex && m_selectedAgentPromptProvider != LLMProviderID::claude)
            return;
        const PromptOverridePreferences store = codex ? CodexPromptPreferences::preferences()
                                                      : ClaudePromptPreferences::preferences();
        if (overrides.isEmpty()) {
            settings.remove(store.key());
            return;
        }
        try {
            store.saveVerified(overrides, settings);
        } catch (const ProviderPromptPreferencesError&) {
            // The store has put back what it held; the editor keeps the user's text.
        }
        return;
    }
    }
}

void ProvidersSettingsViewModel::loadFamily(PromptFamilyState& state, bool force)
{
    if (state.loaded && !force)
        return;
    state.updating = true;
    std::optional<QString> blocks[3];
    switch (state.family) {
    case PromptFamily::gemini: {
        const GeminiPromptOverrides stored = GeminiPromptPreferences::load(*m_env.settings);
        blocks[0] = stored.titleBlock;
        blocks[1] = stored.summaryBlock;
        blocks[2] = stored.detailedBlock;
        break;
    }
    case PromptFamily::ollama: {
        const OllamaPromptOverrides stored = OllamaPromptPreferences::load(*m_env.settings);
        blocks[0] = stored.titleBlock;
        blocks[1] = stored.summaryBlock;
        break;
    }
    case PromptFamily::agent: {
        ActivityCardPromptOverrides stored;
        if (m_selectedAgentPromptProvider == LLMProviderID::chatGPT)
            stored = CodexPromptPreferences::load(*m_env.settings);
        else if (m_selectedAgentPromptProvider == LLMProviderID::claude)
            stored = ClaudePromptPreferences::load(*m_env.settings);
        blocks[0] = stored.titleBlock;
        blocks[1] = stored.summaryBlock;
        blocks[2] = stored.detailedBlock;
        break;
    }
    }
    for (int i = 0; i < state.blocks; ++i) {
        const std::optional<QString> trimmed = blocks[i] ? std::optional<QString>(blocks[i]->trimmed()) : std::nullopt;
        setPromptSwitch(state, i, trimmed && !trimmed->isEmpty());
    }
    for (int i = 0; i < state.blocks; ++i) {
        const std::optional<QString> trimmed = blocks[i] ? std::optional<QString>(blocks[i]->trimmed()) : std::nullopt;
        setPromptText(state, i, trimmed.value_or(defaultBlock(state.family, i)));
    }
    state.updating = false;
    state.loaded = true;
    emit promptsChanged();
}

void ProvidersSettingsViewModel::resetFamily(PromptFamilyState& state)
{
    state.updating = true;
    for (int i = 0; i < state.blocks; ++i)
        setPromptSwitch(state, i, false);
    for (int i = 0; i < state.blocks; ++i)
        setPromptText(state, i, defaultBlock(state.family, i));
    SettingsStore& settings = *m_env.settings;
    switch (state.family) {
    case PromptFamily::gemini: GeminiPromptPreferences::reset(settings); break;
    case PromptFamily::ollama: OllamaPromptPreferences::reset(settings); break;
    case PromptFamily::agent:
        if (m_selectedAgentPromptProvider == LLMProviderID::chatGPT)
            settings.remove(CodexPromptPreferences::preferences().key());
        else if (m_selectedAgentPromptProvider == LLMProviderID::claude)
            settings.remove(ClaudePromptPreferences::preferences().key());
        break;
    }
    state.updating = false;
    state.loaded = true;
    emit promptsChanged();
}

void ProvidersSettingsViewModel::loadGeminiPromptOverridesIfNeeded(bool force)
{
    loadFamily(m_gemini, force);
}

void ProvidersSettingsViewModel::loadOllamaPromptOverridesIfNeeded(bool force)
{
    loadFamily(m_ollama, force);
}

void ProvidersSettingsViewModel::loadAgentPromptOverridesIfNeeded(bool force)
{
    loadFamily(m_agent, force);
}

void ProvidersSettingsViewModel::resetGeminiPromptOverrides()
{
    resetFamily(m_gemini);
}

void ProvidersSettingsViewModel::resetOllamaPromptOverrides()
{
    resetFamily(m_ollama);
}

void ProvidersSettingsViewModel::resetAgentPromptOverrides()
{
    resetFamily(m_agent);
}

void ProvidersSettingsViewModel::setSelectedAgentPromptProvider(LLMProviderID provider)
{
    if (provider == m_selectedAgentPromptProvider)
        return;
    if (provider != LLMProviderID::chatGPT && provider != LLMProviderID::claude) {
        // Only the two agents have their own prompts: the previous agent stays
        // and its stored overrides are read again.
        loadAgentPromptOverridesIfNeeded(true);
        emit promptsChanged();
        return;
    }
    m_selectedAgentPromptProvider = provider;
    emit promptsChanged();
    loadAgentPromptOverridesIfNeeded(true);
}

void ProvidersSettingsViewModel::setSelectedAgentPromptProviderText(const QString& text)
{
    if (const std::optional<LLMProviderID> id = llmProviderIDFromText(text))
        setSelectedAgentPromptProvider(*id);
}
