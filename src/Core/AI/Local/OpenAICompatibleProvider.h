#pragma once

#include "Core/AI/Local/OllamaProvider.h"

#include <functional>
#include <optional>

// The provider for any OpenAI-compatible chat-completions endpoint the user
// configured (a gateway or a custom server). It sends up to 15 captures of a
// batch in one request and the shared card prompt for cards, checks every
// answer and asks again up to twice with the reason it was refused. Requests
// go through an OllamaProvider built from the configuration, which logs them.
class OpenAICompatibleProvider : public TimelineProvider {
public:
    // Stands in for the network in tests: the answer text of one request.
    using Completion = std::function<QString(const OllamaProvider::ChatRequest&, const QString& operation,
                                             std::optional<qint64> batchId)>;

    explicit OpenAICompatibleProvider(const OpenAICompatibleRuntimeConfiguration& configuration,
                                      LocalProviderEnvironment environment = LocalProviderEnvironment::standard(),
                                      Completion completion = {});

    const OllamaProvider& transport() const { return m_transport; }
    const OpenAICompatibleRuntimeConfiguration& configuration() const { return m_configuration; }

    TranscriptionResult transcribeScreenshots(const QList<Screenshot>& screenshots, const QDateTime& batchStartTime,
                                              std::optional<qint64> batchId) override;
    CardGenerationResult generateActivityCards(const QList<Observation>& observations,
                                               const ActivityGenerationContext& context,
                                               std::optional<qint64> batchId) override;

    static constexpr int maxImages = 15;
    // Positions of the captures sent: up to 15 spread evenly, first and last included.
    static QList<qsizetype> samplePositions(qsizetype count);
    static QString cleanJSON(QString text);
    OllamaProvider::ChatRequest makeRequest(const QList<OllamaProvider::MessageContent>& content) const;

private:
    QString complete(const OllamaProvider::ChatRequest& request, const QString& operation,
                     std::optional<qint64> batchId) const;
    template <typename T>
    std::pair<T, LLMCall> generate(const QString& prompt, const QList<OllamaProvider::MessageContent>& images,
                                   const QString& operation, std::optional<qint64> batchId,
                                   const std::function<T(const QString&)>& decode) const;

    OllamaProvider m_transport;
    OpenAICompatibleRuntimeConfiguration m_configuration;
    LocalProviderEnvironment m_env;
    Completion m_completion;
};

ProviderError openAICompatibleInvalidOutput(const QString& message);
