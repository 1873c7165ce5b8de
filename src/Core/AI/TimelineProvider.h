#pragma once

#include "Core/AI/LLMServiceTypes.h"

#include <QDateTime>
#include <QList>
#include <QString>

#include <memory>
#include <optional>

class CancellationToken;
class CommandLineChatProvider;

// The analysis providers' side of the model service: what every provider
// implements and the factory that builds them. Providers include this header
// only; the service that drives them (LLMService) sits on top.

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
    // The token that the batch providers made from now on check in their
    // requests, waits and child processes (the model service's, cancelled
    // at the quit). By default the providers keep their own.
    virtual void setCancellation(std::shared_ptr<CancellationToken> cancellation) {}
    // Gemini with the saved model preference.
    virtual std::shared_ptr<TimelineProvider> makeGemini(const QString& apiKey) = 0;
    // The other providers; by default none of that kind is available (null).
    virtual std::shared_ptr<TimelineProvider> makeGemmaBackup(const QString& apiKey, const QString& model) { return nullptr; }
    // The hosted base URL from the build's own setting or the saved override.
    virtual std::optional<QString> resolveOmbrixEndpoint(const std::optional<QString>& savedEndpoint) { return std::nullopt; }
    virtual std::shared_ptr<TimelineProvider> makeOmbrix(const QString& token, const QString& endpoint) { return nullptr; }
    virtual std::shared_ptr<TimelineProvider> makeCodex() { return nullptr; }
    virtual std::shared_ptr<TimelineProvider> makeClaude() { return nullptr; }
    // Whether a complete compatible-endpoint configuration is saved.
    virtual bool hasCompleteOpenAICompatibleConfiguration() { return false; }
    virtual std::shared_ptr<TimelineProvider> makeOpenAICompatible(const std::optional<QString>& bearerToken) { return nullptr; }
    virtual std::shared_ptr<TimelineProvider> makeOllama(const QString& endpoint) { return nullptr; }
    // The command-line agents' dashboard chat, made afresh for each request;
    // never null. By default an agent that reports it isn't available yet.
    virtual std::shared_ptr<CommandLineChatProvider> makeCodexChat();
    virtual std::shared_ptr<CommandLineChatProvider> makeClaudeChat();
};
