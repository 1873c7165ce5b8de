#pragma once

#include "Core/AI/LLMProviderRouting.h"
#include "Core/AI/LLMServiceTypes.h"
#include "Core/AI/TimelineCardGenerationGate.h"

#include <QDateTime>
#include <QList>
#include <QString>
#include <QVariantMap>

#include <atomic>
#include <functional>
#include <memory>
#include <optional>
#include <variant>

class AnalyticsService;
class KeychainManager;
class SettingsStore;

// MARK: Providers

struct TranscriptionResult {
    QList<Observation> observations;
    LLMCall log;
};

struct CardGenerationResult {
    QList<ActivityCardData> cards;
    LLMCall log;
};

// What every analysis provider implements. Both operations block the calling
// worker thread (never the GUI thread) and throw ProviderError on failure.
class TimelineProvider {
public:
    virtual ~TimelineProvider() = default;
    virtual TranscriptionResult transcribeScreenshots(const QList<Screenshot>& screenshots, const QDateTime& batchStartTime,
                                                      std::optional<qint64> batchId) = 0;
    virtual CardGenerationResult generateActivityCards(const QList<Observation>& observations,
                                                       const ActivityGenerationContext& context,
                                                       std::optional<qint64> batchId) = 0;
};

// Builds the provider objects. Each returns null when the provider can't be
// made from what it is given.
class TimelineProviderFactory {
public:
    virtual ~TimelineProviderFactory() = default;
    // Gemini with the saved model preference.
    virtual std::shared_ptr<TimelineProvider> makeGemini(const QString& apiKey) = 0;
    virtual std::shared_ptr<TimelineProvider> makeGemmaBackup(const QString& apiKey, const QString& model) = 0;
    // The hosted base URL from the build's own setting or the saved override.
    virtual std::optional<QString> resolveOmbrixEndpoint(const std::optional<QString>& savedEndpoint) = 0;
    virtual std::shared_ptr<TimelineProvider> makeOmbrix(const QString& token, const QString& endpoint) = 0;
    virtual std::shared_ptr<TimelineProvider> makeCodex() = 0;
    virtual std::shared_ptr<TimelineProvider> makeClaude() = 0;
    // Whether a complete compatible-endpoint configuration is saved.
    virtual bool hasCompleteOpenAICompatibleConfiguration() = 0;
    virtual std::shared_ptr<TimelineProvider> makeOpenAICompatible(const std::optional<QString>& bearerToken) = 0;
    virtual std::shared_ptr<TimelineProvider> makeOllama(const QString& endpoint) = 0;
};

// The provider-neutral face of one provider: its two operations.
struct BatchProviderActions {
    std::function<TranscriptionResult(const QList<Screenshot>&, const QDateTime&, std::optional<qint64>)> transcribeScreenshots;
    std::function<CardGenerationResult(const QList<Observation>&, const ActivityGenerationContext&, std::optional<qint64>)>
        generateActivityCards;

    // Actions that call the provider and return its results unchanged.
    static BatchProviderActions forwarding(std::shared_ptr<TimelineProvider> provider);
};

// Shared by the two Gemini actions of one batch: once Gemini failed, the rest
// of the batch goes to Gemma.
struct GemmaFallbackState {
    std::atomic<bool> preferGemma{false};
    std::atomic<bool> usedGemmaForCardGeneration{false};
};

struct TimelineProviderContext {
    LLMProviderID id = LLMProviderID::gemini;
    QString providerLabel;
    BatchProviderActions actions;
    std::shared_ptr<GemmaFallbackState> fallbackState; // only for gemini
};

template <typename Context>
struct TimelineProviderStartupSelection {
    Context baselineContext;
    std::optional<Context> fallbackContext;
    Context activeContext;
    bool usedProviderBackup = false;
    std::optional<ProviderError> primaryInitializationError;
};

// Which context a batch starts on: the primary when it was built (with the
// backup as its fallback), else the backup; throws the primary's error when
// there is neither.
template <typename Context>
TimelineProviderStartupSelection<Context> selectTimelineProviderStartup(const std::variant<Context, ProviderError>& primary,
                                                                       const std::optional<Context>& backup)
{
    if (const Context* built = std::get_if<Context>(&primary))
        return {*built, backup, *built, false, std::nullopt};
    const ProviderError& error = std::get<ProviderError>(primary);
    if (!backup)
        throw error;
    return {*backup, std::nullopt, *backup, true, error};
}

template <typename T>
struct ProviderBackupResult {
    T value;
    TimelineProviderContext activeContext;
    bool usedProviderBackup = false;
};

// MARK: Service

// The limits of one batch of captures.
struct BatchingConfig {
    double maxGapSeconds = 120;
    double maxBatchDurationSeconds = 900;
};

// What the model service is built from. `standard()` gives the process's own
// settings, keychain, session token and analytics; the provider factory is the
// caller's.
struct LLMServiceEnvironment {
    SettingsStore* settings = nullptr;
    KeychainManager* keychain = nullptr;
    std::function<std::optional<QString>()> sessionToken;
    std::shared_ptr<TimelineProviderFactory> providers;
    AnalyticsService* analytics = nullptr;

