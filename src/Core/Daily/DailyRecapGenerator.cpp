#include "Core/Daily/DailyRecapGenerator.h"

#include "Core/AI/Agents/AgentRunTypes.h"
#include "Core/AI/Agents/ClaudeProvider.h"
#include "Core/AI/Agents/CodexProvider.h"
#include "Core/AI/Agents/LoginShellRunner.h"
#include "Core/AI/Gemini/GeminiDirectProvider.h"
#include "Core/AI/Hosted/OmbrixBackendConfiguration.h"
#include "Core/AI/Hosted/OmbrixBackendProvider.h"
#include "Core/AI/LLMOutputLanguagePreferences.h"
#include "Core/AI/Local/LocalEngine.h"
#include "Core/AI/Local/OllamaProvider.h"
#include "Core/Daily/DailyRecapPrompts.h"
#include "Core/Security/KeychainManager.h"
#include "Core/Storage/ProviderKeyNames.h"
#include "Platform/SettingsStore.h"
#include "System/AnalyticsService.h"

#include <QJsonArray>

namespace {

using Kind = DailyRecapGeneratorError::Kind;

void throwIfCancelled(const std::shared_ptr<CancellationToken>& cancellation)
{
    if (cancellation && cancellation->isCancelled())
        throw AgentErrors::cancelled();
}

// The provider's waits between attempts end with the run's cancellation (the
// environment's own sleeper waits on a token of its own, which nobody cancels).
std::function<void(double)> sleepUntilCancelled(const std::shared_ptr<CancellationToken>& cancellation,
                                                std::function<void(double)> sleep)
{
    if (!cancellation)
        return sleep;
    return [cancellation](double seconds) {
        if (!cancellation->waitFor(seconds))
            throw geminiCancellationError();
    };
}

QString trimmedSetting(const SettingsStore& settings, const QString& key)
{
    return settings.stringValue(key).value_or(QString()).trimmed();
}

} // namespace

DailyRecapGeneratorEnvironment DailyRecapGeneratorEnvironment::standard()
{
    DailyRecapGeneratorEnvironment env;
    env.settings = &SettingsStore::standard();
    env.capture = [](const QString& event, const QVariantMap& properties) {
        AnalyticsService::shared().capture(event, properties);
    };
    env.geminiKey = [] { return KeychainManager::shared().retrieve(ProviderKeyNames::geminiSecret()); };
    env.hostedToken = [] { return OmbrixBackendProvider::dailyRecapToken(); };
    env.isInstalled = [](const QString& tool) { return LoginShellRunner::isInstalled(tool); };
    env.languageInstruction = [] { return LLMOutputLanguagePreferences::languageInstruction(true); };
    env.preferredOutputLanguage = [] { return LLMOutputLanguagePreferences::normalizedOverride(); };
    env.now = [] { return QDateTime::currentDateTime(); };
    env.localEnvironment = [] { return LocalProviderEnvironment::standard(); };
    env.geminiEnvironment = [] { return GeminiEnvironment::standard(); };
    env.agentEnvironment = [] { return AgentCLIEnvironment::standard(); };
    return env;
}

DailyRecapGenerator::DailyRecapGenerator(DailyRecapGeneratorEnvironment environment) : m_env(std::move(environment)) {}

DailyRecapGenerator& DailyRecapGenerator::shared()
{
    static DailyRecapGenerator generator(DailyRecapGeneratorEnvironment::standard());
    return generator;
}

DailyRecapProvider DailyRecapGenerator::selectedProvider() const { return DailyRecapProviders::load(*m_env.settings); }

bool DailyRecapGenerator::localProviderIsConfigured() const
{
    if (m_env.settings->boolValue(QStringLiteral("ollamaSetupComplete"), false))
        return true;
    return !trimmedSetting(*m_env.settings, ProviderKeyNames::localBaseURL()).isEmpty()
           && !trimmedSetting(*m_env.settings, ProviderKeyNames::localModelId()).isEmpty();
}

