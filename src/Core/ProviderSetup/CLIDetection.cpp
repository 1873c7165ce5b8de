#include "Core/ProviderSetup/CLIDetection.h"

#include "Core/AI/Agents/CodexExecutableResolver.h"
#include "Core/AI/Agents/LoginShellRunner.h"

#include <QCoreApplication>

QList<CLITool> allCLITools() { return {CLITool::codex, CLITool::claude}; }

QString cliToolRawValue(CLITool tool)
{
    return tool == CLITool::codex ? QStringLiteral("codex") : QStringLiteral("claude");
}

std::optional<CLITool> cliToolFromRawValue(const QString& text)
{
    for (const CLITool tool : allCLITools()) {
        if (cliToolRawValue(tool) == text)
            return tool;
    }
    return std::nullopt;
}

QString cliToolExecutableName(CLITool tool) { return cliToolRawValue(tool); }

QString cliToolShortName(CLITool tool)
{
    return tool == CLITool::codex ? QStringLiteral("ChatGPT") : QStringLiteral("Claude");
}

QString cliToolLogoAssetName(CLITool tool)
{
    return tool == CLITool::codex ? QStringLiteral("ChatGPTLogo") : QStringLiteral("ClaudeLogo");
}

QString cliToolSignInCommand(CLITool tool)
{
    return tool == CLITool::codex ? QStringLiteral("codex auth") : QStringLiteral("claude login");
}

QUrl cliToolInstallURL(CLITool tool)
{
    return tool == CLITool::codex ? QUrl(QStringLiteral("https://developers.openai.com/codex/cli/"))
                                  : QUrl(QStringLiteral("https://docs.anthropic.com/en/docs/claude-code/setup"));
}

QString CLIDetectionState::statusLabel() const
{
    switch (kind) {
    case Kind::installed: return QCoreApplication::translate("ProviderSetup", "Installed");
    case Kind::failed: return QCoreApplication::translate("ProviderSetup", "Error");
    case Kind::unknown: return QCoreApplication::translate("ProviderSetup", "Not checked");
    case Kind::checking: return QCoreApplication::translate("ProviderSetup", "Checking…");
    case Kind::notFound: return QCoreApplication::translate("ProviderSetup", "Not installed");
    }
    Q_UNREACHABLE();
}

QString CLIDetectionState::analyticsValue() const
{
    switch (kind) {
    case Kind::installed: return QStringLiteral("installed");
    case Kind::failed: return QStringLiteral("failed");
    case Kind::unknown: return QStringLiteral("unknown");
    case Kind::checking: return QStringLiteral("checking");
    case Kind::notFound: return QStringLiteral("not_found");
    }
    Q_UNREACHABLE();
}

bool isCLIToolAvailable(const CLIDetectionState& status, const std::optional<CLIDetectionReport>& report)
{
    return status.isInstalled() || (report && report->resolvedPath);
}

namespace CLIDetector {

CLIDetectionReport detect(CLITool tool, CodexExecutableResolver* resolver)
{
    if (tool == CLITool::codex) {
        CodexExecutableResolver& codex = resolver ? *resolver : CodexExecutableResolver::shared();
        if (const auto resolution = codex.resolve()) {
            return {CLIDetectionState::installed(resolution->versionSummary), resolution->executablePath,
                    resolution->versionSummary, std::nullopt};
        }
    }
    const QString name = cliToolExecutableName(tool);
    const LoginShellResult run = LoginShellRunner::run(name + QStringLiteral(" --version"), {}, 10);
    if (run.exitCode == 0) {
        const QString trimmed = run.stdout_.trimmed();
        QString version = trimmed.split(QLatin1Char('\n')).value(0);
        if (version.isEmpty())
            version = cliToolShortName(tool) + QStringLiteral(" detected");
        return {CLIDetectionState::installed(version), name, run.stdout_, run.stderr_};
    }
    if (run.exitCode == 127 || run.stderr_.contains(QLatin1String("command not found")))
        return {CLIDetectionState::notFound(), std::nullopt, run.stdout_, run.stderr_};
    QString message = run.stderr_.trimmed();
    if (message.isEmpty())
        message = QCoreApplication::translate("ProviderSetup", "Exit code %1").arg(run.exitCode);
    return {CLIDetectionState::failed(message),
            tool == CLITool::claude ? std::optional<QString>(name) : std::nullopt, run.stdout_, run.stderr_};
}

bool isInstalled(CLITool tool, CodexExecutableResolver* resolver)
{
    if (tool == CLITool::codex && resolver)
        return resolver->resolve().has_value();
    return LoginShellRunner::isInstalled(cliToolExecutableName(tool));
}

} // namespace CLIDetector