    static LLMServiceEnvironment standard(std::shared_ptr<TimelineProviderFactory> providers);
};

// The provider-neutral model service: turns the routing's providers into
// contexts for each batch (built afresh every time, nothing cached), switches
// an operation to the backup provider when the primary fails, and owns the
// process-wide card-generation gate.
class LLMService {
public:
    explicit LLMService(LLMServiceEnvironment environment);
    ~LLMService();
    LLMService(const LLMService&) = delete;
    LLMService& operator=(const LLMService&) = delete;

    static TimelineCardGenerationGate& timelineCardGenerationGate();
    BatchingConfig batchingConfig() const { return {}; }

    // MARK: Provider construction

    struct BatchProvider {
        BatchProviderActions actions;
        std::shared_ptr<GemmaFallbackState> fallbackState;
    };
    // Throws noProviderError() when the provider can't be built.
    BatchProvider makeBatchProvider(LLMProviderID id);
    TimelineProviderContext makeTimelineProviderContext(LLMProviderID id);
    // The routing's secondary when it differs from its primary.
    static std::optional<LLMProviderID> configuredBackupProvider(LLMProviderID primaryProviderID,
                                                                 const LLMProviderRouting& routing);

    std::shared_ptr<TimelineProvider> makeGeminiProvider();
    std::shared_ptr<TimelineProvider> makeGemmaBackupProvider();
    std::shared_ptr<TimelineProvider> makeOmbrixProvider(const QString& endpoint);
    std::optional<QString> resolvedOmbrixEndpoint(const std::optional<QString>& savedEndpoint);
    QString localProviderEndpoint() const;
    std::shared_ptr<TimelineProvider> makeOllamaProvider(const QString& endpoint);
    std::shared_ptr<TimelineProvider> makeOpenAICompatibleProvider();

    static QString providerLabel(LLMProviderID id) { return llmProviderLabel(id); }
    static ProviderError noProviderError();
    static QString defaultLocalEndpoint() { return QStringLiteral("http://127.0.0.1:11434"); }
    static QString gemmaBackupModel() { return QStringLiteral("gemma-4-31b-it"); }

    // MARK: Backup execution

    // Runs `work` on the active context; when it fails there and the active
    // context is the primary and a backup exists, runs it once on the backup.
    // Throws the primary's error when no backup is tried, the backup's when the
    // backup fails too.
    template <typename T>
    ProviderBackupResult<T> executeWithProviderBackup(const QString& operation, std::optional<qint64> batchId,
                                                      const TimelineProviderContext& primaryContext,
                                                      const TimelineProviderContext& activeContext,
                                                      const std::optional<TimelineProviderContext>& backupContext,
                                                      const std::function<T(const TimelineProviderContext&)>& work);

    static QVariantMap fallbackProps(const QString& operation, std::optional<qint64> batchId, LLMProviderID primaryProviderID,
                                     const QString& primaryProviderLabel, LLMProviderID backupProviderID,
                                     const QString& backupProviderLabel, const ProviderError& error);
    static bool isRateLimitError(const ProviderError& error);
    void logGemmaFallback(const QString& operation, const ProviderError& error, std::optional<qint64> batchId);

private:
    BatchProviderActions geminiActions(std::shared_ptr<GemmaFallbackState> state, std::shared_ptr<TimelineProvider> gemini,
                                       std::shared_ptr<TimelineProvider> gemma);
    void capture(const QString& event, const QVariantMap& properties);

    LLMServiceEnvironment m_environment;
    // Lets the provider callbacks, which may outlive the service, reach it only
    // while it exists.
    std::shared_ptr<LLMService*> m_self;
};

template <typename T>
ProviderBackupResult<T> LLMService::executeWithProviderBackup(const QString& operation, std::optional<qint64> batchId,
                                                              const TimelineProviderContext& primaryContext,
                                                              const TimelineProviderContext& activeContext,
                                                              const std::optional<TimelineProviderContext>& backupContext,
                                                              const std::function<T(const TimelineProviderContext&)>& work)
{
    std::optional<ProviderError> primaryError;
    try {
        T value = work(activeContext);
        return {std::move(value), activeContext, activeContext.id != primaryContext.id};
    } catch (const ProviderError& error) {
        if (activeContext.id != primaryContext.id || !backupContext)
            throw;
        primaryError = error;
    }
    QVariantMap properties = fallbackProps(operation, batchId, primaryContext.id, primaryContext.providerLabel,
                                           backupContext->id, backupContext->providerLabel, *primaryError);
    capture(QStringLiteral("llm_timeline_fallback_attempted"), properties);
    try {
        T value = work(*backupContext);
        capture(QStringLiteral("llm_timeline_fallback_succeeded"), properties);
        return {std::move(value), *backupContext, true};
    } catch (const ProviderError& backupError) {
        properties.insert(QStringLiteral("backup_error_domain"), backupError.domain);
        properties.insert(QStringLiteral("backup_error_code"), backupError.code);
        capture(QStringLiteral("llm_timeline_fallback_failed"), properties);
        throw;
    }
}
