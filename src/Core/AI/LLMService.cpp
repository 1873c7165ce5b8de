#include "Core/AI/LLMService.h"

#include "Core/AI/ProviderPreferences.h"
#include "Core/AI/StandardTimelineProviderFactory.h"
#include "Core/Storage/ProviderKeyNames.h"
#include "Core/Storage/StorageManager.h"
#include "Core/Security/KeychainManager.h"
#include "Platform/CancellationToken.h"
#include "Platform/Logging.h"
#include "Platform/SecretStore.h"
#include "Platform/SettingsStore.h"
#include "System/AnalyticsService.h"

#include <QSemaphore>
#include <QThreadPool>

BatchProviderActions BatchProviderActions::forwarding(std::shared_ptr<TimelineProvider> provider)
{
    return {
        [provider](const QList<Screenshot>& screenshots, const QDateTime& start, std::optional<qint64> batchId) {
            return provider->transcribeScreenshots(screenshots, start, batchId);
        },
        [provider](const QList<Observation>& observations, const ActivityGenerationContext& context,
                   std::optional<qint64> batchId) { return provider->generateActivityCards(observations, context, batchId); },
    };
}

LLMServiceEnvironment LLMServiceEnvironment::standard(std::shared_ptr<TimelineProviderFactory> providers)
{
    // The shared service may be reached before the application installs its
    // factory; it then builds the standard providers rather than none.
    if (!providers)
        providers = std::make_shared<StandardTimelineProviderFactory>();
    LLMServiceEnvironment environment{&SettingsStore::standard(), &KeychainManager::shared(),
                                      [] { return storedSessionToken(SecretStore::shared()); }, std::move(providers),
                                      &AnalyticsService::shared()};
    environment.storage = &StorageManager::shared();
    return environment;
}

LLMService::LLMService(LLMServiceEnvironment environment)
    : m_environment(std::move(environment)), m_self(std::make_shared<LLMService*>(this)),
      m_transcriptionSlots(std::make_unique<QSemaphore>(maxConcurrentTranscriptions)),
      m_cancellation(std::make_shared<CancellationToken>()),
      m_runs(std::make_unique<QThreadPool>())
{
    m_runs->setObjectName(QStringLiteral("com.ombrix.llmservice.batches"));
    // Runs waiting for a transcription slot or for the gate hold a thread.
    m_runs->setMaxThreadCount(8);
    if (m_environment.providers)
        m_environment.providers->setCancellation(m_cancellation);
}

LLMService::~LLMService() = default;

void LLMService::cancelRuns()
{
    if (m_cancellation->isCancelled())
        return;
    qCInfo(lcLLM).noquote() << QStringLiteral("[LLMService] Quitting: the batch runs stop at their next step");
    m_cancellation->cancel();
}

bool LLMService::runsCancelled() const
{
    return m_cancellation->isCancelled();
}

TimelineCardGenerationGate& LLMService::timelineCardGenerationGate()
{
    static TimelineCardGenerationGate gate;
    return gate;
}

ProviderError LLMService::noProviderError()
{
    return ProviderError(QStringLiteral("LLMService"), 1,
                         QStringLiteral("No LLM provider configured. Please configure in settings."));
}

std::optional<LLMProviderID> LLMService::configuredBackupProvider(LLMProviderID, const LLMProviderRouting& routing)
{
    if (routing.secondary && *routing.secondary != routing.primary)
        return routing.secondary;
    return std::nullopt;
}

// MARK: Construction

LLMService::BatchProvider LLMService::makeBatchProvider(LLMProviderID id)
{
    TimelineProviderFactory* providers = m_environment.providers.get();
    if (!providers)
        throw noProviderError();
    const auto forwardingTo = [](std::shared_ptr<TimelineProvider> provider) {
        if (!provider)
            throw noProviderError();
        return BatchProvider{BatchProviderActions::forwarding(std::move(provider)), nullptr};
    };
    switch (id) {
    case LLMProviderID::ombrix: {
        const std::optional<QString> endpoint =
            resolvedOmbrixEndpoint(OmbrixEndpointPreferences::load(*m_environment.settings));
        if (!endpoint)
            throw noProviderError();
        return forwardingTo(makeOmbrixProvider(*endpoint));
    }
    case LLMProviderID::gemini: {
        std::shared_ptr<TimelineProvider> gemini = makeGeminiProvider();
        if (!gemini)
            throw noProviderError();
        auto state = std::make_shared<GemmaFallbackState>();
        return {geminiActions(state, std::move(gemini), makeGemmaBackupProvider()), state};
    }
    case LLMProviderID::chatGPT: return forwardingTo(providers->makeCodex());
    case LLMProviderID::claude: return forwardingTo(providers->makeClaude());
    case LLMProviderID::openAICompatible: return forwardingTo(makeOpenAICompatibleProvider());
    case LLMProviderID::local: return forwardingTo(makeOllamaProvider(localProviderEndpoint()));
    }
    throw noProviderError();
}

