#include "Core/AI/Agents/AgentProcessRunner.h"

#include "Core/AI/Agents/AgentOutputParsing.h"
#include "Core/AI/ChatEventStream.h"
#include "Core/AI/Agents/CodexFallbackHome.h"
#include "Core/AI/Agents/LoginShellRunner.h"
#include "Platform/ApplicationQuit.h"
#include "Platform/Logging.h"
#include "Platform/ProcessRunner.h"
#include "Platform/StreamingThreads.h"

#include <QMutex>
#include <QStringDecoder>

#include <mutex>
#include <thread>

namespace {

QString decodeStrict(const QByteArray& bytes)
{
    QStringDecoder decoder(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
    QString text = decoder.decode(bytes);
    return decoder.hasError() ? QString() : text;
}

void sweepFallbackHomesOnce()
{
    static std::once_flag once;
    std::call_once(once, [] { CodexFallbackHome::sweepLeftovers(); });
}

void printRetryWithHome(const CodexFallbackContext& context)
{
    qCInfo(lcProviders).noquote() << (QStringLiteral("[VaviVAD] Retrying Codex with temporary CODEX_HOME after invalid transport in ")
                                     + context.brokenConfigPath + (context.didCopyAuth ? QStringLiteral(" (copied auth.json)") : QString()));
}

std::optional<CodexFallbackContext> fallbackContextIfNeeded(AgentTool tool, int status, const QString& stderrText,
                                                            bool hasRetried)
{
    if (status == 0 || tool != AgentTool::codex || hasRetried
        || !stderrText.contains(QLatin1String("invalid transport"), Qt::CaseInsensitive))
        return std::nullopt;
    return CodexFallbackHome::makeContext(stderrText);
}

// The login shell running the command, with the prompt on standard input and
// the output kept up to the runner's limits.
ProcessSpec shellSpec(const QString& shellCommand, const EnvironmentMap& environment, const QString& standardInput)
{
    ProcessSpec spec;
    spec.program = LoginShellRunner::userLoginShell();
    spec.arguments = LoginShellRunner::shellArguments(shellCommand);
    spec.environment = environment;
    spec.standardInput = standardInput.toUtf8();
    spec.standardOutputLimit = AgentProcessRunner::standardOutputLimit;
    spec.standardErrorLimit = AgentProcessRunner::standardErrorLimit;
    return spec;
}

[[noreturn]] void throwOutputTooLarge(const ChildProcess& child)
{
    if (child.standardOutputOverflowed())
        throw AgentErrors::outputTooLarge(true, AgentProcessRunner::standardOutputLimit);
    throw AgentErrors::outputTooLarge(false, AgentProcessRunner::standardErrorLimit);
}

// Grace for what an agent that exited left running in its process group.
constexpr double leftoverGraceSeconds = 1.0;

} // namespace

AgentProcessRunner::AgentProcessRunner(CodexExecutableResolver* resolver) : m_resolver(resolver)
{
}

bool AgentProcessRunner::shouldRetryCodexExecutableResolution(AgentTool tool, int terminationStatus,
                                                             const QString& stderrText, bool hasRetried)
{
    if (tool != AgentTool::codex || hasRetried || terminationStatus == 0)
        return false;
    if (terminationStatus == 126 || terminationStatus == 127)
        return true;
    const QString lower = stderrText.toLower();
    return lower.contains(QLatin1String("enoent")) || lower.contains(QLatin1String("no such file or directory"))
           || lower.contains(QLatin1String("missing optional dependency"));
}

std::optional<CodexExecutableResolver::Resolution> AgentProcessRunner::resolvedCodexExecutable(AgentTool tool) const
{
    if (tool != AgentTool::codex)
        return std::nullopt;
    std::optional<CodexExecutableResolver::Resolution> resolution = m_resolver->resolve();
    if (!resolution)
        throw AgentErrors::codexNotFound();
    return resolution;
}

QStringList AgentProcessRunner::codexWords(const CodexExecutableResolver::Resolution& resolution,
                                           const AgentCommandLine::CodexCommand& base,
                                           const EnvironmentMap& processEnvironment) const
{
    AgentCommandLine::CodexCommand command = base;
    command.executable = resolution.executablePath;
    AgentCommandLine::CodexIsolation isolation;
    if (AgentCommandLine::codexSupportsIgnoringUserConfig(resolution.executablePath, command.resumeSessionId.has_value()))
        isolation.ignoreUserConfig = true;
    else if (AgentCommandLine::shouldDisableConfiguredCodexMCPServers(processEnvironment))
        isolation.disabledMCPServers = LoginShellRunner::getCodexMCPServerNames(resolution.executablePath);
    return AgentCommandLine::buildCodexCommandParts(command, isolation);
}

// MARK: Blocking run

AgentRunResult AgentProcessRunner::run(const AgentRunRequest& request) const
{
    return runInner(request, request.environmentOverrides, false, false);
}

AgentRunResult AgentProcessRunner::runInner(const AgentRunRequest& request, const EnvironmentMap& processEnvironment,
                                            bool hasRetriedInvalidTransport, bool hasRetriedExecutableResolution) const
{
    sweepFallbackHomesOnce();
    const EnvironmentMap environment =
        AgentCommandLine::mergedProcessEnvironment(request.tool, processEnvironment, request.claudeProfile);
    const std::optional<CodexExecutableResolver::Resolution> resolution = resolvedCodexExecutable(request.tool);

    QStringList words;
    QString input = request.prompt;
    if (request.tool == AgentTool::claude) {
        words = AgentCommandLine::buildClaudeCommandParts(request.imagePaths, request.model, request.reasoningEffort,
                                                          request.disableTools, request.claudeProfile,
                                                          request.claudeSessionMode);
        input = AgentCommandLine::promptWithImageHints(request.prompt, request.imagePaths);
    } else {
        AgentCommandLine::CodexCommand command;
        command.resumeSessionId = request.codexResumeSessionId;
        command.model = request.model;
        command.reasoningEffort = request.reasoningEffort;
        command.configOverrides = request.codexConfigOverrides;
        command.sandbox = request.codexSandbox;
        command.imagePaths = request.imagePaths;
        words = codexWords(*resolution, command, environment);
    }
    // The application's quit cancels the run as well; once cancelled, no
    // agent starts (a retry, a correction turn).
    const auto cancelled = [&request] {
        return (request.cancellation && request.cancellation->isCancelled()) || ApplicationQuit::hasBegun();
    };
    if (cancelled())
        throw AgentErrors::cancelled();
    const QString shellCommand = AgentCommandLine::shellCommandText(request.workingDirectory, words);
    AgentCommandLine::printShellCommand(request.tool, shellCommand, environment, hasRetriedInvalidTransport);

    const ProcessSpec spec = shellSpec(shellCommand, environment, input);

    const QDateTime startedAt = QDateTime::currentDateTime();
    ChildProcess child;
    QString startError;
    if (!child.start(spec, &startError))
        throw AgentErrors::launchFailed(startError);
    if (!child.waitForExit(QDeadlineTimer(qint64(request.timeoutSeconds * 1000)),
                           [&child, &cancelled] { return child.outputOverflowed() || cancelled(); })) {
        child.terminateGroup();
        if (cancelled())
            throw AgentErrors::cancelled();
        if (child.outputOverflowed())
            throwOutputTooLarge(child);
        child.finishReading(QDeadlineTimer(2000));
        QString partialStdout = decodeStrict(child.standardOutput());
        if (request.tool == AgentTool::claude)
            partialStdout = AgentOutputParsing::stripANSIEscapes(partialStdout);
        throw AgentErrors::timedOut(request.timeoutSeconds, partialStdout,
                                    LoginShellRunner::withoutJobControlNotice(decodeStrict(child.standardError())));
    }
    const QDateTime finishedAt = QDateTime::currentDateTime();
    child.terminateGroup(leftoverGraceSeconds);
    child.finishWriting(QDeadlineTimer(2000));
    child.finishReading(QDeadlineTimer(2000));
    if (child.outputOverflowed())
        throwOutputTooLarge(child);
    const int status = child.exitStatus();

    QString raw = decodeStrict(child.standardOutput());
    if (request.tool == AgentTool::claude)
        raw = AgentOutputParsing::stripANSIEscapes(raw);
    const QString stderrText = LoginShellRunner::withoutJobControlNotice(decodeStrict(child.standardError()));

    if (resolution && shouldRetryCodexExecutableResolution(request.tool, status, stderrText, hasRetriedExecutableResolution)) {
        if (const std::optional<CodexExecutableResolver::Resolution> replacement =
                m_resolver->replacementIfUnavailable(*resolution)) {
            qCInfo(lcProviders).noquote() << QStringLiteral("[VaviVAD] Retrying Codex with ") + replacement->executablePath
                                             + QStringLiteral(" after executable failure");
            return runInner(request, environment, hasRetriedInvalidTransport, true);
        }
    }
    if (std::optional<CodexFallbackContext> context =
            fallbackContextIfNeeded(request.tool, status, stderrText, hasRetriedInvalidTransport)) {
        printRetryWithHome(*context);
        try {
            AgentRunResult result = runInner(request, context->environment, true, hasRetriedExecutableResolution);
            context->cleanup();
            return result;
        } catch (...) {
            context->cleanup();
            throw;
        }
    }
    if (status == 127 || (status != 0 && stderrText.contains(QLatin1String("command not found"))))
        throw AgentErrors::notInstalled(request.tool);

    const AgentOutputParsing::Answer answer = AgentOutputParsing::parseAssistant(request.tool, raw);
    qCInfo(lcProviders).noquote() << QStringLiteral("[VaviVAD] ") + agentToolName(request.tool) + QLatin1Char(' ')
                                     + request.model.value_or(QStringLiteral("default")) + QLatin1Char(' ')
                                     + QString::asprintf("%.2f", double(startedAt.msecsTo(finishedAt)) / 1000.0) + QLatin1Char('s');

    AgentRunResult result;
    result.exitCode = status;
    result.stdout_ = answer.text;
    result.rawStdout = raw;
    result.stderr_ = stderrText;
    result.shellCommand = shellCommand;
    result.environmentOverrides = environment;
    result.startedAt = startedAt;
    result.finishedAt = finishedAt;
    result.usage = answer.usage;
    return result;
}

// MARK: Streaming run

namespace {

// The buffers and flags of one streaming attempt, shared by the reader
// threads and the attempt's own thread.
struct StreamState {
    AgentTool tool = AgentTool::claude;
    ChatEventStream* stream = nullptr;
    QMutex mutex;
    QByteArray outputBuffer;
    QByteArray errorBuffer;
    QString answerText;
    bool errorSeen = false;
    bool deltaSeen = false;
    bool completionPassed = false;
    // Events held back instead of passed on (the final drain's).
    QList<ChatStreamEvent>* heldBack = nullptr;

