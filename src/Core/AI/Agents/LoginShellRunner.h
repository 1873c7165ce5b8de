#pragma once

#include "Core/AI/Agents/AgentRunTypes.h"

#include <QString>
#include <QStringList>

// What one command printed in the login shell.
struct LoginShellResult {
    QString stdout_;
    QString stderr_;
    // -1: the shell did not start; -2: the time-out passed; -3: the command
    // printed more than outputLimit and was ended.
    int exitCode = 0;
};

// Runs command text in the person's login shell, as a login and interactive
// shell, so that the search path and environment are those of their terminal.
namespace LoginShellRunner {

// The shell of the user's account record, else $SHELL, else /bin/sh.
QString userLoginShell();

// One shell word that reads back as `value`: NULs removed, apostrophes written
// as '\'' and the whole enclosed in apostrophes.
QString shellEscape(const QString& value);

// The arguments the shell gets: "-l", "-i", "-c" and the text.
QStringList shellArguments(const QString& commandText);

// Drops the two lines an interactive bash prints at the start of its
// diagnostics when it has no terminal to control.
QString withoutJobControlNotice(const QString& stderrText);

// The most bytes kept of a command's standard output, and of its standard
// error: these are short checks (a version, a help text, a list), so a
// command that prints more is ended at once rather than at its time-out.
inline constexpr qsizetype outputLimit = 1024 * 1024;

// Runs `command` with the entries of `environment` as shell assignments in
// front of it; standard input is the null device. Never throws. On time-out
// the whole process group is ended and the result has -2 and
// "Command timed out after Ns"; past outputLimit likewise with -3 and
// "Command printed more than 1048576 bytes".
LoginShellResult run(const QString& command, const EnvironmentMap& environment, double timeoutSeconds);

// The names of the MCP servers the user's Codex configuration enables
// ("<codex> mcp list --json"); empty on any failure.
QStringList getCodexMCPServerNames(const QString& executablePath);

// Whether the tool answers "<tool> --version" in the login shell within 10 s;
// for "codex" the executable resolver decides.
bool isInstalled(const QString& tool);

} // namespace LoginShellRunner
