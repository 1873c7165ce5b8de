#pragma once

#include <QString>
#include <QStringList>

#include <functional>
#include <optional>

// The companion tool's registration in Codex, which keeps its MCP servers in
// its own configuration: read, added and removed only through the codex
// executable's `mcp` subcommands, as argument lists (no shell). Every
// operation blocks while codex runs: call it off the GUI thread.
class CodexMCPRegistration {
public:
    struct CommandResult {
        QString stdoutText;
        QString stderrText;
        int exitCode = 0; // -1: could not start; -2: timed out; -3: printed too much
        bool operator==(const CommandResult&) const = default;
    };

    struct Status {
        enum class Kind { conflict, failed, notInstalled, available, disabled, stale, connected };
        Kind kind = Kind::notInstalled;
        QString message;
        bool operator==(const Status&) const = default;
    };

    struct MutationResult {
        enum class Kind { failed, notInstalled, connected, disconnected };
        Kind kind = Kind::failed;
        QString message;
        bool operator==(const MutationResult&) const = default;
    };

    using ExecutableResolver = std::function<std::optional<QString>()>;
    using CommandRunner = std::function<CommandResult(const QString& executable, const QStringList& arguments)>;

    // The defaults: the shared Codex executable resolver, and a runner that
    // ends a command after 10 s.
    explicit CodexMCPRegistration(QString cliPath, ExecutableResolver resolve = {}, CommandRunner run = {});

    Status status() const;
    MutationResult connect() const;
    MutationResult disconnect() const;
    // Re-points a registration of another copy's tool; prints a line when it did.
    void repairStaleRegistration() const;

    // A command that prints more than `outputLimit` on either stream is ended
    // at once (exit code -3).
    static constexpr qsizetype outputLimit = 1024 * 1024;
    static CommandResult runCommand(const QString& executable, const QStringList& arguments, double timeoutSeconds = 10);
    // Whether a command with these arguments is the companion tool of some copy.
    static bool isCompanionTool(const QString& command, const QStringList& arguments);

private:
    Status status(const QString& executable) const;
    MutationResult change(bool add) const;

    QString m_cliPath;
    ExecutableResolver m_resolve;
    CommandRunner m_run;
};
