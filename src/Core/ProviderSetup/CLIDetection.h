#pragma once

#include <QList>
#include <QString>
#include <QUrl>

#include <optional>

class CodexExecutableResolver;

// The two command-line agents a person can set up, always listed in this order.
enum class CLITool { codex, claude };

QList<CLITool> allCLITools();
QString cliToolRawValue(CLITool tool); // "codex", "claude"
std::optional<CLITool> cliToolFromRawValue(const QString& text);
QString cliToolExecutableName(CLITool tool); // "codex", "claude"
QString cliToolShortName(CLITool tool);      // "ChatGPT", "Claude"
QString cliToolLogoAssetName(CLITool tool);  // "ChatGPTLogo", "ClaudeLogo"
QString cliToolSignInCommand(CLITool tool);  // "codex auth", "claude login"
QUrl cliToolInstallURL(CLITool tool);

// The outcome of looking for one tool.
struct CLIDetectionState {
    enum class Kind { installed, failed, unknown, checking, notFound };
    Kind kind = Kind::unknown;
    QString payload; // the version of `installed`, the message of `failed`

    static CLIDetectionState installed(const QString& version) { return {Kind::installed, version}; }
    static CLIDetectionState failed(const QString& message) { return {Kind::failed, message}; }
    static CLIDetectionState unknown() { return {Kind::unknown, {}}; }
    static CLIDetectionState checking() { return {Kind::checking, {}}; }
    static CLIDetectionState notFound() { return {Kind::notFound, {}}; }

    bool isInstalled() const { return kind == Kind::installed; }
    // "Installed", "Error", "Not checked", "Checking…", "Not installed".
    QString statusLabel() const;
    // "installed", "failed", "unknown", "checking", "not_found".
    QString analyticsValue() const;
    bool operator==(const CLIDetectionState&) const = default;
};

// One detection: the state, the executable found (an absolute path when codex
// was resolved directly, else the bare name run through the login shell) and
// what the tool printed.
struct CLIDetectionReport {
    CLIDetectionState state;
    std::optional<QString> resolvedPath;
    std::optional<QString> stdout_;
    std::optional<QString> stderr_;
    bool operator==(const CLIDetectionReport&) const = default;
};

// A tool counts as available when it is installed or a detection found its
// executable.
bool isCLIToolAvailable(const CLIDetectionState& status, const std::optional<CLIDetectionReport>& report);

namespace CLIDetector {
// Looks for the tool: codex through the resolver first, then "<tool> --version"
// in the login shell with a 10-second limit. Never throws; blocks its thread,
// so never call it on the GUI thread. A null resolver means the shared one.
CLIDetectionReport detect(CLITool tool, CodexExecutableResolver* resolver = nullptr);
// Whether the login shell finds the tool (blocks up to 10 s).
bool isInstalled(CLITool tool, CodexExecutableResolver* resolver = nullptr);
} // namespace CLIDetector
