#pragma once

#include "Core/AI/Agents/AgentCLIProvider.h"
#include "Core/AI/ChatStreamingProviders.h"

// The provider that works through the installed `codex` program: batch
// transcription from about fifteen sampled frames, cards from one streamed
// run with up to two further attempts, free text and the streamed chat.
class CodexProvider : public AgentCLIProvider {
public:
    explicit CodexProvider(AgentCLIEnvironment environment = AgentCLIEnvironment::standard(),
                           AgentProcessRunner runner = AgentProcessRunner());

    TranscriptionResult transcribeScreenshots(const QList<Screenshot>& screenshots, const QDateTime& batchStartTime,
                                              std::optional<qint64> batchId) override;
    CardGenerationResult generateActivityCards(const QList<Observation>& observations,
                                               const ActivityGenerationContext& context,
                                               std::optional<qint64> batchId) override;

    static QString buildScreenshotTranscriptionPrompt(int numFrames, const QString& duration, const QString& startTime,
                                                      const QString& endTime, const QString& frameTiming);
    static QString cardModel() { return QStringLiteral("gpt-5.6-sol"); }
    static QString transcriptionModel() { return QStringLiteral("gpt-5.6-luna"); }
    static QString reasoningEffort() { return QStringLiteral("low"); }
};
