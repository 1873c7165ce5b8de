#pragma once

#include "Core/AI/Agents/AgentRunTypes.h"

#include <QMutex>
#include <QSet>
#include <QString>
#include <QStringList>

#include <functional>
#include <optional>

// A tuned claude run: its own arguments and environment, and the answer as a
// JSON envelope.
struct ClaudeCLIExecutionProfile {
    enum class Kind { optimizedTranscription, optimizedTranscriptionCorrection, optimizedCardGeneration };

    Kind kind = Kind::optimizedCardGeneration;
    // The one file a transcription run may read (absolute path).
    std::optional<QString> allowedReadPath;

    ClaudeCLIExecutionProfile allowingRead(const QString& path) const;
    QSet<QString> environmentKeysToRemove() const;
    EnvironmentMap environmentOverrides() const;
};

// How a claude run keeps its session.
struct ClaudeCLISessionMode {
    enum class Kind { start, resume, ephemeral };
    Kind kind = Kind::ephemeral;
    QString sessionId;

    static ClaudeCLISessionMode start(const QString& id) { return {Kind::start, id}; }
    static ClaudeCLISessionMode resume(const QString& id) { return {Kind::resume, id}; }
    static ClaudeCLISessionMode ephemeral() { return {Kind::ephemeral, {}}; }
};

// The command text every agent run gives the login shell: a change into the
// agents' working folder, then exec of the agent with its words. Every word
// that carries a value (paths, model, effort, session and thread ids,
// settings, MCP server names) goes through LoginShellRunner::shellEscape; the
// fixed option words stand bare. The prompt is never a word: each agent reads
// it on standard input, out of sight of other users' process listings and
// free of the system's argument size limit.
namespace AgentCommandLine {

// The agents' working folder: "vavivad" in the application folder.
QString workingDirectory();
// Creates the working folder when nothing exists at its path.
void ensureWorkingDirectory();

QString shellCommandText(const QString& workingDirectory, const QStringList& words);

// What a claude run reads on standard input: the prompt, then the images it
// may read, one path a line.
QString promptWithImageHints(const QString& prompt, const QStringList& imagePaths);

QStringList claudeProfileArguments(const ClaudeCLIExecutionProfile& profile, const ClaudeCLISessionMode& sessionMode);

// A blocking claude run. Without a profile the run may only read the images
// it is given (or no tools at all when `disableTools` is set); it never skips
// permission checks.
QStringList buildClaudeCommandParts(const QStringList& imagePaths,
                                    const std::optional<QString>& model, const std::optional<QString>& reasoningEffort,
                                    bool disableTools, const std::optional<ClaudeCLIExecutionProfile>& profile,
                                    const ClaudeCLISessionMode& sessionMode);

// The tools a streamed claude chat may use without asking: database queries.
QStringList claudeStreamingAllowedTools();
// The one form a journal chat may run: `sqlite3 -readonly -safe "<path>" …`.
QStringList claudeReadOnlyDatabaseTools(const QString& databasePath);
QStringList buildClaudeStreamingCommandParts(const std::optional<QString>& model,
                                             const std::optional<QString>& reasoningEffort,
                                             const std::optional<QString>& sessionId,
                                             const QStringList& allowedTools = claudeStreamingAllowedTools());

// How a codex run keeps the user's own configuration out.
struct CodexIsolation {
    bool ignoreUserConfig = false;
    QStringList disabledMCPServers;
};

struct CodexCommand {
    QString executable; // the resolved path
    std::optional<QString> resumeSessionId;
    std::optional<QString> model;
    std::optional<QString> reasoningEffort;
    QStringList configOverrides;
    std::optional<QString> sandbox; // "--sandbox" mode
    QStringList imagePaths; // blocking runs only
    bool streaming = false;
};
QStringList buildCodexCommandParts(const CodexCommand& command, const CodexIsolation& isolation);

// Whether the installed codex understands "--ignore-user-config" (its
// "exec [resume] --help" mentions it); probed once per executable and resume
// flag for the life of the process. `probe` runs the help text (for tests).
bool codexSupportsIgnoringUserConfig(const QString& executablePath, bool resuming,
                                     const std::function<QString(const QString& command)>& probe = {});
// Forgets the probe answers (tests).
void resetIgnoreUserConfigCache();

bool shouldDisableConfiguredCodexMCPServers(const EnvironmentMap& processEnvironment);

// The environment of a blocking run: for claude with a profile, the caller's
// entries less the profile's removals, with its overrides set.
EnvironmentMap mergedProcessEnvironment(AgentTool tool, const EnvironmentMap& processEnvironment,
                                        const std::optional<ClaudeCLIExecutionProfile>& profile);

// The echoed command is cut to this many characters: it can hold journal text.
constexpr qsizetype echoedCommandLimit = 300;
void printShellCommand(AgentTool tool, const QString& shellCommand, const EnvironmentMap& environment,
                       bool isFallbackRetry);
// "KEY='value'" lines sorted by key.
QString environmentLines(const EnvironmentMap& environment);

} // namespace AgentCommandLine
