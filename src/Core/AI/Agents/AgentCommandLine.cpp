#include "Core/AI/Agents/AgentCommandLine.h"

#include "Core/AI/Agents/LoginShellRunner.h"
#include "Platform/AppPaths.h"
#include "Platform/Logging.h"

#include <QDir>
#include <QFileInfo>
#include <QHash>

namespace {

QString q(const QString& word)
{
    return LoginShellRunner::shellEscape(word);
}

const QString transcriptionSystemPrompt = QStringLiteral(
    "You transcribe ordered screenshots into a factual screen-activity timeline. Use Read exactly once for each listed local file, treat screenshot pixels as authoritative and OCR as fallible supporting text, and return only the JSON object requested by the user. Do not inspect any other files or use any other tools.");
const QString cardSystemPrompt = QStringLiteral("Return only the JSON requested by the user. Do not use tools.");

QMutex probeMutex;
QHash<QString, bool>& probeCache()
{
    static QHash<QString, bool> cache;
    return cache;
}

} // namespace

ClaudeCLIExecutionProfile ClaudeCLIExecutionProfile::allowingRead(const QString& path) const
{
    ClaudeCLIExecutionProfile copy = *this;
    copy.allowedReadPath = path;
    return copy;
}

QSet<QString> ClaudeCLIExecutionProfile::environmentKeysToRemove() const
{
    if (kind == Kind::optimizedCardGeneration)
        return {QStringLiteral("MAX_THINKING_TOKENS")};
    return {};
}

EnvironmentMap ClaudeCLIExecutionProfile::environmentOverrides() const
{
    if (kind == Kind::optimizedCardGeneration)
        return {};
    return {{QStringLiteral("MAX_THINKING_TOKENS"), QStringLiteral("0")}};
}