    void handleLine(const QByteArray& bytes)
    {
        QStringDecoder decoder(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
        QString line = decoder.decode(bytes);
        if (decoder.hasError())
            return;
        line = AgentOutputParsing::stripANSIEscapes(line.trimmed()).trimmed();
        if (line.isEmpty())
            return;
        const std::optional<ChatStreamEvent> event = AgentOutputParsing::parseJSONLLine(tool, line);
        if (!event)
            return;
        switch (event->kind) {
        case ChatStreamEvent::Kind::textDelta:
            deltaSeen = true;
            answerText += event->text;
            break;
        case ChatStreamEvent::Kind::complete:
            if (deltaSeen || completionPassed)
                return;
            completionPassed = true;
            answerText = event->text;
            break;
        case ChatStreamEvent::Kind::error: errorSeen = true; break;
        default: break;
        }
        if (heldBack)
            heldBack->append(*event);
        else
            stream->push(*event);
    }

    // Called with the mutex held.
    void drainBufferedLines()
    {
        for (;;) {
            const qsizetype newline = outputBuffer.indexOf('\n');
            if (newline < 0)
                return;
            const QByteArray line = outputBuffer.left(newline);
            outputBuffer.remove(0, newline + 1);
            handleLine(line);
        }
    }
};

} // namespace

std::shared_ptr<ChatEventStream> AgentProcessRunner::runStreaming(const AgentStreamRequest& request) const
{
    auto stream = std::make_shared<ChatEventStream>();
    const AgentProcessRunner runner = *this;
    const std::weak_ptr<ChatEventStream> weak = stream;
    StreamingThreads::start(
        [runner, request, stream] {
            try {
                runner.executeStreaming(request, *stream, request.environmentOverrides, false, false);
            } catch (const ProviderError& error) {
                stream->push(ChatStreamEvent::error(error.localizedDescription));
                stream->finish(error);
            } catch (const std::exception& error) {
                const ProviderError wrapped(AgentErrors::domain(), -1, QString::fromUtf8(error.what()));
                stream->push(ChatStreamEvent::error(wrapped.localizedDescription));
                stream->finish(wrapped);
            }
        },
        [weak] {
            if (const auto live = weak.lock())
                live->cancel();
        });
    return stream;
}

void AgentProcessRunner::executeStreaming(const AgentStreamRequest& request, ChatEventStream& stream,
                                          const EnvironmentMap& processEnvironment, bool hasRetriedInvalidTransport,
                                          bool hasRetriedExecutableResolution) const
{
    sweepFallbackHomesOnce();
    const std::optional<CodexExecutableResolver::Resolution> resolution = resolvedCodexExecutable(request.tool);
    QStringList words;
    if (request.tool == AgentTool::codex) {
        AgentCommandLine::CodexCommand command;
        command.resumeSessionId = request.sessionId;
        command.model = request.model;
        command.reasoningEffort = request.reasoningEffort;
        command.configOverrides = request.codexConfigOverrides;
        if (request.readOnlyDatabase)
            command.configOverrides.append(QStringLiteral("sandbox_mode=read-only"));
        command.streaming = true;
        words = codexWords(*resolution, command, processEnvironment);
    } else {
        words = AgentCommandLine::buildClaudeStreamingCommandParts(
            request.model, request.reasoningEffort, request.sessionId,
            request.readOnlyDatabase ? AgentCommandLine::claudeReadOnlyDatabaseTools(*request.readOnlyDatabase)
                                     : AgentCommandLine::claudeStreamingAllowedTools());
    }
    // Cancelled before it started (a retry, the quit): no agent starts.
    if (stream.cancellation().isCancelled() || ApplicationQuit::hasBegun()) {
        stream.finish();
        return;
    }
    const QString shellCommand = AgentCommandLine::shellCommandText(request.workingDirectory, words);
    AgentCommandLine::printShellCommand(request.tool, shellCommand, processEnvironment, hasRetriedInvalidTransport);
    if (request.onProcessStart)
        request.onProcessStart(shellCommand, processEnvironment);

    ProcessSpec spec = shellSpec(shellCommand, processEnvironment, request.prompt);
    spec.pseudoTerminal = request.tool == AgentTool::claude;

    auto state = std::make_shared<StreamState>();
    state->tool = request.tool;
    state->stream = &stream;
    ChildProcess child;
    QString startError;
    const bool started = child.start(
        spec, &startError,
        [state](const QByteArray& chunk) {
            QMutexLocker locker(&state->mutex);
            state->outputBuffer.append(chunk);
            state->drainBufferedLines();
        },
        [state](const QByteArray& chunk) {
            QMutexLocker locker(&state->mutex);
            state->errorBuffer.append(chunk);
        });
    if (!started) {
        if (spec.pseudoTerminal && startError.startsWith(QLatin1String("openpty")))
            throw AgentErrors::pseudoTerminalFailed();
        throw AgentErrors::launchFailed(startError);
    }

    const bool exited = child.waitForExit(QDeadlineTimer(qint64(request.timeoutSeconds * 1000)), [&stream, &child] {
        return stream.cancellation().isCancelled() || child.outputOverflowed();
    });
    if (!exited && (stream.cancellation().isCancelled() || ApplicationQuit::hasBegun())) {
        child.terminateGroup();
        stream.finish();
        return;
    }
    if (!exited && child.outputOverflowed()) {
        child.terminateGroup();
        throwOutputTooLarge(child);
    }
    if (!exited) {
        child.terminateGroup();
        child.finishReading(QDeadlineTimer(2000));
        QMutexLocker locker(&state->mutex);
        const QString partial = state->answerText.isEmpty() ? decodeStrict(state->outputBuffer) : state->answerText;
        throw AgentErrors::timedOut(request.timeoutSeconds, partial,
                                    LoginShellRunner::withoutJobControlNotice(decodeStrict(state->errorBuffer)));
    }
    child.terminateGroup(leftoverGraceSeconds);
    child.finishWriting(QDeadlineTimer(2000));
    child.finishReading(QDeadlineTimer(2000));
    if (child.outputOverflowed())
        throwOutputTooLarge(child);
    const int status = child.exitStatus();

    QList<ChatStreamEvent> finalEvents;
    QString answerText;
    QString stderrText;
    bool completionPassed = false;
    bool errorSeen = false;
    {
        QMutexLocker locker(&state->mutex);
        state->heldBack = &finalEvents;
        state->drainBufferedLines();
        if (!state->outputBuffer.isEmpty()) {
            state->handleLine(state->outputBuffer);
            state->outputBuffer.clear();
        }
        state->heldBack = nullptr;
        answerText = state->answerText;
        completionPassed = state->completionPassed;
        errorSeen = state->errorSeen;
        stderrText = LoginShellRunner::withoutJobControlNotice(decodeStrict(state->errorBuffer));
    }

    if (resolution && shouldRetryCodexExecutableResolution(request.tool, status, stderrText, hasRetriedExecutableResolution)) {
        if (const std::optional<CodexExecutableResolver::Resolution> replacement =
                m_resolver->replacementIfUnavailable(*resolution)) {
            qCInfo(lcProviders).noquote() << QStringLiteral("[VaviVAD] Retrying Codex with ") + replacement->executablePath
                                             + QStringLiteral(" after executable failure");
            executeStreaming(request, stream, processEnvironment, hasRetriedInvalidTransport, true);
            return;
        }
    }
    if (std::optional<CodexFallbackContext> context =
            fallbackContextIfNeeded(request.tool, status, stderrText, hasRetriedInvalidTransport)) {
        printRetryWithHome(*context);
        try {
            executeStreaming(request, stream, context->environment, true, hasRetriedExecutableResolution);
        } catch (...) {
            context->cleanup();
            throw;
        }
        context->cleanup();
        return;
    }

    for (const ChatStreamEvent& event : finalEvents)
        stream.push(event);
    if (status != 0 && !errorSeen) {
        if (stderrText.contains(QLatin1String("command not found")))
            stream.push(ChatStreamEvent::error(AgentErrors::notInstalled(request.tool).localizedDescription));
        else if (!stderrText.isEmpty())
            stream.push(ChatStreamEvent::error(stderrText));
    }
    if (!answerText.isEmpty() && !completionPassed)
        stream.push(ChatStreamEvent::complete(answerText));
    stream.finish();
}