QString DailyRecapGenerator::localBaseURL() const
{
    const QString saved = trimmedSetting(*m_env.settings, ProviderKeyNames::localBaseURL());
    if (!saved.isEmpty())
        return saved;
    const LocalEngine engine =
        localEngineFromText(m_env.settings->stringValue(ProviderKeyNames::localEngine()).value_or(QString()))
            .value_or(LocalEngine::ollama);
    return localEngineDefaultBaseURL(engine);
}

QString DailyRecapGenerator::localPrompt(const DailyRecapGenerationContext& context) const
{
    return DailyRecapPrompts::makeLocalPrompt(context.sourceDayString, context.cards,
                                              m_env.languageInstruction ? m_env.languageInstruction() : std::nullopt);
}

DailyStandupDraft DailyRecapGenerator::generate(const DailyRecapGenerationContext& context,
                                                const std::shared_ptr<CancellationToken>& cancellation) const
{
    if (context.cards.isEmpty())
        throw DailyRecapGeneratorError(Kind::emptyCards, context.sourceDayString);
    const DailyRecapProvider provider = selectedProvider();
    const DailyStandupGenerationMetadata metadata = DailyStandupGenerationMetadata::make(
        provider, *m_env.settings, context.sourceDayString, m_env.now ? m_env.now() : QDateTime::currentDateTime());
    throwIfCancelled(cancellation);
    switch (provider) {
    case DailyRecapProvider::ombrix: return generateWithOmbrix(context, metadata);
    case DailyRecapProvider::local: return generateWithLocal(context, metadata, cancellation);
    case DailyRecapProvider::gemini: return generateWithGemini(context, metadata, cancellation);
    case DailyRecapProvider::chatgpt: return generateWithChatGPT(context, metadata, cancellation);
    case DailyRecapProvider::claude: return generateWithClaude(context, metadata, cancellation);
    case DailyRecapProvider::none: break;
    }
    throw DailyRecapGeneratorError(Kind::noProviderSelected);
}

DailyStandupDraft DailyRecapGenerator::generateWithOmbrix(const DailyRecapGenerationContext& context,
                                                          const DailyStandupGenerationMetadata& metadata) const
{
    const QString token = m_env.hostedToken ? m_env.hostedToken().trimmed() : QString();
    const std::optional<QString> endpoint = OmbrixBackendConfiguration::endpoint(*m_env.settings);
    if (token.isEmpty() || !endpoint)
        throw DailyRecapGeneratorError(Kind::missingOmbrixAuthToken);
    OmbrixBackendProvider provider(token, *endpoint);
    OmbrixDailyGenerationRequest request;
    request.day = context.sourceDayString;
    request.cardsText = DailyRecapPrompts::makeCardsText(context.sourceDayString, context.cards);
    request.observationsText =
        DailyRecapPrompts::makeObservationsText(context.sourceDayString, context.observations, m_env.zone);
    request.priorDailyText = DailyRecapPrompts::makePriorDailyText(context.priorEntries);
    request.preferencesText =
        DailyRecapPrompts::makePreferencesText(context.highlightsTitle, context.tasksTitle, context.blockersTitle);
    request.preferredOutputLanguage = m_env.preferredOutputLanguage ? m_env.preferredOutputLanguage() : std::nullopt;
    const OmbrixDailyGenerationResponse response = provider.generateDaily(request);
    if (response.highlights.isEmpty() && response.unfinished.isEmpty() && response.blockers.isEmpty())
        throw DailyRecapGeneratorError(Kind::emptyGeneratedContent, context.sourceDayString);

    const auto asArray = [](const QStringList& texts) { return QJsonValue(QJsonArray::fromStringList(texts)); };
    DailyStandupDraft draft;
    draft.highlightsTitle = context.highlightsTitle;
    draft.tasksTitle = context.tasksTitle;
    draft.blockersTitle = context.blockersTitle;
    draft.highlights = DailyRecapPrompts::normalizedBulletItems(DailyRecapPrompts::normalizedStrings(asArray(response.highlights)));
    draft.tasks = DailyRecapPrompts::normalizedBulletItems(DailyRecapPrompts::normalizedStrings(asArray(response.unfinished)));
    draft.blockersBody = DailyRecapPrompts::normalizedStrings(asArray(response.blockers)).join(QLatin1Char('\n'));
    draft.generation = metadata;
    if (!draft.hasGeneratedContent())
        throw DailyRecapGeneratorError(Kind::emptyGeneratedContent, context.sourceDayString);
    return draft;
}

