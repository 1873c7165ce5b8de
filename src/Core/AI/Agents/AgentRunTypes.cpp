#include "Core/AI/Agents/AgentRunTypes.h"

#include <cmath>

QString agentToolName(AgentTool tool)
{
    return tool == AgentTool::codex ? QStringLiteral("codex") : QStringLiteral("claude");
}

QString agentToolSignInCommand(AgentTool tool)
{
    return tool == AgentTool::codex ? QStringLiteral("codex auth") : QStringLiteral("claude login");
}

TokenUsage TokenUsage::adding(const std::optional<TokenUsage>& other) const
{
    if (!other)
        return *this;
    return {input + other->input, cachedInput + other->cachedInput, cacheCreationInput + other->cacheCreationInput,
            output + other->output};
}

AgentErrorInfo agentErrorInfo(const ProviderError& error)
{
    if (const auto* agent = dynamic_cast<const AgentRunError*>(&error))
        return agent->info;
    return {};
}

namespace AgentErrors {

ProviderError notInstalled(AgentTool tool)
{
    return ProviderError(domain(), -2,
                         agentToolName(tool) + QStringLiteral(" CLI not found. Please install it and run '")
                             + agentToolSignInCommand(tool) + QStringLiteral("' in a terminal."));
}

ProviderError codexNotFound()
{
    return ProviderError(domain(), -2,
                         QStringLiteral("Codex CLI not found. Please install it and run 'codex auth' in a terminal."));
}

AgentRunError timedOut(double seconds, const QString& partialStdout, const QString& partialStderr)
{
    const qint64 whole = qint64(std::trunc(seconds));
    return AgentRunError(domain(), -3,
                         QStringLiteral("CLI process timed out after %1 seconds").arg(whole),
                         AgentErrorInfo{partialStdout, partialStderr, std::nullopt, std::nullopt});
}

ProviderError outputTooLarge(bool standardOutput, qsizetype limitBytes)
{
    return ProviderError(domain(), -5,
                         QStringLiteral("CLI output too large: the agent wrote more than %1 MiB to %2, so the run was stopped.")
                             .arg(limitBytes / (1024 * 1024))
                             .arg(standardOutput ? QStringLiteral("its output") : QStringLiteral("its error output")));
}

ProviderError pseudoTerminalFailed()
{
    return ProviderError(domain(), -50, QStringLiteral("Failed to allocate pseudo-terminal for Claude streaming."));
}

ProviderError launchFailed(const QString& description)
{
    return ProviderError(QStringLiteral("NSPOSIXErrorDomain"), -1, description);
}

ProviderError cancelled()
{
    return ProviderError(QStringLiteral("CancellationError"), 1, QStringLiteral("The operation was cancelled."));
}

bool isCancellation(const ProviderError& error)
{
    return error.domain == QLatin1String("CancellationError");
}

} // namespace AgentErrors
