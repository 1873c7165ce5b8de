#pragma once

#include "Core/AI/Agents/AgentCLIProvider.h"
#include "Core/AI/ChatStreamingProviders.h"

// The provider that works through the installed `codex` program: batch
// transcription from about fifteen sampled frames, cards from one streamed
// run with up to two further attempts, free text and the streamed chat.
class CodexProvider : public AgentCLIProvider, public CommandLineChatProvider {
public:
    explicit CodexProvider(AgentCLIEnvironment environment = AgentCLIEnvironment::standard(),
                           AgentProcessRunner runner = AgentProcessRunner());

    TranscriptionResult transcribeScreenshots(const QList<Screenshot>& screenshots, const QDateTime& batchStartTime,
                                              std::optional<qint64> batchId) override;
    CardGenerationResult generateActivityCards(const QList<Observation>& observations,
                                               const ActivityGenerationContext& context,
                                               std::optional<qint64> batchId) override;
    TextResult generateText(const QString& prompt, const std::optional<QString>& model,
                            const std::optional<QString>& reasoningEffort, bool disableTools) override;
    std::shared_ptr<ChatEventStream> generateChatStreaming(const QString& prompt,
                                                           const std::optional<QString>& sessionId) override;

    static QString buildScreenshotTranscriptionPrompt(int numFrames, const QString& duration, const QString& startTime,
                                                      const QString& endTime, const QString& frameTiming);
    static QString cardModel() { return QStringLiteral("gpt-5.6-sol"); }
    static QString transcriptionModel() { return QStringLiteral("gpt-5.6-luna"); }
    static QString reasoningEffort() { return QStringLiteral("low"); }
};
