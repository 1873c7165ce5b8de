#pragma once

#include "Core/AI/Agents/AgentProcessRunner.h"
#include "Core/AI/AgentReplyShapes.h"
#include "Core/AI/ChatStreamingProviders.h"
#include "Core/AI/LLMLogger.h"
#include "Core/AI/TimelineProvider.h"

#include <QImage>

#include <functional>
#include <memory>
#include <optional>

class AnalyticsService;
class ClaudeFrameTextRecognizing;
class SettingsStore;

// What a command-line provider is built from. `standard()` gives the
// process's settings, call logger, analytics and frame store, the agents'
// working folder and Tesseract as the text recogniser.
struct AgentCLIEnvironment {
    SettingsStore* settings = nullptr;
    LLMLogger* logger = nullptr;
    AnalyticsService* analytics = nullptr;
    // The frame of a capture at full size; none when it can't be decoded.
    std::function<std::optional<QImage>(const Screenshot&)> loadImage;
    QString workingDirectory;
    std::shared_ptr<ClaudeFrameTextRecognizing> recognizer;
    // Where contact sheets are prepared (empty: the default folder).
    QString transcriptionRoot;
    // Claude's configuration folder (empty: asked of the login shell once).
    QString claudeConfigDirectory;
    // Waits between attempts of the codex transcription.
    std::function<void(double seconds)> sleep;
    // Ends the agent runs that are given no token of their own, and the
    // waits between attempts (which then throw the cancellation error).
    std::shared_ptr<CancellationToken> cancellation;

    // The process's services; the runs and waits end when `cancellation`
    // (none: only the quit ends them) is cancelled.
    static AgentCLIEnvironment standard(std::shared_ptr<CancellationToken> cancellation = nullptr);
};

// What both command-line providers (claude, codex) share around an agent run:
// image preparation, run and clean-up, collecting a streamed run, free text,
// the streamed chat, reading cards and segments out of the answer, turning
// segments into observations, and the model-call log rows.
class AgentCLIProvider : public TimelineProvider, public CommandLineChatProvider {
public:
    AgentCLIProvider(LLMProviderID providerID, AgentTool tool, CommandLineChatRun chat, AgentCLIEnvironment environment,
                     AgentProcessRunner runner = AgentProcessRunner());

    LLMProviderID providerID() const { return m_providerID; }
    AgentTool cliTool() const { return m_tool; }
    const AgentCLIEnvironment& environment() const { return m_env; }
    const AgentProcessRunner& runner() const { return m_runner; }

    struct TextResult {
        QString text;
        LLMCall log;
    };
    // One free-text answer; reasoning found in the output (claude's standard
    // error, codex's standard output) comes first between "---THINKING---"
    // and "---END_THINKING---" lines. A failed run is thrown in the
    // provider's own error domain.
    TextResult generateText(const QString& prompt, const std::optional<QString>& model,
                            const std::optional<QString>& reasoningEffort, bool disableTools);
    // The same with a cancellation token (a cancel ends the process group
    // and throws the cancellation error) and, for codex, a sandbox mode.
    struct TextRunOptions {
        std::shared_ptr<CancellationToken> cancellation;
        std::optional<QString> codexSandbox;
    };
    TextResult generateText(const QString& prompt, const std::optional<QString>& model,
                            const std::optional<QString>& reasoningEffort, bool disableTools,
                            const TextRunOptions& options);

    // The dashboard chat with the chat run's model and effort.
    std::shared_ptr<ChatEventStream> generateChatStreaming(const QString& prompt,
                                                           const std::optional<QString>& sessionId) override;

    struct PreparedImages {
        QStringList paths;
        std::function<void()> cleanup;
    };
    // Copies (or scales down to 720 px high) each image into a new
    // "tmp_images_<UUID>" folder of the working folder as 00.jpg, 01.jpg, …
    PreparedImages prepareImagesForCLI(const QStringList& imagePaths) const;
    static void resizeImage(const QString& source, const QString& destination);

    AgentRunResult runAndScrub(const QString& prompt, const QStringList& imagePaths, const std::optional<QString>& model,
                               const std::optional<QString>& reasoningEffort, bool disableTools,
                               const TextRunOptions& options = {}) const;

    struct CollectedRun {
        AgentRunResult run;
        std::optional<QString> sessionId;
    };
    CollectedRun runStreamingAndCollect(const QString& prompt, const std::optional<QString>& model,
                                        const std::optional<QString>& reasoningEffort,
                                        const std::optional<QString>& sessionId) const;

    QList<ActivityCardData> parseCards(const QString& stdoutText, const QString& stderrText) const;
    QList<SegmentMergeResponse::Segment> parseSegments(const QString& stdoutText, const QString& stderrText) const;
    // The batch's observations from a transcription's segments, in start
    // order: each span offset from the batch's start, its end held to the
    // recording's `durationSeconds` (when that is positive); spans that are
    // empty or have no description are left out.
    static QList<Observation> observationsFromSegments(QList<SegmentMergeResponse::Segment> segments,
                                                       const QDateTime& batchStartTime, qint64 durationSeconds,
                                                       std::optional<qint64> batchId, const QString& llmModel);

    LLMCallContext makeCtx(std::optional<qint64> batchId, const QString& operation, const std::optional<QString>& model,
                           const QDateTime& startedAt, qint64 attempt) const;
    void logSuccess(const LLMCallContext& ctx, const QDateTime& finishedAt, const QString& stdoutText,
                    const QString& stderrText, const std::optional<LLMHeaderMap>& responseHeaders) const;
    void logFailure(const LLMCallContext& ctx, const QDateTime& finishedAt, const ProviderError& error,
                    const std::optional<QString>& stdoutText, const std::optional<QString>& stderrText,
                    const std::optional<AgentRunResult>& run, const std::optional<TokenUsage>& usage) const;
    static LLMCall makeLLMCall(const QDateTime& start, const QDateTime& end, const std::optional<QString>& input,
                               const std::optional<QString>& output);

    static std::optional<LLMHeaderMap> tokenHeaders(const std::optional<TokenUsage>& usage);
    static QString cliCommandDebugText(const std::optional<AgentRunResult>& run);

    void reportValidationFailure(const QString& operation, const QString& validationType, qint64 attempt,
                                 const QString& model, std::optional<qint64> batchId, const QString& detail) const;

protected:
    void reportDecodeFailure(const QString& operation, const QString& stdoutText, const QString& stderrText,
                             const std::optional<QString>& failureReason) const;

    LLMProviderID m_providerID;
    AgentTool m_tool;
    CommandLineChatRun m_chat;
    AgentCLIEnvironment m_env;
    AgentProcessRunner m_runner;
};
