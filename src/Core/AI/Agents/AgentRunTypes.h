#pragma once

#include "Core/AI/LLMServiceTypes.h"

#include <QDateTime>
#include <QMap>
#include <QString>

#include <optional>

using EnvironmentMap = QMap<QString, QString>;

// The command-line agent that runs.
enum class AgentTool { codex, claude };

QString agentToolName(AgentTool tool);          // "codex", "claude"
QString agentToolSignInCommand(AgentTool tool); // "codex auth", "claude login"

// The token counts of one model call.
struct TokenUsage {
    qint64 input = 0;
    qint64 cachedInput = 0;
    qint64 cacheCreationInput = 0;
    qint64 output = 0;

    // The field-by-field sum; the receiver unchanged when `other` is absent.
    TokenUsage adding(const std::optional<TokenUsage>& other) const;
    bool operator==(const TokenUsage&) const = default;
};

// One finished blocking run of an agent (or a streamed run collected into one).
struct AgentRunResult {
    int exitCode = 0;
    QString stdout_;    // the answer read out of standard output
    QString rawStdout;  // the whole standard output (ANSI sequences removed for claude)
    QString stderr_;
    std::optional<QString> shellCommand;
    EnvironmentMap environmentOverrides;
    QDateTime startedAt;
    QDateTime finishedAt;
    std::optional<TokenUsage> usage;
};

// What a failed agent run leaves behind: the output written so far and, for
// streamed runs, the command that ran.
struct AgentErrorInfo {
    std::optional<QString> partialStdout;
    std::optional<QString> partialStderr;
    std::optional<QString> shellCommand;
    std::optional<EnvironmentMap> environmentOverrides;
};

// An error of the agent layer (domain "VaviVAD" and the providers' own) that
// carries the partial output of the run.
class AgentRunError : public ProviderError {
public:
    AgentRunError(QString domain, qint64 code, QString description, AgentErrorInfo info = {})
        : ProviderError(std::move(domain), code, std::move(description)), info(std::move(info))
    {
    }
    AgentErrorInfo info;
};

// The partial output of an error: empty unless it is an AgentRunError.
AgentErrorInfo agentErrorInfo(const ProviderError& error);

namespace AgentErrors {
inline QString domain() { return QStringLiteral("VaviVAD"); }
// -2: the agent is missing.
ProviderError notInstalled(AgentTool tool);
ProviderError codexNotFound();
// -3: "CLI process timed out after N seconds" (whole seconds, fraction cut).
AgentRunError timedOut(double seconds, const QString& partialStdout, const QString& partialStderr);
// -5: the run wrote more than `limitBytes` to standard output (or to
// standard error) and was stopped.
ProviderError outputTooLarge(bool standardOutput, qsizetype limitBytes);
// -50: the pseudo-terminal of a streamed claude run.
ProviderError pseudoTerminalFailed();
// A process that could not be started (the system's own error).
ProviderError launchFailed(const QString& description);
// The run was cancelled by its caller (the cancellation error of every
// provider: domain "CancellationError", code 1).
ProviderError cancelled();
bool isCancellation(const ProviderError& error);
} // namespace AgentErrors