DailyStandupDraft DailyRecapGenerator::generateWithLocal(const DailyRecapGenerationContext& context,
                                                         const DailyStandupGenerationMetadata& metadata,
                                                         const std::shared_ptr<CancellationToken>& cancellation) const
{
    if (!localProviderIsConfigured())
        throw DailyRecapGeneratorError(Kind::missingLocalConfiguration);
    LocalProviderEnvironment environment = m_env.localEnvironment();
    environment.settings = m_env.settings;
    environment.cancellation = cancellation;
    environment.sleep = sleepUntilCancelled(cancellation, environment.sleep);
    const OllamaProvider provider(localBaseURL(), environment);
    const QString text = provider.generateText(localPrompt(context), 8192).text;
    throwIfCancelled(cancellation);
    return DailyRecapPrompts::makeDraft(DailyRecapPrompts::parseLocalResponse(text), context, metadata);
}

DailyStandupDraft DailyRecapGenerator::generateWithGemini(const DailyRecapGenerationContext& context,
                                                          const DailyStandupGenerationMetadata& metadata,
                                                          const std::shared_ptr<CancellationToken>& cancellation) const
{
    const QString key = (m_env.geminiKey ? m_env.geminiKey() : std::nullopt).value_or(QString()).trimmed();
    if (key.isEmpty())
        throw DailyRecapGeneratorError(Kind::missingGeminiAPIKey);
    GeminiEnvironment environment = m_env.geminiEnvironment();
    environment.settings = m_env.settings;
    environment.cancellation = cancellation;
    environment.sleep = sleepUntilCancelled(cancellation, environment.sleep);
    GeminiDirectProvider provider(key, GeminiModelPreference(), environment);
    const QString text = provider.generateText(localPrompt(context), 8192).text;
    throwIfCancelled(cancellation);
    return DailyRecapPrompts::makeDraft(DailyRecapPrompts::parseLocalResponse(text), context, metadata);
}

DailyStandupDraft DailyRecapGenerator::generateWithChatGPT(const DailyRecapGenerationContext& context,
                                                           const DailyStandupGenerationMetadata& metadata,
                                                           const std::shared_ptr<CancellationToken>& cancellation) const
{
    if (!m_env.isInstalled(QStringLiteral("codex")))
        throw DailyRecapGeneratorError(Kind::missingCodexCLI);
    CodexProvider provider(m_env.agentEnvironment());
    const QString prompt = localPrompt(context);
    // The recap only reads what it is given: the run may not write anywhere.
    const AgentCLIProvider::TextRunOptions options{cancellation, QStringLiteral("read-only")};
    const auto attempt = [&](const QString& model) {
        throwIfCancelled(cancellation);
        const QString text = provider.generateText(prompt, model, CodexProvider::reasoningEffort(), true, options).text;
        throwIfCancelled(cancellation);
        DailyStandupGenerationMetadata attemptMetadata = metadata;
        attemptMetadata.modelOrTool = model;
        return DailyRecapPrompts::makeDraft(DailyRecapPrompts::parseLocalResponse(text), context, attemptMetadata);
    };
    try {
        return attempt(codexPrimaryModel());
    } catch (...) {
        const ErrorInfo info = describe(std::current_exception());
        if (info.isCancellation())
            throw;
        throwIfCancelled(cancellation);
    }
    if (m_env.capture)
        m_env.capture(QStringLiteral("llm_model_fallback"),
                      {{QStringLiteral("provider"), QStringLiteral("chat_cli")},
                       {QStringLiteral("provider_id"), QStringLiteral("chatgpt")},
                       {QStringLiteral("operation"), QStringLiteral("daily_recap")},
                       {QStringLiteral("from_model"), codexPrimaryModel()},
                       {QStringLiteral("to_model"), codexFallbackModel()},
                       {QStringLiteral("reason"), QStringLiteral("generation_failed")}});
    return attempt(codexFallbackModel());
}

