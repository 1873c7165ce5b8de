#pragma once

#include "Core/AI/Agents/AgentCLIProvider.h"
#include "Core/AI/Gemini/GeminiDirectProvider.h"
#include "Core/AI/Local/LocalProviderEnvironment.h"
#include "Core/Daily/DailyRecapModels.h"
#include "Platform/CancellationToken.h"

#include <QTimeZone>
#include <QVariantMap>

#include <exception>
#include <functional>
#include <memory>

class SettingsStore;

// What the generator is built from; standard() gives the process's own
// services. Tests hand in their own settings, secrets and probes.
struct DailyRecapGeneratorEnvironment {
    SettingsStore* settings = nullptr;
    // Sends a usage event (the analytics service checks the opt-in itself).
    std::function<void(const QString& event, const QVariantMap& properties)> capture;
    // The Gemini key of the secret store; none when absent.
    std::function<std::optional<QString>()> geminiKey;
    // The hosted service's bearer for the recap (never the analytics identity).
    std::function<QString()> hostedToken;
    // Whether "codex" / "claude" can run; blocks while probing.
    std::function<bool(const QString& tool)> isInstalled;
    // The answer language for the prompt and the hosted request.
    std::function<std::optional<QString>()> languageInstruction;
    std::function<std::optional<QString>()> preferredOutputLanguage;
    QTimeZone zone = QTimeZone::systemTimeZone();
    std::function<QDateTime()> now;
    // What the providers are built from.
    std::function<LocalProviderEnvironment()> localEnvironment;
    std::function<GeminiEnvironment()> geminiEnvironment;
    std::function<AgentCLIEnvironment()> agentEnvironment;

    static DailyRecapGeneratorEnvironment standard();
};

// Turns one day of the journal into a stand-up draft through the provider
// the person chose. Holds no state; every call builds fresh providers and
// blocks its worker thread (never call it on the GUI thread).
class DailyRecapGenerator {
public:
    explicit DailyRecapGenerator(DailyRecapGeneratorEnvironment environment);
    static DailyRecapGenerator& shared();

    const DailyRecapGeneratorEnvironment& environment() const { return m_env; }

    // Throws DailyRecapGeneratorError, the provider's ProviderError, or the
    // cancellation error when `cancellation` is cancelled.
    DailyStandupDraft generate(const DailyRecapGenerationContext& context,
                               const std::shared_ptr<CancellationToken>& cancellation = {}) const;

    // Every provider's availability; probes the command-line tools (blocks).
    DailyRecapAvailabilityMap availabilitySnapshot() const;

    DailyRecapProvider selectedProvider() const;
    bool localProviderIsConfigured() const;
    // The local server's base address ("llmLocalBaseURL", else the engine's).
    QString localBaseURL() const;

    static QString codexPrimaryModel() { return QStringLiteral("gpt-6-astra"); }
    static QString codexFallbackModel() { return QStringLiteral("gpt-5.6-sol"); }

    // A thrown error as domain, code and message (the recap's own errors,
    // provider errors and anything else).
    struct ErrorInfo {
        QString domain;
        qint64 code = 0;
        QString message;
        bool isCancellation() const { return domain == QLatin1String("CancellationError"); }
    };
    static ErrorInfo describe(const std::exception_ptr& error);

private:
    DailyStandupDraft generateWithOmbrix(const DailyRecapGenerationContext& context,
                                         const DailyStandupGenerationMetadata& metadata) const;
    DailyStandupDraft generateWithLocal(const DailyRecapGenerationContext& context,
                                        const DailyStandupGenerationMetadata& metadata,
                                        const std::shared_ptr<CancellationToken>& cancellation) const;
    DailyStandupDraft generateWithGemini(const DailyRecapGenerationContext& context,
                                         const DailyStandupGenerationMetadata& metadata,
                                         const std::shared_ptr<CancellationToken>& cancellation) const;
    DailyStandupDraft generateWithChatGPT(const DailyRecapGenerationContext& context,
                                          const DailyStandupGenerationMetadata& metadata,
                                          const std::shared_ptr<CancellationToken>& cancellation) const;
    DailyStandupDraft generateWithClaude(const DailyRecapGenerationContext& context,
                                         const DailyStandupGenerationMetadata& metadata,
                                         const std::shared_ptr<CancellationToken>& cancellation) const;
    QString localPrompt(const DailyRecapGenerationContext& context) const;

    DailyRecapGeneratorEnvironment m_env;
};