TimelineProviderContext LLMService::makeTimelineProviderContext(LLMProviderID id)
{
    BatchProvider provider = makeBatchProvider(id);
    return {id, providerLabel(id), std::move(provider.actions), std::move(provider.fallbackState)};
}

BatchProviderActions LLMService::geminiActions(std::shared_ptr<GemmaFallbackState> state,
                                               std::shared_ptr<TimelineProvider> gemini,
                                               std::shared_ptr<TimelineProvider> gemma)
{
    const std::weak_ptr<LLMService*> service = m_self;
    const std::shared_ptr<CancellationToken> cancellation = m_cancellation;
    const auto reportFallback = [service](const QString& operation, const ProviderError& error,
                                          std::optional<qint64> batchId) {
        if (const auto alive = service.lock())
            (*alive)->logGemmaFallback(operation, error, batchId);
    };
    BatchProviderActions actions;
    actions.transcribeScreenshots = [=](const QList<Screenshot>& screenshots, const QDateTime& start,
                                        std::optional<qint64> batchId) {
        if (state->preferGemma && gemma)
            return gemma->transcribeScreenshots(screenshots, start, batchId);
        try {
            return gemini->transcribeScreenshots(screenshots, start, batchId);
        } catch (const ProviderError& error) {
            if (!gemma || cancellation->isCancelled())
                throw;
            state->preferGemma = true;
            reportFallback(QStringLiteral("transcribe"), error, batchId);
        }
        return gemma->transcribeScreenshots(screenshots, start, batchId);
    };
    actions.generateActivityCards = [=](const QList<Observation>& observations, const ActivityGenerationContext& context,
                                        std::optional<qint64> batchId) {
        if (state->preferGemma && gemma) {
            state->usedGemmaForCardGeneration = true;
            return gemma->generateActivityCards(observations, context, batchId);
        }
        try {
            return gemini->generateActivityCards(observations, context, batchId);
        } catch (const ProviderError& error) {
            if (!gemma || cancellation->isCancelled())
                throw;
            state->preferGemma = true;
            state->usedGemmaForCardGeneration = true;
            reportFallback(QStringLiteral("generate_cards"), error, batchId);
        }
        return gemma->generateActivityCards(observations, context, batchId);
    };
    return actions;
}

std::shared_ptr<TimelineProvider> LLMService::makeGeminiProvider()
{
    const std::optional<QString> key = m_environment.keychain->retrieve(ProviderKeyNames::geminiSecret());
    if (!key || key->isEmpty()) {
        qCWarning(lcLLM).noquote() << QStringLiteral("[LLMService] No Gemini API key in the keyring");
        return nullptr;
    }
    return m_environment.providers->makeGemini(*key);
}

std::shared_ptr<TimelineProvider> LLMService::makeGemmaBackupProvider()
{
    const std::optional<QString> key = m_environment.keychain->retrieve(ProviderKeyNames::geminiSecret());
    if (!key || key->isEmpty()) {
        qCWarning(lcLLM).noquote() << QStringLiteral("[LLMService] Failed to retrieve Gemini API key for Gemma fallback");
        return nullptr;
    }
    return m_environment.providers->makeGemmaBackup(*key, gemmaBackupModel());
}

std::shared_ptr<TimelineProvider> LLMService::makeOmbrixProvider(const QString& endpoint)
{
    const QString token =
        (m_environment.sessionToken ? m_environment.sessionToken() : std::nullopt).value_or(QString()).trimmed();
    if (token.isEmpty()) {
        qCWarning(lcLLM).noquote() << QStringLiteral("[LLMService] Ombrix provider unavailable: missing session token");
        return nullptr;
    }
    qCInfo(lcLLM).noquote() << QStringLiteral("[LLMService] Ombrix provider ready endpoint=") + endpoint
                               + QStringLiteral(" token_length=") + QString::number(token.size());
    return m_environment.providers->makeOmbrix(token, endpoint);
}