DailyStandupDraft DailyRecapGenerator::generateWithClaude(const DailyRecapGenerationContext& context,
                                                          const DailyStandupGenerationMetadata& metadata,
                                                          const std::shared_ptr<CancellationToken>& cancellation) const
{
    if (!m_env.isInstalled(QStringLiteral("claude")))
        throw DailyRecapGeneratorError(Kind::missingClaudeCLI);
    ClaudeProvider provider(m_env.agentEnvironment());
    const QString text =
        provider.generateText(localPrompt(context), QStringLiteral("opus"), std::nullopt, true, {cancellation, {}}).text;
    throwIfCancelled(cancellation);
    return DailyRecapPrompts::makeDraft(DailyRecapPrompts::parseLocalResponse(text), context, metadata);
}

DailyRecapAvailabilityMap DailyRecapGenerator::availabilitySnapshot() const
{
    const QString geminiKey = (m_env.geminiKey ? m_env.geminiKey() : std::nullopt).value_or(QString()).trimmed();
    const bool codex = m_env.isInstalled(QStringLiteral("codex"));
    const bool claude = m_env.isInstalled(QStringLiteral("claude"));
    const bool local = localProviderIsConfigured();
    const QString localModel = DailyRecapProviders::currentLocalModelID(*m_env.settings);
    using namespace DailyRecapProviders;
    DailyRecapAvailabilityMap map;
    map.insert(DailyRecapProvider::ombrix, {true, pickerSubtitle(DailyRecapProvider::ombrix)});
    map.insert(DailyRecapProvider::local,
               local ? DailyRecapProviderAvailability{true, localModel.isEmpty() ? pickerSubtitle(DailyRecapProvider::local)
                                                                                 : localModel}
                     : DailyRecapProviderAvailability{false, QStringLiteral("Configure Ollama or LM Studio before using this provider")});
    map.insert(DailyRecapProvider::gemini,
               !geminiKey.isEmpty()
                   ? DailyRecapProviderAvailability{true, pickerSubtitle(DailyRecapProvider::gemini)}
                   : DailyRecapProviderAvailability{false, QStringLiteral("Add a Gemini API key before using this provider")});
    map.insert(DailyRecapProvider::chatgpt,
               codex ? DailyRecapProviderAvailability{true, pickerSubtitle(DailyRecapProvider::chatgpt)}
                     : DailyRecapProviderAvailability{false, QStringLiteral("Install Codex CLI before using this provider")});
    map.insert(DailyRecapProvider::claude,
               claude ? DailyRecapProviderAvailability{true, pickerSubtitle(DailyRecapProvider::claude)}
                      : DailyRecapProviderAvailability{false, QStringLiteral("Install Claude Code before using this provider")});
    map.insert(DailyRecapProvider::none, {true, pickerSubtitle(DailyRecapProvider::none)});
    return map;
}

DailyRecapGenerator::ErrorInfo DailyRecapGenerator::describe(const std::exception_ptr& error)
{
    try {
        std::rethrow_exception(error);
    } catch (const DailyRecapGeneratorError& recap) {
        return {DailyRecapGeneratorError::domain(), recap.code(), recap.description()};
    } catch (const ProviderError& provider) {
        return {provider.domain, provider.code, provider.localizedDescription};
    } catch (const std::exception& other) {
        return {QStringLiteral("std::exception"), 0, QString::fromUtf8(other.what())};
    } catch (...) {
        return {QStringLiteral("unknown"), 0, QStringLiteral("Unknown error")};
    }
}