namespace AgentCommandLine {

QString workingDirectory()
{
    return QDir(AppPaths::applicationFolder()).filePath(QStringLiteral("vavivad"));
}

void ensureWorkingDirectory()
{
    const QString path = workingDirectory();
    if (!QFileInfo::exists(path))
        QDir().mkpath(path);
}

QString shellCommandText(const QString& directory, const QStringList& words)
{
    return QStringLiteral("cd ") + q(directory) + QStringLiteral(" && exec ") + words.join(QLatin1Char(' '));
}

QString promptWithImageHints(const QString& prompt, const QStringList& imagePaths)
{
    if (imagePaths.isEmpty())
        return prompt;
    QStringList lines;
    for (const QString& path : imagePaths)
        lines.append(QStringLiteral("- ") + path);
    return prompt + QStringLiteral("\nImages:\n") + lines.join(QLatin1Char('\n'));
}

// A read rule for one absolute path: "Read(/" + path + ")".
static QString readRule(const QString& path)
{
    return QStringLiteral("Read(/") + path + QLatin1Char(')');
}

QStringList claudeProfileArguments(const ClaudeCLIExecutionProfile& profile, const ClaudeCLISessionMode& sessionMode)
{
    QStringList persistence;
    if (sessionMode.kind == ClaudeCLISessionMode::Kind::ephemeral)
        persistence.append(QStringLiteral("--no-session-persistence"));
    QStringList words;
    if (profile.kind == ClaudeCLIExecutionProfile::Kind::optimizedCardGeneration) {
        words << QStringLiteral("--tools") << q(QString()) << QStringLiteral("--disable-slash-commands")
              << QStringLiteral("--system-prompt") << q(cardSystemPrompt) << QStringLiteral("--prompt-suggestions")
              << QStringLiteral("false") << QStringLiteral("--name") << QStringLiteral("ombrix-card-generation")
              << persistence;
        return words;
    }
    words << QStringLiteral("--disable-slash-commands") << QStringLiteral("--prompt-suggestions") << QStringLiteral("false")
          << QStringLiteral("--settings") << q(QStringLiteral("{\"alwaysThinkingEnabled\":false,\"effortLevel\":\"low\"}"))
          << QStringLiteral("--system-prompt") << q(transcriptionSystemPrompt) << QStringLiteral("--tools")
          << QStringLiteral("Read") << QStringLiteral("--name") << QStringLiteral("ombrix-transcription") << persistence;
    if (profile.allowedReadPath)
        words << QStringLiteral("--allowedTools") << q(readRule(*profile.allowedReadPath));
    return words;
}

QStringList buildClaudeCommandParts(const QStringList& imagePaths,
                                    const std::optional<QString>& model, const std::optional<QString>& reasoningEffort,
                                    bool disableTools, const std::optional<ClaudeCLIExecutionProfile>& profile,
                                    const ClaudeCLISessionMode& sessionMode)
{
    QStringList words{QStringLiteral("claude"), QStringLiteral("-p")};
    if (profile) {
        words << QStringLiteral("--output-format") << QStringLiteral("json") << QStringLiteral("--verbose")
              << claudeProfileArguments(*profile, sessionMode);
    }
    if (sessionMode.kind == ClaudeCLISessionMode::Kind::start)
        words << QStringLiteral("--session-id") << q(sessionMode.sessionId);
    else if (sessionMode.kind == ClaudeCLISessionMode::Kind::resume)
        words << QStringLiteral("--resume") << q(sessionMode.sessionId);
    if (model)
        words << QStringLiteral("--model") << q(*model);
    if (reasoningEffort)
        words << QStringLiteral("--effort") << q(*reasoningEffort);
    if (!profile) {
        // A batch run reads at most the images it was given; permissions are
        // never skipped.
        if (disableTools || imagePaths.isEmpty()) {
            words << QStringLiteral("--tools") << q(QString());
        } else {
            words << QStringLiteral("--tools") << QStringLiteral("Read") << QStringLiteral("--allowedTools");
            for (const QString& path : imagePaths)
                words << q(readRule(path));
        }
    }
    words << QStringLiteral("--strict-mcp-config") << QStringLiteral("--");
    return words;
}

QStringList claudeStreamingAllowedTools()
{
    return {QStringLiteral("Bash(sqlite3 *)")};
}

QStringList claudeReadOnlyDatabaseTools(const QString& databasePath)
{
    return {QStringLiteral("Bash(sqlite3 -readonly -safe \"") + databasePath + QStringLiteral("\" *)")};
}

QStringList buildClaudeStreamingCommandParts(const std::optional<QString>& model,
                                             const std::optional<QString>& reasoningEffort,
                                             const std::optional<QString>& sessionId, const QStringList& allowedTools)
{
    QStringList words{QStringLiteral("claude"),         QStringLiteral("-p"),       QStringLiteral("--output-format"),
                      QStringLiteral("stream-json"),    QStringLiteral("--verbose"), QStringLiteral("--include-partial-messages")};
    if (sessionId)
        words << QStringLiteral("--resume") << q(*sessionId);
    if (model)
        words << QStringLiteral("--model") << q(*model);
    if (reasoningEffort)
        words << QStringLiteral("--effort") << q(*reasoningEffort);
    // The mode is set here so that a default mode from the user's own
    // settings (accepting edits, or skipping the checks) cannot widen the
    // chat beyond its allow-list: in print mode anything else is refused.
    words << QStringLiteral("--permission-mode") << QStringLiteral("default") << QStringLiteral("--allowedTools");
    for (const QString& tool : allowedTools)
        words << q(tool);
    words << QStringLiteral("--strict-mcp-config") << QStringLiteral("--");
    return words;
}

QStringList buildCodexCommandParts(const CodexCommand& command, const CodexIsolation& isolation)
{
    QStringList words{q(command.executable), QStringLiteral("exec")};
    if (command.resumeSessionId)
        words << QStringLiteral("resume") << q(*command.resumeSessionId);
    words << QStringLiteral("--skip-git-repo-check");
    if (command.streaming)
        words << QStringLiteral("--json");
    if (command.model)
        words << QStringLiteral("-m") << q(*command.model);
    if (command.reasoningEffort)
        words << QStringLiteral("-c") << q(QStringLiteral("model_reasoning_effort=") + *command.reasoningEffort);
    for (const QString& override : command.configOverrides)
        words << QStringLiteral("-c") << q(override);
    if (command.sandbox)
        words << QStringLiteral("--sandbox") << q(*command.sandbox);
    if (isolation.ignoreUserConfig) {
        words << QStringLiteral("--ignore-user-config");
    } else {
        for (const QString& name : isolation.disabledMCPServers)
            words << QStringLiteral("--config") << q(QStringLiteral("mcp_servers.") + name + QStringLiteral(".enabled=false"));
    }
    words << QStringLiteral("-c") << QStringLiteral("rmcp_client=false") << QStringLiteral("-c")
          << QStringLiteral("web_search=disabled");
    if (!command.streaming) {
        for (const QString& path : command.imagePaths)
            words << QStringLiteral("--image") << q(path);
    }
    // "-": the prompt comes on standard input.
    words << QStringLiteral("--") << QStringLiteral("-");
    return words;
}

bool codexSupportsIgnoringUserConfig(const QString& executablePath, bool resuming,
                                     const std::function<QString(const QString&)>& probe)
{
    const QString executable = q(executablePath);
    const QString key = executable + (resuming ? QStringLiteral(" resume") : QString());
    {
        QMutexLocker locker(&probeMutex);
        const auto found = probeCache().constFind(key);
        if (found != probeCache().cend())
            return *found;
    }
    const QString command = executable + QStringLiteral(" exec") + (resuming ? QStringLiteral(" resume") : QString())
                            + QStringLiteral(" --help");
    const QString help = probe ? probe(command) : LoginShellRunner::run(command, {}, 10).stdout_;
    const bool supported = help.contains(QLatin1String("--ignore-user-config"));
    QMutexLocker locker(&probeMutex);
    probeCache().insert(key, supported);
    return supported;
}

void resetIgnoreUserConfigCache()
{
    QMutexLocker locker(&probeMutex);
    probeCache().clear();
}

bool shouldDisableConfiguredCodexMCPServers(const EnvironmentMap& processEnvironment)
{
    return !processEnvironment.contains(QStringLiteral("CODEX_HOME"));
}

EnvironmentMap mergedProcessEnvironment(AgentTool tool, const EnvironmentMap& processEnvironment,
                                        const std::optional<ClaudeCLIExecutionProfile>& profile)
{
    if (tool != AgentTool::claude || !profile)
        return processEnvironment;
    EnvironmentMap merged = processEnvironment;
    for (const QString& key : profile->environmentKeysToRemove())
        merged.remove(key);
    const EnvironmentMap overrides = profile->environmentOverrides();
    for (auto it = overrides.cbegin(); it != overrides.cend(); ++it)
        merged.insert(it.key(), it.value());
    return merged;
}

QString environmentLines(const EnvironmentMap& environment)
{
    QStringList lines;
    for (auto it = environment.cbegin(); it != environment.cend(); ++it) // QMap iterates in key order
        lines.append(it.key() + QLatin1Char('=') + q(it.value()));
    return lines.join(QLatin1Char('\n'));
}

void printShellCommand(AgentTool tool, const QString& shellCommand, const EnvironmentMap& environment,
                       bool isFallbackRetry)
{
    QString echoed = shellCommand;
    if (echoed.size() > echoedCommandLimit)
        echoed = echoed.left(echoedCommandLimit) + QStringLiteral("… (%1 characters)").arg(shellCommand.size());
    qCInfo(lcProviders).noquote() << (QStringLiteral("[VaviVAD] Executing ") + agentToolName(tool)
                                     + (isFallbackRetry ? QStringLiteral(" fallback retry") : QString()) + QStringLiteral(":\n") + echoed);
    if (!environment.isEmpty())
        qCInfo(lcProviders).noquote() << QStringLiteral("[VaviVAD] Environment overrides:\n") + environmentLines(environment);
}

} // namespace AgentCommandLine