std::optional<QString> LLMService::resolvedOmbrixEndpoint(const std::optional<QString>& savedEndpoint)
{
    return m_environment.providers->resolveOmbrixEndpoint(savedEndpoint);
}

QString LLMService::localProviderEndpoint() const
{
    const QString saved =
        m_environment.settings->stringValue(ProviderKeyNames::localBaseURL()).value_or(QString()).trimmed();
    return saved.isEmpty() ? defaultLocalEndpoint() : saved;
}

std::shared_ptr<TimelineProvider> LLMService::makeOllamaProvider(const QString& endpoint)
{
    return m_environment.providers->makeOllama(endpoint);
}

std::shared_ptr<TimelineProvider> LLMService::makeOpenAICompatibleProvider()
{
    if (!m_environment.providers->hasCompleteOpenAICompatibleConfiguration()) {
        qCWarning(lcLLM).noquote() << QStringLiteral("[LLMService] OpenAI-compatible provider unavailable: incomplete configuration");
        return nullptr;
    }
    return m_environment.providers->makeOpenAICompatible(
        m_environment.keychain->retrieve(ProviderKeyNames::compatibleSecret()));
}

// MARK: Backup execution and analytics

QVariantMap LLMService::fallbackProps(const QString& operation, std::optional<qint64> batchId,
                                      LLMProviderID primaryProviderID, const QString& primaryProviderLabel,
                                      LLMProviderID backupProviderID, const QString& backupProviderLabel,
                                      const ProviderError& error)
{
    QVariantMap properties{
        {QStringLiteral("operation"), operation},
        {QStringLiteral("primary_provider"), llmProviderAnalyticsName(primaryProviderID)},
        {QStringLiteral("primary_provider_id"), llmProviderIDText(primaryProviderID)},
        {QStringLiteral("primary_provider_label"), primaryProviderLabel},
        {QStringLiteral("backup_provider"), llmProviderAnalyticsName(backupProviderID)},
        {QStringLiteral("backup_provider_id"), llmProviderIDText(backupProviderID)},
        {QStringLiteral("backup_provider_label"), backupProviderLabel},
        {QStringLiteral("error_domain"), error.domain},
        {QStringLiteral("error_code"), error.code},
    };
    if (batchId)
        properties.insert(QStringLiteral("batch_id"), *batchId);
    return properties;
}

bool LLMService::isRateLimitError(const ProviderError& error)
{
    const QString description = error.localizedDescription.toLower();
    const auto mentions = [&description](std::initializer_list<const char*> phrases) {
        for (const char* phrase : phrases) {
            if (description.contains(QString::fromUtf8(phrase)))
                return true;
        }
        return false;
    };
    if (error.domain == QLatin1String("GeminiError") || error.domain == QLatin1String("GeminiProvider")) {
        if (error.code == 429 || error.code == 403 || mentions({"quota", "rate limit", "too many requests"}))
            return true;
    }
    return mentions({"rate limit", "too many requests", "quota exceeded", "quota", "you've hit your limit"});
}

void LLMService::logGemmaFallback(const QString& operation, const ProviderError& error, std::optional<qint64> batchId)
{
    QVariantMap properties{
        {QStringLiteral("provider"), QStringLiteral("gemini")},
        {QStringLiteral("provider_id"), QStringLiteral("gemini")},
        {QStringLiteral("provider_label"), QStringLiteral("gemini")},
        {QStringLiteral("fallback_provider"), QStringLiteral("gemma")},
        {QStringLiteral("fallback_provider_label"), QStringLiteral("gemma")},
        {QStringLiteral("operation"), operation},
        {QStringLiteral("error_domain"), error.domain},
        {QStringLiteral("error_code"), error.code},
    };
    if (batchId)
        properties.insert(QStringLiteral("batch_id"), *batchId);
    capture(QStringLiteral("llm_fallback_used"), properties);
}

void LLMService::capture(const QString& event, const QVariantMap& properties)
{
    if (m_environment.analytics)
        m_environment.analytics->capture(event, properties);
}
