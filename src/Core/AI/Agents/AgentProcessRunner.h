#pragma once

#include "Platform/CancellationToken.h"

#include "Core/AI/Agents/AgentCommandLine.h"
#include "Core/AI/Agents/AgentRunTypes.h"
#include "Core/AI/Agents/CodexExecutableResolver.h"

#include <QString>
#include <QStringList>

#include <functional>
#include <memory>
#include <optional>

class ChatEventStream;

// One blocking agent run.
struct AgentRunRequest {
    AgentTool tool = AgentTool::claude;
    QString prompt;
    QString workingDirectory;
    QStringList imagePaths;
    std::optional<QString> model;
    std::optional<QString> reasoningEffort;
    bool disableTools = false;
    std::optional<ClaudeCLIExecutionProfile> claudeProfile;
    ClaudeCLISessionMode claudeSessionMode = ClaudeCLISessionMode::ephemeral();
    std::optional<QString> codexResumeSessionId;
    QStringList codexConfigOverrides;
    // codex exec's "--sandbox" mode ("read-only" for runs that must not write).
    std::optional<QString> codexSandbox;
    EnvironmentMap environmentOverrides;
    double timeoutSeconds = 300;
    // A cancel ends the run's process group and throws the cancellation error.
    std::shared_ptr<CancellationToken> cancellation;
};

// One streamed agent run.
struct AgentStreamRequest {
    AgentTool tool = AgentTool::claude;
    QString prompt;
    QString workingDirectory;
    std::optional<QString> model;
    std::optional<QString> reasoningEffort;
    std::optional<QString> sessionId;
    QStringList codexConfigOverrides;
    // A chat over the journal: Claude may run only sqlite3 read-only on this
    // database and Codex runs in its read-only sandbox.
    std::optional<QString> readOnlyDatabase;
    EnvironmentMap environmentOverrides;
    // Called with the command text and environment just before each attempt's
    // process starts (on the run's thread).
    std::function<void(const QString& shellCommand, const EnvironmentMap& environment)> onProcessStart;
    double timeoutSeconds = 300;
};

// Runs claude or codex through the person's login shell: resolves codex,
// builds the command text, runs it with the prompt on standard input under a
// time-out while draining its output, reads the answer, and retries once with
// another codex executable after a missing-executable failure and once with a
// temporary Codex home after an "invalid transport" failure. The agent runs in
// a process group of its own, which ends with the run however it ends.
class AgentProcessRunner {
public:
    // The most a run keeps of its output; past either, the run is stopped and
    // fails with AgentErrors::outputTooLarge.
    static constexpr qsizetype standardOutputLimit = 16 * 1024 * 1024;
    static constexpr qsizetype standardErrorLimit = 1024 * 1024;

    explicit AgentProcessRunner(CodexExecutableResolver* resolver = &CodexExecutableResolver::shared());

    // Blocks until the agent has exited and its output is read, or until the
    // time-out (then its whole process group is ended and -3 is thrown with
    // the partial output) or output past a limit (-5). Throws ProviderError;
    // never on the GUI thread.
    AgentRunResult run(const AgentRunRequest& request) const;

    // Starts the run on its own thread and returns its event stream at once.
    // A streamed claude run has a pseudo-terminal as standard output.
    // Cancelling the stream ends the agent's process group.
    std::shared_ptr<ChatEventStream> runStreaming(const AgentStreamRequest& request) const;

    // The shell command text of a codex run (resolving and probing as a run does).
    QStringList codexWords(const CodexExecutableResolver::Resolution& resolution, const AgentCommandLine::CodexCommand& base,
                           const EnvironmentMap& processEnvironment) const;

    // Whether a failed codex run shows that its executable is unusable.
    static bool shouldRetryCodexExecutableResolution(AgentTool tool, int terminationStatus, const QString& stderrText,
                                                     bool hasRetried);

private:
    AgentRunResult runInner(const AgentRunRequest& request, const EnvironmentMap& processEnvironment,
                            bool hasRetriedInvalidTransport, bool hasRetriedExecutableResolution) const;
    void executeStreaming(const AgentStreamRequest& request, ChatEventStream& stream,
                          const EnvironmentMap& processEnvironment, bool hasRetriedInvalidTransport,
                          bool hasRetriedExecutableResolution) const;
    std::optional<CodexExecutableResolver::Resolution> resolvedCodexExecutable(AgentTool tool) const;

    CodexExecutableResolver* m_resolver;
};
